// Workbooks read and written cell by cell: new workbooks, .xlsx round trips, what cells show, the .xls
// fixture, and files that cannot be read or written.
#include "platform/file_replace.h"
#include "platform/spreadsheet/kor_excel.h"
#include "tests/support/test_support.h"

#include <xlsxwriter.h>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using testsupport::TempDir;

// An empty name, an absent file and a file with foreign content end in the same state: an open
// workbook of one blank sheet. The constructor raises nothing, so the empty fileName is what tells
// a caller that nothing was loaded.
TEST(KorExcel, MissingOrForeignFileGivesNewWorkbook) {
    TempDir dir;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the loop opens it.
    std::ofstream(dir.file("notes.xlsx")) << "not a workbook";
    for (const std::string& name : {std::string(), dir.file("missing.xlsx"), dir.file("notes.xlsx")}) {
        SCOPED_TRACE(name);
        TKorExcel excel(name);
        EXPECT_TRUE(excel.started);
        EXPECT_TRUE(excel.workbookOpen);
        EXPECT_EQ(excel.fileName, "");
        EXPECT_EQ(excel.sheetCount(), 1);
        EXPECT_EQ(excel.getCell(1, 1), "");
    }
}

TEST(KorExcel, WritesSavesAndReadsBack) {
    TempDir dir;
    std::string path = dir.file("report.xlsx");
    {
        TKorExcel excel("");
        excel.setVisible(false);
        excel.setCell(1, 1, "洗衣連鎖");
        // Outer blanks are gone when the text is read back below, while the blank between the
        // words stays.
        excel.setCell(2, 1, "  分店 報表 ");
        // Cells are addressed by column, then row, both from 1: this is column 1 of row 2.
        excel.setCell(1, 2, 12.5);
        excel.setCell(2, 2, 1234567);
        excel.setCell(3, 2, -0.25);
        excel.setCell(30, 1000, "遠處");
        // Column 0 lies outside the sheet. The write is dropped without raising, and the save that
        // follows still works.
        excel.setCell(0, 1, "nowhere");
        excel.save(path);
        // Saving does not adopt the path: fileName tells where the workbook was loaded from.
        EXPECT_EQ(excel.fileName, "");
        excel.close();
        EXPECT_FALSE(excel.started);
        EXPECT_EQ(excel.getCell(1, 1), "");
    }
    TKorExcel excel(path);
    EXPECT_EQ(excel.fileName, path);
    EXPECT_EQ(excel.getCell(1, 1), "洗衣連鎖");
    EXPECT_EQ(excel.getCell(2, 1), "分店 報表");
    EXPECT_EQ(excel.getCell(1, 2), "12.5");
    EXPECT_EQ(excel.getCell(2, 2), "1234567");
    EXPECT_EQ(excel.getCell(3, 2), "-0.25");
    EXPECT_EQ(excel.getCell(30, 1000), "遠處");
    EXPECT_EQ(excel.getCell(4, 2), "");

    // Saving under the name it came from replaces the file with the changes.
    excel.setCell(1, 1, "改了");
    excel.save(path);
    // A second object reads the path again, so this checks the bytes on disk and not the cells
    // still held by excel.
    EXPECT_EQ(TKorExcel(path).getCell(1, 1), "改了");
}

TEST(KorExcel, LastRowIsTheLastThatShowsAText) {
    TempDir dir;
    TKorExcel excel("");
    EXPECT_EQ(excel.lastRow(), 0);
    excel.setCell(2, 3, "紅");
    // A zero counts as a shown text, but the blanks in row 6 and the empty text in row 7 do not,
    // so the last row is 5.
    excel.setCell(1, 5, 0.0);
    excel.setCell(1, 6, "   ");
    excel.setCell(3, 7, "");
    EXPECT_EQ(excel.lastRow(), 5);
    std::string path = dir.file("rows.xlsx");
    excel.save(path);
    EXPECT_EQ(TKorExcel(path).lastRow(), 5);
    excel.close();
    EXPECT_EQ(excel.lastRow(), 0);
}

TEST(KorExcel, CellsShowTheirNumberFormats) {
    TempDir dir;
    // Halves round away from zero (2.5 gives 3, -2.5 gives -3), where printf's "%.0f" would
    // normally give 2 and -2.
    const struct {
        double value;
        // A date format shows year/month/day whatever its own order, and a time beside the date is
        // dropped. A time alone is a fraction of a day: 0.75 gives 18:00:00. The quoted currency
        // prefix is not shown.
        const char* format;
        const char* shown;
    } cases[] = {
        {0.1 + 0.2, "", "0.3"},
        {1e20, "General", "1E+20"},
        {2.5, "0", "3"},
        {-2.5, "0", "-3"},
        {3.14159, "0.00", "3.14"},
        {1234567.4, "#,##0", "1,234,567"},
        {-1234.5, "#,##0.00", "-1,234.50"},
        {999.999, "#,##0.00", "1,000.00"},
        {0.125, "0.0%", "12.5%"},
        {dateSerial(2024, 3, 5), "yyyy/m/d", "2024/3/5"},
        {dateSerial(1900, 1, 1), "d-mmm-yy", "1900/1/1"},
        {dateSerial(1900, 3, 1) + 0.5, "yyyy\\-mm\\-dd h:mm", "1900/3/1"},
        {0.75, "h:mm:ss", "18:00:00"},
        {42, "\"NT$\"#,##0.00;[Red]-#,##0.00", "42.00"},
    };
    TWorkbook workbook;
    workbook.sheets.push_back(TSheet{"格式", {}});
    int row = 1;
    for (const auto& c : cases) {
        TCell& cell = workbook.sheets[0].at(1, row++);
        cell.kind = TCell::number;
        cell.numberValue = c.value;
        cell.format.numberFormat = c.format;
    }
    std::string path = dir.file("formats.xlsx");
    writeXlsx(workbook, path);
    TKorExcel excel(path);
    // Both loops count rows from 1 in step, so the n-th case is read from the row it was written
    // to.
    row = 1;
    for (const auto& c : cases) {
        EXPECT_EQ(excel.getCell(1, row++), c.shown) << c.format << " " << c.value;
    }
}

// Inline texts and formulas are what other writers leave; formulas are read by their cached values.
TEST(KorExcel, ReadsInlineTextsAndFormulaValues) {
    TempDir dir;
    std::string path = dir.file("inline.xlsx");
    lxw_workbook_options options = {};
    // In constant memory mode libxlsxwriter writes texts into the cells themselves and not into
    // the shared string table, which gives the inline texts this test needs.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    lxw_format* date = workbook_add_format(book);
    // Index 14 is a built-in date format, so the reader must recognise the date by the index,
    // without a format text in the file.
    format_set_num_format_index(date, 14);
    worksheet_write_string(sheet, 0, 0, "\xe8\xa5\xaf\xe8\xa1\xab", nullptr);  // 襯衫 in UTF-8
    // The last argument is the cached result. libxlsxwriter counts row and column from 0, row
    // first, so (0, 1) is getCell(2, 1) below.
    worksheet_write_formula_num(sheet, 0, 1, "=1+2", nullptr, 3);
    worksheet_write_formula_str(sheet, 0, 2, "=\"A\"&\"B\"", nullptr, "AB");
    worksheet_write_number(sheet, 0, 3, 45356, date);
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);

    TKorExcel excel(path);
    EXPECT_EQ(excel.getCell(1, 1), "襯衫");
    EXPECT_EQ(excel.getCell(2, 1), "3");
    EXPECT_EQ(excel.getCell(3, 1), "AB");
    EXPECT_EQ(excel.getCell(4, 1), "2024/3/5");
}

TEST(KorExcel, ReadsXlsWorkbook) {
    TKorExcel excel(SUDORA_SPREADSHEET_FIXTURES "/sales.xls");
    EXPECT_EQ(excel.fileName, SUDORA_SPREADSHEET_FIXTURES "/sales.xls");
    EXPECT_EQ(excel.sheetCount(), 2);
    EXPECT_EQ(excel.getCell(1, 1), "貨品");
    EXPECT_EQ(excel.getCell(1, 2), "洗衣液");
    EXPECT_EQ(excel.getCell(2, 2), "12.5");
    EXPECT_EQ(excel.getCell(3, 2), "2024/3/5");
    EXPECT_EQ(excel.getCell(1, 3), "襯衫");
    EXPECT_EQ(excel.getCell(3, 3), "2024/12/31");
    EXPECT_EQ(excel.getCell(1, 4), "");
    EXPECT_EQ(excel.getCell(2, 4), "99");

    // Sheets count from 1 and the file has two, so 0 and 3 are the nearest numbers outside.
    // Selecting either leaves the first sheet selected.
    for (int outside : {0, 3}) {
        excel.selectSheet(outside);
        EXPECT_EQ(excel.getCell(1, 2), "洗衣液");
    }
    excel.selectSheet(2);
    EXPECT_EQ(excel.getCell(1, 1), "第二頁的字");
}

TEST(KorExcel, SaveThatCannotWriteRaisesNamingTheFile) {
    TempDir dir;
    TKorExcel excel("");
    excel.setCell(1, 1, "新");
    std::string missingFolder = dir.file("no such folder/out.xlsx");
    try {
        excel.save(missingFolder);
        // Without this a save that silently did nothing would pass, as the checks stand in the
        // handler.
        FAIL() << "saved into a missing folder";
    } catch (const EWriteError& error) {
        EXPECT_EQ(error.fileName(), missingFolder);
        EXPECT_NE(std::string(error.what()).find(missingFolder), std::string::npos);
    }

    // A name without an extension gets ".xlsx".
    excel.save(dir.file("plain"));
    // The failed save left the workbook usable: the same object wrote its cell here.
    EXPECT_EQ(TKorExcel(dir.file("plain.xlsx")).getCell(1, 1), "新");
}

}  // namespace
