// "列印條碼" of the purchase order and goods-in forms: labels for the products of the document's lines, as
// many as each line's quantity, on this counter's label sheet.
#include <vector>

#include "client/products/label_sheet.h"
#include "client/products/supplier_document_form.h"
#include "client/shell/list_form.h"
#include "client/shell/server_connection.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"
#include "tables/products.h"

// Collects grid rows first, then fetches each row's product from the server and draws its labels,
// and prints once at the end.
void TSupplierDocumentForm::barcodeButtonClick()
{
    // Any answer other than mrOk leads to the selection list, which can still be cancelled without
    // printing.
    bool all = false;
    {
        TYesNoForm question(this);
        question.msg.setCaption("列印全部貨品還是選擇貨品?");
        question.YesAction.setCaption("全部");
        question.NoAction.setCaption("選擇");
        all = question.showModal() == mrOk;
    }

    TLabelSheet sheet(*this);
    if (!sheet.start())
        return;
    TBarcodeNetForm& labels = sheet.labels;
    // Read before the loop, which overwrites string3 for each product; it is the fixed part put
    // before every price.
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
        // Column 0 is left out, so grid column c becomes list column c - 1 and the freed last
        // column holds the choice. With 6 columns, 1 to 5 move to 0 to 4 and column 5 says 是 or 否.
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
            // With lines in grid rows 1 and 3 this holds {1, 3}, and list row 2 leads back to
            // gridRows[1] = 3. The list must therefore keep its order.
            gridRows.push_back(r);
        }
        // A fixed row needs at least one ordinary row below it.
        if (!gridRows.empty())
            list.grid.setFixedRows(1);
        if (list.showModal() != mrOk)
            return;
        for (int listRow = 1; listRow < list.grid.rowCount(); ++listRow)
            if (list.grid.cell(grid.colCount() - 1, listRow) == "是")
                chosen.push_back(gridRows[size_t(listRow - 1)]);
    }

    bool found = false;
    for (int line : chosen) {
        int count = labelCount(grid.cell(quantityColumn, line));
        int32_t oid = labelCount(grid.cell(oidColumn, line));
        Product product;
        // The order matters: unpack reads the reply to the request, and printBarcode is known only
        // after that. A product that fails here is skipped and the others go on.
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
            // Without a readable price the label shows the fixed text alone.
            labels.string3.setText(fixedText + (connection->readFailed() ? std::string() : price));
        } else {
            labels.string3.setText(product.description2);
        }
        sheet.draw(count);
    }
    if (found)
        labels.printActionExecute();
}
