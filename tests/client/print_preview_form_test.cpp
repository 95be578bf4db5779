// The print preview as a user would drive it: a report grid printed into PDF files read back with the PDF
// tools, the page range, the paper kept in the local database, and the export to .xlsx and .csv files.
#include "client/shell/local_database.h"
#include "client/shell/print_preview_form.h"
#include "helpers/dialogs.h"
#include "platform/big5.h"
#include "platform/file_replace.h"
#include "platform/spreadsheet/kor_excel.h"
#include "platform/ui/modal_script.h"
#include "platform/ui/ui_script.h"
#include "tables/declare.h"
#include "tests/support/pdf_text.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using testsupport::TempDir;

// The text of one page, in Big5.
std::string pdfText(const std::string& file, int page) { return utf8ToBig5(testsupport::pdfPageText(file, page)); }

using testsupport::pdfInfo;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Reads in binary so that the \r\n line ends of a CSV compare byte for byte. A file that cannot be
// opened gives an empty string, the same as an empty file.
std::string fileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// A report's grid: the record's oid in a column 3 pixels wide, a product name, a quantity and an amount
// under one title row.
struct ReportGrid {
    // The form comes before the grid because the grid is built on it: members are constructed in
    // this order and destroyed in reverse.
    TForm form;
    TStringGrid grid{form};
    explicit ReportGrid(int rows) {
        grid.setColCount(4);
        grid.setRowCount(rows + 1);
        grid.setFixedRows(1);
        // At 3 pixels this column counts as hidden: the tests below expect its oids neither on
        // paper nor in the exports.
        grid.setColWidth(0, 3);
        grid.setColWidth(1, 160);
        grid.setColWidth(2, 80);
        grid.setColWidth(3, 100);
        const char* titles[] = {"oid", "貨品名稱", "數量", "金額"};
        for (int col = 0; col < 4; col++) {
            grid.setCell(col, 0, titles[col]);
        }
        for (int row = 1; row <= rows; row++) {
            // Oids start at 990001, a run of digits found in no other cell, so a search for it
            // shows whether the hidden column leaked into the output.
            grid.setCell(0, row, std::to_string(990000 + row));
            grid.setCell(1, row, "洗衣液" + std::to_string(row));
            grid.setCell(2, row, std::to_string(row));
            // Row 2 alone has a thousands separator, which the CSV export must quote and the
            // spreadsheet export must turn back into a number.
            grid.setCell(3, row, row == 2 ? "1,234.50" : std::to_string(row) + ".25");
        }
    }
};

// Drops the scripts still queued when a test ends, even one that a failed ASSERT ended early, so
// that they do not answer the dialogs of a later test. Declared first in a test, it is destroyed
// last.
struct ScriptsCleared {
    ~ScriptsCleared() { clearModalScripts(); }
};

TEST(PrintPreview, GridPrintsIntoPdfPages) {
    TempDir dir;
    ReportGrid report(120);
    TPrintPreviewForm preview(nullptr);
    preview.setTitles("洗衣連鎖", "分店 --- 報表", "");
    preview.addGrid(50, 130, report.grid, 1);
    EXPECT_EQ(report.grid.colWidth(0), 3);
    EXPECT_EQ(preview.lastTextColumn, 1);
    // The preview points at the caller's grid and holds no copy, so the grid is declared before
    // the preview and outlives it.
    EXPECT_EQ(preview.sourceGrid, &report.grid);

    std::string pdf = dir.file("report.pdf");
    preview.GmPreview1.pdfFileName = pdf;
    preview.printAll();
    int pages = preview.GmPreview1.pageCount();
    ASSERT_GE(pages, 3);
    EXPECT_EQ(preview.toPage.text(), std::to_string(pages));
    EXPECT_EQ(pdfInfo(pdf, "Pages:"), std::to_string(pages));
    EXPECT_EQ(pdfInfo(pdf, "Page size:"), "595 x 842 pts (A4)");
    std::string everything;
    for (int page = 1; page <= pages; page++) {
        std::string text = pdfText(pdf, page);
        SCOPED_TRACE("page " + std::to_string(page));
        // The report titles belong to page 1 alone, while the grid's fixed title row is repeated
        // on each page.
        EXPECT_EQ(contains(text, "洗衣連鎖"), page == 1);
        EXPECT_EQ(contains(text, "分店 --- 報表"), page == 1);
        EXPECT_TRUE(contains(text, "貨品名稱")) << text;
        // "99000" is the start of the oids 990001 to 990009, so a hit on a page would mean that
        // the hidden column was printed.
        EXPECT_FALSE(contains(text, "99000"));
        everything += text;
    }
    // The first, a middle and the last row stand for the whole grid: the page breaks must not lose
    // the end of it.
    for (int row : {1, 60, 120}) {
        EXPECT_TRUE(contains(everything, "洗衣液" + std::to_string(row))) << row;
    }

    // A range past the last page prints up to it.
    preview.fromPage.setText("2");
    // Pages 2 to 99 come down to 2 up to the last, one page fewer than the whole report. The PDF
    // name is still set, so each print replaces the same file.
    preview.toPage.setText("99");
    preview.printButtonClick();
    EXPECT_EQ(pdfInfo(pdf, "Pages:"), std::to_string(pages - 1));

    preview.GmPreview1.setOrientation(poLandscape);
    preview.printCurrentButtonClick();
    EXPECT_EQ(pdfInfo(pdf, "Pages:"), "1");
    EXPECT_EQ(pdfInfo(pdf, "Page size:"), "842 x 595 pts (A4)");
}

TEST(PrintPreview, TitleRulesAndCells) {
    // Each title line moves the rule down by 20, from 80 to 100 to 120, but the third line counts
    // only below a subtitle: without one the rule stays at 80. A subtitle of blanks counts as
    // none.
    const struct {
        const char* subtitle;
        const char* third;
        double rule;
    } cases[] = {{"分店", "日期", 120}, {"分店", "", 100}, {"", "日期", 80}, {" ", "", 80}};
    for (const auto& c : cases) {
        TPrintPreviewForm preview(nullptr);
        preview.maximizeOnTitles = false;
        preview.setTitles("洗衣連鎖", c.subtitle, c.third);
        std::vector<double> rules;
        for (const TPageOperation& op : preview.GmPreview1.page(1)) {
            if (op.kind == TPageOperation::line) {
                rules.push_back(op.y1);
                EXPECT_EQ(op.x1, 50);
                EXPECT_DOUBLE_EQ(op.x2, preview.GmPreview1.pageWidth() - 50);
            }
        }
        // Comparing the whole vector also proves that the page has no line besides the double
        // rule, whose second stroke lies 5 lower.
        EXPECT_EQ(rules, (std::vector<double>{c.rule, c.rule + 5})) << c.subtitle << "/" << c.third;
    }

    // Text columns print left and on top, number columns right-aligned; black borders with grid lines,
    // grey bands on even rows.
    ReportGrid report(2);
    TPrintPreviewForm preview(nullptr);
    preview.gridLines = true;
    preview.banding = true;
    preview.addGrid(50, 200, report.grid, 1);
    const TPage& page = preview.GmPreview1.page(1);
    // Finds the first text drawn with exactly this content, or nullptr if there is none. The
    // pointer leads into the page's own list of operations, so it holds only as long as the page
    // is not changed.
    auto textOp = [&](const std::string& text) -> const TPageOperation* {
        for (const TPageOperation& op : page) {
            if (op.kind == TPageOperation::text && op.textValue == text) {
                return &op;
            }
        }
        return nullptr;
    };
    ASSERT_NE(textOp("洗衣液1"), nullptr);
    // The name column starts right at the grid's left edge of 50, plus 2 of padding: the hidden
    // column takes up no room, or the text would begin 3 further right.
    EXPECT_EQ(textOp("洗衣液1")->x1, 50 + 2);
    EXPECT_EQ(textOp("990001"), nullptr);
    const TPageOperation* amount = textOp("1,234.50");
    ASSERT_NE(amount, nullptr);
    // The amount column spans 290 to 390. Right-aligned text starts at a point that depends on its
    // measured width, so only the bounds are checked.
    EXPECT_LT(amount->x1, 50 + 160 + 80 + 100 - 2);
    EXPECT_GT(amount->x1, 50 + 160 + 80);
    // Each comparison adds 0 or 1. The title row counts as row 0 and so gets a band, as row 2
    // does.
    int bands = 0, borders = 0;
    for (const TPageOperation& op : page) {
        bands += op.kind == TPageOperation::fillRect && op.brush.color == 0xEAEAEA;
        borders += op.kind == TPageOperation::rectangle && op.pen.color == clBlack;
    }
    EXPECT_EQ(bands, 2 * 3);     // rows 0 and 2, three printed columns
    EXPECT_EQ(borders, 3 * 3);  // every printed cell
}

// A landscape page shows its height and width as it is laid out, and a text wider than its column is cut
// between characters at the column's border instead of running into the next one.
TEST(PrintPreview, ALandscapePageAndItsCellsAsLaidOut) {
    ScriptsCleared cleared;
    TPrintPreviewForm preview(nullptr);
    preview.maximizeOnTitles = false;
    preview.GmPreview1.setOrientation(poLandscape);
    TStringGrid grid(preview);
    grid.setColCount(2);
    grid.setRowCount(1);
    grid.setColWidth(0, 60);
    grid.setColWidth(1, 80);
    grid.setCell(0, 0, "2026/12/12 17:30");
    grid.setCell(1, 0, "A10000");
    preview.addGrid(50, 200, grid, 1);
    std::string height, width;
    // The boxes are read by a script while the preview is open, since showModal does not return
    // before it is closed. A4 lying on its side is 210 high and 297 wide.
    queueModalScript([&](TForm&) {
        height = preview.pageHeight.text();
        width = preview.pageWidth.text();
    });
    preview.showModal();
    EXPECT_EQ(height, "210");
    EXPECT_EQ(width, "297");
    std::vector<std::string> texts;
    for (const TPageOperation& op : preview.GmPreview1.page(1)) {
        if (op.kind == TPageOperation::text) {
            texts.push_back(op.textValue);
        }
    }
    // An ASSERT, because the lines below index both texts.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_FALSE(texts[0].empty());
    EXPECT_LT(texts[0].size(), std::string("2026/12/12 17:30").size());
    // rfind from position 0 can match only at the start, so this asks whether the printed text is
    // a prefix of the cell. With the two checks above, something is printed, but not all of it.
    EXPECT_EQ(std::string("2026/12/12 17:30").rfind(texts[0], 0), 0u);
    EXPECT_EQ(texts[1], "A10000");
}

TEST(PrintPreview, PageNumberEntry) {
    ScriptsCleared cleared;
    ReportGrid report(120);
    TPrintPreviewForm preview(nullptr);
    preview.addGrid(50, 130, report.grid, 1);
    int pages = preview.GmPreview1.pageCount();
    // The rows share one preview and depend on their order: the two refused numbers leave it on
    // page 1, "2" moves it to page 2, and "x" leaves it there without a message.
    const struct {
        std::string text;
        const char* message;
        int page;
    } cases[] = {{"0", "頁數不能少過零.", 1}, {std::to_string(pages + 1), "頁數不能太過總頁數.", 1}, {"2", "", 2},
                 {"x", "", 2}};
    preview.GmPreview1.setCurrentPage(1);
    for (const auto& c : cases) {
        std::string shown;
        // A script is queued only where a message box is due, since one that no box uses up would
        // wait for the next dialog.
        if (*c.message) {
            queueModalScript([&](TForm& box) { shown = dynamic_cast<TYesNoForm&>(box).msg.caption(); });
        }
        preview.fromPage.setText(c.text);
        // The handler takes the key by reference and sets it to 0 to mark Enter as used up.
        char key = '\r';
        preview.fromPageKeyPress(key);
        EXPECT_EQ(key, 0);
        EXPECT_EQ(shown, c.message) << c.text;
        EXPECT_EQ(preview.GmPreview1.currentPage(), c.page) << c.text;
    }
    EXPECT_EQ(preview.StatusBar1.panelText(1), "第 2 頁");
}

TEST(PrintPreview, CustomPaperIsKeptForTheNextPreview) {
    ScriptsCleared cleared;
    TempDir dir;
    registerCounterTables();
    // The previews below read and keep their paper through this database, so the test stops if it
    // does not open.
    ASSERT_TRUE(localDatabase.open("SudoraClient", dir.file("SudoraClient.kor").c_str()));
    {
        // The block destroys this preview before the next one is built, so what the next one shows
        // has come through the database.
        TPrintPreviewForm preview(nullptr);
        EXPECT_EQ(preview.pageSize.itemIndex(), 1);
        EXPECT_EQ(preview.pageHeight.text(), "297");
        preview.pageSize.setItemIndex(6);
        // The test calls the change handler itself after choosing an entry. Letter is 11 inches
        // high, 11 × 25.4 = 279.4 mm.
        preview.pageSizeChange();
        EXPECT_EQ(preview.GmPreview1.paperSize(), paperLetter);
        EXPECT_EQ(preview.pageHeight.text(), "279.4");
        preview.pageSize.setItemIndex(8);
        preview.pageSizeChange();
        // The last choice is the custom size, for which the boxes can be typed in; Enter in the
        // height box then applies what was typed.
        EXPECT_FALSE(preview.pageHeight.readOnly());
        preview.pageHeight.setText("100");
        preview.pageWidth.setText("150");
        char key = '\r';
        preview.pageHeightKeyPress(key);
        EXPECT_DOUBLE_EQ(preview.GmPreview1.pageHeightMm(), 100);
        // Leaving with Escape is enough to keep the paper: there is no separate step for saving
        // it.
        queueModalScript([](TForm& form) { sendKey(form, vkEscape); });
        preview.showModal();
    }
    TPrintPreviewForm next(nullptr);
    EXPECT_EQ(next.pageSize.itemIndex(), 8);
    EXPECT_EQ(next.pageHeight.text(), "100");
    EXPECT_EQ(next.pageWidth.text(), "150");
    EXPECT_EQ(next.GmPreview1.paperSize(), paperCustom);
    EXPECT_DOUBLE_EQ(next.GmPreview1.pageWidthMm(), 150);
    // localDatabase is shared by the whole program, so it is not left open on a file in this
    // test's own folder.
    localDatabase.close();
}

// Exports the report through the save dialog; the answers to the questions that follow.
void exportTo(TPrintPreviewForm& preview, const std::string& path, int filterIndex, std::vector<bool> answers,
              std::vector<std::string>* questions = nullptr) {
    // Dialogs block the export click, so their answers are queued before it. The capture is by
    // value because the script runs later, and the questions pointer must stay valid until then.
    queueDialogScript([=](TCommonDialog& dialog) {
        auto& save = dynamic_cast<TSaveDialog&>(dialog);
        save.fileName = path;
        save.filterIndex = filterIndex;
        return true;
    });
    // One script per question, in the order asked: {true, false} means yes to replacing the file,
    // then no to opening it.
    for (bool answer : answers) {
        queueModalScript([=](TForm& form) {
            if (questions != nullptr) {
                questions->push_back(dynamic_cast<TYesNoForm&>(form).msg.caption());
            }
            sendKey(form, answer ? vkF4 : vkEscape);
        });
    }
    preview.exportButtonClick();
    // A script left over means that fewer questions were asked than the caller gave answers for.
    EXPECT_EQ(pendingModalScripts(), 0);
}

TEST(PrintPreview, ExportsSpreadsheetAndCsv) {
    ScriptsCleared cleared;
    TempDir dir;
    ReportGrid report(3);
    TPrintPreviewForm preview(nullptr);
    preview.setTitles("洗衣連鎖", "分店 --- 報表", "");
    preview.addGrid(50, 130, report.grid, 1);

    std::vector<std::string> questions;
    std::string xlsx = dir.file("report.xlsx");
    exportTo(preview, xlsx, 1, {false}, &questions);
    // The count is of data rows, without the grid's title row.
    EXPECT_EQ(questions, std::vector<std::string>{"3 個資料已成功輸出到" + xlsx + ", 開啟嗎?"});
    // Cells are addressed by column, then row, both from 1. Four rows go to the titles, empty ones
    // included, and the grid's title row is the fifth, so grid row 2 lands in row 7. With the
    // hidden column left out, the amount is column 3.
    TKorExcel excel(xlsx);
    EXPECT_EQ(excel.getCell(1, 1), "洗衣連鎖");
    EXPECT_EQ(excel.getCell(1, 2), "分店 --- 報表");
    EXPECT_EQ(excel.getCell(1, 3), "");
    EXPECT_EQ(excel.getCell(1, 4), "");
    EXPECT_EQ(excel.getCell(1, 5), "貨品名稱");
    EXPECT_EQ(excel.getCell(3, 5), "金額");
    EXPECT_EQ(excel.getCell(1, 6), "洗衣液1");
    EXPECT_EQ(excel.getCell(2, 6), "1.00");
    EXPECT_EQ(excel.getCell(3, 7), "1,234.50");
    // getCell gives the text as shown, so the workbook is read again for the cell itself: the
    // amount must be a number with a format, so that it can be added up, and the name must stay
    // text.
    TWorkbook workbook = readWorkbook(xlsx);
    const TCell* amount = workbook.sheets[0].find(3, 7);
    ASSERT_NE(amount, nullptr);
    EXPECT_EQ(amount->kind, TCell::number);
    EXPECT_DOUBLE_EQ(amount->numberValue, 1234.5);
    EXPECT_EQ(amount->format, (TCellFormat{"#,##0.00", true}));
    EXPECT_EQ(workbook.sheets[0].find(1, 6)->kind, TCell::text);

    // A name without a known ending takes the chosen kind's extension.
    exportTo(preview, dir.file("report"), 2, {false});
    // The CSV keeps the grid's own text, so a quantity is 1 here and 1.00 in the workbook. The
    // title lines are padded to the three columns, a comma ends each line, and the amount with a
    // comma inside is quoted.
    EXPECT_EQ(fileText(dir.file("report.csv")),
              "洗衣連鎖,,,\r\n分店 --- 報表,,,\r\n,,,\r\n,,,\r\n"
              "貨品名稱,數量,金額,\r\n洗衣液1,1,1.25,\r\n洗衣液2,2,\"1,234.50\",\r\n洗衣液3,3,3.25,\r\n");

    // An existing file answered No stays as it was.
    std::ofstream(dir.file("old.csv")) << "keep";
    questions.clear();
    exportTo(preview, dir.file("old.csv"), 2, {false}, &questions);
    // Answering No ends the export at once: the question about opening the file must not follow.
    EXPECT_EQ(questions, std::vector<std::string>{"檔案存在, 取代它嗎?"});
    EXPECT_EQ(fileText(dir.file("old.csv")), "keep");
    exportTo(preview, dir.file("old.csv"), 2, {true, false});
    // The replaced file equals the earlier export, so nothing of "keep" is left in it.
    EXPECT_EQ(fileText(dir.file("old.csv")), fileText(dir.file("report.csv")));

    // A file that cannot be written names itself and reports nothing as done.
    questions.clear();
    // The folder does not exist, so the write fails after the dialog has accepted the name. No
    // question script is queued, as none should be asked.
    std::string missing = dir.file("no folder/out.csv");
    queueDialogScript([=](TCommonDialog& dialog) {
        dynamic_cast<TSaveDialog&>(dialog).fileName = missing;
        return true;
    });
    EXPECT_THROW(preview.exportButtonClick(), EWriteError);
}

TEST(PrintPreview, ExportWithoutGridAndImport) {
    ScriptsCleared cleared;
    // No grid was added, so the export has nothing to write and answers with a message instead of
    // the save dialog.
    TPrintPreviewForm preview(nullptr);
    std::string shown;
    queueModalScript([&](TForm& box) { shown = dynamic_cast<TYesNoForm&>(box).msg.caption(); });
    preview.exportButtonClick();
    EXPECT_EQ(shown, "無法使用這功能.");

    queueDialogScript([](TCommonDialog& dialog) {
        // The macro has to be a string literal: the compiler joins it with the file name next to
        // it.
        dynamic_cast<TOpenDialog&>(dialog).fileName = SUDORA_CLIENT_FIXTURES "/sales.xls";
        return true;
    });
    preview.importExcelSheet(3);
    // Unlike the workbook's cells, the grid counts from 0, so row 1 is the second row. A date
    // arrives as text without leading zeros, 2024/3/5.
    ASSERT_EQ(preview.eGrid.rowCount(), 3);
    EXPECT_EQ(preview.eGrid.colCount(), 3);
    EXPECT_EQ(preview.eGrid.cell(0, 1), "洗衣液");
    EXPECT_EQ(preview.eGrid.cell(1, 1), "12.5");
    EXPECT_EQ(preview.eGrid.cell(2, 1), "2024/3/5");
    EXPECT_EQ(preview.eGrid.cell(0, 2), "襯衫");
}

}  // namespace
