// One workbook held for reading and writing cells of its active sheet by number: the named file when it can
// be read (.xlsx or .xls), else a new workbook. Saving writes .xlsx.
#pragma once

#include "platform/spreadsheet/workbook.h"

#include <memory>
#include <string>
#include <string_view>

class TKorExcel {
  public:
    // Opens the named workbook (a new one when the file cannot be read) and selects sheet 1.
    explicit TKorExcel(const std::string& fileName);
    ~TKorExcel();
    TKorExcel(const TKorExcel&) = delete;
    TKorExcel& operator=(const TKorExcel&) = delete;

    void startExcel();
    // Reads fileName; a file that cannot be read gives a new workbook instead.
    void openWorkbook();
    // A new workbook of one empty sheet; fileName becomes empty.
    void newWorkbook();
    // Drops the workbook without saving.
    void closeWorkbook();
    // Sheets count from 1; a number outside the workbook does nothing.
    void selectSheet(int sheetNumber);
    // Kept only: the workbook is never shown.
    void setVisible(bool visible);
    bool visible() const { return shown; }

    // The text the cell shows, without the blanks around it; empty without a workbook or outside the sheet.
    std::string getCell(int column, int row) const;
    // The last row of the active sheet with a cell that shows a text; 0 for an empty sheet or without a
    // workbook.
    int lastRow() const;
    void setCell(int column, int row, std::string_view text);
    void setCell(int column, int row, double number);
    // Writes the workbook as .xlsx (the extension added to a name without one); fileName stays. A file that
    // cannot be written raises EWriteError (file_replace.h), and an existing file of that name stays.
    void save(const std::string& name);
    void close();

    int sheetCount() const;

    bool started = false;
    bool workbookOpen = false;
    // The file the workbook was read from; empty for a new workbook.
    std::string fileName;

  private:
    TCell* cellAt(int column, int row);

    std::unique_ptr<TWorkbook> workbook;
    int activeSheet = 0;
    bool shown = false;
};
