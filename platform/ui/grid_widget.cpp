/*
 * Paints a string grid and turns mouse, focus and scroll events into changes of it. The grid
 * object holds the cells, selection and scroll position; the widget keeps only the state of a
 * mouse gesture, the editor and painting, and asks for a fresh geometry whenever it needs one. A
 * press records either the column being sized or the cell pressed, which the move and release
 * events then read. Grid moves and mouse handlers run inside guarded, so that their exceptions do
 * not pass into Qt. Scroll bar values count from the first scrolling row and column.
 */
#include "platform/ui/grid_widget.h"

#include "platform/ui/handler_guard.h"
#include "platform/ui/ui_text.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <exception>

GridWidget::GridWidget(QWidget* parent, TStringGrid& grid)
    : QAbstractScrollArea(parent), g(grid), editor(new GridEditor(viewport(), *this))
{
    editor->hide();
    editor->setFrame(false);
    // Moves must arrive with no button down too, for the cursor to change over a column border.
    viewport()->setMouseTracking(true);
    // textEdited comes only from the user's typing, not from setText, so loading a cell into the
    // editor does not count as a change. Each keystroke goes straight into the cell.
    QObject::connect(editor, &QLineEdit::textEdited, [this](const QString& text) {
        if (g.isDataCell(editorCol, editorRow))
            g.cells[editorRow][editorCol] = fromQString(text);
        g.userChanged();
    });
}

// A grid not yet shown lays itself out first, as Qt does that only when a window shows.
QSize GridWidget::area() const
{
    auto* self = const_cast<GridWidget*>(this);
    if (self->testAttribute(Qt::WA_PendingResizeEvent)) {
        // Cleared before the event is sent: resizeEvent calls layoutChanged, and a request for the
        // area from there must not send the event again.
        self->setAttribute(Qt::WA_PendingResizeEvent, false);
        QResizeEvent resized(size(), size());
        QCoreApplication::sendEvent(self, &resized);
    }
    return viewport()->size();
}

void GridWidget::updateScrollBars()
{
    // Setting a range or value can call scrollContentsBy, which would copy half-set bar values
    // back into the grid's first row and column.
    syncingBars = true;
    // Bars shown while the cells were larger would otherwise keep themselves: the room they take
    // is what the cells then lack.
    TGridGeometry geometry = this->geometry();
    bool fits = geometry.fitsIn(contentsRect().size());
    // The range is the number of steps to the last useful top row: with 1 fixed row and a last top
    // row of 8 it runs from 0 to 7.
    verticalScrollBar()->setRange(0, fits ? 0 : std::max(geometry.lastTopRow() - g.fixed, 0));
    verticalScrollBar()->setPageStep(std::max(g.visibleRowCount(), 1));
    verticalScrollBar()->setValue(g.firstRow - g.fixed);
    horizontalScrollBar()->setRange(0, fits ? 0 : std::max(geometry.lastLeftCol() - g.fixedColumns, 0));
    horizontalScrollBar()->setValue(g.firstCol - g.fixedColumns);
    syncingBars = false;
}

bool GridWidget::isFixed(int col, int row) const
{
    return col < g.fixedColumns || row < g.fixed || row > g.lastScrollingRow();
}

bool GridWidget::cellSelected(int col, int row) const
{
    if (isFixed(col, row))
        return false;
    // A list of its titles alone: row 0 holds them (fixed once records follow), never a chosen record.
    if ((g.flags & goRowSelect) && g.fixedRows() == 0 && g.rowCount() == 1)
        return false;
    // With multiple selection the marks alone decide, and the selected rectangle is not looked at.
    if (g.flags & goMultiRowSelect)
        return g.marked[row];
    const TGridRect& s = g.selected;
    // A top below 0 means nothing is selected. All four edges are inclusive, so a single cell has
    // top equal to bottom.
    return s.top >= 0 && row >= s.top && row <= s.bottom && col >= s.left && col <= s.right;
}

void GridWidget::paintCells(QPainter& painter)
{
    TGridGeometry geometry = this->geometry();
    TPainterCanvas canvas(painter);
    TFont font = g.font();
    bool focusedGrid = hasFocus() || editor->hasFocus();
    bool ownerDrawn = g.OnDrawCell && !drawFailed;
    // Footers come last in the list, so their cells are painted over a scrolling row that reaches
    // under them.
    for (auto [row, top] : geometry.shownRows()) {
        for (auto [col, left] : geometry.shownCols()) {
            QRect box(left, top, geometry.shownWidth(col), g.heights[row]);
            if (box.width() <= 0 || box.height() <= 0)
                continue;
            bool fixedCell = isFixed(col, row);
            bool selected = cellSelected(col, row);
            TGridDrawState state = (fixedCell ? gdFixed : 0) | (selected ? gdSelected : 0) |
                                   (focusedGrid && col == g.currentCol && row == g.currentRow ? gdFocused : 0);
            // QRect::right() is the last pixel inside, while TRect's right lies just outside: a
            // box at 10 of width 50 has right() 59 and gives 60.
            TRect rect{box.left(), box.top(), box.right() + 1, box.bottom() + 1};
            // Font, brush and pen are set anew for each cell, so what a handler changed on the
            // canvas does not carry over to the next one.
            canvas.font = font;
            if (selected)
                canvas.font.color = clHighlightText;
            canvas.brush = TBrush{fixedCell ? g.fixedBackground : selected ? clHighlight : g.color(), bsSolid};
            canvas.pen = TPen{};
            {
                // Restores the painter even when OnDrawCell throws. Otherwise the clip to the
                // failed cell would stay, and paintLines, which still runs after that, would draw
                // only inside it.
                struct Saved {
                    QPainter& painter;
                    ~Saved() { painter.restore(); }
                } saved{painter};
                painter.save();
                painter.setClipRect(box);
                // The background is not filled for a handler; it gets the canvas with brush and
                // font prepared and paints the whole cell.
                if (ownerDrawn) {
                    g.OnDrawCell(canvas, col, row, rect, state);
                } else {
                    canvas.fillRect(rect);
                    canvas.textOut(rect.left + 2, rect.top + 2, g.cells[row][col]);
                }
            }
            // Drawn after the cell's clip is gone and over whatever a handler painted, in the
            // lowest title row only.
            if (col == g.sortedBy && row == g.fixed - 1 && (g.flags & goTitleSort))
                paintSortMark(painter, box);
        }
    }
}

void GridWidget::paintSortMark(QPainter& painter, const QRect& box) const
{
    if (box.width() < 16)
        return;
    // The triangle spans 7 pixels: with right() 99 it runs from 89 to 95. As y grows downwards,
    // the tip at y - 3 points up for ascending order.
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

void GridWidget::paintLines(QPainter& painter) const
{
    TGridGeometry geometry = this->geometry();
    if (g.lineWidth <= 0)
        return;
    QColor fixedLine = toQColor(clGray), cellLine = toQColor(clSilver);
    for (auto [row, top] : geometry.shownRows()) {
        for (auto [col, left] : geometry.shownCols()) {
            bool fixedCell = isFixed(col, row);
            QColor line = fixedCell ? fixedLine : cellLine;
            int w = geometry.shownWidth(col), h = g.heights[row];
            // Each line lies in the gap after its cell and runs on by lineWidth, so the corner is
            // filled even when only one of the two kinds is switched on.
            if (g.flags & (fixedCell ? goFixedVertLine : goVertLine))
                painter.fillRect(QRect(left + w, top, g.lineWidth, h + g.lineWidth), line);
            if (g.flags & (fixedCell ? goFixedHorzLine : goHorzLine))
                painter.fillRect(QRect(left, top + h, w + g.lineWidth, g.lineWidth), line);
        }
    }
}

int GridWidget::sizingBorder(QPoint at) const
{
    if (!(g.flags & goColSizing))
        return -1;
    TGridGeometry geometry = this->geometry();
    int col, row;
    geometry.cellAt(at, col, row);
    if (row < 0 || (g.fixed > 0 && row >= g.fixed))
        return -1;
    // A border can be gripped 2 pixels to either side: one at 50 answers from 48 to 52. Where
    // borders lie closer together, the leftmost column wins.
    for (auto [c, left] : geometry.shownCols())
        if (std::abs(at.x() - (left + geometry.shownWidth(c))) <= 2)
            return c;
    return -1;
}

void GridWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    // Covers the parts of the viewport that no cell reaches, right of the last column or between
    // the rows and the footers.
    painter.fillRect(viewport()->rect(), toQColor(g.color()));
    try {
        paintCells(painter);
    } catch (...) {
        // A cell painter that fails is shown once, after this paint; the grid paints its cells itself
        // from then on.
        drawFailed = true;
        std::exception_ptr error = std::current_exception();
        // The exception pointer keeps the exception alive until the timer fires. With this as
        // context, the call is dropped if the widget is destroyed first.
        QTimer::singleShot(0, this, [error] { guarded([error] { std::rethrow_exception(error); }); });
        // Painting stopped at the failing cell, so the whole viewport is painted once more, now
        // without the handler.
        viewport()->update();
    }
    paintLines(painter);
}

void GridWidget::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    g.layoutChanged();
}

void GridWidget::scrollContentsBy(int, int)
{
    if (syncingBars)
        return;
    // The bars' values are read instead of the distances passed in: with 1 fixed row, a value of 3
    // makes row 4 the first.
    g.firstRow = g.fixed + verticalScrollBar()->value();
    g.firstCol = g.fixedColumns + horizontalScrollBar()->value();
    // The editor has to follow its cell, or hide once the cell is out of sight.
    placeEditor();
    viewport()->update();
}

void GridWidget::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // Must come before placeEditor, which then shows the editor and hands it the focus the grid
    // has just received.
    if ((g.flags & goAlwaysShowEditor) && (g.flags & goEditing))
        g.editing = true;
    placeEditor();
    viewport()->update();
}

void GridWidget::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // The focused cell is drawn by its state, so losing the focus needs a repaint.
    viewport()->update();
}

void GridWidget::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    QPoint at = event->position().toPoint();
    // A press on a border only starts sizing: no cell is chosen and no handler is called.
    if (event->button() == Qt::LeftButton && (sizing = sizingBorder(at)) >= 0) {
        sizingFrom = at.x();
        sizingWidth = geometry().shownWidth(sizing);
        return;
    }
    guarded([&] {
        // Recorded for every button, since release and move compare with it; both are -1 off the
        // cells.
        geometry().cellAt(at, pressedCol, pressedRow);
        if (event->button() == Qt::LeftButton && g.isDataCell(pressedCol, pressedRow)) {
            Qt::KeyboardModifiers keys = event->modifiers();
            TStringGrid::SelectMode mode = TStringGrid::selectOne;
            if ((keys & Qt::ControlModifier) && (g.flags & goMultiRowSelect) && (g.flags & goRowSelect))
                mode = TStringGrid::selectToggle;
            else if ((keys & Qt::ShiftModifier) && (g.flags & goRangeSelect))
                mode = TStringGrid::selectExtend;
            g.moveTo(pressedCol, pressedRow, mode);
        }
        // Runs after the move, so the handler finds the pressed cell already current. It is also
        // called for other buttons and for points outside the cells.
        if (g.OnMouseDown) {
            TMouseButton button = event->button() == Qt::RightButton    ? mbRight
                                  : event->button() == Qt::MiddleButton ? mbMiddle
                                                                        : mbLeft;
            g.OnMouseDown(button, shiftFromQt(event->modifiers()), at.x(), at.y());
        }
    });
}

void GridWidget::mouseMoveEvent(QMouseEvent* event)
{
    QPoint at = event->position().toPoint();
    if (sizing >= 0) {
        // Measured from the start of the drag, so rounding to 0 loses nothing: from 80 wide at x
        // 200, moving to 170 gives 50, to 100 gives 0, and back to 170 gives 50 again.
        g.widths[sizing] = std::max(sizingWidth + at.x() - sizingFrom, 0);
        g.layoutChanged();
        return;
    }
    viewport()->setCursor(sizingBorder(at) >= 0 ? Qt::SplitHCursor : Qt::ArrowCursor);
    if (!(event->buttons() & Qt::LeftButton) || !(g.flags & goRangeSelect) || !g.isDataCell(pressedCol, pressedRow))
        return;
    int col, row;
    geometry().cellAt(at, col, row);
    // Many moves arrive within one cell; the selection is extended only when the mouse reaches
    // another.
    if (g.isDataCell(col, row) && (col != g.currentCol || row != g.currentRow))
        guarded([&] { g.moveTo(col, row, TStringGrid::selectExtend); });
}

void GridWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (sizing >= 0) {
        sizing = -1;
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    int col, row;
    geometry().cellAt(event->position().toPoint(), col, row);
    // A click needs press and release on the same cell. Without the test for col < 0, a release
    // off the cells would match a press off them, as both are -1.
    if (col < 0 || col != pressedCol || row != pressedRow)
        return;
    // OnClickCell hears of titles and footers too, OnClick of data cells only. If the first
    // throws, the sort or OnClick is skipped.
    guarded([&] {
        if (g.OnClickCell)
            g.OnClickCell(col, row);
        if (row < g.fixed && (g.flags & goTitleSort))
            g.titleClicked(col);
        else if (g.isDataCell(col, row) && g.OnClick)
            g.OnClick();
    });
}

void GridWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends this in place of the second press, so the first press has already moved the current
    // cell.
    if (event->button() != Qt::LeftButton)
        return;
    int col, row;
    geometry().cellAt(event->position().toPoint(), col, row);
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
