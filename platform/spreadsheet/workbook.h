// A workbook held in memory: sheets of cells addressed by 1-based column and row, each cell empty, a text
// (Big5) or a number with its number format. Read from .xlsx or .xls files, written as .xlsx.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

// How a cell shows: the number format code ("" is General) and a bold font.
struct TCellFormat {
    std::string numberFormat;
    bool bold = false;
    bool operator==(const TCellFormat&) const = default;
    auto operator<=>(const TCellFormat&) const = default;
};

struct TCell {
    enum Kind { empty, text, number };
    Kind kind = empty;
    std::string textValue;  // Big5
    double numberValue = 0;
    TCellFormat format;
};

struct TSheet {
    std::string name;  // Big5
    // Keyed by row << 20 | column, so that the cells are in row order, then column order.
    std::map<uint64_t, TCell> cells;

    static uint64_t key(int column, int row) { return uint64_t(row) << 20 | uint64_t(column); }
    static int rowOf(uint64_t key) { return int(key >> 20); }
    static int columnOf(uint64_t key) { return int(key & 0xFFFFF); }

    // The cell, or null when it was never set.
    const TCell* find(int column, int row) const;
    TCell& at(int column, int row);
};

// The largest column and row a sheet holds.
inline constexpr int maxSheetColumn = 16384;
inline constexpr int maxSheetRow = 1048576;

struct TWorkbook {
    std::vector<TSheet> sheets;
    // Dates count days from 1904-01-01 rather than from 1900.
    bool dates1904 = false;
};

// A workbook file that could not be read.
class EWorkbookError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Reads a workbook file, telling .xlsx from .xls by the first bytes; EWorkbookError when it is neither or
// cannot be read.
TWorkbook readWorkbook(const std::string& fileName);
TWorkbook readXlsx(const std::string& fileName);
TWorkbook readXls(const std::string& fileName);

// Writes the workbook as .xlsx; an existing file is replaced only once the new one is complete.
// EWriteError (file_replace.h) when it cannot be written.
void writeXlsx(const TWorkbook& workbook, const std::string& fileName);

// The text a cell shows: a text as it is; a number in its format: General as the shortest number text,
// fixed decimals ("0", "0.00"), thousands groups ("#,##0", "#,##0.00"), percentages, dates as "yyyy/m/d"
// and times as "h:mm:ss". Empty for an empty cell.
std::string displayedText(const TCell& cell, bool dates1904 = false);

// Days since the epoch of the workbook's date system for a civil date, and back.
double dateSerial(int year, int month, int day, bool dates1904 = false);
