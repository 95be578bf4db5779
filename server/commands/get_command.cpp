// Command 5: one record of a table by its oid; products, categories and documents with what belongs to them.
#include <string>

#include "server/commands/named_dispatch.h"
#include "server/commands/named_queries.h"
#include "server/commands/product_photo.h"
#include "server/commands/record_commands.h"
#include "server/commands/record_steps.h"
#include "server/core/branch_limits.h"
#include "server/core/employee_rights.h"
#include "tables/customers.h"
#include "tables/garment_codes.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/print_layout.h"
#include "tables/products.h"
#include "tables/purchasing.h"
#include "tables/returns.h"

namespace {

typedef void (*GetHandling)(WWWconnection& con, int32_t key);

template <class T>
void getGeneric(WWWconnection& con, int32_t key) {
    dbCursor<T> cursor;
    getRecord(cursor, key, con);
}

// A record of one branch's money (a cash entry, an expense, an advanced expense, a collection): an
// employee of one branch reads his branch's alone, as he lists them.
template <class T>
void getKept(WWWconnection& con, int32_t key) {
    dbCursor<T> cursor;
    if (selectByOid(cursor, key) != 0) {
        requireKept(con, *cursor.get());
    }
    getRecord(cursor, key, con);
}

// A branch; its cash balance goes only to an employee who works for it, as its cash report does, and
// reads 0 for the others (an update keeps the stored balance).
void getBranch(WWWconnection& con, int32_t key) {
    dbCursor<Branch> branches;
    if (selectByOid(branches, key) == 0) {
        con.appendInt4(-2);
        return;
    }
    Branch shown = *branches.get();
    if (!worksFor(con, shown.oid)) {
        shown.cash = 0;
    }
    con.appendInt4(-1);
    shown.pack(con);
}

// The document's number as printed: the prefix of its branch, then the number in decimal.
void appendDocumentNumber(WWWconnection& con, const dbReference<Branch>& branch, const char* Branch::*prefix,
                          int32_t id) {
    dbCursor<Branch> branches;
    std::string number = branches.at(branch)->*prefix;
    number += std::to_string(id);
    con.appendString(number.c_str());
}

// A goods-in note, a transfer or a sales return, followed by its number.
template <class T, dbReference<Branch> T::*branch, const char* Branch::*prefix>
void getNumberedDocument(WWWconnection& con, int32_t key) {
    dbCursor<T> cursor;
    if (getRecord(cursor, key, con)) {
        appendDocumentNumber(con, cursor.get()->*branch, prefix, cursor->id);
    }
}

// The int32 number of records the list refers to, then each of them.
template <class T>
void appendListedRecords(WWWconnection& con, const dbArray<dbReference<T> >& list) {
    dbCursor<T> cursor;
    con.appendInt4(int32_t(list.length()));
    for (uint32_t i = 0; i < list.length(); i++) {
        cursor.at(*list.at(i))->pack(con);
    }
}

// An order starts with the server's time in place of -1 and ends with its number, from the dry-cleaning
// prefix when it is a dry-cleaning order.
void getOrder(WWWconnection& con, int32_t key) {
    dbCursor<SO> orders;
    if (selectByOid(orders, key) == 0) {
        con.appendInt4(-2);
        return;
    }
    con.appendInt4(dbDateTime::current().getStamp());
    orders->pack(con);
    appendDocumentNumber(con, orders->branch, orders->isDry ? &Branch::dry : &Branch::so, orders->id);
}

// The product, each branch line after its branch's name, the price breaks and the photo. Its costs go
// only to an employee with the cost right; otherwise they are sent as 0. The photo is read after the
// commit, outside the database lock.
void getProduct(WWWconnection& con, int32_t key) {
    dbCursor<Product> products;
    if (selectByOid(products, key) == 0) {
        con.appendInt4(-2);
        return;
    }
    Product shown = *products.get();
    if (!seesCosts(con)) {
        shown.purchaseCost = 0;
        shown.averageCost = 0;
        shown.lowestCost = 0;
    }
    con.appendInt4(-1);
    shown.pack(con);
    dbCursor<BranchInfo> lines;
    dbCursor<Branch> branches;
    con.appendInt4(int32_t(products->branchInfos.length()));
    for (uint32_t i = 0; i < products->branchInfos.length(); i++) {
        BranchInfo* line = lines.at(*products->branchInfos.at(i));
        con.appendString(branches.at(line->branch)->name);
        line->pack(con);
    }
    appendListedRecords(con, products->prices);
    const int32_t oid = products->oid;
    serverDatabase().commit();
    appendProductPhoto(con, oid);
}

// The category, its coupon rules, and its types each with the type's oid.
void getProductCategory(WWWconnection& con, int32_t key) {
    dbCursor<ProductCategory> categories;
    if (!getRecord(categories, key, con)) {
        return;
    }
    appendListedRecords(con, categories->coupons);
    dbCursor<ProductType> types;
    con.appendInt4(int32_t(categories->types.length()));
    for (uint32_t i = 0; i < categories->types.length(); i++) {
        const dbReference<ProductType>& type = *categories->types.at(i);
        ProductType* record = types.at(type);
        record->oid = int32_t(type.getOid());
        record->pack(con);
    }
}

// An employee's password and terminal number go only into the own record and to employee management
// ("員工管理"); otherwise they are sent empty and 0.
void getEmployee(WWWconnection& con, int32_t key) {
    dbCursor<Employee> employees;
    if (selectByOid(employees, key) == 0) {
        con.appendInt4(-2);
        return;
    }
    Employee record = *employees.get();
    Employee caller;
    readLoggedInEmployee(con, caller);
    if (record.oid != caller.oid && !managesEmployees(caller)) {
        record.password = "";
        record.hdsn = 0;
    }
    con.appendInt4(-1);
    record.pack(con);
}

// A message goes only to its sender and its receiver, and to everybody when it is for all.
void getMessage(WWWconnection& con, int32_t key) {
    dbCursor<EmpMsg> messages;
    const int32_t reader = loggedInEmployee(con);
    if (selectByOid(messages, key) != 0 && int32_t(messages->from.getOid()) != reader &&
        messages->to.getOid() != 0 && int32_t(messages->to.getOid()) != reader) {
        throw RefusedRequest(noRightText);
    }
    getRecord(messages, key, con);
}

// The single label layout, whatever the key; -2 when there is none.
void getBarcodeSetup(WWWconnection& con, int32_t) {
    dbCursor<BarcodeSetup> setups;
    if (setups.selectAll() == 0) {
        con.appendInt4(-2);
        return;
    }
    int32_t oid = setups->oid;
    getRecord(setups, oid, con);
}

// The single record of system options, whatever the key; -2 when there is none.
void getSystemOption(WWWconnection& con, int32_t) {
    dbCursor<SystemOption> options;
    if (options.selectAll() == 0) {
        con.appendInt4(-2);
        return;
    }
    con.appendInt4(-1);
    options->pack(con);
}

const NamedHandling<GetHandling> getHandlings[] = {
    {"AExpense", getKept<AExpense>},
    {"AExpenseCategory", getGeneric<AExpenseCategory>},
    {"BarcodeSetup", getBarcodeSetup},
    {"Branch", getBranch},
    {"Cash", getKept<Cash>},
    {"Customer", getGeneric<Customer>},
    {"CustomerCategory", getGeneric<CustomerCategory>},
    {"SOCategory", getGeneric<SOCategory>},
    {"Factory", getGeneric<Factory>},
    {"SOStatus", getGeneric<SOStatus>},
    {"Discount", getGeneric<Discount>},
    {"Employee", getEmployee},
    {"EmpMsg", getMessage},
    {"Expense", getKept<Expense>},
    {"ExpenseCategory", getGeneric<ExpenseCategory>},
    {"RO", getKept<RO>},
    {"ROCategory", getGeneric<ROCategory>},
    {"PaymentMethod", getGeneric<PaymentMethod>},
    {"MarkUse", getGeneric<MarkUse>},
    {"CouponBuy", getGeneric<CouponBuy>},
    {"PO", getNumberedDocument<PO, &PO::branch, &Branch::po>},
    {"Purchase", getGeneric<Purchase>},
    {"Product", getProduct},
    {"ProductCategory", getProductCategory},
    {"ReceiptSetup", getGeneric<ReceiptSetup>},
    {"Shift", getNumberedDocument<Shift, &Shift::from, &Branch::shift>},
    {"SO", getOrder},
    {"SR", getNumberedDocument<SR, &SR::branch, &Branch::sr>},
    {"Stock", getGeneric<Stock>},
    {"Supplier", getGeneric<Supplier>},
    {"SystemOption", getSystemOption},
    {"Surname", getGeneric<Surname>},
    {"ProductColor", getGeneric<ProductColor>},
    {"ProductRemark", getGeneric<ProductRemark>},
    {"ProductBrand", getGeneric<ProductBrand>},
    {"ProductInstruction", getGeneric<ProductInstruction>},
    {"ProductPart", getGeneric<ProductPart>},
    {"TakeTime", getGeneric<TakeTime>},
    {"AddressCourt", getGeneric<AddressCourt>},
    {"AddressBuilding", getGeneric<AddressBuilding>},
    {"AddressBlock", getGeneric<AddressBlock>},
    {"AddressFloor", getGeneric<AddressFloor>},
    {"AddressRoom", getGeneric<AddressRoom>},
    {"BS", lookUpProductForSale},
    {"BP", lookUpProductForPurchase},
    {"ProductShift", lookUpProductForTransfer},
    {"ProductPrice", queryProductPrice},
    {"ProductPriceQuantity", queryPriceForQuantity},
    {"ProductPurchase", queryProductPurchase},
    {"CustomerTake", queryCustomerTake},
    {"EmpMsgCheck", queryNewMessages},
};

}  // namespace

bool getRecordCommand(WWWconnection& con) {
    const char* name = receiveNamedRequest(con);
    if (name == nullptr) {
        return true;
    }
    requireRight(con, getCommandCode, name);
    if (GetHandling handle = findHandling(getHandlings, name)) {
        handle(con, readRequiredInt4(con));
    }
    return true;
}
