// Command 9: the lists of the counter program, named by a text.
#include "server/commands/list_frame.h"
#include "server/commands/list_rows.h"
#include "server/commands/named_dispatch.h"
#include "server/commands/record_commands.h"
#include "server/core/employee_rights.h"
#include "server/core/request_reading.h"
#include "tables/customers.h"
#include "tables/garment_codes.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/print_layout.h"
#include "tables/products.h"
#include "tables/returns.h"

namespace {

// Serves a list request by name: the command receives the name, has the employee's right to it
// checked, looks the name up in a constant table and lets the function found there read the
// remaining fields and write the rows. Every function in the table shares this one signature, so
// plain code tables use template instances and the other lists their own functions. Fields are
// read straight from the connection, so the name must be taken before a list function runs.
typedef void (*ListHandling)(WWWconnection& con);

// The flag of appendCodeList is part of the reply's shape: with true an empty text follows the
// last row, with false the reply stops there, so Factory with two records sends the count 2 and
// two rows, TakeTime the same plus one empty text. Keys need not be table names: SItem and SItemR
// both walk an order's items but write different cells.
const NamedHandling<ListHandling> listHandlings[] = {
    {"AExpenseCategory", appendCodeList<AExpenseCategory, false>},
    {"CustomerCategory", appendCodeList<CustomerCategory, false>},
    {"SOCategory", appendCodeList<SOCategory, false>},
    {"Factory", appendCodeList<Factory, false>},
    {"SOStatus", appendCodeList<SOStatus, false>},
    {"ExpenseCategory", appendCodeList<ExpenseCategory, false>},
    {"ROCategory", appendCodeList<ROCategory, false>},
    {"PaymentMethod", appendCodeList<PaymentMethod, false>},
    {"ProductCategory", appendCodeList<ProductCategory, false>},
    {"ReceiptSetup", appendCodeList<ReceiptSetup, false>},
    {"Surname", appendCodeList<Surname, true>},
    {"ProductColor", appendCodeList<ProductColor, true>},
    {"ProductRemark", appendCodeList<ProductRemark, true>},
    {"ProductBrand", appendCodeList<ProductBrand, true>},
    {"ProductInstruction", appendCodeList<ProductInstruction, true>},
    {"ProductPart", appendCodeList<ProductPart, true>},
    {"TakeTime", appendCodeList<TakeTime, true>},
    {"AddressCourt", appendCodeList<AddressCourt, true>},
    {"AddressBlock", appendCodeList<AddressBlock, true>},
    {"AddressFloor", appendCodeList<AddressFloor, true>},
    {"AddressRoom", appendCodeList<AddressRoom, true>},
    {"Customer", listCustomers},
    {"Supplier", listSuppliers},
    {"Product", listProducts},
    {"Employee", listEmployees},
    {"Discount", listDiscounts},
    {"Branch", listBranches},
    {"MarkUse", listMarkUses},
    {"CouponBuy", listCouponBuys},
    {"AddressBuilding", listAddressBuildings},
    {"ProductType", listProductTypes},
    {"AExpense", listAdvancedExpenses},
    {"Expense", listExpenses},
    {"RO", listCollections},
    {"Stock", listStockAdjustments},
    {"Cash", listCashBook},
    {"EmpMsg", listEmployeeMessages},
    {"SO", listOrders},
    {"PO", listGoodsIn},
    {"Purchase", listPurchases},
    {"Shift", listTransfers},
    {"SR", listSalesReturns},
    {"DiscountItem", listDiscountLines},
    {"PItem", listGoodsInLines},
    {"PurchaseItem", listPurchaseLines},
    {"ShItem", listTransferLines},
    {"SItem", listOrderLines},
    {"SItemR", listReturnableLines},
    {"SRItem", listReturnLines},
    {"ProductSale", listProductSales},
    {"ShiftAuto", listTransferSuggestion},
    {"SOTouch", listTouchOrders},
    {"PORatio", listLatestGoodsInRatio},
    {"AddressFloorID", listAddressFloorId},
    {"AddressRoomID", listAddressRoomId},
};

}  // namespace

bool listRecordsCommand(WWWconnection& con) {
    const char* name = receiveNamedRequest(con);
    // Without a name nothing is looked up or written here, and the result is the same true as
    // after a served list.
    if (name == nullptr) {
        return true;
    }
    // Stands before the lookup because the list functions write to the connection as they go.
    requireRight(con, listCommandCode, name);
    if (ListHandling handle = findHandling(listHandlings, name)) {
        handle(con);
    } else {
        // A name not in the table still gets an end text, as a line list sends for a document that
        // does not exist.
        con.appendString("");
    }
    return true;
}
