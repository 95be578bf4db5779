// A string grid printed onto pages: page breaks, title rows repeated, hidden columns, the cell hook.
#include "platform/print/grid_print.h"

#include "platform/ui/form.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Prints a small string grid through TGridPrint onto preview pages and examines the recorded
// drawing operations instead of a printed file. Each test calls fill() first, which shapes the
// grid and hands it to the printer, then may set hooks or column widths, and then prints. The
// members depend on one another in the order they are declared: the form carries the preview and
// the grid, and the printer draws on the preview.
struct GridFixture : ::testing::Test {
    TForm form;
    TPreview preview{form};
    TStringGrid grid{form};
    TGridPrint printer{preview};

    void fill(int rows) {
        grid.setColCount(3);
        // One row more than the data rows, for the titles in row 0.
        grid.setRowCount(rows + 1);
        grid.setFixedRows(1);
        grid.setDefaultRowHeight(24);
        // A width of 0 hides the column; its "oid" texts must therefore never appear on a page.
        grid.setColWidth(0, 0);
        grid.setColWidth(1, 100);
        grid.setColWidth(2, 80);
        grid.setCell(1, 0, "貨品");
        grid.setCell(2, 0, "數量");
        for (int row = 1; row <= rows; row++) {
            grid.setCell(0, row, "oid" + std::to_string(row));
            grid.setCell(1, row, "行" + std::to_string(row));
            grid.setCell(2, row, std::to_string(row));
        }
        printer.grid = &grid;
    }

    // The tops of the texts on a page, by text.
    std::vector<std::pair<std::string, double>> texts(int page) const {
        std::vector<std::pair<std::string, double>> found;
        for (const TPageOperation& op : preview.page(page)) {
            if (op.kind == TPageOperation::text) {
                found.emplace_back(op.textValue, op.y1);
            }
        }
        return found;
    }
};

TEST_F(GridFixture, ContinuesOnNewPagesUnderTheTitles) {
    fill(100);
    printer.repeatTitleRows = true;
    // The hook sets where the grid starts on a following page; the first page starts at the 300
    // given to print().
    printer.OnGridNewPage = [](double& top) { top = 60; };
    printer.print(50, 300);

    // A4 is 1122.5 pixels high; 5 mm (18.9 pixels) stay free at the bottom.
    double bottom = preview.pageHeight() - 5 * 96 / 25.4;
    int firstPageRows = int((bottom - 300) / 24);
    int laterPageRows = int((bottom - 60) / 24);
    int pages = preview.pageCount();
    // With 33 rows on the first page and 43 on later ones, 101 - 33 = 68 rows remain. Each later
    // page spends one row on the titles and takes 42, so 68 needs two more pages: 3 in all. The
    // added laterPageRows - 2 rounds the division up.
    EXPECT_EQ(pages, 1 + (101 - firstPageRows + laterPageRows - 2) / (laterPageRows - 1));
    for (int page = 1; page <= pages; page++) {
        auto found = texts(page);
        ASSERT_FALSE(found.empty());
        EXPECT_EQ(found[0].first, "貨品") << page;
        // A text starts 2 pixels below the top of its row, which also makes top + 22 below the
        // bottom of a 24-pixel row.
        EXPECT_EQ(found[0].second, (page == 1 ? 300 : 60) + 2) << page;
        for (const auto& [text, top] : found) {
            EXPECT_EQ(text.find("oid"), std::string::npos);
            EXPECT_LE(top + 22, bottom);
        }
    }
    // The first two texts are the repeated titles. The first page held the title row and data rows
    // 1 to firstPageRows - 1, so this page goes on with row firstPageRows.
    EXPECT_EQ(texts(2)[2].first, "行" + std::to_string(firstPageRows));
}

TEST_F(GridFixture, CellHookDecidesTheLook) {
    fill(2);
    printer.OnDrawCell = [](int col, int row, TGridCellStyle& cell) {
        if (col == 2) {
            cell.alignment = taRightJustify;
            cell.centredVertically = true;
        }
        if (row == 2) {
            cell.brush.color = 0xEAEAEA;
            cell.pen.color = clBlack;
        }
    };
    printer.print(10, 10);
    ASSERT_EQ(preview.pageCount(), 1);
    int grey = 0, black = 0;
    for (const TPageOperation& op : preview.page(1)) {
        grey += op.kind == TPageOperation::fillRect && op.brush.color == 0xEAEAEA;
        black += op.kind == TPageOperation::rectangle && op.pen.color == clBlack;
        if (op.kind == TPageOperation::text && op.textValue == "2") {
            // Right-justified, the text ends 2 pixels before the cell's right edge: 10 + 100 + 80
            // - 2 = 188. The hidden column takes no width.
            EXPECT_NEAR(op.x1 + preview.canvas().textWidth("2"), 10 + 100 + 80 - 2, 1.0);
        }
    }
    // Row 2 has two visible cells, each filled and framed once; the hidden cell draws nothing.
    EXPECT_EQ(grey, 2);
    EXPECT_EQ(black, 2);
}

TEST_F(GridFixture, ATextTheCellHoldsPrintsWholeAndALongerOneStaysWithinIt) {
    fill(2);
    // Widths are measured on the canvas, so it needs the printer's font before textWidth() can
    // predict the printed size.
    preview.canvas().font = printer.font;
    const std::string amount = "140.50";
    const double amountWidth = preview.canvas().textWidth(amount);
    // The cell holds the figure, but not with the room kept on both sides of a text.
    grid.setColWidth(2, int(std::ceil(amountWidth)) + 1);
    grid.setCell(2, 1, amount);
    grid.setCell(2, 2, "12345678.90");
    printer.OnDrawCell = [](int col, int, TGridCellStyle& cell) {
        if (col == 2) {
            cell.alignment = taRightJustify;
        }
    };
    printer.print(10, 10);
    const double left = 10 + 100, right = left + grid.colWidth(2);
    std::vector<std::string> printed;
    for (const TPageOperation& op : preview.page(1)) {
        // Only the last column starts this far right; the half pixel allows for rounding, and the
        // checks below are stricter.
        if (op.kind == TPageOperation::text && op.x1 >= left - 0.5) {
            printed.push_back(op.textValue);
            EXPECT_GE(op.x1, left) << op.textValue;
            EXPECT_LE(op.x1 + preview.canvas().textWidth(op.textValue), right + 0.01) << op.textValue;
        }
    }
    // The title, the figure that fits, and the longer figure cut short.
    ASSERT_EQ(printed.size(), 3u);
    EXPECT_EQ(printed[1], amount);
    EXPECT_LT(printed[2].size(), std::string("12345678.90").size());
}

}  // namespace
