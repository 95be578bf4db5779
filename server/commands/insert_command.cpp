// Command 6: a new record of a table, stored through the table's insert rule; the reply is its oid.
#include "server/commands/compound_commands.h"
#include "server/commands/named_dispatch.h"
#include "server/commands/record_commands.h"
#include "server/commands/record_steps.h"
#include "server/core/employee_rights.h"
#include "tables/customers.h"
#include "tables/garment_codes.h"
#include "tables/local_settings.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/print_layout.h"
#include "tables/purchasing.h"
#include "tables/returns.h"

namespace {

typedef void (*InsertHandling)(WWWconnection& con);

template <class T>
void insertGeneric(WWWconnection& con) {
    T record{};
    insertRecord(record, con);
}

// The reply goes on with the card number as stored, generated or as sent; an empty text after -2.
void insertCustomer(WWWconnection& con) {
    Customer record;
    if (!insertRecord(record, con)) {
        con.appendString("");
        return;
    }
    dbCursor<Customer> customers;
    con.appendString(customers.at(dbReference<Customer>(record.oid))->cardNo);
}

// A new employee has seen the messages up to now.
void insertEmployee(WWWconnection& con) {
    Employee record;
    if (!insertRecord(record, con)) {
        return;
    }
    dbCursor<Employee> employees(dbCursorForUpdate);
    employees.at(dbReference<Employee>(record.oid))->messageDate = dbDateTime::current();
    employees.update();
}

// A message is dated now, and its sender has seen the messages up to now.
void insertEmpMsg(WWWconnection& con) {
    EmpMsg record{};
    if (!insertRecord(record, con)) {
        return;
    }
    const dbDateTime now = dbDateTime::current();
    dbCursor<Employee> senders(dbCursorForUpdate);
    senders.at(record.from)->messageDate = now;
    senders.update();
    dbCursor<EmpMsg> messages(dbCursorForUpdate);
    messages.at(dbReference<EmpMsg>(record.oid))->transDate = now;
    messages.update();
}

// The log line of a sent SMS: the telephone number and the message; the reply is -1, not the oid.
void insertSmsMsg(WWWconnection& con) {
    SmsMsg record;
    record.tel = readFieldText(con, "SmsMsg", "tel");
    record.msg = readFieldText(con, "SmsMsg", "msg");
    record.transDate = dbDateTime::current();
    insert(record);
    con.appendInt4(-1);
}

const NamedHandling<InsertHandling> insertHandlings[] = {
    {"AExpense", insertGeneric<AExpense>},
    {"AExpenseCategory", insertGeneric<AExpenseCategory>},
    {"Branch", insertBranch},
    {"Cash", insertCash},
    {"Customer", insertCustomer},
    {"CustomerCategory", insertGeneric<CustomerCategory>},
    {"SmsMsg", insertSmsMsg},
    {"SOCategory", insertGeneric<SOCategory>},
    {"Factory", insertGeneric<Factory>},
    {"SOStatus", insertGeneric<SOStatus>},
    {"Discount", insertDiscount},
    {"Employee", insertEmployee},
    {"EmpMsg", insertEmpMsg},
    {"Expense", insertExpense},
    {"ExpenseCategory", insertGeneric<ExpenseCategory>},
    {"RO", insertGeneric<RO>},
    {"ROCategory", insertGeneric<ROCategory>},
    {"PaymentMethod", insertGeneric<PaymentMethod>},
    {"MarkUse", insertGeneric<MarkUse>},
    {"CouponBuy", insertGeneric<CouponBuy>},
    {"PO", insertGoodsIn},
    {"Purchase", insertPurchase},
    {"Product", insertProduct},
    {"ProductCategory", insertProductCategory},
    {"ProductType", insertProductType},
    {"ReceiptSetup", insertGeneric<ReceiptSetup>},
    {"Shift", insertTransfer},
    {"SO", insertOrder},
    {"SR", insertSalesReturn},
    {"Stock", insertGeneric<Stock>},
    {"Surname", insertGeneric<Surname>},
    {"ProductColor", insertGeneric<ProductColor>},
    {"ProductRemark", insertGeneric<ProductRemark>},
    {"ProductBrand", insertGeneric<ProductBrand>},
    {"ProductInstruction", insertGeneric<ProductInstruction>},
    {"ProductPart", insertGeneric<ProductPart>},
    {"TakeTime", insertGeneric<TakeTime>},
    {"AddressCourt", insertGeneric<AddressCourt>},
    {"AddressBuilding", insertGeneric<AddressBuilding>},
    {"AddressBlock", insertGeneric<AddressBlock>},
    {"AddressFloor", insertGeneric<AddressFloor>},
    {"AddressRoom", insertGeneric<AddressRoom>},
    {"Supplier", insertGeneric<Supplier>},
};

}  // namespace

bool insertRecordCommand(WWWconnection& con) {
    const char* name = receiveNamedRequest(con);
    if (name == nullptr) {
        return true;
    }
    requireRight(con, insertCommandCode, name);
    if (InsertHandling handle = findHandling(insertHandlings, name)) {
        handle(con);
    }
    return true;
}
