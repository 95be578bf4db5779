// The named queries of command 5 that are no table: each takes the request's int32 key, reads its further
// fields and writes its own reply.
#pragma once

#include <cstdint>

class WWWconnection;

// Products by barcode: for a sale at a branch ("BS"), for purchasing ("BP"); a product for a transfer
// between two branches ("ProductShift").
void lookUpProductForSale(WWWconnection& con, int32_t branch);
void lookUpProductForPurchase(WWWconnection& con, int32_t branch);
void lookUpProductForTransfer(WWWconnection& con, int32_t product);
// A product's price at a branch ("ProductPrice"), for a quantity ("ProductPriceQuantity"), and its stock,
// sales and cheapest supplier ("ProductPurchase").
void queryProductPrice(WWWconnection& con, int32_t product);
void queryPriceForQuantity(WWWconnection& con, int32_t product);
void queryProductPurchase(WWWconnection& con, int32_t product);
// A customer's orders ready and in work ("CustomerTake"); an employee's new messages ("EmpMsgCheck").
void queryCustomerTake(WWWconnection& con, int32_t customer);
void queryNewMessages(WWWconnection& con, int32_t employee);
