// The server's own tables (kept_table.h) as a database of a build before them holds them, for the
// benchmarks that time their filling at the first start of such a database.
#pragma once

#include "server/core/branch_movements.h"
#include "server/core/dated_orders.h"
#include "server/core/goods_in_payments.h"
#include "server/core/kept_table.h"
#include "server/core/lowered_prices.h"
#include "server/core/misnumbered_records.h"
#include "server/core/open_orders.h"
#include "server/core/open_purchases.h"
#include "server/core/order_lookups.h"
#include "server/core/purchase_numbers.h"
#include "server/core/referrals.h"
#include "server/core/returned_sales.h"
#include "server/core/sold_products.h"

// Empties every table, the records that say they are filled too: they follow no document from then on. Under
// the caller's exclusive transaction.
inline void emptyEveryKeptTable() {
    emptyKeptTable<OpenOrder>();
    emptyKeptTable<DatedOrder>();
    emptyKeptTable<NumberedOrder>();
    emptyKeptTable<TaggedLine>();
    emptyKeptTable<SoldProduct>();
    emptyKeptTable<OpenPurchaseLine>();
    emptyKeptTable<PurchaseNumbering>();
    emptyKeptTable<GoodsInPayment>();
    emptyKeptTable<ReturnedSale>();
    emptyKeptTable<LoweredPrice>();
    emptyKeptTable<BranchMovement>();
    emptyKeptTable<Referral>();
    emptyKeptTable<MisnumberedRecord>();
}
