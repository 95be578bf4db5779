// The .xlsx writer over libxlsxwriter: texts as UTF-8 strings, numbers with their formats.
#include "platform/big5.h"
#include "platform/file_replace.h"
#include "platform/spreadsheet/workbook.h"

#include <xlsxwriter.h>

#include <map>

// Builds the file under the temporary name that writeFileReplacing passes in; errors carry the
// name the caller asked for. Throwing from the callback reports that the new file is not usable.
void writeXlsx(const TWorkbook& workbook, const std::string& fileName) {
    writeFileReplacing(fileName, [&](const std::string& temporary) {
        lxw_workbook* book = workbook_new(temporary.c_str());
        if (book == nullptr) {
            throw EWriteError(fileName);
        }
        // One library format for each distinct TCellFormat, so that cells of the same look share
        // it. The formats belong to the book, which frees them when it is closed.
        std::map<TCellFormat, lxw_format*> formats;
        auto formatOf = [&](const TCellFormat& format) -> lxw_format* {
            // A null format is the library's default, so plain cells add none.
            if (format == TCellFormat{}) {
                return nullptr;
            }
            // A reference into the map: a new entry starts as null, and the assignment below
            // stores the format for the next cell.
            lxw_format*& made = formats[format];
            if (made == nullptr) {
                made = workbook_add_format(book);
                if (!format.numberFormat.empty()) {
                    format_set_num_format(made, format.numberFormat.c_str());
                }
                if (format.bold) {
                    format_set_bold(made);
                }
            }
            return made;
        };
        bool written = true;
        for (const TSheet& sheet : workbook.sheets) {
            std::string name = big5ToUtf8(sheet.name);
            // With a null name the library picks a default one.
            lxw_worksheet* worksheet = workbook_add_worksheet(book, name.empty() ? nullptr : name.c_str());
            if (worksheet == nullptr) {
                // A name the format does not allow: the sheet keeps the default name.
                worksheet = workbook_add_worksheet(book, nullptr);
            }
            if (worksheet == nullptr) {
                written = false;
                break;
            }
            for (const auto& [key, cell] : sheet.cells) {
                // The library counts from 0, the keys from 1.
                lxw_row_t row = lxw_row_t(TSheet::rowOf(key) - 1);
                lxw_col_t column = lxw_col_t(TSheet::columnOf(key) - 1);
                lxw_error error = LXW_NO_ERROR;
                // Cells of kind empty are not written, whatever their format.
                if (cell.kind == TCell::text) {
                    error = worksheet_write_string(worksheet, row, column, big5ToUtf8(cell.textValue).c_str(),
                                                   formatOf(cell.format));
                } else if (cell.kind == TCell::number) {
                    error = worksheet_write_number(worksheet, row, column, cell.numberValue, formatOf(cell.format));
                }
                if (error != LXW_NO_ERROR) {
                    // The loop goes on, but one refused cell is enough to fail the whole save.
                    written = false;
                }
            }
        }
        // The close stands first in the test so that it runs even after a failure: it writes the
        // file and also frees the book.
        if (workbook_close(book) != LXW_NO_ERROR || !written) {
            throw EWriteError(fileName);
        }
    });
}
