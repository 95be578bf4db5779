// The Qt widget behind a TStringGrid: it paints the cells and their lines, turns the mouse into cell
// moves, selections, clicks and column sizing, keeps the scroll bars to the grid's rows and columns, and
// carries the cell editor. Where the cells lie is the grid's geometry (grid_geometry.h); editing and the
// keys are in grid_editing.cpp.
#pragma once

#include "platform/ui/grid_geometry.h"
#include "platform/ui/string_grid.h"

#include <QAbstractScrollArea>
#include <QLineEdit>

class GridWidget;

// The cell editor: a line edit over the current cell. The keys that move between rows go to the grid.
class GridEditor : public QLineEdit {
  public:
    GridEditor(QWidget* parent, GridWidget& grid) : QLineEdit(parent), grid(grid) {}
    // The text the cell had when the editor came to it, for Esc.
    QString original;

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    GridWidget& grid;
};

class GridWidget : public QAbstractScrollArea {
  public:
    GridWidget(QWidget* parent, TStringGrid& grid);

    // The size of the area the cells are shown in, and where the cells lie in it.
    QSize area() const;
    TGridGeometry geometry() const { return TGridGeometry(g, area()); }
    void updateScrollBars();

    // The editor shows on the current cell while the grid edits it.
    void placeEditor();
    // A cell's text changed: the editor on it shows the new text.
    void cellChanged(int col, int row);
    // The cell and its editor take back the text the cell had when the editor came to it.
    void revertEditor();
    void startEditing(const QString& typed);
    // Keys that move between cells; false when the key is not one of them.
    bool navigate(int key, Qt::KeyboardModifiers modifiers);

    TStringGrid& g;
    GridEditor* editor;
    int editorCol = -1;
    int editorRow = -1;

  protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int, int) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    bool isFixed(int col, int row) const;
    bool cellSelected(int col, int row) const;
    void paintCells(QPainter& painter);
    void paintSortMark(QPainter& painter, const QRect& box) const;
    void paintLines(QPainter& painter) const;
    // The column whose right border is under the point, where columns are sized (the title rows, or any
    // row of a grid without titles); -1 for none.
    int sizingBorder(QPoint at) const;
    // The next column in a direction whose width is not 0, or stay when there is none.
    int nextShownCol(int from, int step, int stay) const;
    // Keys of the grid itself, after the form's and the grid's handlers had them.
    bool gridKey(QKeyEvent* event);

    bool drawFailed = false;
    // The scroll bars are being set to the grid's rows and columns.
    bool syncingBars = false;
    int pressedCol = -1;
    int pressedRow = -1;
    int sizing = -1;
    int sizingFrom = 0;
    int sizingWidth = 0;
};
