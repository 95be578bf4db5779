/*
 * Holds state shared by the whole server: the one database object, the steps of the stored format,
 * the page size and a text buffer.
 */
#include "server/core/server_database.h"

quelmDatabase& serverDatabase() {
    static quelmDatabase db(dbDatabase::AccessReadWrite, 1024 * 1024, 4 * 1024 * 1024, 65536, 1);
    return db;
}

const dbDatabase::dbSchemaHistory& storedFormatChanges() {
    // Each inner list is one step; the second names fields of tables that the first adds, so their
    // order must stay.
    static const dbDatabase::dbSchemaHistory changes = {
        {"PItem.offOrder", "PurchaseItem.received", "PurchaseReceipt", "PItem.receipts", "OpenOrder", "DatedOrder",
         "OpenPurchaseLine", "OpenPurchaseLine.place", "OpenPurchaseLine.of", "OpenOrder.branchOrder", "OpenOrder.of",
         "ReturnedSale", "NumberedOrder", "TaggedLine", "Referral", "MisnumberedRecord", "SoldProduct",
         "LoweredPrice", "GoodsInPayment", "PurchaseNumbering", "BranchMovement", "LoginAddress"},
        {"OpenPurchaseLine.product", "OpenPurchaseLine.id", "OpenPurchaseLine.line", "OpenOrder.branch"},
    };
    return changes;
}

std::atomic<int32_t> listPageSize{25};

quelmBuffer serverArena;
