// Command 7: the edited copy of a record, stored when nobody changed the record since it was read and
// its update rule agrees.
#include <string>

#include "server/commands/compound_commands.h"
#include "server/commands/named_dispatch.h"
#include "server/commands/record_commands.h"
#include "server/commands/record_steps.h"
#include "server/commands/stored_branches.h"
#include "server/core/employee_rights.h"
#include "tables/customers.h"
#include "tables/garment_codes.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/print_layout.h"
#include "tables/purchasing.h"
#include "tables/returns.h"

namespace {

// A handler is called with the key already read, so the request stands at what follows it; the
// handler sends the reply itself.
typedef void (*UpdateHandling)(WWWconnection& con, int32_t key);

template <class T>
void updateGeneric(WWWconnection& con, int32_t key) {
    // Opened for update because updateRecord unpacks the request straight into the cursor's record
    // and writes it back through the same cursor.
    dbCursor<T> cursor(dbCursorForUpdate);
    updateRecord(cursor, key, con);
}

// The bytes the codec writes for the employee.
std::string packedEmployee(const Employee& employee) {
    // A connection used only as a buffer: pack appends to its reply, and those bytes are copied
    // out so that two employees can be compared as a whole.
    WWWconnection scratch;
    employee.pack(scratch);
    return std::string(scratch.getReplyBuffer(), scratch.getReplyLength());
}

// An employee's codec carries no message date: the stored one stays. Without employee management
// ("員工管理") an employee changes only the own password: the record sent must be the stored one in
// everything else.
void updateEmployee(WWWconnection& con, int32_t key) {
    Employee caller;
    readLoggedInEmployee(con, caller);
    dbCursor<Employee> employees(dbCursorForUpdate);
    if (managesEmployees(caller)) {
        updateRecord(employees, key, con);
        return;
    }
    // Compared before the lookup, so any key but the caller's own is refused alike, whether or not
    // such an employee is stored.
    if (key != caller.oid) {
        throw RefusedRequest(noRightText);
    }
    if (selectByOid(employees, key) == 0) {
        con.appendInt4(-4);
        return;
    }
    Employee sent;
    unpackRequired(sent, con);
    // The version goes first: a copy read before somebody else's change would also differ in other
    // fields, and would then be refused for want of the right instead of answered with -3.
    if (sent.version != employees->version) {
        con.appendInt4(-3);
        return;
    }
    // Builds the one record the caller may send, the stored one with the new password, and
    // compares it as packed bytes. A request that also alters, say, the branch packs differently
    // and is refused.
    Employee expected = *employees.get();
    expected.password = sent.password;
    if (packedEmployee(expected) != packedEmployee(sent)) {
        throw RefusedRequest(noRightText);
    }
    // Only the password and version are assigned, so fields that the codec does not carry keep
    // their stored values.
    employees->password = sent.password;
    // Counted as unsigned so that it wraps: 127 becomes -128, and -1 (255) becomes 0.
    employees->version = int8_t(uint8_t(employees->version) + 1);
    employees.update();
    con.appendInt4(-1);
}

// Only its sender changes a message.
void updateMessage(WWWconnection& con, int32_t key) {
    dbCursor<EmpMsg> messages(dbCursorForUpdate);
    // The sender is taken from the stored message, not from the request. A key without a message
    // passes this test and gets -4 from updateRecord.
    if (selectByOid(messages, key) != 0 && int32_t(messages->from.getOid()) != loggedInEmployee(con)) {
        throw RefusedRequest(noRightText);
    }
    updateRecord(messages, key, con);
}

// Names are request names, not always tables: "SO", "SO_Status" and "SOBarcode" are separate ways
// to change an order. A table without rules of its own beyond beforeUpdate needs only
// updateGeneric.
const NamedHandling<UpdateHandling> updateHandlings[] = {
    {"AExpense", updateGeneric<AExpense>},
    {"AExpenseCategory", updateGeneric<AExpenseCategory>},
    {"BarcodeSetup", updateBarcodeSetup},
    {"Branch", updateBranch},
    {"Cash", updateCash},
    {"Customer", updateCustomer},
    {"CustomerCategory", updateGeneric<CustomerCategory>},
    {"SOCategory", updateGeneric<SOCategory>},
    {"Factory", updateGeneric<Factory>},
    {"SO_Status", updateOrderStatus},
    {"SOStatus", updateGeneric<SOStatus>},
    {"Discount", updateDiscount},
    {"Employee", updateEmployee},
    {"EmpMsg", updateMessage},
    {"Expense", updateExpense},
    {"ExpenseCategory", updateGeneric<ExpenseCategory>},
    {"RO", updateGeneric<RO>},
    {"ROCategory", updateGeneric<ROCategory>},
    {"PaymentMethod", updateGeneric<PaymentMethod>},
    {"MarkUse", updateGeneric<MarkUse>},
    {"CouponBuy", updateGeneric<CouponBuy>},
    {"PO", updatePaymentDate},
    {"Product", updateProduct},
    {"ProductCategory", updateProductCategory},
    {"ProductType", updateProductType},
    {"ProductName", updateProductNames},
    {"ReceiptSetup", updateGeneric<ReceiptSetup>},
    {"SO", updateOrder},
    {"SOBarcode", updateTagBarcode},
    {"Supplier", updateGeneric<Supplier>},
    {"Surname", updateGeneric<Surname>},
    {"ProductColor", updateGeneric<ProductColor>},
    {"ProductRemark", updateGeneric<ProductRemark>},
    {"ProductBrand", updateGeneric<ProductBrand>},
    {"ProductInstruction", updateGeneric<ProductInstruction>},
    {"ProductPart", updateGeneric<ProductPart>},
    {"TakeTime", updateGeneric<TakeTime>},
    {"AddressCourt", updateGeneric<AddressCourt>},
    {"AddressBuilding", updateGeneric<AddressBuilding>},
    {"AddressBlock", updateGeneric<AddressBlock>},
    {"AddressFloor", updateGeneric<AddressFloor>},
    {"AddressRoom", updateGeneric<AddressRoom>},
    {"SystemOption", updateSystemOption},
};

}  // namespace

// Checks the right to the name, finds the handler, reads the key, checks the stored record's
// branch and only then lets the handler read the rest.
bool updateRecordCommand(WWWconnection& con) {
    const char* name = receiveNamedRequest(con);
    if (name == nullptr) {
        return true;
    }
    requireRight(con, updateCommandCode, name);
    if (UpdateHandling handle = findHandling(updateHandlings, name)) {
        const int32_t key = readRequiredInt4(con);
        // Must stand between reading the key and the handler: for "SO_Status" the check reads
        // ahead from the current request position, in a copy, expecting the line number next.
        requireStoredRecordKept(con, name, key);
        handle(con, key);
    }
    return true;
}
