// Laundry and sales orders: the order header `SO` with its lines `SItem`, the log of lines whose price a
// change of the order lowered, and the code tables of ready-made order remarks and of the ways laundry
// is taken back.
//
// An order owns its lines through its array; lines never travel with their order: a message puts the
// order, then the int32 number of lines, then the lines. Texts unpacked from a message point into the
// connection's receive buffer and are valid until the next message on it. An unpack that finds less
// than a record in the message returns false and leaves the record as it was.
#pragma once

#include <cstdint>

#include "engine/net/connection.h"
#include "tables/code_table.h"
#include "tables/declare.h"

struct Customer;
struct Employee;
struct Branch;
struct PaymentMethod;
struct Factory;
struct Product;
struct SItem;
struct SOCategory;

// Status of an order and of each of its lines, 0 to 8. The order form lists the long names, the
// server's line lists the short ones.
constexpr int orderStatusCount = 9;
extern const char* const orderStatusNames[orderStatusCount];
extern const char* const orderStatusShortNames[orderStatusCount];

// An order header. A new one has no dates, no references and no lines; the order form fills the rest.
struct SO {
    int32_t id;  // order number within the branch's numbering, given by the server on insert
    dbDateTime transDate;
    dbReference<Customer> customer;  // null when none was chosen
    dbArray<dbReference<SItem> > items;
    dbReference<Employee> employee;  // who took the order
    dbReference<Branch> branch;
    dbReference<PaymentMethod> payment;  // method of the first payment
    int32_t oid;
    bool cancel;
    const char* remark = "";
    float ar;              // still owed when the order was saved
    float couponUse;       // stored value used
    float couponDiscount;  // vouchers
    float markUse;         // bonus points used
    float markDiscount;    // discount given for them
    float couponBuy;       // price of stored value bought with the order
    float couponValue;     // stored value credited for it
    float pay;             // amount entered as paid
    float mark;            // bonus points earned
    dbReference<SOCategory> soCategory;  // how the laundry is taken back
    dbDateTime takeDate;                 // promised pick-up
    int8_t status;
    dbReference<PaymentMethod> payment2;  // method of the second payment
    float receive1;  // received with the first payment, less the change
    float receive2;  // received with the second payment
    float urgentAmount;  // surcharge of an urgent order
    dbReference<Factory> factory;
    dbDateTime payDate;  // stamp 0 when saved with money still owed
    bool isDry;          // numbered from the branch's dry-cleaning counter
    dbDateTime pickDate;  // when the customer collected the laundry

    // Neither the oid nor the lines travel.
    void pack(WWWconnection& con) const;
    bool unpack(WWWconnection& con);

    // The server's rules before the document is stored or cancelled; false refuses.
    bool beforeInsert();
    bool beforeDelete();

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

// An order line.
struct SItem {
    float price;  // charge of the line
    float quantity;  // pieces or pounds
    dbReference<Product> product;
    double cost;  // the product's average cost when the server stored the line; 0 without stock
    const char* productColor = "";
    const char* productBrand = "";
    const char* productInstruction = "";  // washing instruction
    const char* productPart = "";         // parts and accessories
    const char* remark = "";
    float oPrice;  // price before discount
    int8_t status;
    const char* barcode = "";  // the garment tag, given by a later update of the order

    // No product, empty texts, status 0; prices, quantity and cost are the filler's.
    SItem();

    // Neither the cost, the status nor the barcode travels.
    void pack(WWWconnection& con) const;
    bool unpack(WWWconnection& con);

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

// A line whose price a change of the stored order lowered: the line before and after the change.
struct SOUpdate {
    dbReference<SO> so;
    dbReference<SItem> fromItem;
    dbReference<SItem> toItem;
    dbReference<Employee> employee;  // the order's employee

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

// A ready-made order remark: the name is the remark. It sends the code before the remark.
DECLARE_CODE_TABLE_RECORD(SOStatus);

// A way the customer takes the laundry back. It sends the code before the name.
DECLARE_CODE_TABLE_RECORD(SOCategory);
