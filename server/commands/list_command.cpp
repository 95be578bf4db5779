// Command 9: the lists of the counter program, named by a text.
#include "customers.h"
#include "garment_codes.h"
#include "list_frame.h"
#include "named_dispatch.h"
#include "office.h"
#include "orders.h"
#include "print_layout.h"
#include "products.h"
#include "record_commands.h"
#include "request_reading.h"
#include "returns.h"

namespace {

typedef void (*ListHandling)(WWWconnection& con);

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
};

}  // namespace

bool listRecordsCommand(WWWconnection& con) {
    const char* name = receiveNamedRequest(con);
    if (name == nullptr) {
        return true;
    }
    if (ListHandling handle = findHandling(listHandlings, name)) {
        handle(con);
    } else {
        con.appendString("");
    }
    return true;
}
