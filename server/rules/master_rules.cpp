// The rules of suppliers, branches, employees, customers, products, receipt layouts and discount schemes.
#include "server/rules/booked_figures.h"
#include "server/rules/named_rules.h"
#include "server/rules/stock_moves.h"
#include "tables/customers.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/print_layout.h"
#include "tables/products.h"
#include "tables/purchasing.h"
#include "tables/returns.h"

bool Supplier::beforeInsert() { return numberNewCode(*this); }

bool Supplier::beforeUpdate() { return true; }

bool Supplier::beforeDelete() {
    return !isReferredBy<PO>("supplier=", oid) && !isReferredBy<Product>("supplier=", oid) &&
           !isReferredBy<Product>("lowestSupplier=", oid);
}

// The opening cash is a figure in range (an update keeps the stored cash, but takes no other figure).
bool Branch::beforeInsert() {
    checkFigures(*this);
    return insertNamedRecord(*this);
}

bool Branch::beforeUpdate() {
    checkFigures(*this);
    return updateNamedRecord(*this);
}

// No record may name a removed branch: a product's branch line, an order, a cash entry, an expense, an
// advanced expense, a collection, a goods-in note, a transfer from or to it, a stock adjustment or an
// employee. Such a record could never be changed or removed again.
bool Branch::beforeDelete() {
    return !isReferredBy<BranchInfo>("branch=", oid) && !isReferredBy<SO>("branch=", oid) &&
           !isReferredBy<Cash>("branch=", oid) && !isReferredBy<Expense>("branch=", oid) &&
           !isReferredBy<AExpense>("branch=", oid) && !isReferredBy<RO>("branch=", oid) &&
           !isReferredBy<PO>("branch=", oid) && !isReferredBy<Shift>("from=", oid) &&
           !isReferredBy<Shift>("to=", oid) && !isReferredBy<Stock>("branch=", oid) &&
           !isReferredBy<Employee>("branch=", oid);
}

bool Employee::beforeInsert() { return uniqueText<Employee>("id=", id, 0); }

bool Employee::beforeUpdate() { return uniqueText<Employee>("id=", id, oid); }

bool Employee::beforeDelete() {
    return !isReferredBy<Product>("employee=", oid) && !isReferredBy<PO>("employee=", oid) &&
           !isReferredBy<Shift>("employee=", oid) && !isReferredBy<SO>("employee=", oid);
}

// A new customer owes nothing and holds no points and no stored value: those come only with orders. The
// category must exist. A given `id` must be unique, an empty one is numbered, and so is an empty card
// number; an empty telephone number becomes the `id`.
bool Customer::beforeInsert() {
    balance = markLeft = couponLeft = 0;
    if (!recordExists(category)) {
        return false;
    }
    resetGeneratedTexts();
    if (*id != '\0') {
        if (!uniqueText<Customer>("id=", id, 0)) {
            return false;
        }
    } else {
        id = nextHighestNumber<Customer>(&Customer::id);
    }
    if (*cardNo == '\0') {
        cardNo = nextHighestNumber<Customer>(&Customer::cardNo);
    }
    if (*telephone == '\0') {
        telephone = id;
    }
    return true;
}

// The category must exist and no other customer may have the `id`.
bool Customer::beforeUpdate() { return recordExists(category) && uniqueText<Customer>("id=", id, oid); }

bool Customer::beforeDelete() { return !isReferredBy<SO>("customer=", oid) && !isReferredBy<RO>("customer=", oid); }

// The costs are figures in range and the category must exist. Unless the system options let products
// share them, the barcode (when there is one) and the `id` are unique; an empty `id` is numbered.
bool Product::beforeInsert() {
    checkFigures(*this);
    if (!recordExists(category)) {
        return false;
    }
    const SystemOption options = systemOptions();
    if (*barcode != '\0' && !options.sameBarcode && !uniqueText<Product>("barcode=", barcode, 0)) {
        return false;
    }
    if (*id == '\0') {
        resetGeneratedTexts();
        id = nextHighestNumber<Product>(&Product::id);
    }
    return options.sameProductId || uniqueText<Product>("id=", id, 0);
}

// As on insert, but the product may keep its own barcode and `id`, and nothing is numbered.
bool Product::beforeUpdate() {
    checkFigures(*this);
    if (!recordExists(category)) {
        return false;
    }
    const SystemOption options = systemOptions();
    if (*barcode != '\0' && !options.sameBarcode && !uniqueText<Product>("barcode=", barcode, oid)) {
        return false;
    }
    return *id == '\0' || options.sameProductId || uniqueText<Product>("id=", id, oid);
}

// Refused while a document line or a stock adjustment names the product; its branch lines and price
// breaks go with it.
bool Product::beforeDelete() {
    if (isReferredBy<PItem>("product=", oid) || isReferredBy<PurchaseItem>("product=", oid) ||
        isReferredBy<SItem>("product=", oid) || isReferredBy<ShItem>("product=", oid) ||
        isReferredBy<Stock>("product=", oid)) {
        return false;
    }
    removeListedRecords(branchInfos);
    removeListedRecords(prices);
    return true;
}

bool ReceiptSetup::beforeInsert() { return insertNamedRecord(*this); }

bool ReceiptSetup::beforeUpdate() { return updateNamedRecord(*this); }

// A layout that a branch uses, and the last layout, stay.
bool ReceiptSetup::beforeDelete() {
    if (isReferredBy<Branch>("soSetup=", oid) || isReferredBy<Branch>("srSetup=", oid)) {
        return false;
    }
    dbCursor<ReceiptSetup> layouts;
    return layouts.selectAll() > 1;
}

bool Discount::beforeInsert() { return uniqueText<Discount>("name=", name, 0); }

bool Discount::beforeUpdate() { return uniqueText<Discount>("name=", name, oid); }

// Its items go with it.
bool Discount::beforeDelete() {
    removeListedRecords(items);
    return true;
}
