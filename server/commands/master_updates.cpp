// Updates that keep fields the counter program may not overwrite (branch cash and counters, customer
// balances, product stock and costs), move branch cash for edited entries, replace the lines of a
// record, and the updates that are no record update at all: type names, product names from a sheet,
// the single settings records and the payment date of a goods-in note.
#include <algorithm>
#include <string>

#include "server/commands/compound_commands.h"
#include "server/commands/document_steps.h"
#include "server/commands/product_photo.h"
#include "server/core/employee_rights.h"
#include "server/core/goods_in_payments.h"
#include "server/rules/booked_figures.h"
#include "server/rules/rule_checks.h"
#include "server/rules/stock_moves.h"
#include "tables/customers.h"
#include "tables/office.h"
#include "tables/print_layout.h"
#include "tables/products.h"
#include "tables/purchasing.h"

namespace {

// Reads the records of T that follow their count (read by readCount), stores each once check(record) has
// not refused it, and lists it, in request order, after the records the list held are removed.
template <class T, class ReadCount, class Check = void (*)(const T&)>
void replaceListed(WWWconnection& con, dbArray<dbReference<T> >& list, ReadCount readCount,
                   Check check = [](const T&) {}) {
    removeListedRecords(list);
    const int32_t count = readCount(con);
    for (int32_t i = 0; i < count; i++) {
        T record{};
        unpackRequired(record, con);
        check(record);
        list.append(insert(record));
    }
}

// The update of a single settings record: the request's record over the first one, without a version
// check, once check(record) has not refused it; -2 when there is none.
template <class T, class Check = void (*)(const T&)>
void updateSingleRecord(WWWconnection& con, Check check = [](const T&) {}) {
    dbCursor<T> records(dbCursorForUpdate);
    if (records.selectAll() == 0) {
        con.appendInt4(-2);
        return;
    }
    unpackRequired(*records.get(), con);
    check(*records.get());
    records.update();
    con.appendInt4(-1);
}

}  // namespace

// The cash moves only with cash entries, expenses and orders. A counter set below the number the branch
// has reached is refused, saying so: the numbers below it may have been given, and no number is given
// twice.
void updateBranch(WWWconnection& con, int32_t key) {
    dbCursor<Branch> branches(dbCursorForUpdate);
    Branch stored{};
    if (selectByOid(branches, key) != 0) {
        stored = *branches.get();
    }
    if (!updateRecord(branches, key, con)) {
        return;
    }
    branches->cash = stored.cash;
    for (const BranchCounter& counter : branchCounters) {
        if (branches.get()->*counter.field < stored.*counter.field) {
            throw RefusedRequest(loweredCounterText(counter, stored.*counter.field).c_str());
        }
    }
    branches.update();
}

// The stored amount leaves the cash of the stored entry's branch; the update rule books the new one. An
// employee who may not change past records leaves the entry at its stored date.
void updateCash(WWWconnection& con, int32_t key) {
    dbCursor<Cash> entries(dbCursorForUpdate);
    dbDateTime storedDate;
    if (selectByOid(entries, key) != 0) {
        storedDate = entries->transDate;
        addToBranchCash(entries->branch, -double(entries->amount));
    }
    if (!updateRecord(entries, key, con)) {
        serverDatabase().rollback();
        return;
    }
    guardRecordDate(entries->transDate, storedDate, con);
    entries.update();
}

// The stored expense goes back into the cash of its branch when its category was paid from the cash;
// the update rule books the new one. Like a cash entry, it keeps its stored date unless the employee
// may change past records.
void updateExpense(WWWconnection& con, int32_t key) {
    dbCursor<Expense> expenses(dbCursorForUpdate);
    dbDateTime storedDate;
    if (selectByOid(expenses, key) != 0) {
        storedDate = expenses->transDate;
        dbCursor<ExpenseCategory> categories;
        if (categories.at(expenses->category)->cash) {
            addToBranchCash(expenses->branch, expenses->amount);
        }
    }
    if (!updateRecord(expenses, key, con)) {
        serverDatabase().rollback();
        return;
    }
    guardRecordDate(expenses->transDate, storedDate, con);
    expenses.update();
}

// Balances, points and stored value change only with orders.
void updateCustomer(WWWconnection& con, int32_t key) {
    dbCursor<Customer> customers(dbCursorForUpdate);
    float balance = 0, markLeft = 0, couponLeft = 0;
    if (selectByOid(customers, key) != 0) {
        balance = customers->balance;
        markLeft = customers->markLeft;
        couponLeft = customers->couponLeft;
    }
    if (!updateRecord(customers, key, con)) {
        return;
    }
    customers->balance = balance;
    customers->markLeft = markLeft;
    customers->couponLeft = couponLeft;
    customers.update();
}

// Stock, quantity on order and average cost stay, also each branch line's branch and stock (a line
// cannot move its stock to another branch); so do the purchase and lowest costs when the employee has
// not the cost right (they were sent as 0). The request carries one branch line per
// stored one, then the price breaks that replace the stored ones, then the photo: a flag, and when it
// is set the size and the bytes (none: the photo is deleted). The whole request is read before the
// commit; the photo is written after it.
void updateProduct(WWWconnection& con, int32_t key) {
    dbCursor<Product> products(dbCursorForUpdate);
    int16_t quantity = 0, onOrder = 0;
    double averageCost = 0;
    float purchaseCost = 0;
    float lowestCost = 0;
    if (selectByOid(products, key) != 0) {
        quantity = products->quantity;
        onOrder = products->purchase;
        averageCost = products->averageCost;
        purchaseCost = products->purchaseCost;
        lowestCost = products->lowestCost;
    }
    if (!updateRecord(products, key, con)) {
        return;
    }
    products->quantity = quantity;
    products->purchase = onOrder;
    products->averageCost = averageCost;
    if (!seesCosts(con)) {
        products->purchaseCost = purchaseCost;
        products->lowestCost = lowestCost;
    }
    dbCursor<BranchInfo> lines(dbCursorForUpdate);
    for (uint32_t i = 0; i < products->branchInfos.length(); i++) {
        BranchInfo* line = lines.at(*products->branchInfos.at(i));
        const int16_t stock = line->quantity;
        const dbReference<Branch> branch = line->branch;
        unpackRequired(*line, con);
        line->quantity = stock;
        line->branch = branch;
        lines.update();
    }
    replaceListed(con, products->prices, readPriceLineCount);
    const bool photoChanges = con.readInt1() != 0;
    const std::string photo = photoChanges ? readProductPhoto(con) : std::string();
    requireWholeRequest(con);
    const int32_t oid = products->oid;
    products.update();
    serverDatabase().commit();
    if (photo.empty()) {
        if (photoChanges) {
            removeProductPhoto(oid);
        }
    } else {
        writeProductPhoto(oid, photo);
    }
}

// The point steps are replaced, each in its ranges; the types stay.
void updateProductCategory(WWWconnection& con, int32_t key) {
    dbCursor<ProductCategory> categories(dbCursorForUpdate);
    if (!updateRecord(categories, key, con)) {
        return;
    }
    replaceListed(con, categories->coupons, readTypedLineCount, [](const ProductCoupon& step) { checkFigures(step); });
    categories.update();
}

void updateDiscount(WWWconnection& con, int32_t key) {
    dbCursor<Discount> schemes(dbCursorForUpdate);
    if (!updateRecord(schemes, key, con)) {
        return;
    }
    replaceListed(con, schemes->items, readProductLineCount);
    schemes.update();
}

// The key is the category's oid; the request goes on with the oid of one of its types and the new name.
void updateProductType(WWWconnection& con, int32_t key) {
    dbCursor<ProductCategory> categories;
    if (selectByOid(categories, key) == 0) {
        con.appendInt4(-2);
        return;
    }
    const int32_t typeOid = readRequiredInt4(con);
    const dbArray<dbReference<ProductType> >& types = categories->types;
    const dbReference<ProductType>* found = std::find_if(
        types.data(), types.data() + types.length(),
        [typeOid](const dbReference<ProductType>& type) { return int32_t(type.getOid()) == typeOid; });
    if (found == types.data() + types.length()) {
        con.appendInt4(-2);
        return;
    }
    dbCursor<ProductType> typeRecords(dbCursorForUpdate);
    typeRecords.at(*found)->name = readFieldText(con, "ProductType", "name");
    typeRecords.update();
    con.appendInt4(-1);
}

// A row of a sheet: the barcode, then the category's name, the name and the two descriptions that every
// product of that barcode takes. A category name that no category has leaves the category as it is.
void updateProductNames(WWWconnection& con, int32_t) {
    const char* barcode = readRequiredString(con);
    dbQuery byBarcode;
    byBarcode.assign("barcode=").appendString(barcode);
    dbCursor<Product> products(dbCursorForUpdate);
    if (products.select(byBarcode) == 0) {
        con.appendInt4(-2);
        return;
    }
    const char* categoryName = readRequiredString(con);
    const char* name = readFieldText(con, "Product", "name");
    const char* description1 = readFieldText(con, "Product", "description1");
    const char* description2 = readFieldText(con, "Product", "description2");
    dbQuery byName;
    byName.assign("name=").appendString(categoryName);
    dbCursor<ProductCategory> categories;
    const bool categoryFound = categories.select(byName) != 0;
    for (Product* product = products.get(); product != nullptr; product = products.next()) {
        if (categoryFound) {
            product->category = categories.currentReference();
        }
        product->name = name;
        product->description1 = description1;
        product->description2 = description2;
        products.update();
    }
    con.appendInt4(-1);
}

void updateBarcodeSetup(WWWconnection& con, int32_t) { updateSingleRecord<BarcodeSetup>(con); }

// The urgent rate is a percentage as the order form takes it.
void updateSystemOption(WWWconnection& con, int32_t) {
    updateSingleRecord<SystemOption>(con, [](const SystemOption& option) { checkFigures(option); });
}

// The payment date of a goods-in note: -1 and the note, or -2.
void updatePaymentDate(WWWconnection& con, int32_t key) {
    dbCursor<PO> notes(dbCursorForUpdate);
    if (selectByOid(notes, key) == 0) {
        con.appendInt4(-2);
        return;
    }
    notes->payDate = dbDateTime(time_t(readRequiredInt4(con)));
    notes.update();
    followGoodsInPayment(notes.currentReference());
    con.appendInt4(-1);
    notes->pack(con);
}
