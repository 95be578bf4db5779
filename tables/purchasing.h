// Purchasing and stock movement: suppliers, purchase orders placed with them (`Purchase`), goods-in
// notes for goods received into a branch (`PO`), transfers between branches (`Shift`) and stock
// adjustments (`Stock`).
//
// A document owns its lines through its array; lines never travel with their document: a message puts
// the document, then the int32 number of lines, then the lines. Document numbers are given by the server
// on insert. Texts unpacked from a message point into the connection's receive buffer and are valid
// until the next message on it. An unpack that finds less than a record in the message returns false
// and leaves the record as it was.
#pragma once

#include <cstdint>

#include "engine/net/connection.h"
#include "tables/declare.h"
#include "tables/products.h"

struct Supplier {
    const char* id = "";
    const char* name = "";
    const char* address1 = "";
    const char* address2 = "";
    const char* address3 = "";
    const char* address4 = "";
    const char* person = "";  // contact person
    const char* telephone = "";
    const char* fax = "";
    const char* email = "";
    const char* remark = "";  // several lines
    dbDateTime lastUpdate;
    dbReference<Employee> employee;  // who changed the supplier last
    int8_t version;
    int32_t oid;
    int8_t payDay;  // payment term in days

    // The oid does not travel.
    void pack(WWWconnection& con) const;
    bool unpack(WWWconnection& con);

    // The server's rules before the record is stored, changed or removed; false refuses.
    bool beforeInsert();
    bool beforeUpdate();
    bool beforeDelete();

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

struct PurchaseItem;

// A purchase order placed with a supplier.
struct Purchase {
    int32_t id;  // order number
    dbDateTime transDate;
    dbReference<Supplier> supplier;
    dbArray<dbReference<PurchaseItem> > items;
    dbReference<Employee> employee;
    int32_t oid;
    bool cancel;
    const char* remark = "";  // the order's reference number or remark
    double ratio;        // exchange rate of its prices; 1 in the home currency

    // Neither the oid nor the lines travel.
    void pack(WWWconnection& con) const;
    bool unpack(WWWconnection& con);

    // The server's rules before the document is stored or cancelled; false refuses.
    bool beforeInsert();
    bool beforeDelete();

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

struct PurchaseItem {
    float price;
    int16_t quantity;
    dbReference<Product> product;
    const char* remark = "";
    int16_t received = 0;  // what goods-in notes received of the line; the server's own

    // No product, an empty remark.
    PurchaseItem();

    void pack(WWWconnection& con) const;
    bool unpack(WWWconnection& con);

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

// Units of a goods-in line received against a line of an open purchase order; the server's own. The
// goods-in line lists its receipts: its cancel puts them on order again while their order is open.
struct PurchaseReceipt {
    dbReference<Purchase> purchase;
    dbReference<PurchaseItem> item;
    int16_t quantity;

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

struct PItem;

// A goods-in note: goods received from a supplier into a branch.
struct PO {
    int32_t id;  // goods-in number, from the branch's counter
    dbDateTime transDate;
    dbReference<Supplier> supplier;
    dbArray<dbReference<PItem> > pItems;
    dbReference<Employee> employee;
    dbReference<Branch> branch;  // the receiving branch
    int32_t oid;
    bool cancel;
    const char* remark = "";  // the supplier's delivery note number or remark
    dbDateTime payDate;  // not set while unpaid
    double ratio;        // exchange rate of its prices; 1 in the home currency

    // Neither the oid nor the lines travel.
    void pack(WWWconnection& con) const;
    bool unpack(WWWconnection& con);

    // The server's rules before the document is stored or cancelled; false refuses.
    bool beforeInsert();
    bool beforeDelete();

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

struct PItem {
    float price;  // unit cost
    int16_t quantity;
    dbReference<Product> product;
    const char* remark = "";
    int16_t offOrder = 0;  // what the line took off the product's quantity on order; the server's own
    dbArray<dbReference<PurchaseReceipt> > receipts;  // what of that it received against purchase orders

    // No product, an empty remark.
    PItem();

    void pack(WWWconnection& con) const;
    bool unpack(WWWconnection& con);

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

struct ShItem;

// A transfer of stock from one branch to another.
struct Shift {
    int32_t id;  // transfer number, from the sending branch's counter
    dbDateTime transDate;
    dbArray<dbReference<ShItem> > items;
    dbReference<Employee> employee;
    dbReference<Branch> from;
    dbReference<Branch> to;
    int32_t oid;
    bool cancel;

    // Neither the oid nor the lines travel.
    void pack(WWWconnection& con) const;
    bool unpack(WWWconnection& con);

    // The server's rules before the document is stored or cancelled; false refuses.
    bool beforeInsert();
    bool beforeDelete();

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

struct ShItem {
    int16_t quantity;
    dbReference<Product> product;

    void pack(WWWconnection& con) const;
    bool unpack(WWWconnection& con);

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

// A stock adjustment of one product at one branch.
struct Stock {
    dbDateTime transDate;
    dbReference<Product> product;
    dbReference<Employee> employee;
    dbReference<Branch> branch;
    double cost;  // unit cost, set by the server on insert
    int32_t oid;
    int16_t quantity;  // positive adds stock, negative removes it
    bool cancel;
    const char* remark = "";

    // Neither the cost nor the oid travels.
    void pack(WWWconnection& con) const;
    bool unpack(WWWconnection& con);

    // The server's rules before the document is stored or cancelled; false refuses.
    bool beforeInsert();
    bool beforeDelete();

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};
