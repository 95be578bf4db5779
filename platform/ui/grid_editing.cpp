// Editing a grid's cells and moving between them by keys: the editor over the current cell, what Enter,
// F2, Esc and typing do to it, and the arrows, pages, Home and End.
#include "platform/ui/grid_widget.h"

#include "platform/ui/handler_guard.h"
#include "platform/ui/ui_text.h"

#include <QKeyEvent>

#include <algorithm>

// Called on scrolling, on focus and when editing starts or ends; it compares the grid's state with
// the editor's and hides, moves or reloads the editor to match.
void GridWidget::placeEditor()
{
    int col = g.currentCol, row = g.currentRow;
    QRect box = geometry().rectOf(col, row);
    // The box of a column of width 0 is not null while its row has a height, so the width is
    // tested too.
    bool show = g.editing && (g.flags & goEditing) && g.isDataCell(col, row) && !box.isNull() && box.width() > 0;
    if (!show) {
        // Asked before hide(), which takes the focus away; the grid then gets it back and goes on
        // receiving the keys.
        bool hadFocus = editor->hasFocus();
        editor->hide();
        if (hadFocus)
            setFocus();
        return;
    }
    // Text is loaded only when the editor comes to another cell or shows again. Otherwise it is
    // just moved, so that its text, cursor and selection survive a scroll.
    if (col != editorCol || row != editorRow || !editor->isVisible()) {
        editorCol = col;
        editorRow = row;
        editor->original = toQString(g.cells[row][col]);
        editor->setText(editor->original);
        editor->selectAll();
    }
    editor->setGeometry(box);
    // The editor takes the focus only from its own grid, never from another control.
    bool takeFocus = hasFocus() || editor->hasFocus();
    editor->show();
    if (takeFocus)
        editor->setFocus();
}

void GridWidget::cellChanged(int col, int row)
{
    // The text for Esc is replaced too, so that Esc does not bring back a text older than this
    // change.
    if (editor->isVisible() && col == editorCol && row == editorRow) {
        editor->original = toQString(g.cells[row][col]);
        editor->setText(editor->original);
    }
}

void GridWidget::revertEditor()
{
    // setText emits no textEdited, so the cell has to be written here as well. The editor stays
    // open.
    editor->setText(editor->original);
    if (g.isDataCell(editorCol, editorRow))
        g.cells[editorRow][editorCol] = fromQString(editor->original);
}

void GridWidget::startEditing(const QString& typed)
{
    // Set first, as placeEditor shows the editor only while this is true.
    g.editing = true;
    placeEditor();
    if (!editor->isVisible())
        return;
    editor->setFocus();
    // The typed text replaces the whole cell, but placeEditor has already kept the old one: typing
    // 7 over 120 gives 7, and Esc gives 120 again.
    if (!typed.isEmpty()) {
        editor->setText(typed);
        g.cells[editorRow][editorCol] = fromQString(typed);
        g.userChanged();
    }
}

int GridWidget::nextShownCol(int from, int step, int stay) const
{
    // The search starts beside from, so callers pass a place just outside the columns to try them
    // all. With 1 fixed column and widths 30, 0, 50, going from 0 by 1 gives 2.
    for (int c = from + step; c >= g.fixedColumns && c < g.columns; c += step)
        if (g.widths[c] > 0)
            return c;
    return stay;
}

bool GridWidget::navigate(int key, Qt::KeyboardModifiers modifiers)
{
    int col = g.currentCol, row = g.currentRow;
    // Without a current cell the key counts from the first scrolling row, so Down leads to the
    // second one.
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
    // At an edge moveTo is not called, yet the key counts as handled and does not go on to scroll
    // the area.
    if (col != g.currentCol || row != g.currentRow) {
        bool extend = (modifiers & Qt::ShiftModifier) && (g.flags & goRangeSelect);
        g.moveTo(col, row, extend ? TStringGrid::selectExtend : TStringGrid::selectOne);
    }
    return true;
}

bool GridWidget::gridKey(QKeyEvent* event)
{
    if (navigate(event->key(), event->modifiers()))
        return true;
    bool editable = g.flags & goEditing;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Closing stores nothing, since each edit has already gone into the cell. With
        // goAlwaysShowEditor a visible editor stays, and Enter is used up without effect.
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
    // isPrint keeps out control characters such as that of Backspace.
    if (editable && !editor->isVisible() && text.size() == 1 && text[0].isPrint() &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        startEditing(text);
        return true;
    }
    return false;
}

void GridWidget::keyPressEvent(QKeyEvent* event)
{
    // Stays true when gridKey throws, so that a key whose handling failed is not also given to the
    // scroll area.
    bool handled = true;
    guarded([&] { handled = gridKey(event); });
    if (!handled)
        QAbstractScrollArea::keyPressEvent(event);
}

void GridEditor::keyPressEvent(QKeyEvent* event)
{
    // Left, Right, Home and End are left to the line edit, where they move the text cursor.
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
