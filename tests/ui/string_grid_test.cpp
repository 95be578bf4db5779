// The string grid: owner-drawn cells, selecting (with a veto, ranges and Ctrl), sorting by a title,
// the mouse, scrolling and the cell editor.
#include "helpers/dialogs.h"
#include "platform/ui/toolkit.h"
#include "platform/ui/ui_script.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace {

// Empties the script queue on leaving the scope, also when showModal() throws or a script was not
// taken, so that no script reaches the next test's form.
struct ScriptsCleared {
    ~ScriptsCleared() { clearModalScripts(); }
};

// The grid's height of 300 bounds how many rows can show, which the scrolling test relies on.
class GridForm : public TForm {
  public:
    GridForm() : TForm(nullptr), grid(*this), other(*this)
    {
        setBounds(0, 0, 600, 400);
        grid.setBounds(10, 10, 400, 300);
        other.setBounds(420, 10, 100, 24);
    }
    TStringGrid grid;
    TEdit other;
};

// Runs the form modally with the script.
void run(TForm& form, TModalScript script)
{
    ScriptsCleared cleared;
    queueModalScript(std::move(script));
    form.showModal();
}

// What the painter was handed for one cell. The brush is the canvas's colour on entry, which the
// grid has set to suit the cell's state before calling OnDrawCell.
struct DrawnCell {
    TRect rect;
    TGridDrawState state;
    TColor brush;
};

// Draws the grid into a picture and compares what OnDrawCell got with cellRect(). Cells are parted
// by a line one pixel wide, and a hidden column keeps its line: column 2 starts at 30 + 1 + 0 + 1
// = 32 and ends at 82, column 3 starts at 83. Down the grid, rows 0 to 2 take 21 each, so row 3
// starts at 63, and with its 30 and the line row 4 starts at 94.
TEST(StringGrid, OwnerDrawGetsEachCellsRectangleAndState)
{
    GridForm form;
    TStringGrid& grid = form.grid;
    grid.setColCount(4);
    grid.setRowCount(6);
    grid.setFixedRows(2);
    grid.setDefaultRowHeight(20);
    grid.setColWidth(0, 30);
    grid.setColWidth(1, 0);  // a hidden column
    grid.setColWidth(2, 50);
    grid.setColWidth(3, 60);
    grid.setRowHeight(3, 30);
    grid.setOptions(grid.options() | goRowSelect);
    grid.setFixedColor(rgbColor(200, 200, 200));
    grid.setColor(clYellow);
    std::map<std::pair<int, int>, DrawnCell> drawn;
    grid.OnDrawCell = [&](TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state) {
        drawn[{col, row}] = DrawnCell{rect, state, canvas.brush.color};
        canvas.fillRect(rect);
    };
    run(form, [&](TForm&) {
        grid.setCol(2);
        grid.setRow(3);
        grid.setFocus();
        // Moving the current cell may already have caused painting; clearing leaves just the cells
        // of the grab() that follows, with their final states.
        drawn.clear();
        grid.widget()->grab();
    });
    const TColor fixedColour = rgbColor(200, 200, 200);
    const struct {
        int col, row;
        TRect rect;
        TGridDrawState state;
        TColor brush;
    } cases[] = {
        {0, 0, {0, 0, 30, 20}, gdFixed, fixedColour},
        {2, 1, {32, 21, 82, 41}, gdFixed, fixedColour},                 // the second title row
        {0, 3, {0, 63, 30, 93}, gdFixed, fixedColour},                  // the fixed column
        {2, 3, {32, 63, 82, 93}, gdSelected | gdFocused, clHighlight},  // the current cell, 30 high
        {3, 3, {83, 63, 143, 93}, gdSelected, clHighlight},             // the rest of the selected row
        {3, 4, {83, 94, 143, 114}, 0, clYellow},
    };
    for (const auto& c : cases) {
        auto cell = std::make_pair(c.col, c.row);
        // Looked up with count() first, since drawn[cell] would add an empty entry for a cell that
        // was not painted.
        ASSERT_TRUE(drawn.count(cell)) << c.col << "," << c.row;
        EXPECT_EQ(drawn[cell].rect, c.rect) << c.col << "," << c.row;
        EXPECT_EQ(drawn[cell].state, c.state) << c.col << "," << c.row;
        EXPECT_EQ(drawn[cell].brush, c.brush) << c.col << "," << c.row;
        EXPECT_EQ(grid.cellRect(c.col, c.row), c.rect) << c.col << "," << c.row;
    }
    EXPECT_FALSE(drawn.count(std::make_pair(1, 3)));  // nothing to draw in a column of width 0
    grid.setGridLineWidth(0);
    EXPECT_EQ(grid.cellRect(3, 4), (TRect{80, 90, 140, 110}));
    int col, row;
    grid.mouseToCell(90, 70, col, row);
    EXPECT_EQ(std::make_pair(col, row), std::make_pair(3, 3));
    // Past the last column both numbers are -1, although y = 70 alone would meet row 3.
    grid.mouseToCell(500, 70, col, row);
    EXPECT_EQ(std::make_pair(col, row), std::make_pair(-1, -1));
}

// A list whose titles stand alone (no record yet, so row 0 not yet fixed) draws them unchosen; its first
// record, once fixed titles come before it, is drawn chosen.
TEST(StringGrid, AListOfItsTitlesAloneDrawsThemUnchosen)
{
    GridForm form;
    TStringGrid& grid = form.grid;
    grid.setColCount(3);
    grid.setRowCount(1);
    grid.setFixedRows(0);
    grid.setOptions(grid.options() | goRowSelect);
    std::map<std::pair<int, int>, TGridDrawState> drawn;
    grid.OnDrawCell = [&](TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state) {
        drawn[{col, row}] = state;
        canvas.fillRect(rect);
    };
    run(form, [&](TForm&) {
        grid.setRow(0);
        drawn.clear();
        grid.widget()->grab();
        for (int col = 0; col < 3; ++col)
            EXPECT_EQ(drawn[std::make_pair(col, 0)] & gdSelected, 0) << col;
        // The record's row comes first, so that fixing the titles leaves a row below them that can
        // be current.
        grid.setRowCount(2);
        grid.setFixedRows(1);
        grid.setRow(1);
        drawn.clear();
        grid.widget()->grab();
        EXPECT_EQ(drawn[std::make_pair(1, 0)], gdFixed);
        EXPECT_NE(drawn[std::make_pair(1, 1)] & gdSelected, 0);
    });
}

// OnSelectCell is asked about the cell a move would lead to. From (1, 1), setCol(3) asks for (3,
// 1) and setRow(2) for (3, 2); then the handler turns down (2, 2) and (2, 1), and the click on (1,
// 1) passes. A refused move leaves the current cell and the selection as they were, and setRow(0)
// is refused without asking.
TEST(StringGrid, AVetoedSelectKeepsTheOldCell)
{
    GridForm form;
    TStringGrid& grid = form.grid;
    grid.setRowCount(4);
    int clicks = 0;
    std::vector<std::pair<int, int>> asked;
    grid.OnSelectCell = [&](int col, int row, bool& canSelect) {
        asked.emplace_back(col, row);
        canSelect = col != 2;
    };
    grid.OnClick = [&] { ++clicks; };
    run(form, [&](TForm&) {
        grid.setCol(3);
        grid.setRow(2);
        EXPECT_EQ(std::make_pair(grid.col(), grid.row()), std::make_pair(3, 2));
        grid.setCol(2);
        clickCell(grid, 2, 1);
        EXPECT_EQ(std::make_pair(grid.col(), grid.row()), std::make_pair(3, 2));
        EXPECT_EQ(grid.selection(), (TGridRect{3, 2, 3, 2}));
        clickCell(grid, 1, 1);
        EXPECT_EQ(std::make_pair(grid.col(), grid.row()), std::make_pair(1, 1));
        grid.setRow(0);  // a title row cannot be the current row
        EXPECT_EQ(grid.row(), 1);
    });
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{3, 1}, {3, 2}, {2, 2}, {2, 1}, {1, 1}}));
    EXPECT_EQ(clicks, 2);
}

// A plain click starts a new selection, Ctrl toggles one row, and Shift extends from the row
// clicked before. A click on 2, then Ctrl on 4, 6 and 4 again, give {2}, {2, 4}, {2, 4, 6} and {2,
// 6}.
TEST(StringGrid, CtrlClicksSelectSeveralRowsAndShiftARange)
{
    GridForm form;
    TStringGrid& grid = form.grid;
    grid.setRowCount(8);
    grid.setOptions(goRowSelect | goRangeSelect | goMultiRowSelect);
    auto selectedRows = [&] {
        std::vector<int> rows;
        for (int i = 0; i < grid.selectedRowCount(); ++i)
            rows.push_back(grid.selectedRow(i));
        return rows;
    };
    run(form, [&](TForm&) {
        clickCell(grid, 1, 2);
        clickCell(grid, 1, 4, ssCtrl);
        clickCell(grid, 2, 6, ssCtrl);
        clickCell(grid, 1, 4, ssCtrl);
        EXPECT_EQ(selectedRows(), (std::vector<int>{2, 6}));
        EXPECT_TRUE(grid.rowSelected(6));
        EXPECT_FALSE(grid.rowSelected(4));
        clickCell(grid, 1, 3);
        EXPECT_EQ(selectedRows(), std::vector<int>{3});
        clickCell(grid, 1, 5, ssShift);
        EXPECT_EQ(selectedRows(), (std::vector<int>{3, 4, 5}));
        // With whole rows selected the range runs from the first column that is not fixed to the
        // last, whichever column was clicked.
        EXPECT_EQ(grid.selection(), (TGridRect{1, 3, 4, 5}));
        grid.clearRowSelect();
        EXPECT_EQ(grid.selectedRowCount(), 0);
        EXPECT_EQ(grid.selection().top, -1);
    });
}

// The amounts sort by value with their thousands commas read, and text ranks after the numbers;
// compared as strings, "1,000.00" would come before "240.00". A second click on the same title
// reverses the order, so 未取 goes from last of the records to first.
TEST(StringGrid, ATitleClickSortsNumbersAsNumbersAndKeepsTheTotalsLast)
{
    GridForm form;
    TStringGrid& grid = form.grid;
    grid.setColCount(2);
    grid.setFixedCols(0);
    grid.setOptions(grid.options() | goTitleSort);
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"ID", "總金額"}, {"1", "240.00"}, {"2", "1,000.00"}, {"3", "35"}, {"4", "未取"}, {"5", "-12.50"}, {"", "1,262.50"},
    };
    grid.setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        grid.setCell(0, r, rows[r].first);
        grid.setCell(1, r, rows[r].second);
    }
    std::vector<std::string> events;
    bool allow = true;
    grid.OnCanSort = [&](int col, bool& canSort) {
        events.push_back("can " + std::to_string(col));
        canSort = allow;
        // Set here because OnCanSort runs before the rows move, and a footer row is left out of
        // the sort. Otherwise the total 1,262.50 would land between 1,000.00 and 未取.
        grid.setFixedFooters(1);
    };
    grid.OnClickSort = [&](int col) {
        events.push_back("sorted " + std::to_string(col));
        grid.setFixedFooters(0);
    };
    auto column = [&](int col) {
        std::vector<std::string> texts;
        for (int r = 0; r < grid.rowCount(); ++r)
            texts.push_back(grid.cell(col, r));
        return texts;
    };
    run(form, [&](TForm&) {
        clickCell(grid, 1, 0);
        EXPECT_EQ(column(1), (std::vector<std::string>{"總金額", "-12.50", "35", "240.00", "1,000.00", "未取", "1,262.50"}));
        EXPECT_EQ(column(0), (std::vector<std::string>{"ID", "5", "3", "1", "2", "4", ""}));  // rows move whole
        clickCell(grid, 1, 0);
        EXPECT_EQ(column(1), (std::vector<std::string>{"總金額", "未取", "1,000.00", "240.00", "35", "-12.50", "1,262.50"}));
        allow = false;
        clickCell(grid, 0, 0);
        EXPECT_EQ(column(0), (std::vector<std::string>{"ID", "4", "2", "1", "3", "5", ""}));
    });
    EXPECT_EQ(events, (std::vector<std::string>{"can 1", "sorted 1", "can 1", "sorted 1", "can 0"}));
    EXPECT_EQ(grid.sortColumn(), 1);
}

// A fixed cell reports OnMouseDown and OnClickCell, but gets no OnClick and does not become
// current. For an ordinary cell the current row has moved before OnMouseDown runs, hence "down 2,3
// current 3", where the title click still shows row 1. A double click gives the single-click
// events first.
TEST(StringGrid, FixedCellsAreClickableAndTheMouseFindsItsCell)
{
    GridForm form;
    TStringGrid& grid = form.grid;
    std::vector<std::string> events;
    grid.OnClickCell = [&](int col, int row) { events.push_back("cell " + std::to_string(col) + "," + std::to_string(row)); };
    grid.OnDblClickCell = [&](int col, int row) { events.push_back("double " + std::to_string(col) + "," + std::to_string(row)); };
    grid.OnClick = [&] { events.push_back("click"); };
    grid.OnDblClick = [&] { events.push_back("dblclick"); };
    grid.OnMouseDown = [&](TMouseButton button, TShiftState, int x, int y) {
        int col, row;
        grid.mouseToCell(x, y, col, row);
        int underCol, underRow;
        grid.mouseCell(underCol, underRow);
        EXPECT_EQ(button, mbLeft);
        EXPECT_EQ(std::make_pair(col, row), std::make_pair(underCol, underRow));
        events.push_back("down " + std::to_string(col) + "," + std::to_string(row) + " current " +
                         std::to_string(grid.row()));
    };
    run(form, [&](TForm&) {
        clickCell(grid, 3, 0);
        clickCell(grid, 0, 2);
        clickCell(grid, 2, 3, 0, true);
    });
    EXPECT_EQ(events, (std::vector<std::string>{"down 3,0 current 1", "cell 3,0", "down 0,2 current 1", "cell 0,2",
                                                "down 2,3 current 3", "cell 2,3", "click", "double 2,3",
                                                "dblclick"}));
}

// visibleRowCount() leaves out the title row. If it were 13, setRow(45) would scroll just far
// enough to make 45 the last row shown, with 33 on top; setRow(3), above the view, makes 3 the top
// row; and setTopRow(99) would be held at 37, where rows 37 to 49 fill the grid.
TEST(StringGrid, MovingToARowOutOfSightScrollsIt)
{
    GridForm form;
    TStringGrid& grid = form.grid;
    grid.setRowCount(50);
    grid.setDefaultRowHeight(20);
    for (int r = 0; r < 50; ++r)
        grid.setCell(1, r, std::to_string(r));
    run(form, [&](TForm&) {
        int shown = grid.visibleRowCount();
        EXPECT_GT(shown, 5);
        EXPECT_LT(shown, 20);
        grid.setTopRow(10);
        EXPECT_EQ(grid.topRow(), 10);
        EXPECT_EQ(grid.cellRect(1, 5), TRect());
        EXPECT_EQ(grid.cellRect(1, 10).top, 21);  // right under the title row
        grid.setRow(45);
        EXPECT_EQ(grid.topRow(), 45 - shown + 1);
        EXPECT_NE(grid.cellRect(1, 45), TRect());
        grid.setRow(3);
        EXPECT_EQ(grid.topRow(), 3);
        grid.setTopRow(99);  // as far as the last rows fill the grid
        EXPECT_EQ(grid.topRow(), 50 - shown);
    });
}

TEST(StringGrid, CellsThatFitTheFrameShowNoScrollBarsAfterBeingLarger)
{
    // A scroll bar takes room from the cells, so two bars left over from the larger size could
    // each make the other seem needed.
    GridForm form;
    TStringGrid& grid = form.grid;
    grid.setFixedRows(0);
    grid.setFixedCols(0);
    // Too large first, so that both bars show; then each cell and its line fill the frame exactly.
    grid.setDefaultColWidth(200);
    grid.setDefaultRowHeight(100);
    grid.setColCount(4);
    grid.setRowCount(3);
    grid.setDefaultColWidth(99);
    grid.setDefaultRowHeight(98);
    // Four columns of 99 + 1 and three rows of 98 + 1, with 2 more for the frame: 402 by 299.
    grid.setBounds(10, 10, 4 * 100 + 2, 3 * 99 + 2);
    run(form, [&](TForm&) {
        EXPECT_EQ(grid.visibleRowCount(), 3);
        clickCell(grid, 3, 2);
        EXPECT_EQ(std::make_pair(grid.col(), grid.row()), std::make_pair(3, 2));
        EXPECT_EQ(std::make_pair(grid.leftCol(), grid.topRow()), std::make_pair(0, 0));
    });
}

// Enter reaches the grid's OnKeyDown even while the editor is open. The cells visited are (1, 1),
// (3, 1), (1, 2), (3, 2) and (1, 3): the last step adds row 3, as row 2 was the last, and
// setCol(3) passes over the hidden column 2.
TEST(StringGrid, TheEditorFollowsTheCellsThatEnterMovesTo)
{
    GridForm form;
    TStringGrid& grid = form.grid;
    grid.setColCount(5);
    grid.setRowCount(3);
    grid.setColWidth(2, 0);
    grid.setOptions(grid.options() | goEditing | goAlwaysShowEditor);
    grid.setCell(3, 1, "1");
    // Enter in the code column moves to the quantity, in the quantity to the next line's code; a line
    // is added after the last.
    grid.OnKeyDown = [&](int& key, TShiftState) {
        if (key != vkReturn)
            return;
        // Clearing the key keeps Enter from being acted on again after this handler.
        key = 0;
        if (grid.col() == 1) {
            grid.setCol(3);
        } else {
            if (grid.row() == grid.rowCount() - 1)
                grid.setRowCount(grid.rowCount() + 1);
            grid.setCol(1);
            grid.setRow(grid.row() + 1);
        }
        grid.setEditorMode(true);
    };
    run(form, [&](TForm&) {
        grid.setFocus();
        grid.setCol(1);
        grid.setRow(1);
        EXPECT_TRUE(grid.editorMode());
        typeText(form, "A12");
        sendKey(form, vkReturn);
        EXPECT_EQ(std::make_pair(grid.col(), grid.row()), std::make_pair(3, 1));
        typeText(form, "2");  // the editor comes with its text selected: typing replaces it
        sendKey(form, vkReturn);
        typeText(form, "B");
        sendKey(form, vkReturn);
        sendKey(form, vkReturn);
        typeText(form, "C");
        grid.setEditorSelStart(99);
        typeText(form, "9");
        // Read while the editor is still open: typed text reaches the cell at once, and Esc has to
        // take it back.
        EXPECT_EQ(grid.cell(1, 3), "C9");
        sendKey(form, vkEscape);  // back to the text the cell had
    });
    EXPECT_EQ(grid.rowCount(), 4);
    EXPECT_EQ(grid.cell(1, 1), "A12");
    EXPECT_EQ(grid.cell(3, 1), "2");
    EXPECT_EQ(grid.cell(1, 2), "B");
    EXPECT_EQ(grid.cell(3, 2), "");
    EXPECT_EQ(grid.cell(1, 3), "");
}

// The painter throws for whatever cell it is given, in both grabs, yet the handler is told once.
// The exception must not leave the painting code, as it would then pass through Qt's event
// handling.
TEST(StringGrid, AFailingCellPainterIsShownOnceAndTheGridDrawsOn)
{
    GridForm form;
    TStringGrid& grid = form.grid;
    grid.OnDrawCell = [](TCanvas&, int, int, const TRect&, TGridDrawState) { throw std::runtime_error("畫格錯誤"); };
    std::vector<std::string> shown;
    setExceptionHandler([&](const std::string& text) { shown.push_back(text); });
    run(form, [&](TForm&) {
        grid.widget()->grab();
        grid.widget()->grab();
        processEvents(20);
    });
    // The handler above holds a reference to the local shown, so it is replaced before the test
    // ends.
    setExceptionHandler([](const std::string& text) { showMessageBox(text); });
    EXPECT_EQ(shown, std::vector<std::string>{"畫格錯誤"});
}

}  // namespace
