// Command 8: removes a record of a table when its delete rule agrees.
#include "server/commands/document_steps.h"
#include "server/commands/named_dispatch.h"
#include "server/commands/product_photo.h"
#include "server/commands/record_commands.h"
#include "server/commands/record_steps.h"
#include "server/commands/stored_branches.h"
#include "server/core/employee_rights.h"
#include "server/core/login_commands.h"
#include "server/core/goods_in_payments.h"
#include "server/core/open_orders.h"
#include "server/core/sold_products.h"
#include "tables/customers.h"
#include "tables/garment_codes.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/print_layout.h"
#include "tables/products.h"
#include "tables/purchasing.h"
#include "tables/returns.h"

namespace {

// Called with the oid already read from the request; whatever follows the oid is left for the
// handling to read, as deleteEmpMsg and deleteProductType do.
typedef void (*DeleteHandling)(WWWconnection& con, int32_t oid);

// A cancelled order is no longer among the orders not complete, nor among the sales of its products.
void cancelOrder(WWWconnection& con, int32_t oid) {
    cancelRequestedDocument<SO>(con, oid);
    // Both follow calls come after the cancelling, so that they meet the order in its new state.
    // They run whatever cancelRequestedDocument answered, unless it throws.
    followOpenOrder(dbReference<SO>(oid_t(oid)));
    followSoldProducts(dbReference<SO>(oid_t(oid)));
}

// A cancelled goods-in note is no longer among the notes that owe the supplier.
void cancelGoodsIn(WWWconnection& con, int32_t oid) {
    cancelRequestedDocument<PO>(con, oid);
    followGoodsInPayment(dbReference<PO>(oid_t(oid)));
}

// The table is fixed by the template argument in deleteHandlings, so one body serves the tables
// that need nothing beyond deleteRecord.
template <class T>
void deleteGeneric(WWWconnection& con, int32_t oid) {
    dbCursor<T> cursor(dbCursorForUpdate);
    deleteRecord(cursor, oid, con);
}

// Only the employee logged in on the connection deletes the messages he sent. The request's employee
// oid is read and not trusted.
void deleteEmpMsg(WWWconnection& con, int32_t oid) {
    readRequiredInt4(con);
    dbCursor<EmpMsg> messages(dbCursorForUpdate);
    // The count is tested first because messages->from needs a selected record. A message that
    // does not exist and one sent by somebody else get the same answer, -2.
    if (selectByOid(messages, oid) == 0 || int32_t(messages->from.getOid()) != loggedInEmployee(con)) {
        con.appendInt4(-2);
        return;
    }
    deleteRecord(messages, oid, con);
}

// The photo goes after the removal is committed.
void deleteProduct(WWWconnection& con, int32_t oid) {
    dbCursor<Product> products(dbCursorForUpdate);
    // When deleteRecord answers false the photo stays. If the commit throws, removeProductPhoto is
    // not reached, so a product that is still stored keeps its photo.
    if (deleteRecord(products, oid, con)) {
        serverDatabase().commit();
        removeProductPhoto(oid);
    }
}

// The oid is the category's; the request goes on with the oid of the type to remove from it. A type
// that a product uses stays.
void deleteProductType(WWWconnection& con, int32_t categoryOid) {
    const int32_t typeOid = readRequiredInt4(con);
    quelmCursor<ProductCategory> categories(dbCursorForUpdate);
    categories.selectAll();
    // seek looks for the category among the selected records, so selectAll has to come before it;
    // a negative result means there is no such category.
    if (categories.seek(oid_t(categoryOid)) < 0) {
        con.appendInt4(-2);
        return;
    }
    dbQuery usedBy;
    usedBy.assign("type=").appendInt4(&typeOid);
    dbCursor<Product> products;
    dbArray<dbReference<ProductType> >& types = categories->types;
    for (uint32_t i = 0; i < types.length(); i++) {
        // A copy, because the reference is still needed after types.remove(i) has taken it out of
        // the array.
        const dbReference<ProductType> type = *types.at(i);
        // The products are searched only once the oid matches. With types 5, 8, 9 and typeOid 8,
        // entry 0 is skipped without a search; at entry 1 the type goes if no product has type=8,
        // which leaves 5, 9. If a product uses it, the loop runs out and the answer is -2.
        if (int32_t(type.getOid()) != typeOid || products.select(usedBy) != 0) {
            continue;
        }
        // The category gives up its reference and is stored before the type's record is removed,
        // so that it does not point to a record that is gone. The return below ends the loop,
        // whose index no longer fits the shortened array.
        types.remove(i);
        categories.update();
        dbCursor<ProductType> typeRecords(dbCursorForUpdate);
        typeRecords.at(type);
        typeRecords.removeCurrent();
        con.appendInt4(-1);
        return;
    }
    // Reached both when the category does not list the type and when a product uses it; the reply
    // does not tell the two apart.
    con.appendInt4(-2);
}

// Maps the table name of the request to its handling; a table can be deleted from only when it is
// listed here. PO, Purchase, Shift, SO and Stock go through cancelRequestedDocument instead of
// deleteRecord.
const NamedHandling<DeleteHandling> deleteHandlings[] = {
    {"AExpense", deleteGeneric<AExpense>},
    {"AExpenseCategory", deleteGeneric<AExpenseCategory>},
    {"Branch", deleteGeneric<Branch>},
    {"Cash", deleteGeneric<Cash>},
    {"Customer", deleteGeneric<Customer>},
    {"CustomerCategory", deleteGeneric<CustomerCategory>},
    {"SOCategory", deleteGeneric<SOCategory>},
    {"Factory", deleteGeneric<Factory>},
    {"SOStatus", deleteGeneric<SOStatus>},
    {"Discount", deleteGeneric<Discount>},
    {"Employee", deleteGeneric<Employee>},
    {"EmpMsg", deleteEmpMsg},
    {"Expense", deleteGeneric<Expense>},
    {"ExpenseCategory", deleteGeneric<ExpenseCategory>},
    {"RO", deleteGeneric<RO>},
    {"ROCategory", deleteGeneric<ROCategory>},
    {"PaymentMethod", deleteGeneric<PaymentMethod>},
    {"MarkUse", deleteGeneric<MarkUse>},
    {"CouponBuy", deleteGeneric<CouponBuy>},
    {"PO", cancelGoodsIn},
    {"Purchase", cancelRequestedDocument<Purchase>},
    {"Product", deleteProduct},
    {"ProductCategory", deleteGeneric<ProductCategory>},
    {"ProductType", deleteProductType},
    {"ReceiptSetup", deleteGeneric<ReceiptSetup>},
    {"Shift", cancelRequestedDocument<Shift>},
    {"SO", cancelOrder},
    {"SR", deleteGeneric<SR>},
    {"Stock", cancelRequestedDocument<Stock>},
    {"Supplier", deleteGeneric<Supplier>},
    {"Surname", deleteGeneric<Surname>},
    {"ProductColor", deleteGeneric<ProductColor>},
    {"ProductRemark", deleteGeneric<ProductRemark>},
    {"ProductBrand", deleteGeneric<ProductBrand>},
    {"ProductInstruction", deleteGeneric<ProductInstruction>},
    {"ProductPart", deleteGeneric<ProductPart>},
    {"TakeTime", deleteGeneric<TakeTime>},
    {"AddressCourt", deleteGeneric<AddressCourt>},
    {"AddressBuilding", deleteGeneric<AddressBuilding>},
    {"AddressBlock", deleteGeneric<AddressBlock>},
    {"AddressFloor", deleteGeneric<AddressFloor>},
    {"AddressRoom", deleteGeneric<AddressRoom>},
};

}  // namespace

bool deleteRecordCommand(WWWconnection& con) {
    const char* name = receiveNamedRequest(con);
    if (name == nullptr) {
        return true;
    }
    // The right is checked by table name before the key is read, so no handling runs without it.
    // The result is not tested here: a refusal has to leave by an exception, as it does for
    // requireStoredRecordKept.
    requireRight(con, deleteCommandCode, name);
    if (DeleteHandling handle = findHandling(deleteHandlings, name)) {
        const int32_t key = readRequiredInt4(con);
        // Has to come before the handling, while the record is still stored. For ProductType the
        // key is the oid of the category, not of the type.
        requireStoredRecordKept(con, name, key);
        handle(con, key);
    }
    return true;
}
