// Command 7: the edited copy of a record, stored when nobody changed the record since it was read and
// its update rule agrees.
#include "server/commands/compound_commands.h"
#include "server/commands/named_dispatch.h"
#include "server/commands/record_commands.h"
#include "server/commands/record_steps.h"
#include "tables/customers.h"
#include "tables/garment_codes.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/print_layout.h"
#include "tables/purchasing.h"
#include "tables/returns.h"

namespace {

typedef void (*UpdateHandling)(WWWconnection& con, int32_t key);

template <class T>
void updateGeneric(WWWconnection& con, int32_t key) {
    dbCursor<T> cursor(dbCursorForUpdate);
    updateRecord(cursor, key, con);
}

// An employee's codec carries no message date: the stored one stays.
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
    {"Employee", updateGeneric<Employee>},
    {"EmpMsg", updateGeneric<EmpMsg>},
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

bool updateRecordCommand(WWWconnection& con) {
    const char* name = receiveNamedRequest(con);
    if (name == nullptr) {
        return true;
    }
    if (UpdateHandling handle = findHandling(updateHandlings, name)) {
        handle(con, readRequiredInt4(con));
    }
    return true;
}
