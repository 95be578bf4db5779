/*
 * Brings a stored database up to what the server expects, and fills or empties the tables derived
 * from its documents. The upgrades are a list of numbered steps, which runDataUpgrades compares
 * with a version number kept in the database itself. A step's number and its changes belong to one
 * transaction of the caller, so they are committed or rolled back together. The derived tables do
 * not depend on that number: they are filled from whatever documents exist when fillKeptTables
 * runs.
 */
#include "server/shell/data_upgrades.h"

#include <vector>

#include "helpers/default_layouts.h"
#include "server/core/branch_movements.h"
#include "server/core/dated_orders.h"
#include "server/core/goods_in_payments.h"
#include "server/core/kept_table.h"
#include "server/core/lowered_prices.h"
#include "server/core/misnumbered_records.h"
#include "server/core/open_orders.h"
#include "server/core/open_purchases.h"
#include "server/core/purchase_numbers.h"
#include "server/core/order_lookups.h"
#include "server/core/referrals.h"
#include "server/core/returned_sales.h"
#include "server/core/sold_products.h"
#include "server/shell/nightly_work.h"
#include "server/shell/record_updates.h"
#include "tables/garment_codes.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/print_layout.h"
#include "tables/products.h"
#include "tables/purchasing.h"
#include "tables/setup.h"

namespace {

// The version is a single record: the first step to run inserts it, and later ones overwrite it
// through the update cursor.
void storeDataVersion(int16_t version) {
    dbCursor<DataVersion> versions(dbCursorForUpdate);
    if (versions.selectAll() == 0) {
        insert(DataVersion{version});
    } else {
        versions->version = version;
        versions.update();
    }
}

// Inserts the record and writes its own oid into it.
template <class T>
dbReference<T> insertWithOid(const T& record) {
    // The oid is known only once the record is stored, so the record is written twice: inserted,
    // then fetched by its reference and updated with that oid.
    dbReference<T> ref = insert(record);
    dbCursor<T> records(dbCursorForUpdate);
    records.at(ref)->oid = int32_t(ref.getOid());
    records.update();
    return ref;
}

// A new database counts as version 1, so it gets its layouts here; one already at 2 or above does
// not get them again, even if its layouts were deleted since.
void defaultLayouts() {
    insertWithOid(defaultReceiptSetup());
    insertWithOid(defaultBarcodeSetup());
}

// Works in two passes: the references are collected with read cursors, whose block ends before the
// update cursor is opened, so that nothing is removed from a selection still being walked.
void removeStockOfRemovedProducts() {
    std::vector<dbReference<Stock> > orphans;
    {
        dbCursor<Stock> stock;
        quelmCursor<Product> products;
        for (bool on = stock.selectAll() > 0; on; on = stock.next() != nullptr) {
            if (products.at(stock->product) == nullptr) {
                orphans.push_back(stock.currentReference());
            }
        }
    }
    dbCursor<Stock> stock(dbCursorForUpdate);
    for (const dbReference<Stock>& orphan : orphans) {
        stock.at(orphan);
        stock.removeCurrent();
    }
}

void defaultSystemOption() {
    dbCursor<SystemOption> options;
    if (options.selectAll() == 0) {
        insert(SystemOption{});
    }
}

// The oid of 0 is a placeholder that insertWithOid overwrites.
template <class Code>
dbReference<Code> defaultCode() {
    Code code{};
    code.name = "預設";
    code.id = "101";
    code.version = 0;
    code.oid = 0;
    return insertWithOid(code);
}

// The entries must stay in ascending order. A step 103 placed after 104 would never run, because
// the stored version is already 104 when it is compared. latestDataVersion in the header equals
// the last number and has to move with it.
const struct {
    int16_t number;
    void (*work)();
} steps[] = {
    {2, defaultLayouts},
    {101, [] { updateEvery<PO>([](PO& order) { order.ratio = 1.0; }); }},
    {102, removeStockOfRemovedProducts},
    {104, [] { updateEvery<Product>([](Product& product) { product.canSale = true; }); }},
    {105, [] { updateEvery<ServerSetup>([](ServerSetup& setup) { setup.remainDay = 30; }); }},
    {109, defaultSystemOption},
    {112,
     [] {
         updateEvery<Employee>([](Employee& employee) {
             // An employee holding bit 512 gains bits 2048 and 4096 and keeps the others: a
             // permission of 512 becomes 6656.
             if ((employee.permission & 512) != 0) {
                 employee.permission |= 2048 | 4096;
             }
         });
     }},
    {114,
     [] {
         // Layouts stored before the remark line had settings of its own take the foot's; the default
         // layout that step 2 made has them already.
         updateEvery<ReceiptSetup>([](ReceiptSetup& layout) {
             if (layout.remarkFont.length() == 0) {
                 layout.remarkColor = layout.footColor;
                 layout.remarkFont.assign(layout.footFont.data(), layout.footFont.length());
             }
         });
     }},
    {117, [] { updateEvery<Employee>([](Employee& employee) { employee.productCost = true; }); }},
    {119, updateStatistics},
    {120,
     [] {
         // The category is inserted once, before the pass, and its reference captured, so that the
         // orders share one record; creating it inside the lambda would insert one for each order.
         dbReference<SOCategory> category = defaultCode<SOCategory>();
         updateEvery<SO>([category](SO& order) { order.soCategory = category; });
     }},
    {121, [] { updateEvery<Product>([](Product& product) { product.printCount = 1; }); }},
    {122,
     [] {
         dbReference<Factory> factory = defaultCode<Factory>();
         updateEvery<SO>([factory](SO& order) { order.factory = factory; });
     }},
    {123, [] { updateEvery<SO>([](SO& order) { order.payDate = order.transDate; }); }},
    {124, [] { updateEvery<SO>([](SO& order) { order.isDry = false; }); }},
    {126, [] { updateEvery<SO>([](SO& order) { order.pickDate = order.takeDate; }); }},
};

}  // namespace

// The 1 for a missing record lies below the lowest step, 2, so such a database goes through the
// whole list.
int16_t storedDataVersion() {
    dbCursor<DataVersion> versions;
    return versions.selectAll() == 0 ? 1 : versions->version;
}

// clearBusinessData calls this last, after its removals, so that the tables are filled from the
// documents that remain.
void fillKeptTables() {
    keepMisnumberedRecordsFilled();
    keepOpenOrdersFilled();
    keepDatedOrdersFilled();
    keepOrderLookupsFilled();
    keepSoldProductsFilled();
    keepPurchaseLinesFilled();
    keepPurchaseNumberingFilled();
    keepGoodsInPaymentsFilled();
    keepReturnedSalesFilled();
    keepLoweredPricesFilled();
    keepBranchMovementsFilled();
    keepReferralsFilled();
}

// A derived table added to fillKeptTables needs its line here too, or it would go on counting as
// filled.
void emptyEveryKeptTable() {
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

// The stored version is read again before each comparison. A database at 122 passes over the steps
// up to 122, then runs 123, 124 and 126 and ends at 126.
void runDataUpgrades() {
    for (const auto& step : steps) {
        if (storedDataVersion() < step.number) {
            storeDataVersion(step.number);
            step.work();
        }
    }
}
