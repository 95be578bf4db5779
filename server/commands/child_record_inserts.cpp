// Inserts of master records with what belongs to them: a branch gets a line in every product, a product
// comes with its branch lines, price breaks and photo, a category with its coupon rules and types, a
// discount scheme with its items; and the dates of new cash and expense entries.
#include <set>
#include <string>

#include "server/commands/compound_commands.h"
#include "server/commands/document_steps.h"
#include "server/commands/product_photo.h"
#include "server/core/employee_rights.h"
#include "server/rules/booked_figures.h"
#include "server/rules/rule_checks.h"
#include "server/rules/stock_moves.h"
#include "tables/customers.h"
#include "tables/office.h"
#include "tables/products.h"

namespace {

// Reads the records of T that follow their count (read by readCount), stores each once check(record) has
// not refused it, and lists it, in request order.
template <class T, class ReadCount, class Check = void (*)(const T&)>
void insertListed(WWWconnection& con, dbArray<dbReference<T> >& list, ReadCount readCount,
                  Check check = [](const T&) {}) {
    const int32_t count = readCount(con);
    for (int32_t i = 0; i < count; i++) {
        T record{};
        unpackRequired(record, con);
        check(record);
        list.append(insert(record));
    }
}

// Reads a new product's branch lines and stores each: every line names a branch ("找不到分店." otherwise),
// and no branch has two ("分行不能相同."). Every read of the product reads its lines' branches.
void insertBranchLines(WWWconnection& con, dbArray<dbReference<BranchInfo> >& list) {
    const int32_t count = readLineCount(con);
    std::set<oid_t> branches;
    for (int32_t i = 0; i < count; i++) {
        BranchInfo line{};
        unpackRequired(line, con);
        if (!recordExists(line.branch)) {
            throw RefusedRequest("找不到分店.");
        }
        if (!branches.insert(line.branch.getOid()).second) {
            throw RefusedRequest("分行不能相同.");
        }
        list.append(insert(line));
    }
}

}  // namespace

// Every product gets a line of the new branch, with the minimum stock and the prices of its first line.
void insertBranch(WWWconnection& con) {
    Branch record{};
    if (!insertRecord(record, con)) {
        return;
    }
    dbCursor<Product> products(dbCursorForUpdate);
    products.selectAll();
    for (Product* product = products.get(); product != nullptr; product = products.next()) {
        product->branchInfos.append(insert(newBranchLine(*product, dbReference<Branch>(oid_t(record.oid)))));
        product->version = int8_t(product->version + 1);
        products.update();
    }
}

// The whole request, photo included, is read before the product is committed; the photo is written
// after the commit. Its branch lines name branches, one each at most (insertBranchLines). Its stock is the
// sum of its branch lines, none below 0 ("數量錯誤." otherwise), and
// nothing is on order before a purchase order puts it there. Without the cost right the product starts
// with costs 0 and no stock: only the stock documents put stock in.
void insertProduct(WWWconnection& con) {
    Product record;
    if (!insertRecord(record, con)) {
        return;
    }
    dbCursor<Product> products(dbCursorForUpdate);
    Product* product = products.at(dbReference<Product>(oid_t(record.oid)));
    insertBranchLines(con, product->branchInfos);
    insertListed(con, product->prices, readPriceLineCount);
    int32_t sumOfLines = 0;
    dbCursor<BranchInfo> stockLines;
    for (uint32_t i = 0; i < product->branchInfos.length(); i++) {
        const int16_t stock = stockLines.at(*product->branchInfos.at(i))->quantity;
        if (stock < 0) {
            throw RefusedRequest("數量錯誤.");
        }
        sumOfLines += stock;
    }
    if (sumOfLines != product->quantity) {
        throw RefusedRequest("數量錯誤.");
    }
    product->purchase = 0;
    if (!seesCosts(con)) {
        product->averageCost = 0;
        product->purchaseCost = product->lowestCost = 0;
        product->quantity = 0;
        dbCursor<BranchInfo> lines(dbCursorForUpdate);
        for (uint32_t i = 0; i < product->branchInfos.length(); i++) {
            lines.at(*product->branchInfos.at(i))->quantity = 0;
            lines.update();
        }
    }
    product->lastUpdate = dbDateTime::current();
    const std::string photo = readProductPhoto(con);
    products.update();
    serverDatabase().commit();
    if (!photo.empty()) {
        writeProductPhoto(record.oid, photo);
    }
}

void insertProductCategory(WWWconnection& con) {
    ProductCategory record{};
    if (!insertRecord(record, con)) {
        return;
    }
    dbCursor<ProductCategory> categories(dbCursorForUpdate);
    ProductCategory* category = categories.at(dbReference<ProductCategory>(oid_t(record.oid)));
    insertListed(con, category->coupons, readTypedLineCount, [](const ProductCoupon& step) { checkFigures(step); });
    insertListed(con, category->types, readTypedLineCount);
    categories.update();
}

// One more type of a category: the reply is the new type's oid, twice.
void insertProductType(WWWconnection& con) {
    const int32_t categoryOid = readRequiredInt4(con);
    quelmCursor<ProductCategory> categories(dbCursorForUpdate);
    categories.selectAll();
    if (categories.seek(oid_t(uint32_t(categoryOid))) < 0) {
        con.appendInt4(-2);
        return;
    }
    ProductType type{};
    type.name = readFieldText(con, "ProductType", "name");
    const dbReference<ProductType> ref = insert(type);
    con.appendInt4(int32_t(ref.getOid()));
    categories->types.append(ref);
    categories.update();
    con.appendInt4(int32_t(ref.getOid()));
}

void insertDiscount(WWWconnection& con) {
    Discount scheme{};
    unpackRequired(scheme, con);
    if (!scheme.beforeInsert()) {
        serverDatabase().rollback();
        con.appendInt4(-2);
        return;
    }
    insertListed(con, scheme.items, readProductLineCount);
    const dbReference<Discount> ref = insert(scheme);
    dbCursor<Discount> schemes(dbCursorForUpdate);
    schemes.at(ref)->oid = int32_t(ref.getOid());
    schemes.update();
    con.appendInt4(int32_t(ref.getOid()));
}

// An entry of an employee who may not change entries of the past is dated now.
void insertCash(WWWconnection& con) {
    Cash record{};
    if (!insertRecord(record, con)) {
        return;
    }
    dbCursor<Cash> entries(dbCursorForUpdate);
    Cash* entry = entries.at(dbReference<Cash>(oid_t(record.oid)));
    guardRecordDate(entry->transDate, dbDateTime::current(), con);
    entries.update();
}

void insertExpense(WWWconnection& con) {
    Expense record{};
    if (!insertRecord(record, con)) {
        return;
    }
    dbCursor<Expense> expenses(dbCursorForUpdate);
    expenses.at(dbReference<Expense>(oid_t(record.oid)))->transDate = dbDateTime::current();
    expenses.update();
}
