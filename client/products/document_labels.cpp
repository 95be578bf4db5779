// "列印條碼" of the purchase order and goods-in forms: labels for the products of the document's lines, as
// many as each line's quantity, on this counter's label sheet from a chosen cell on. The labels of several
// lines follow one another on the sheet; a new sheet starts only when a label needs one.
#include <vector>

#include "client/printing/barcode_net_form.h"
#include "client/products/supplier_document_form.h"
#include "client/shell/barcode_start_form.h"
#include "client/shell/list_form.h"
#include "client/shell/local_database.h"
#include "client/shell/server_connection.h"
#include "engine/net/connection.h"
#include "engine/query/typed_cursor.h"
#include "helpers/dialogs.h"
#include "tables/print_layout.h"
#include "tables/products.h"

namespace {

// The label count of a line: its quantity as a whole number ("1,200" is 1200); none for a text that is no
// number.
int labelCount(const std::string& quantity)
{
    try {
        return textToInt(quantity);
    } catch (const EConvertError&) {
        return 0;
    }
}

}  // namespace

void TSupplierDocumentForm::barcodeButtonClick()
{
    bool all = false;
    {
        TYesNoForm question(this);
        question.msg.setCaption("列印全部貨品還是選擇貨品?");
        question.YesAction.setCaption("全部");
        question.NoAction.setCaption("選擇");
        all = question.showModal() == mrOk;
    }

    TBarcodeNetForm labels(this);
    if (localDatabase.isOpen()) {
        {
            dbCursor<BarcodeSetup> layouts;
            if (layouts.selectAll() != 0)
                labels.recordToForm(*layouts.get());
        }
        localDatabase.commit();
    }
    int cols = labelCount(labels.col.text());
    int rows = labelCount(labels.row.text());
    if (cols < 1 || rows < 1)
        return;
    int col = 0, row = 0;
    if (cols > 1 || rows > 1) {
        TBarcodeStartForm start(this);
        start.grid.setColCount(cols);
        start.grid.setRowCount(rows);
        start.grid.setDefaultColWidth((start.grid.width() - 20) / cols);
        start.grid.setDefaultRowHeight((start.grid.height() - 20) / rows);
        if (start.showModal() != mrOk)
            return;
        col = start.startColumn;
        row = start.startRow;
    }
    labels.refreshClick();
    labels.GmPreview1.clear();
    const std::string fixedText = labels.string3.text();

    // The grid rows whose products get labels.
    std::vector<int> chosen;
    if (all) {
        for (int r = 1; r < grid.rowCount(); ++r)
            if (lines.isLine(r))
                chosen.push_back(r);
    } else {
        TListForm list(this);
        list.selectButton.setVisible(true);
        list.grid.setColCount(grid.colCount());
        list.grid.setRowCount(1);
        for (int c = 1; c < grid.colCount(); ++c) {
            list.grid.setCell(c - 1, 0, grid.cell(c, 0));
            list.grid.setColWidth(c - 1, grid.colWidth(c));
        }
        list.grid.setCell(grid.colCount() - 1, 0, "選擇");
        // Lines may still have empty rows between them: each list row remembers its grid row.
        std::vector<int> gridRows;
        for (int r = 1; r < grid.rowCount(); ++r) {
            if (!lines.isLine(r))
                continue;
            int listRow = list.grid.rowCount();
            list.grid.setRowCount(listRow + 1);
            for (int c = 1; c < grid.colCount(); ++c)
                list.grid.setCell(c - 1, listRow, grid.cell(c, r));
            list.grid.setCell(grid.colCount() - 1, listRow, "否");
            gridRows.push_back(r);
        }
        if (!gridRows.empty())
            list.grid.setFixedRows(1);
        if (list.showModal() != mrOk)
            return;
        for (int listRow = 1; listRow < list.grid.rowCount(); ++listRow)
            if (list.grid.cell(grid.colCount() - 1, listRow) == "是")
                chosen.push_back(gridRows[size_t(listRow - 1)]);
    }

    bool found = false;
    bool newPage = false;
    for (int line : chosen) {
        int count = labelCount(grid.cell(quantityColumn, line));
        int32_t oid = labelCount(grid.cell(oidColumn, line));
        Product product;
        if (requestRecord(*connection, "Product", oid) != statusDone || !product.unpack(*connection) ||
            !product.printBarcode)
            continue;
        found = true;
        labels.barcode.setText(product.barcode);
        labels.string1.setText(product.name);
        labels.string2.setText(product.description1);
        if (labels.printPrice.checked()) {
            connection->appendString("ProductPrice");
            connection->appendInt4(oid);
            connection->appendInt4(branchOid);
            connection->sendCommand(getCommand);
            bool received = connection->receiveMessage();
            std::string price = received ? std::string(connection->readString()) : std::string();
            labels.string3.setText(fixedText + (connection->readFailed() ? std::string() : price));
        } else {
            labels.string3.setText(product.description2);
        }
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
                    newPage = true;
                }
            }
        }
    }
    if (found)
        labels.printActionExecute();
}
