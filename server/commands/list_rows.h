// The lists of command 9 beyond the code tables: one function a name, each reading the rest of its request
// and writing its whole reply.
#pragma once

class WWWconnection;

// Master tables.
void listCustomers(WWWconnection& con);
void listSuppliers(WWWconnection& con);
void listProducts(WWWconnection& con);
void listEmployees(WWWconnection& con);
void listDiscounts(WWWconnection& con);
void listBranches(WWWconnection& con);
void listMarkUses(WWWconnection& con);
void listCouponBuys(WWWconnection& con);
void listAddressBuildings(WWWconnection& con);
void listProductTypes(WWWconnection& con);

// Office documents.
void listAdvancedExpenses(WWWconnection& con);
void listExpenses(WWWconnection& con);
void listCollections(WWWconnection& con);
void listStockAdjustments(WWWconnection& con);
void listCashBook(WWWconnection& con);
void listEmployeeMessages(WWWconnection& con);

// Orders, purchasing, transfers and returns.
void listOrders(WWWconnection& con);
void listGoodsIn(WWWconnection& con);
void listPurchases(WWWconnection& con);
void listTransfers(WWWconnection& con);
void listSalesReturns(WWWconnection& con);

// The lines of one document.
void listDiscountLines(WWWconnection& con);
void listGoodsInLines(WWWconnection& con);
void listPurchaseLines(WWWconnection& con);
void listTransferLines(WWWconnection& con);
void listOrderLines(WWWconnection& con);
void listReturnableLines(WWWconnection& con);
void listReturnLines(WWWconnection& con);

// Named requests.
void listProductSales(WWWconnection& con);
void listTransferSuggestion(WWWconnection& con);
void listTouchOrders(WWWconnection& con);
void listLatestGoodsInRatio(WWWconnection& con);
void listAddressFloorId(WWWconnection& con);
void listAddressRoomId(WWWconnection& con);
