// The handlings of the record commands that carry more than one record, keep stored fields, or book
// what a document does to stock, costs, cash and balances. The dispatch tables of the commands name
// them; each runs inside the command's exclusive transaction after the request head was read.
#pragma once

#include <cstdint>

#include "engine/query/typed_cursor.h"
#include "tables/orders.h"

class WWWconnection;

// Insert (command 6).
void insertOrder(WWWconnection& con);
void insertGoodsIn(WWWconnection& con);
void insertPurchase(WWWconnection& con);
void insertTransfer(WWWconnection& con);
void insertSalesReturn(WWWconnection& con);
void insertBranch(WWWconnection& con);
void insertProduct(WWWconnection& con);
void insertProductCategory(WWWconnection& con);
void insertProductType(WWWconnection& con);
void insertDiscount(WWWconnection& con);
void insertCash(WWWconnection& con);
void insertExpense(WWWconnection& con);

// Update (command 7); the key is the int32 that follows the table name.
void updateOrder(WWWconnection& con, int32_t key);
void updateOrderStatus(WWWconnection& con, int32_t key);
void updateTagBarcode(WWWconnection& con, int32_t key);
void updateBranch(WWWconnection& con, int32_t key);
void updateCash(WWWconnection& con, int32_t key);
void updateExpense(WWWconnection& con, int32_t key);
void updateCustomer(WWWconnection& con, int32_t key);
void updateProduct(WWWconnection& con, int32_t key);
void updateProductCategory(WWWconnection& con, int32_t key);
void updateDiscount(WWWconnection& con, int32_t key);
void updateProductType(WWWconnection& con, int32_t key);
void updateProductNames(WWWconnection& con, int32_t key);
void updateBarcodeSetup(WWWconnection& con, int32_t key);
void updateSystemOption(WWWconnection& con, int32_t key);
void updatePaymentDate(WWWconnection& con, int32_t key);

// The order whose status "SO_Status" changes: the order of the number, or else the order with a line that
// carries the scanned barcode; lineNumber becomes that line's. False when there is none.
bool selectStatusTarget(dbCursor<SO>& orders, int32_t number, int32_t& lineNumber, const char* barcode,
                        const WWWconnection& con);
