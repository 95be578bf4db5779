#include "platform/ui/string_grid.h"

#include "platform/ui/handler_guard.h"
#include "platform/ui/ui_text.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <optional>

namespace {

// The number a cell shows: blanks around it, a sign, digits with thousands separators, decimals.
std::optional<double> cellNumber(const std::string& text)
{
    std::size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos)
        return std::nullopt;
    std::size_t end = text.find_last_not_of(' ');
    std::string plain;
    bool digits = false;
    for (std::size_t i = begin; i <= end; ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9')
            digits = true;
        else if (c == ',' && digits)
            continue;
        else if (c != '.' && !((c == '-' || c == '+') && i == begin))
            return std::nullopt;
        plain += c;
    }
    if (!digits)
        return std::nullopt;
    char* stop = nullptr;
    double value = std::strtod(plain.c_str(), &stop);
    if (stop != plain.c_str() + plain.size())
        return std::nullopt;
    return value;
}

// Numbers before texts; numbers by value, texts by their bytes. Answers a < b.
bool cellBefore(const std::string& a, const std::string& b)
{
    std::optional<double> x = cellNumber(a), y = cellNumber(b);
    if (x && y)
        return *x < *y;
    if (x || y)
        return bool(x);
    return a < b;
}

}  // namespace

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
    GridWidget(QWidget* parent, TStringGrid& grid)
        : QAbstractScrollArea(parent), g(grid), editor(new GridEditor(viewport(), *this))
    {
        editor->hide();
        editor->setFrame(false);
        viewport()->setMouseTracking(true);
        QObject::connect(editor, &QLineEdit::textEdited, [this](const QString& text) {
            if (g.isDataCell(editorCol, editorRow))
                g.cells[editorRow][editorCol] = fromQString(text);
            g.userChanged();
        });
    }

    // Geometry. Each cell is followed by its grid line; the scrolling rows lie between the fixed rows and
    // the footers, the scrolling columns right of the fixed columns.

    // A column's width on the screen: the stretch column takes what the columns leave of the area.
    int shownWidth(int col) const
    {
        if (col != g.stretchColumn)
            return g.widths[col];
        int used = 0;
        for (int c = 0; c < g.columns; ++c)
            used += g.widths[c] + g.lineWidth;
        return g.widths[col] + std::max(area().width() - used, 0);
    }
    int pitchWidth(int col) const { return shownWidth(col) + g.lineWidth; }
    int pitchHeight(int row) const { return g.heights[row] + g.lineWidth; }

    int fixedHeight() const
    {
        int h = 0;
        for (int r = 0; r < g.fixed; ++r)
            h += pitchHeight(r);
        return h;
    }

    int footerHeight() const
    {
        int h = 0;
        for (int r = g.lastScrollingRow() + 1; r < g.rowCount(); ++r)
            h += pitchHeight(r);
        return h;
    }

    int fixedWidth() const
    {
        int w = 0;
        for (int c = 0; c < g.fixedColumns; ++c)
            w += pitchWidth(c);
        return w;
    }

    // The size of the area the cells are shown in. A grid not yet shown lays itself out first, as Qt
    // does that only when a window shows.
    QSize area() const
    {
        auto* self = const_cast<GridWidget*>(this);
        if (self->testAttribute(Qt::WA_PendingResizeEvent)) {
            self->setAttribute(Qt::WA_PendingResizeEvent, false);
            QResizeEvent resized(size(), size());
            QCoreApplication::sendEvent(self, &resized);
        }
        return viewport()->size();
    }

    int scrollingBottom() const { return area().height() - footerHeight(); }

    // The rows in sight with their tops, in the order they are shown.
    std::vector<std::pair<int, int>> shownRows() const
    {
        std::vector<std::pair<int, int>> rows;
        int y = 0;
        for (int r = 0; r < g.fixed; ++r) {
            rows.emplace_back(r, y);
            y += pitchHeight(r);
        }
        int bottom = scrollingBottom();
        for (int r = std::max(g.firstRow, g.fixed); r <= g.lastScrollingRow() && y < bottom; ++r) {
            rows.emplace_back(r, y);
            y += pitchHeight(r);
        }
        y = bottom;
        for (int r = g.lastScrollingRow() + 1; r < g.rowCount(); ++r) {
            rows.emplace_back(r, y);
            y += pitchHeight(r);
        }
        return rows;
    }

    std::vector<std::pair<int, int>> shownCols() const
    {
        std::vector<std::pair<int, int>> cols;
        int x = 0;
        for (int c = 0; c < g.fixedColumns; ++c) {
            cols.emplace_back(c, x);
            x += pitchWidth(c);
        }
        for (int c = std::max(g.firstCol, g.fixedColumns), right = area().width(); c < g.columns && x < right; ++c) {
            cols.emplace_back(c, x);
            x += pitchWidth(c);
        }
        return cols;
    }

    // The cell's box in the viewport; null when it is out of sight.
    QRect rectOf(int col, int row) const
    {
        std::optional<int> x, y;
        for (auto [c, left] : shownCols())
            if (c == col)
                x = left;
        for (auto [r, top] : shownRows())
            if (r == row)
                y = top;
        if (!x || !y)
            return {};
        return QRect(*x, *y, shownWidth(col), g.heights[row]);
    }

    void cellAt(QPoint at, int& col, int& row) const
    {
        col = row = -1;
        for (auto [r, top] : shownRows())
            if (at.y() >= top && at.y() < top + pitchHeight(r))
                row = r;
        for (auto [c, left] : shownCols())
            if (at.x() >= left && at.x() < left + pitchWidth(c))
                col = c;
        if (col < 0 || row < 0)
            col = row = -1;
    }

    // The first scrolling row from which the last rows fill the area.
    int lastTopRow() const
    {
        int room = scrollingBottom() - fixedHeight();
        int top = g.lastScrollingRow();
        int used = 0;
        while (top >= g.fixed && used + pitchHeight(top) <= room)
            used += pitchHeight(top--);
        return std::max(std::min(top + 1, g.lastScrollingRow()), g.fixed);
    }

    int lastLeftCol() const
    {
        int room = area().width() - fixedWidth();
        int left = g.columns - 1;
        int used = 0;
        while (left >= g.fixedColumns && used + pitchWidth(left) <= room)
            used += pitchWidth(left--);
        return std::max(std::min(left + 1, g.columns - 1), g.fixedColumns);
    }

    // Every cell fits inside the frame when no scroll bar takes room.
    bool fitsWithoutBars() const
    {
        int w = 0, h = 0;
        for (int c = 0; c < g.columns; ++c)
            w += pitchWidth(c);
        for (int r = 0; r < g.rowCount(); ++r)
            h += pitchHeight(r);
        QSize room = contentsRect().size();
        return w <= room.width() && h <= room.height();
    }

    void updateScrollBars()
    {
        syncingBars = true;
        // Bars shown while the cells were larger would otherwise keep themselves: the room they take
        // is what the cells then lack.
        bool fits = fitsWithoutBars();
        verticalScrollBar()->setRange(0, fits ? 0 : std::max(lastTopRow() - g.fixed, 0));
        verticalScrollBar()->setPageStep(std::max(g.visibleRowCount(), 1));
        verticalScrollBar()->setValue(g.firstRow - g.fixed);
        horizontalScrollBar()->setRange(0, fits ? 0 : std::max(lastLeftCol() - g.fixedColumns, 0));
        horizontalScrollBar()->setValue(g.firstCol - g.fixedColumns);
        syncingBars = false;
    }

    // The editor shows on the current cell while the grid edits it.
    void placeEditor()
    {
        int col = g.currentCol, row = g.currentRow;
        QRect box = rectOf(col, row);
        bool show = g.editing && (g.flags & goEditing) && g.isDataCell(col, row) && !box.isNull() && box.width() > 0;
        if (!show) {
            bool hadFocus = editor->hasFocus();
            editor->hide();
            if (hadFocus)
                setFocus();
            return;
        }
        if (col != editorCol || row != editorRow || !editor->isVisible()) {
            editorCol = col;
            editorRow = row;
            editor->original = toQString(g.cells[row][col]);
            editor->setText(editor->original);
            editor->selectAll();
        }
        editor->setGeometry(box);
        bool takeFocus = hasFocus() || editor->hasFocus();
        editor->show();
        if (takeFocus)
            editor->setFocus();
    }

    // A cell's text changed: the editor on it shows the new text.
    void cellChanged(int col, int row)
    {
        if (editor->isVisible() && col == editorCol && row == editorRow) {
            editor->original = toQString(g.cells[row][col]);
            editor->setText(editor->original);
        }
    }

    // The cell and its editor take back the text the cell had when the editor came to it.
    void revertEditor()
    {
        editor->setText(editor->original);
        if (g.isDataCell(editorCol, editorRow))
            g.cells[editorRow][editorCol] = fromQString(editor->original);
    }

    void startEditing(const QString& typed)
    {
        g.editing = true;
        placeEditor();
        if (!editor->isVisible())
            return;
        editor->setFocus();
        if (!typed.isEmpty()) {
            editor->setText(typed);
            g.cells[editorRow][editorCol] = fromQString(typed);
            g.userChanged();
        }
    }

    // The next column in a direction whose width is not 0, or stay when there is none.
    int nextShownCol(int from, int step, int stay) const
    {
        for (int c = from + step; c >= g.fixedColumns && c < g.columns; c += step)
            if (g.widths[c] > 0)
                return c;
        return stay;
    }

    // Keys that move between cells; false when the key is not one of them.
    bool navigate(int key, Qt::KeyboardModifiers modifiers)
    {
        int col = g.currentCol, row = g.currentRow;
        if (col < 0 || row < 0) {
            col = nextShownCol(g.fixedColumns - 1, 1, g.fixedColumns);
            row = g.fixed;
        }
        int first = g.fixed, last = g.lastScrollingRow();
        int page = std::max(g.visibleRowCount(), 1);
        switch (key) {
        case Qt::Key_Up: row = std::max(row - 1, first); break;
        case Qt::Key_Down: row = std::min(row + 1, last); break;
        case Qt::Key_PageUp: row = std::max(row - page, first); break;
        case Qt::Key_PageDown: row = std::min(row + page, last); break;
        case Qt::Key_Home:
            if (modifiers & Qt::ControlModifier)
                row = first;
            else
                col = nextShownCol(g.fixedColumns - 1, 1, col);
            break;
        case Qt::Key_End:
            if (modifiers & Qt::ControlModifier)
                row = last;
            else
                col = nextShownCol(g.columns, -1, col);
            break;
        case Qt::Key_Left: col = nextShownCol(col, -1, col); break;
        case Qt::Key_Right: col = nextShownCol(col, 1, col); break;
        default: return false;
        }
        if (col != g.currentCol || row != g.currentRow) {
            bool extend = (modifiers & Qt::ShiftModifier) && (g.flags & goRangeSelect);
            g.moveTo(col, row, extend ? TStringGrid::selectExtend : TStringGrid::selectOne);
        }
        return true;
    }

    bool isFixed(int col, int row) const { return col < g.fixedColumns || row < g.fixed || row > g.lastScrollingRow(); }

    bool cellSelected(int col, int row) const
    {
        if (isFixed(col, row))
            return false;
        if (g.flags & goMultiRowSelect)
            return g.marked[row];
        const TGridRect& s = g.selected;
        return s.top >= 0 && row >= s.top && row <= s.bottom && col >= s.left && col <= s.right;
    }

    void paintCells(QPainter& painter)
    {
        TPainterCanvas canvas(painter);
        TFont font = g.font();
        bool focusedGrid = hasFocus() || editor->hasFocus();
        bool ownerDrawn = g.OnDrawCell && !drawFailed;
        for (auto [row, top] : shownRows()) {
            for (auto [col, left] : shownCols()) {
                QRect box(left, top, shownWidth(col), g.heights[row]);
                if (box.width() <= 0 || box.height() <= 0)
                    continue;
                bool fixedCell = isFixed(col, row);
                bool selected = cellSelected(col, row);
                TGridDrawState state = (fixedCell ? gdFixed : 0) | (selected ? gdSelected : 0) |
                                       (focusedGrid && col == g.currentCol && row == g.currentRow ? gdFocused : 0);
                TRect rect{box.left(), box.top(), box.right() + 1, box.bottom() + 1};
                canvas.font = font;
                if (selected)
                    canvas.font.color = clHighlightText;
                canvas.brush = TBrush{fixedCell ? g.fixedBackground : selected ? clHighlight : g.color(), bsSolid};
                canvas.pen = TPen{};
                {
                    struct Saved {
                        QPainter& painter;
                        ~Saved() { painter.restore(); }
                    } saved{painter};
                    painter.save();
                    painter.setClipRect(box);
                    if (ownerDrawn) {
                        g.OnDrawCell(canvas, col, row, rect, state);
                    } else {
                        canvas.fillRect(rect);
                        canvas.textOut(rect.left + 2, rect.top + 2, g.cells[row][col]);
                    }
                }
                if (col == g.sortedBy && row == g.fixed - 1 && (g.flags & goTitleSort))
                    paintSortMark(painter, box);
            }
        }
    }

    void paintSortMark(QPainter& painter, const QRect& box) const
    {
        if (box.width() < 16)
            return;
        int x = box.right() - 10, y = box.center().y();
        QPolygon mark;
        if (g.sortedAscending)
            mark << QPoint(x, y + 3) << QPoint(x + 6, y + 3) << QPoint(x + 3, y - 3);
        else
            mark << QPoint(x, y - 3) << QPoint(x + 6, y - 3) << QPoint(x + 3, y + 3);
        painter.setPen(Qt::NoPen);
        painter.setBrush(toQColor(clGray));
        painter.drawPolygon(mark);
    }

    void paintLines(QPainter& painter) const
    {
        if (g.lineWidth <= 0)
            return;
        QColor fixedLine = toQColor(clGray), cellLine = toQColor(clSilver);
        for (auto [row, top] : shownRows()) {
            for (auto [col, left] : shownCols()) {
                bool fixedCell = isFixed(col, row);
                QColor line = fixedCell ? fixedLine : cellLine;
                int w = shownWidth(col), h = g.heights[row];
                if (g.flags & (fixedCell ? goFixedVertLine : goVertLine))
                    painter.fillRect(QRect(left + w, top, g.lineWidth, h + g.lineWidth), line);
                if (g.flags & (fixedCell ? goFixedHorzLine : goHorzLine))
                    painter.fillRect(QRect(left, top + h, w + g.lineWidth, g.lineWidth), line);
            }
        }
    }

    // The column whose right border is under the point, where columns are sized (the title rows, or any
    // row of a grid without titles); -1 for none.
    int sizingBorder(QPoint at) const
    {
        if (!(g.flags & goColSizing))
            return -1;
        int col, row;
        cellAt(at, col, row);
        if (row < 0 || (g.fixed > 0 && row >= g.fixed))
            return -1;
        for (auto [c, left] : shownCols())
            if (std::abs(at.x() - (left + shownWidth(c))) <= 2)
                return c;
        return -1;
    }

    // Keys of the grid itself, after the form's and the grid's handlers had them.
    bool gridKey(QKeyEvent* event)
    {
        if (navigate(event->key(), event->modifiers()))
            return true;
        bool editable = g.flags & goEditing;
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (editor->isVisible() && !(g.flags & goAlwaysShowEditor)) {
                g.editing = false;
                placeEditor();
            } else if (editable && !editor->isVisible()) {
                startEditing(QString());
            }
            return true;
        case Qt::Key_F2:
            if (editable)
                startEditing(QString());
            return editable;
        default:
            break;
        }
        QString text = event->text();
        if (editable && !editor->isVisible() && text.size() == 1 && text[0].isPrint() &&
            !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            startEditing(text);
            return true;
        }
        return false;
    }

    TStringGrid& g;
    GridEditor* editor;
    int editorCol = -1;
    int editorRow = -1;

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), toQColor(g.color()));
        try {
            paintCells(painter);
        } catch (...) {
            // A cell painter that fails is shown once, after this paint; the grid paints its cells itself
            // from then on.
            drawFailed = true;
            std::exception_ptr error = std::current_exception();
            QTimer::singleShot(0, this, [error] { guarded([error] { std::rethrow_exception(error); }); });
            viewport()->update();
        }
        paintLines(painter);
    }

    void resizeEvent(QResizeEvent* event) override
    {
        QAbstractScrollArea::resizeEvent(event);
        g.layoutChanged();
    }

    void scrollContentsBy(int, int) override
    {
        if (syncingBars)
            return;
        g.firstRow = g.fixed + verticalScrollBar()->value();
        g.firstCol = g.fixedColumns + horizontalScrollBar()->value();
        placeEditor();
        viewport()->update();
    }

    void focusInEvent(QFocusEvent* event) override
    {
        QAbstractScrollArea::focusInEvent(event);
        if ((g.flags & goAlwaysShowEditor) && (g.flags & goEditing))
            g.editing = true;
        placeEditor();
        viewport()->update();
    }

    void focusOutEvent(QFocusEvent* event) override
    {
        QAbstractScrollArea::focusOutEvent(event);
        viewport()->update();
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        setFocus(Qt::MouseFocusReason);
        QPoint at = event->position().toPoint();
        if (event->button() == Qt::LeftButton && (sizing = sizingBorder(at)) >= 0) {
            sizingFrom = at.x();
            sizingWidth = shownWidth(sizing);
            return;
        }
        guarded([&] {
            cellAt(at, pressedCol, pressedRow);
            if (event->button() == Qt::LeftButton && g.isDataCell(pressedCol, pressedRow)) {
                Qt::KeyboardModifiers keys = event->modifiers();
                TStringGrid::SelectMode mode = TStringGrid::selectOne;
                if ((keys & Qt::ControlModifier) && (g.flags & goMultiRowSelect) && (g.flags & goRowSelect))
                    mode = TStringGrid::selectToggle;
                else if ((keys & Qt::ShiftModifier) && (g.flags & goRangeSelect))
                    mode = TStringGrid::selectExtend;
                g.moveTo(pressedCol, pressedRow, mode);
            }
            if (g.OnMouseDown) {
                TMouseButton button = event->button() == Qt::RightButton    ? mbRight
                                      : event->button() == Qt::MiddleButton ? mbMiddle
                                                                            : mbLeft;
                g.OnMouseDown(button, shiftFromQt(event->modifiers()), at.x(), at.y());
            }
        });
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        QPoint at = event->position().toPoint();
        if (sizing >= 0) {
            g.widths[sizing] = std::max(sizingWidth + at.x() - sizingFrom, 0);
            g.layoutChanged();
            return;
        }
        viewport()->setCursor(sizingBorder(at) >= 0 ? Qt::SplitHCursor : Qt::ArrowCursor);
        if (!(event->buttons() & Qt::LeftButton) || !(g.flags & goRangeSelect) || !g.isDataCell(pressedCol, pressedRow))
            return;
        int col, row;
        cellAt(at, col, row);
        if (g.isDataCell(col, row) && (col != g.currentCol || row != g.currentRow))
            guarded([&] { g.moveTo(col, row, TStringGrid::selectExtend); });
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (sizing >= 0) {
            sizing = -1;
            return;
        }
        if (event->button() != Qt::LeftButton)
            return;
        int col, row;
        cellAt(event->position().toPoint(), col, row);
        if (col < 0 || col != pressedCol || row != pressedRow)
            return;
        guarded([&] {
            if (g.OnClickCell)
                g.OnClickCell(col, row);
            if (row < g.fixed && (g.flags & goTitleSort))
                g.titleClicked(col);
            else if (g.isDataCell(col, row) && g.OnClick)
                g.OnClick();
        });
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        int col, row;
        cellAt(event->position().toPoint(), col, row);
        pressedCol = pressedRow = -1;  // the release that ends a double click is no click
        if (col < 0)
            return;
        guarded([&] {
            if (g.OnDblClickCell)
                g.OnDblClickCell(col, row);
            if (g.isDataCell(col, row) && g.OnDblClick)
                g.OnDblClick();
        });
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        bool handled = true;
        guarded([&] { handled = gridKey(event); });
        if (!handled)
            QAbstractScrollArea::keyPressEvent(event);
    }

  private:
    bool drawFailed = false;
    // The scroll bars are being set to the grid's rows and columns.
    bool syncingBars = false;
    int pressedCol = -1;
    int pressedRow = -1;
    int sizing = -1;
    int sizingFrom = 0;
    int sizingWidth = 0;
};

void GridEditor::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        guarded([&] { grid.navigate(event->key(), event->modifiers()); });
        return;
    case Qt::Key_Escape:
        grid.revertEditor();
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

TStringGrid::TStringGrid(TWinControl& parent) : TWinControl(new GridWidget(parent.widget(), *this), &parent, true)
{
    setDefaultColor(clWindow);
    widget()->resize(320, 120);
    flags = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect;
    setColCount(5);
    setRowCount(5);
    fixedColumns = 1;
    fixed = 1;
    layoutChanged();
}

TStringGrid::~TStringGrid() = default;

GridWidget* TStringGrid::grid() const { return static_cast<GridWidget*>(widget()); }

bool TStringGrid::isDataCell(int col, int row) const
{
    return col >= fixedColumns && col < columns && row >= fixed && row <= lastScrollingRow();
}

void TStringGrid::setColCount(int count)
{
    columns = std::max(count, 0);
    for (auto& cellsOfRow : cells)
        cellsOfRow.resize(columns);
    widths.resize(columns, defaultWidth);
    fixedColumns = std::min(fixedColumns, columns);
    layoutChanged();
}

void TStringGrid::setRowCount(int count)
{
    count = std::max(count, 0);
    cells.resize(count, std::vector<std::string>(columns));
    heights.resize(count, defaultHeight);
    marked.resize(count);
    fixed = std::min(fixed, count);
    footers = std::min(footers, count - fixed);
    layoutChanged();
}

void TStringGrid::setFixedRows(int rows)
{
    fixed = std::clamp(rows, 0, rowCount());
    footers = std::min(footers, rowCount() - fixed);
    layoutChanged();
}

void TStringGrid::setFixedCols(int cols)
{
    fixedColumns = std::clamp(cols, 0, columns);
    layoutChanged();
}

void TStringGrid::setFixedFooters(int rows)
{
    footers = std::clamp(rows, 0, rowCount() - fixed);
    layoutChanged();
}

void TStringGrid::setOptions(int options)
{
    flags = options;
    if (!(flags & goEditing))
        editing = false;
    else if (flags & goAlwaysShowEditor)
        editing = grid()->hasFocus() || grid()->editor->hasFocus();
    if (currentRow >= 0)
        selectBlock(currentCol, currentRow, selectOne);
    layoutChanged();
}

std::string TStringGrid::cell(int col, int row) const
{
    if (col < 0 || col >= columns || row < 0 || row >= rowCount())
        return {};
    return cells[row][col];
}

void TStringGrid::setCell(int col, int row, std::string_view text)
{
    if (col < 0 || col >= columns || row < 0 || row >= rowCount())
        return;
    cells[row][col] = text;
    grid()->cellChanged(col, row);
    grid()->viewport()->update();
}

void TStringGrid::setDefaultColWidth(int width)
{
    defaultWidth = std::max(width, 0);
    std::fill(widths.begin(), widths.end(), defaultWidth);
    layoutChanged();
}

void TStringGrid::setDefaultRowHeight(int height)
{
    defaultHeight = std::max(height, 0);
    std::fill(heights.begin(), heights.end(), defaultHeight);
    layoutChanged();
}

int TStringGrid::colWidth(int col) const { return col >= 0 && col < columns ? widths[col] : 0; }

void TStringGrid::setStretchCol(int col)
{
    stretchColumn = col;
    layoutChanged();
}

void TStringGrid::setColWidth(int col, int width)
{
    if (col < 0 || col >= columns)
        return;
    widths[col] = std::max(width, 0);
    layoutChanged();
}

int TStringGrid::rowHeight(int row) const { return row >= 0 && row < rowCount() ? heights[row] : 0; }

void TStringGrid::setRowHeight(int row, int height)
{
    if (row < 0 || row >= rowCount())
        return;
    heights[row] = std::max(height, 0);
    layoutChanged();
}

void TStringGrid::setGridLineWidth(int width)
{
    lineWidth = std::max(width, 0);
    layoutChanged();
}

void TStringGrid::setFixedColor(TColor color)
{
    fixedBackground = color;
    repaint();
}

void TStringGrid::setRow(int row) { moveTo(currentCol >= 0 ? currentCol : fixedColumns, row, selectOne); }
void TStringGrid::setCol(int col) { moveTo(col, currentRow >= 0 ? currentRow : fixed, selectOne); }

bool TStringGrid::moveTo(int col, int row, SelectMode mode)
{
    if (!isDataCell(col, row))
        return false;
    bool canSelect = true;
    if (OnSelectCell)
        OnSelectCell(col, row, canSelect);
    if (!canSelect)
        return false;
    currentCol = col;
    currentRow = row;
    selectBlock(col, row, mode);
    scrollIntoView(col, row);
    if ((flags & goAlwaysShowEditor) && (flags & goEditing))
        editing = true;
    grid()->updateScrollBars();
    grid()->placeEditor();
    repaint();
    return true;
}

void TStringGrid::selectBlock(int col, int row, SelectMode mode)
{
    if (mode != selectExtend || anchorRow < 0 || !(flags & goRangeSelect)) {
        anchorCol = col;
        anchorRow = row;
    }
    selected.top = std::min(anchorRow, row);
    selected.bottom = std::max(anchorRow, row);
    selected.left = flags & goRowSelect ? fixedColumns : std::min(anchorCol, col);
    selected.right = flags & goRowSelect ? columns - 1 : std::max(anchorCol, col);
    if (mode == selectToggle) {
        marked[row] = !marked[row];
        return;
    }
    std::fill(marked.begin(), marked.end(), false);
    for (int r = selected.top; r <= selected.bottom; ++r)
        marked[r] = true;
}

void TStringGrid::setSelection(TGridRect selection)
{
    std::fill(marked.begin(), marked.end(), false);
    if (selection.top < 0 || selection.top >= rowCount()) {
        selected = TGridRect();
    } else {
        selected = selection;
        selected.bottom = std::clamp(selected.bottom, selected.top, rowCount() - 1);
        anchorCol = selected.left;
        anchorRow = selected.top;
        for (int r = selected.top; r <= selected.bottom; ++r)
            marked[r] = true;
    }
    repaint();
}

bool TStringGrid::rowSelected(int row) const
{
    if (row < 0 || row >= rowCount())
        return false;
    if (flags & goMultiRowSelect)
        return marked[row];
    return selected.top >= 0 && row >= selected.top && row <= selected.bottom;
}

void TStringGrid::setRowSelected(int row, bool selectedRow)
{
    if (row < 0 || row >= rowCount())
        return;
    if (flags & goMultiRowSelect) {
        marked[row] = selectedRow;
        repaint();
    } else if (selectedRow) {
        setSelection(TGridRect{fixedColumns, row, columns - 1, row});
    } else if (rowSelected(row)) {
        setSelection(TGridRect());
    }
}

int TStringGrid::selectedRowCount() const
{
    int count = 0;
    for (int r = 0; r < rowCount(); ++r)
        count += rowSelected(r);
    return count;
}

int TStringGrid::selectedRow(int index) const
{
    for (int r = 0; r < rowCount(); ++r)
        if (rowSelected(r) && index-- == 0)
            return r;
    return -1;
}

void TStringGrid::clearRowSelect() { setSelection(TGridRect()); }

void TStringGrid::setTopRow(int row)
{
    firstRow = std::clamp(row, fixed, std::max(grid()->lastTopRow(), fixed));
    layoutChanged();
}

void TStringGrid::setLeftCol(int col)
{
    firstCol = std::clamp(col, fixedColumns, std::max(grid()->lastLeftCol(), fixedColumns));
    layoutChanged();
}

int TStringGrid::visibleRowCount() const
{
    int room = grid()->scrollingBottom() - grid()->fixedHeight();
    int count = 0;
    for (int r = std::max(firstRow, fixed); r <= lastScrollingRow() && room >= grid()->pitchHeight(r); ++r) {
        room -= grid()->pitchHeight(r);
        ++count;
    }
    return count;
}

void TStringGrid::scrollIntoView(int col, int row)
{
    if (row >= fixed && row <= lastScrollingRow()) {
        if (row < firstRow) {
            firstRow = row;
        } else {
            int room = grid()->scrollingBottom() - grid()->fixedHeight();
            int used = 0;
            for (int r = firstRow; r <= row; ++r)
                used += grid()->pitchHeight(r);
            while (used > room && firstRow < row)
                used -= grid()->pitchHeight(firstRow++);
        }
    }
    if (col >= fixedColumns && col < columns) {
        if (col < firstCol) {
            firstCol = col;
        } else {
            int room = grid()->area().width() - grid()->fixedWidth();
            int used = 0;
            for (int c = firstCol; c <= col; ++c)
                used += grid()->pitchWidth(c);
            while (used > room && firstCol < col)
                used -= grid()->pitchWidth(firstCol++);
        }
    }
}

TRect TStringGrid::cellRect(int col, int row) const
{
    QRect box = grid()->rectOf(col, row);
    if (box.isNull())
        return TRect();
    return TRect{box.left(), box.top(), box.left() + box.width(), box.top() + box.height()};
}

void TStringGrid::mouseToCell(int x, int y, int& col, int& row) const { grid()->cellAt(QPoint(x, y), col, row); }

void TStringGrid::mouseCell(int& col, int& row) const
{
    QPoint at = grid()->viewport()->mapFromGlobal(QCursor::pos());
    grid()->cellAt(at, col, row);
}

bool TStringGrid::editorChanged() const
{
    const GridEditor* editor = grid()->editor;
    return editor->isVisible() && editor->hasFocus() && editor->text() != editor->original;
}

void TStringGrid::setEditorMode(bool editorMode)
{
    editing = editorMode && (flags & goEditing);
    grid()->placeEditor();
}

void TStringGrid::setEditorSelStart(int position)
{
    QLineEdit* editor = grid()->editor;
    editor->setCursorPosition(std::clamp(position, 0, int(editor->text().size())));
}

void TStringGrid::sortByColumn(int col, bool ascending)
{
    if (col < 0 || col >= columns)
        return;
    auto first = cells.begin() + fixed;
    auto last = cells.begin() + lastScrollingRow() + 1;
    if (first >= last)
        return;
    std::stable_sort(first, last, [col, ascending](const auto& a, const auto& b) {
        return ascending ? cellBefore(a[col], b[col]) : cellBefore(b[col], a[col]);
    });
    sortedBy = col;
    sortedAscending = ascending;
    grid()->cellChanged(currentCol, currentRow);
    repaint();
}

void TStringGrid::titleClicked(int col)
{
    bool allow = true;
    if (OnCanSort)
        OnCanSort(col, allow);
    if (!allow)
        return;
    sortByColumn(col, col == sortedBy ? !sortedAscending : true);
    if (OnClickSort)
        OnClickSort(col);
}

void TStringGrid::repaint() { grid()->viewport()->update(); }

// Keeps the current cell, the selection and the scrolling within the grid after its shape changed.
void TStringGrid::layoutChanged()
{
    if (!isDataCell(currentCol, currentRow)) {
        int col = std::clamp(currentCol, fixedColumns, columns - 1);
        int row = std::clamp(currentRow, fixed, lastScrollingRow());
        if (isDataCell(col, row)) {
            currentCol = col;
            currentRow = row;
            if (selected.top < 0 && anchorRow < 0)
                selectBlock(col, row, selectOne);
        } else {
            currentCol = currentRow = -1;
        }
    }
    if (selected.top >= rowCount() || selected.left >= columns)
        selected = TGridRect();
    else if (selected.top >= 0) {
        selected.bottom = std::min(selected.bottom, rowCount() - 1);
        selected.right = std::min(selected.right, columns - 1);
    }
    firstRow = std::clamp(firstRow, fixed, std::max(grid()->lastTopRow(), fixed));
    firstCol = std::clamp(firstCol, fixedColumns, std::max(grid()->lastLeftCol(), fixedColumns));
    grid()->updateScrollBars();
    grid()->placeEditor();
    repaint();
}
