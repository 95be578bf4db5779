#include "server/shell/clear_data.h"

#include "server/core/branch_movements.h"
#include "server/core/dated_orders.h"
#include "server/core/goods_in_payments.h"
#include "server/core/lowered_prices.h"
#include "server/core/open_orders.h"
#include "server/core/open_purchases.h"
#include "server/core/order_lookups.h"
#include "server/core/referrals.h"
#include "server/core/returned_sales.h"
#include "server/core/server_log.h"
#include "server/core/sold_products.h"
#include "server/shell/data_upgrades.h"
#include "server/shell/record_updates.h"
#include "tables/local_settings.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/products.h"
#include "tables/purchasing.h"
#include "tables/returns.h"

namespace {

template <class T>
void removeEvery() {
    dbCursor<T> records(dbCursorForUpdate);
    if (records.selectAll() > 0) {
        records.removeSelected();
    }
}

}  // namespace

bool clearBusinessData(ServerLog& log) {
    return runLoggedTransaction(log, [] {
        removeEvery<PO>();
        removeEvery<PItem>();
        removeEvery<PurchaseReceipt>();  // what the goods-in lines received of the purchase orders
        removeEvery<OpenPurchaseLine>();
        forgetGoodsInPayments();
        removeEvery<SO>();
        removeEvery<SItem>();
        forgetOpenOrders();
        forgetReturnedSales();  // the returns stay, and take nothing of the orders to come
        removeEvery<DatedOrder>();
        forgetOrderLookups();
        forgetSoldProducts();
        forgetReferrals();
        removeEvery<Shift>();
        removeEvery<ShItem>();
        forgetBranchMovements();
        removeEvery<Stock>();
        removeEvery<SmsMsg>();
        // The records kept name none of those removed: the engine gives their oids to the records to come,
        // and a return would stand against a later order, a logged price change against a later line.
        updateEvery<SR>([](SR& sale) { sale.so = dbReference<SO>(); });
        updateEvery<SRItem>([](SRItem& line) { line.item = dbReference<SItem>(); });
        forgetLoweredPrices();
        updateEvery<SOUpdate>([](SOUpdate& change) {
            change.so = dbReference<SO>();
            change.fromItem = change.toItem = dbReference<SItem>();
        });
        updateEvery<BranchInfo>([](BranchInfo& line) { line.quantity = 0; });
        updateEvery<Product>([](Product& product) {
            product.quantity = 0;
            product.averageCost = 0.0;
        });
        updateEvery<Branch>([](Branch& branch) { branch.cash = 0.0; });
        // The server's own tables emptied above are filled again, from the documents that are kept (the
        // purchase orders, the cash entries, ...) or empty, so that the commands keep each from the next
        // document on and no request that follows holds the lock to fill one.
        fillKeptTables();
    });
}
