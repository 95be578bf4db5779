/*
 * Walks the cells of a label sheet from left to right and top to bottom over the pages of a
 * preview. start() fixes the sheet's size and the first cell, and draw() moves col and row on from
 * there. draw() needs a start() that answered true, since its wrap tests rely on cols and rows of
 * at least 1.
 */
#include "client/products/label_sheet.h"

#include <string>

#include "client/shell/barcode_start_form.h"
#include "client/shell/local_database.h"
#include "engine/query/typed_cursor.h"
#include "helpers/number_text.h"
#include "tables/print_layout.h"

int labelCount(const std::string& text)
{
    // A text that is no number becomes 0, which start() refuses as a sheet without cells.
    try {
        return textToInt(text);
    } catch (const EConvertError&) {
        return 0;
    }
}

TLabelSheet::TLabelSheet(TForm& owner) : labels(&owner), owner(owner) {}

bool TLabelSheet::start()
{
    if (localDatabase.isOpen()) {
        {
            // The inner block ends the cursor before the commit below.
            dbCursor<BarcodeSetup> layouts;
            if (layouts.selectAll() != 0)
                labels.recordToForm(*layouts.get());
        }
        localDatabase.commit();
    }
    cols = labelCount(labels.col.text());
    rows = labelCount(labels.row.text());
    if (cols < 1 || rows < 1)
        return false;
    if (cols > 1 || rows > 1) {
        TBarcodeStartForm start(&owner);
        start.grid.setColCount(cols);
        start.grid.setRowCount(rows);
        start.grid.setDefaultColWidth((start.grid.width() - 20) / cols);
        start.grid.setDefaultRowHeight((start.grid.height() - 20) / rows);
        if (start.showModal() != mrOk)
            return false;
        col = start.startColumn;
        row = start.startRow;
    }
    labels.refreshClick();
    labels.GmPreview1.clear();
    return true;
}

void TLabelSheet::draw(int count)
{
    for (; count > 0; --count) {
        if (newPage) {
            labels.GmPreview1.newPage();
            newPage = false;
        }
        labels.drawLabel(col, row);
        if (++col == cols) {
            col = 0;
            if (++row == rows) {
                row = 0;
                // The page is begun by the next label, so a sheet filled exactly leaves no empty
                // page behind it.
                newPage = true;
            }
        }
    }
}
