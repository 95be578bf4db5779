#include "server/core/open_purchases.h"

#include <algorithm>
#include <tuple>

#include "engine/query/typed_cursor.h"
#include "server/core/kept_table.h"

dbFieldDescriptor* OpenPurchaseLine::describe() {
    return dbFieldList(DECLARE_INDEXED_FIELD(OpenPurchaseLine, item, dbHashed), DECLARE_FIELD(OpenPurchaseLine, purchase),
                       DECLARE_INDEXED_FIELD(OpenPurchaseLine, product, dbHashed), DECLARE_FIELD(OpenPurchaseLine, id),
                       DECLARE_FIELD(OpenPurchaseLine, line));
}
DECLARE_TABLE(OpenPurchaseLine, dbServerProgram);

namespace {

// The table's record of the purchase line, the cursor standing on it; null when there is none.
OpenPurchaseLine* entryOf(dbCursor<OpenPurchaseLine>& entries, oid_t item) {
    return keptEntryOf(entries, "item=", item);
}

bool isFilled() {
    return isKeptTableFilled<OpenPurchaseLine>("item=");
}

// The product under which the stored line stands: its own while it waits for goods, else none.
int32_t waitingProduct(const PurchaseItem& line) {
    return line.received < line.quantity ? int32_t(line.product.getOid()) : 0;
}

// Puts the lines of the order, which is not cancelled, in the table.
void addLinesOf(dbCursor<Purchase>& orders) {
    const dbReference<Purchase> order = orders.currentReference();
    const int32_t id = orders->id;
    // The order's list as it is now: the inserts below may move what the cursor fetched.
    const std::vector<dbReference<PurchaseItem> > items(orders->items.data(), orders->items.data() + orders->items.length());
    dbCursor<PurchaseItem> lines;
    for (size_t i = 0; i < items.size(); i++) {
        insert(OpenPurchaseLine{items[i], order, waitingProduct(*lines.at(items[i])), id, int32_t(i)});
    }
}

void fill() {
    dbCursor<Purchase> orders;
    if (orders.selectByCondition("cancel=false") > 0) {
        do {
            addLinesOf(orders);
        } while (orders.next() != nullptr);
    }
    insert(OpenPurchaseLine{});
}

}  // namespace

void followNewPurchase(dbReference<Purchase> order) {
    if (!isFilled()) {
        return;
    }
    dbCursor<Purchase> orders;
    if (!orders.at(order)->cancel) {
        addLinesOf(orders);
    }
}

void forgetPurchaseLines(const std::vector<dbReference<PurchaseItem> >& lines) {
    if (!isFilled()) {
        return;
    }
    dbCursor<OpenPurchaseLine> entries(dbCursorForUpdate);
    for (const dbReference<PurchaseItem>& item : lines) {
        if (item.getOid() != 0 && entryOf(entries, item.getOid()) != nullptr) {
            entries.removeCurrent();
        }
    }
}

void followPurchaseLine(dbReference<PurchaseItem> ref, const PurchaseItem& line) {
    if (ref.getOid() == 0 || !isFilled()) {
        return;
    }
    dbCursor<OpenPurchaseLine> entries(dbCursorForUpdate);
    OpenPurchaseLine* entry = entryOf(entries, ref.getOid());
    if (entry != nullptr && entry->product != waitingProduct(line)) {
        entry->product = waitingProduct(line);
        entries.update();
    }
}

std::vector<OpenPurchaseLine> waitingPurchaseLines(int32_t product) {
    if (!isFilled()) {
        fill();
    }
    std::vector<OpenPurchaseLine> waiting;
    if (product == 0) {
        return waiting;
    }
    dbQuery ofProduct;
    ofProduct.assign("product=").addInt4(&product);
    dbCursor<OpenPurchaseLine> entries;
    if (entries.select(ofProduct) > 0) {
        do {
            waiting.push_back(*entries.get());
        } while (entries.next() != nullptr);
    }
    std::sort(waiting.begin(), waiting.end(), [](const OpenPurchaseLine& a, const OpenPurchaseLine& b) {
        return std::make_tuple(a.id, a.purchase.getOid(), a.line) < std::make_tuple(b.id, b.purchase.getOid(), b.line);
    });
    return waiting;
}
