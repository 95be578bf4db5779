// The .xls reader (the older binary workbook) over libfreexl, which hands out texts as UTF-8 and dates as
// ISO texts; dates become date serials shown as "yyyy/m/d".
#include "platform/big5.h"
#include "platform/spreadsheet/workbook.h"

#include <freexl.h>

#include <cstdio>

namespace {

// Owns the libfreexl handle for the length of one read, so that an exception thrown while reading
// still closes it. Copying is barred because two owners would close the same handle twice.
class XlsFile {
  public:
    explicit XlsFile(const std::string& fileName) {
        if (freexl_open(fileName.c_str(), &handle) != FREEXL_OK) {
            // The destructor does not run for an object whose constructor throws, so the handle is
            // released here.
            freexl_close(handle);
            throw EWorkbookError("不是試算表檔案: " + fileName);
        }
    }
    ~XlsFile() { freexl_close(handle); }
    XlsFile(const XlsFile&) = delete;
    XlsFile& operator=(const XlsFile&) = delete;

    const void* handle = nullptr;
};

// The part of a day that a time makes up, as serials hold it: 12:30:00 is 45000 / 86400, about
// 0.5208.
double timeFraction(int hours, int minutes, int seconds) { return (hours * 3600 + minutes * 60 + seconds) / 86400.0; }

// A date, date-time or time cell as its serial and format; false when the text is not what it should be.
bool dateCell(const FreeXL_CellValue& value, TCell& cell) {
    int year = 0, month = 0, day = 0, hours = 0, minutes = 0, seconds = 0;
    const char* text = value.value.text_value;
    if (text == nullptr) {
        return false;
    }
    // Set before the text is parsed, so after a false return the cell is half filled and the
    // caller must drop it.
    cell.kind = TCell::number;
    switch (value.type) {
        case FREEXL_CELL_DATE:
            if (sscanf(text, "%d-%d-%d", &year, &month, &day) != 3) {
                return false;
            }
            // Uses the 1900 date system, matching the dates1904 flag that readXls leaves false.
            // The library gives a calendar date, so the file's own date system plays no part.
            cell.numberValue = dateSerial(year, month, day);
            cell.format.numberFormat = "yyyy/m/d";
            return true;
        case FREEXL_CELL_DATETIME:
            if (sscanf(text, "%d-%d-%d %d:%d:%d", &year, &month, &day, &hours, &minutes, &seconds) != 6) {
                return false;
            }
            // The day is the whole part of the serial and the time its fraction: noon on
            // 1900-01-01 is 1.5.
            cell.numberValue = dateSerial(year, month, day) + timeFraction(hours, minutes, seconds);
            cell.format.numberFormat = "yyyy/m/d h:mm";
            return true;
        default:
            // Reached for FREEXL_CELL_TIME, the one other type readXls passes in; the serial has
            // no day part and stays below 1 for a time within one day.
            if (sscanf(text, "%d:%d:%d", &hours, &minutes, &seconds) != 3) {
                return false;
            }
            cell.numberValue = timeFraction(hours, minutes, seconds);
            cell.format.numberFormat = "h:mm:ss";
            return true;
    }
}

}  // namespace

// Copies the sheets one by one into memory, so the result no longer depends on the file, which
// closes on return. A sheet that cannot be selected or measured fails the whole read, while a cell
// that cannot be read is left out.
TWorkbook readXls(const std::string& fileName) {
    XlsFile file(fileName);
    unsigned int sheetCount = 0;
    if (freexl_get_info(file.handle, FREEXL_BIFF_SHEET_COUNT, &sheetCount) != FREEXL_OK || sheetCount == 0) {
        throw EWorkbookError("試算表沒有工作表: " + fileName);
    }
    TWorkbook workbook;
    for (unsigned short index = 0; index < sheetCount; index++) {
        TSheet sheet;
        const char* name = nullptr;
        // A sheet whose name cannot be had is still read, with an empty name.
        if (freexl_get_worksheet_name(file.handle, index, &name) == FREEXL_OK && name != nullptr) {
            sheet.name = utf8ToBig5(name);
        }
        unsigned int rows = 0;
        unsigned short columns = 0;
        // Selection has to come first: the dimensions and the cell values are those of the
        // library's active worksheet.
        if (freexl_select_active_worksheet(file.handle, index) != FREEXL_OK ||
            freexl_worksheet_dimensions(file.handle, &rows, &columns) != FREEXL_OK) {
            throw EWorkbookError("試算表檔案損壞: " + fileName);
        }
        for (unsigned int row = 0; row < rows && row < unsigned(maxSheetRow); row++) {
            for (unsigned short column = 0; column < columns; column++) {
                FreeXL_CellValue value;
                if (freexl_get_cell_value(file.handle, row, column, &value) != FREEXL_OK) {
                    continue;
                }
                TCell cell;
                switch (value.type) {
                    case FREEXL_CELL_INT:
                        cell.kind = TCell::number;
                        cell.numberValue = value.value.int_value;
                        break;
                    case FREEXL_CELL_DOUBLE:
                        cell.kind = TCell::number;
                        cell.numberValue = value.value.double_value;
                        break;
                    case FREEXL_CELL_TEXT:
                    case FREEXL_CELL_SST_TEXT:
                        // Empty texts make no cell, so find returns null for them as for cells
                        // never set.
                        if (value.value.text_value == nullptr || *value.value.text_value == '\0') {
                            continue;
                        }
                        cell.kind = TCell::text;
                        cell.textValue = utf8ToBig5(value.value.text_value);
                        break;
                    case FREEXL_CELL_DATE:
                    case FREEXL_CELL_DATETIME:
                    case FREEXL_CELL_TIME:
                        if (!dateCell(value, cell)) {
                            continue;
                        }
                        break;
                    default:
                        // Other types, null cells among them, are left unset.
                        continue;
                }
                // The library counts rows and columns from 0, the sheet from 1: row 0, column 1
                // lands at column 2, row 1.
                sheet.at(column + 1, int(row) + 1) = std::move(cell);
            }
        }
        workbook.sheets.push_back(std::move(sheet));
    }
    return workbook;
}
