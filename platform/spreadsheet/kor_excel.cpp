/*
 * Keeps one workbook in memory and gives access to the cells of its selected sheet by column and
 * row from 1. The constructor starts, opens the named file and selects the first sheet; a file
 * that cannot be read is replaced by an empty workbook. The flags started and workbookOpen guard
 * the methods, so calls made after close() do nothing or return empty values. Changes reach a file
 * only through save().
 */
#include "platform/spreadsheet/kor_excel.h"

namespace {

std::string_view trimmed(std::string_view text) {
    // Control characters count as blanks as well. The cast keeps bytes from 0x80 up from being
    // negative and trimmed away. The result points into the given text, which must outlive it.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') {
        text.remove_suffix(1);
    }
    return text;
}

bool inSheet(int column, int row) { return column >= 1 && column <= maxSheetColumn && row >= 1 && row <= maxSheetRow; }

}  // namespace

TKorExcel::TKorExcel(const std::string& name) : fileName(name) {
    startExcel();
    openWorkbook();
    selectSheet(1);
}

TKorExcel::~TKorExcel() { close(); }

void TKorExcel::startExcel() {
    workbook.reset();
    workbookOpen = false;
    started = true;
}

void TKorExcel::openWorkbook() {
    if (!started) {
        return;
    }
    closeWorkbook();
    try {
        // sheets are counted from 0 here, and workbookOpen is set only once reading has succeeded.
        // Errors other than EWorkbookError pass to the caller.
        workbook = std::make_unique<TWorkbook>(readWorkbook(fileName));
        activeSheet = 0;
        workbookOpen = true;
    } catch (const EWorkbookError&) {
        newWorkbook();
    }
}

void TKorExcel::newWorkbook() {
    workbook = std::make_unique<TWorkbook>();
    workbook->sheets.push_back(TSheet{"Sheet1", {}});
    activeSheet = 0;
    workbookOpen = true;
    // The new workbook does not belong to the file that failed to open, so its name is dropped.
    fileName.clear();
}

void TKorExcel::closeWorkbook() {
    if (!workbookOpen) {
        return;
    }
    workbook.reset();
    workbookOpen = false;
}

int TKorExcel::sheetCount() const { return workbookOpen ? int(workbook->sheets.size()) : 0; }

void TKorExcel::selectSheet(int sheetNumber) {
    // A number outside the workbook leaves the selection unchanged, which keeps activeSheet a
    // valid index.
    if (workbookOpen && sheetNumber >= 1 && sheetNumber <= sheetCount()) {
        activeSheet = sheetNumber - 1;
    }
}

void TKorExcel::setVisible(bool visible) {
    if (started) {
        shown = visible;
    }
}

std::string TKorExcel::getCell(int column, int row) const {
    if (!workbookOpen || !inSheet(column, row)) {
        return {};
    }
    const TCell* cell = workbook->sheets[size_t(activeSheet)].find(column, row);
    return cell == nullptr ? std::string() : std::string(trimmed(displayedText(*cell, workbook->dates1904)));
}

int TKorExcel::lastRow() const {
    if (!workbookOpen) {
        return 0;
    }
    const auto& cells = workbook->sheets[size_t(activeSheet)].cells;
    // Goes backwards and stops at the first cell that shows something, so cells that are empty or
    // only blanks do not count. This relies on the keys sorting by row before column.
    for (auto cell = cells.rbegin(); cell != cells.rend(); ++cell) {
        if (!trimmed(displayedText(cell->second, workbook->dates1904)).empty()) {
            return TSheet::rowOf(cell->first);
        }
    }
    return 0;
}

// Null without an open workbook or outside the sheet; both setCell methods then do nothing.
TCell* TKorExcel::cellAt(int column, int row) {
    if (!workbookOpen || !inSheet(column, row)) {
        return nullptr;
    }
    return &workbook->sheets[size_t(activeSheet)].at(column, row);
}

void TKorExcel::setCell(int column, int row, std::string_view text) {
    if (TCell* cell = cellAt(column, row)) {
        cell->kind = text.empty() ? TCell::empty : TCell::text;
        cell->textValue = text;
    }
}

void TKorExcel::setCell(int column, int row, double number) {
    if (TCell* cell = cellAt(column, row)) {
        cell->kind = TCell::number;
        cell->numberValue = number;
        // Drops the text of an earlier setCell, so the cell holds only its number.
        cell->textValue.clear();
    }
}

void TKorExcel::save(const std::string& name) {
    if (!workbookOpen) {
        return;
    }
    std::string target = name;
    std::string::size_type slash = target.rfind('/');
    // Looks for a dot only after the last slash: "v1.2/report" becomes "v1.2/report.xlsx", while
    // "report.xls" keeps its name. The content is written by writeXlsx whatever the ending.
    if (target.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos) {
        target += ".xlsx";
    }
    writeXlsx(*workbook, target);
}

void TKorExcel::close() {
    if (!started) {
        return;
    }
    closeWorkbook();
    // From here openWorkbook does nothing until startExcel is called again.
    started = false;
}
