#include "client/codes/product_category_list_form.h"

#include "client/codes/product_category_form.h"
#include "client/shell/server_connection.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "tables/products.h"

namespace {

const TCodeListKind productCategoryKind{
    "ProductCategory", "貨品類別列表", "編號", 100, "名稱", 300, "client_help/setting.htm", "刪除資料 '", 2, nullptr};

}  // namespace

TProductCategoryListForm::TProductCategoryListForm(TForm* owner) : TCodeListForm(owner, productCategoryKind)
{
    grid.setDefaultRowHeight(28);
    helpAction.setCaption("說明 F1");
}

bool TProductCategoryListForm::readTiers(const TProductCategoryForm& dialog, Tiers& tiers)
{
    tiers.clear();
    try {
        for (int row = 1; row < dialog.grid.rowCount(); ++row)
            tiers.emplace_back(textToReal4(dialog.grid.cell(0, row)), textToReal4(dialog.grid.cell(1, row)));
    } catch (const EConvertError& error) {
        showMessageBox(error.what(), this);
        return false;
    }
    return true;
}

void TProductCategoryListForm::appendTiers(const Tiers& tiers)
{
    connection->appendInt4(int32_t(tiers.size()));
    for (auto [price, coupon] : tiers) {
        connection->appendReal4(price);
        connection->appendReal4(coupon);
    }
}

void TProductCategoryListForm::insertActionExecute()
{
    if (!actionPanel.visible())
        return;
    TProductCategoryForm dialog(this);
    dialog.id.setEnabled(false);
    while (dialog.showModal() == mrOk) {
        ProductCategory record{};
        dialog.formToRecord(record);
        record.oid = 0;
        record.version = 0;
        Tiers tiers;
        if (!readTiers(dialog, tiers))
            continue;
        connection->appendString("ProductCategory");
        record.pack(*connection);
        appendTiers(tiers);
        connection->appendInt4(dialog.type.rowCount() - 1);
        for (int row = 1; row < dialog.type.rowCount(); ++row) {
            connection->appendString(dialog.type.cell(1, row).c_str());
            connection->appendInt4(0);
        }
        connection->sendCommand(insertCommand);
        connection->receiveMessage();
        if (connection->readInt4() >= -1) {
            loadList();
            return;
        }
        showMessageBox("編號已存在.", this);
    }
}

void TProductCategoryListForm::updateActionExecute()
{
    if (!actionPanel.visible())
        return;
    int row = selectedRow();
    if (row == 0)
        return;
    TProductCategoryForm dialog(this);
    dialog.connection = connection;
    int32_t oid = textToInt(grid.cell(0, row));
    ProductCategory record{};
    if (requestRecord(*connection, "ProductCategory", oid) != statusDone || !record.unpack(*connection)) {
        showMessageBox("不能更改.", this);
        return;
    }
    // The tiers and the types follow the record.
    int32_t tierCount = connection->readInt4();
    for (int32_t tier = 0; tier < tierCount; ++tier) {
        float price = connection->readReal4();
        float coupon = connection->readReal4();
        if (connection->readFailed())
            break;
        dialog.addTier(price, coupon);
    }
    int32_t typeCount = connection->readInt4();
    for (int32_t type = 0; type < typeCount; ++type) {
        std::string name = connection->readString();
        int32_t typeOid = connection->readInt4();
        if (connection->readFailed())
            break;
        dialog.addType(typeOid, name);
    }
    dialog.recordToForm(record);
    dialog.categoryOid = oid;
    while (dialog.showModal() == mrOk) {
        dialog.formToRecord(record);
        Tiers tiers;
        if (!readTiers(dialog, tiers))
            continue;
        connection->appendString("ProductCategory");
        connection->appendInt4(oid);
        record.pack(*connection);
        appendTiers(tiers);
        connection->sendCommand(updateCommand);
        connection->receiveMessage();
        int32_t status = connection->readInt4();
        if (status == statusOtherVersion) {
            showMessageBox("版本錯誤, 這資料已被其他用戶更改了.", this);
            return;
        }
        if (status == statusDone) {
            grid.setCell(1, row, dialog.id.text());
            grid.setCell(2, row, dialog.name.text());
            return;
        }
        showMessageBox("不能更改.", this);
    }
}
