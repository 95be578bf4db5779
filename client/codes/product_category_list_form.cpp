/*
 * Moves a whole product category between the server and its dialog. Both an insert and a change
 * give the base class two steps: one reads the dialog into the record and the tier list, the other
 * appends them to the request. For a change the record, its tiers and its types are first read
 * from a single answer, in that order, and put into the dialog.
 */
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
    // The same list is passed in at each reading of the dialog, so the tiers of an earlier reading
    // are dropped first.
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
    // The count goes ahead of the pairs: two tiers travel as 2, amount, points, amount, points.
    connection->appendInt4(int32_t(tiers.size()));
    for (auto [price, coupon] : tiers) {
        connection->appendReal4(price);
        connection->appendReal4(coupon);
    }
}

void TProductCategoryListForm::insertRecord()
{
    TProductCategoryForm dialog(this);
    dialog.id.setEnabled(false);
    ProductCategory record{};
    Tiers tiers;
    auto read = [&] {
        record = ProductCategory{};
        dialog.formToRecord(record);
        // These come after formToRecord, which fills in the dialog's version; a new record goes
        // out with 0 for both.
        record.oid = 0;
        record.version = 0;
        return readTiers(dialog, tiers);
    };
    insertThrough({dialog, read, [&] {
                       record.pack(*connection);
                       appendTiers(tiers);
                       // The title row is not a type: a row count of 4 means 3 types.
                       connection->appendInt4(dialog.type.rowCount() - 1);
                       for (int row = 1; row < dialog.type.rowCount(); ++row) {
                           connection->appendString(dialog.type.cell(1, row).c_str());
                           // Name, then oid, is the order in which updateRecord reads the types
                           // back; a new type has no oid yet.
                           connection->appendInt4(0);
                       }
                   }});
}

void TProductCategoryListForm::updateRecord(int row)
{
    TProductCategoryForm dialog(this);
    // The dialog's type buttons send their own requests for a stored category, so it needs the
    // connection.
    dialog.connection = connection;
    int32_t oid = rowOid(row);
    ProductCategory record{};
    if (!fetchRecord(oid, [&] { return record.unpack(*connection); }))
        return;
    // The tiers and the types follow the record.
    int32_t tierCount = connection->readInt4();
    for (int32_t tier = 0; tier < tierCount; ++tier) {
        float price = connection->readReal4();
        float coupon = connection->readReal4();
        // A tier cut short by a failed read is not added; the tiers before it stay.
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
    Tiers tiers;
    auto read = [&] {
        // The record is not cleared here as it is for an insert: formToRecord sets only code, name
        // and version, and the other fields go back as they were received.
        dialog.formToRecord(record);
        return readTiers(dialog, tiers);
    };
    updateThrough({dialog, read, [&] {
                       record.pack(*connection);
                       appendTiers(tiers);
                   }},
                  oid, [&] {
                      grid.setCell(1, row, dialog.id.text());
                      grid.setCell(2, row, dialog.name.text());
                  });
}
