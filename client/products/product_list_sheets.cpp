// The product list's sheets: products added from a sheet (their missing categories and types made on the
// way), products renamed from a sheet by their barcodes, and the products a search finds written into a
// new sheet. A product dialog that is never shown converts between the sheet's texts and the records.
#include <memory>
#include <string>

#include "client/products/product_form.h"
#include "client/products/product_list_form.h"
#include "client/shell/server_connection.h"
#include "client/shell/session.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "platform/desktop/shell_open.h"
#include "platform/file_replace.h"
#include "platform/spreadsheet/kor_excel.h"
#include "tables/office.h"
#include "tables/products.h"

namespace {

// The workbook of the chosen file; null after saying so when the file cannot be read, which would give an
// empty workbook in its place.
std::unique_ptr<TKorExcel> openSheet(const std::string& path, TForm& owner)
{
    auto excel = std::make_unique<TKorExcel>(path);
    if (excel->fileName.empty()) {
        showMessageBox("無法開啟檔案: " + path, &owner);
        return nullptr;
    }
    excel->setVisible(false);
    return excel;
}

// Gives the first item whose text matches exactly, or -1. Callers use the result directly as an
// index into the oid array that goes with the dialog's list.
int indexOf(const TComboBox& list, const std::string& text)
{
    for (int item = 0; item < list.itemCount(); ++item)
        if (list.item(item) == text)
            return item;
    return -1;
}

// The int32 that starts the reply of the request built on the connection.
int32_t sendFor(WWWconnection& connection, int32_t command)
{
    // The caller has already appended the request's contents in the order the server reads them.
    // Only the leading number of the reply is read: a new oid, a status or a refusal, depending on
    // the command.
    connection.sendCommand(command);
    connection.receiveMessage();
    return connection.readInt4();
}

// A number cell from the text the dialog shows; an empty cell for an empty text.
void setNumberCell(TKorExcel& excel, int col, int row, const std::string& text)
{
    // An empty text must not reach the conversion. Skipping it leaves the cell unset instead of
    // holding a 0.
    if (!text.empty())
        excel.setCell(col, row, textToFloat(text));
}

}  // namespace

// Each oid goes in together with its name, in both places, because the arrays and lists are
// matched by position. The two differ by one: this list has "所有" at item 0, so entry i is item i +
// 1, while in the dialog entry i is item i.
void TProductListForm::addCategory(TProductForm& dialog, int32_t oid, const std::string& categoryName)
{
    categoryOids.append(oid);
    category.addItem(categoryName);
    dialog.categoryOids.append(oid);
    dialog.category.addItem(categoryName);
}

// Works down the sheet row by row and stops at the first row that fails. Each row is sent to the
// server by itself, so the rows before a failure stay stored, as do a category or type already
// made for the failing row. Columns 1 to 9 are category, type, code, barcode, name, two
// descriptions, price and member price, which is not the layout exportButtonClick writes.
void TProductListForm::ImportButtonClick()
{
    // The file dialog comes last in the condition, so it opens only when the action panel is shown
    // and adding is enabled.
    if (!actionPanel.visible() || !insertAction.enabled() || !OpenDialog1.execute(this))
        return;
    std::string path = OpenDialog1.fileName;
    std::unique_ptr<TKorExcel> excel = openSheet(path, *this);
    if (!excel)
        return;
    std::string stopped;  // what ended the run before the end of the sheet
    // Row 1 holds the headings.
    int row = 2;
    {
        // The inner block ends the hourglass and destroys the hidden dialog before the closing
        // message appears.
        THourGlass hourGlass;
        TProductForm dialog(this);
        prepareDialog(dialog, true);
        // Fills the dialog's grid with the branches, whose lines are sent with every product
        // below.
        dialog.loadBranches();
        Product record;
        record.oid = 0;
        record.poEmployee = dbReference<Employee>(oid_t(loginEmployee.oid));
        const std::string at = "第";
        for (;; ++row) {
            std::string categoryName = excel->getCell(1, row);
            if (categoryName.empty())
                break;
            // The prices first: nothing is made for a row that cannot be stored.
            float price, vip;
            try {
                price = textToReal4(excel->getCell(8, row));
            } catch (const EConvertError&) {
                stopped = at + std::to_string(row) + "行售價錯誤, 匯入到這行停止了.";
                break;
            }
            try {
                vip = textToReal4(excel->getCell(9, row));
            } catch (const EConvertError&) {
                // Unlike the price, a member price that cannot be read does not stop the run; it
                // counts as 0.
                vip = 0;
            }

            int chosen = indexOf(dialog.category, categoryName);
            if (chosen < 0) {
                ProductCategory made;
                made.id = "";
                made.name = categoryName.c_str();
                made.oid = 0;
                made.version = 0;
                connection->appendString("ProductCategory");
                made.pack(*connection);
                connection->appendInt4(0);  // no points rules
                connection->appendInt4(0);  // no types
                int32_t oid = sendFor(*connection, insertCommand);
                if (oid < -1) {
                    stopped = at + std::to_string(row) + "行不能加入類別" + categoryName + ", 匯入到這行停止了.";
                    break;
                }
                // Added at once, so that a later row with the same category finds it instead of
                // making it again. The new item is the last one, hence the index below.
                addCategory(dialog, oid, categoryName);
                chosen = dialog.category.itemCount() - 1;
            }
            dialog.category.setItemIndex(chosen);
            // Must run before the type is looked up, because the types searched below are those of
            // the category chosen here.
            dialog.categoryChange();

            std::string typeName = excel->getCell(2, row);
            int typeIndex = indexOf(dialog.type, typeName);
            // An item without an oid entry of its own is treated like a missing type, so the index
            // never runs past the array.
            if (typeIndex >= 0 && size_t(typeIndex) < dialog.typeOids.length()) {
                record.type = dbReference<ProductType>(oid_t(*dialog.typeOids.at(typeIndex)));
            } else {
                connection->appendString("ProductType");
                connection->appendInt4(*dialog.categoryOids.at(chosen));
                connection->appendString(typeName.c_str());
                int32_t oid = sendFor(*connection, insertCommand);
                if (oid < -1) {
                    stopped = at + std::to_string(row) + "行不能加入類型" + typeName + ", 匯入到這行停止了.";
                    break;
                }
                record.type = dbReference<ProductType>(oid_t(oid));
            }

            dialog.id.setText(excel->getCell(3, row));
            dialog.barcode.setText(excel->getCell(4, row));
            dialog.name.setText(excel->getCell(5, row));
            dialog.description1.setText(excel->getCell(6, row));
            dialog.description2.setText(excel->getCell(7, row));
            dialog.formToRecord(record);
            // Set after formToRecord, so that these values replace whatever the form left in the
            // fields. New products start without stock, and their average cost is the purchase
            // cost.
            record.quantity = 0;
            record.averageCost = record.purchaseCost;
            record.category = dbReference<ProductCategory>(oid_t(*dialog.categoryOids.at(chosen)));

            connection->appendString("Product");
            record.pack(*connection);
            connection->appendInt4(dialog.grid.rowCount() - 1);
            for (int line = 1; line < dialog.grid.rowCount(); ++line) {
                BranchInfo info{};
                info.branch = dbReference<Branch>(oid_t(textToInt(dialog.grid.cell(0, line))));
                info.price = price;
                info.vip = vip;
                info.pack(*connection);
            }
            connection->appendInt4(0);  // no prices by quantity
            connection->appendInt4(0);  // no photo
            if (sendFor(*connection, insertCommand) < -1) {
                stopped = at + std::to_string(row) + "行條碼己存在, 匯入到這行停止了.";
                break;
            }
        }
        excel->close();
        // Runs after a stopped import too, since the earlier rows are already on the server.
        loadList();
    }
    // After a full run, row stands on the first empty row: an end at row 7 means rows 2 to 6 were
    // stored, so 5 is reported.
    showMessageBox(stopped.empty() ? std::to_string(row - 2) + "資料已成功由" + path + "輸入." : stopped, this);
}

void TProductListForm::importNameButtonClick()
{
    if (!actionPanel.visible() || !updateAction.enabled() || !OpenDialog1.execute(this))
        return;
    std::string path = OpenDialog1.fileName;
    std::unique_ptr<TKorExcel> excel = openSheet(path, *this);
    if (!excel)
        return;
    int changed = 0;
    {
        THourGlass hourGlass;
        // An empty first cell ends the sheet, so rows below a gap are not read.
        for (int row = 2; !excel->getCell(1, row).empty(); ++row) {
            connection->appendString("ProductName");
            connection->appendInt4(0);
            for (int col = 1; col <= 5; ++col)
                connection->appendString(excel->getCell(col, row).c_str());
            // A refused row is passed over and the run goes on, so the number reported can be
            // lower than the number of rows.
            if (sendFor(*connection, updateCommand) == statusDone)
                ++changed;
        }
        excel->close();
        loadList();
    }
    showMessageBox(std::to_string(changed) + "資料已成功由" + path + "匯入.", this);
}

void TProductListForm::exportButtonClick()
{
    if (!actionPanel.visible())
        return;
    SaveDialog2.fileName.clear();
    if (!SaveDialog2.execute(this))
        return;
    std::string path = SaveDialog2.fileName;
    std::string::size_type slash = path.rfind('/');
    // Only the part after the last slash is searched for a dot: "/data/v1.2/list" becomes
    // "/data/v1.2/list.xlsx", while "list.xls" stays as it is.
    if (path.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos)
        path += ".xlsx";
    // Asked after the ending is added, so that the question concerns the file really written.
    if (fileExists(path) && !askYesNo("檔案存在, 取代它嗎?", this))
        return;

    // Guards both cost figures. Without this right column 13 is left out, and column 8 keeps its
    // heading but its cells stay empty.
    const bool costs = loginEmployee.productCost;
    int written = 0;
    std::string failure;
    {
        THourGlass hourGlass;
        TKorExcel excel("");
        excel.setVisible(false);
        const char* const headings[] = {"類別", "編號", "條碼", "名稱", "摘要一", "摘要二", "銷售價格",
                                        "入貨成本", "銷售佣金", "供應商", "總數量", "最小訂量", "總成本"};
        for (int col = 1; col <= (costs ? 13 : 12); ++col)
            excel.setCell(col, 1, headings[col - 1]);

        TProductForm dialog(this);
        prepareDialog(dialog, false);
        // Keeps a page with a single product from opening it during the export; the matching
        // decrement follows the loop.
        ++quickShowHeld;
        // The export starts at the first page, whichever one the user was looking at, and leaves
        // the list on the last.
        offset = 0;
        loadList();
        for (;;) {
            for (int row = 1; row < grid.rowCount(); ++row) {
                Product record;
                // The order matters: requestRecord asks for the product, and loadProduct then
                // reads it into the record and the dialog's fields. If either fails, the product
                // is skipped without leaving a blank line in the sheet.
                if (requestRecord(*connection, "Product", textToInt(grid.cell(0, row))) != statusDone ||
                    !dialog.loadProduct(record, false))
                    continue;
                std::string categoryName;
                // Item 0 is "所有", hence the + 1. A product whose category is not in the list gets
                // an empty text.
                for (size_t i = 0; i < categoryOids.length(); ++i)
                    if (oid_t(*categoryOids.at(i)) == record.category.getOid())
                        categoryName = category.item(int(i) + 1);
                // The first product goes to row 2, under the headings.
                int line = written + 2;
                // Codes are written as texts, so that the sheet keeps them as typed.
                const std::string texts[] = {categoryName, dialog.id.text(), dialog.barcode.text(),
                                             dialog.name.text(), dialog.description1.text(),
                                             dialog.description2.text()};
                for (int col = 1; col <= 6; ++col)
                    excel.setCell(col, line, texts[col - 1]);
                // The selling price comes from the dialog's first branch line; without one the
                // cell stays empty.
                if (dialog.grid.rowCount() > 1)
                    setNumberCell(excel, 7, line, formatNumber(textToFloat(dialog.grid.cell(5, 1))));
                if (costs)
                    setNumberCell(excel, 8, line, dialog.purchaseCost.text());
                setNumberCell(excel, 9, line, dialog.commission.text());
                excel.setCell(10, line, dialog.supplier.text());
                setNumberCell(excel, 11, line, dialog.quantity.text());
                setNumberCell(excel, 12, line, dialog.miniOrder.text());
                if (costs)
                    setNumberCell(excel, 13, line, dialog.totalCost.text());
                ++written;
            }
            if (!nextAction.enabled())
                break;
            // Replaces the grid's rows with the next page, so the row loop starts over on it.
            nextActionExecute();
        }
        --quickShowHeld;
        try {
            excel.save(path);
        } catch (const EWriteError& error) {
            // The text is kept so that the workbook is closed and the hourglass gone before the
            // message is shown.
            failure = error.what();
        }
        excel.close();
    }
    if (!failure.empty()) {
        showMessageBox(failure, this);
        return;
    }
    if (askYesNo(std::to_string(written) + "資料已成功輸出到" + path + ", 開啟嗎?", this))
        shellOpen(path);
}
