// Customers and what they hold with the chain: the customer with its points, stored value and unpaid
// balance, customer categories, the five-level address code tables, surnames, discount schemes with
// their lines, stored-value offers, point redemption rules and payment methods.
//
// The members of each record follow the table's field order. A discount scheme owns its lines through
// its array; the lines never travel with it: a message puts the scheme, the int32 number of lines, then
// the lines. Texts unpacked from a message point into the connection's receive buffer and are valid
// until the next message on it. An unpack that finds less than a record in the message returns false
// and leaves the record as it was; the fields a codec does not carry are never touched.
#pragma once

#include <cstdint>

#include "engine/net/connection.h"
#include "tables/code_table.h"
#include "tables/declare.h"

struct Employee;
struct Product;
struct ProductCategory;
struct CustomerCategory;

// A customer or member, found by telephone number.
struct Customer {
    const char* id = "";  // the customer's telephone number
    const char* name = "";
    const char* address1 = "";
    const char* address2 = "";
    const char* address3 = "";
    const char* address4 = "";
    const char* person = "";  // contact person
    const char* telephone = "";  // contact telephone
    const char* fax = "";
    const char* email = "";
    const char* remark = "";
    dbReference<CustomerCategory> category;
    dbDateTime lastUpdate;           // set by the counter program when it saves a change
    dbReference<Employee> employee;  // who saved the last change
    int8_t version;
    int32_t oid;
    float markLeft;    // bonus points available
    float couponLeft;  // stored value available
    float balance;     // unpaid balance
    const char* cardNo = "";  // member card number

    // No category, employee or date, no points, stored value or balance, empty texts.
    Customer();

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

struct CustomerCategory {
    CODE_TABLE_FIELDS;
    bool vip;  // its customers pay the VIP prices

    // The code before the name, the oid included.
    CODE_TABLE_FUNCTIONS;
};

// Address levels: court or estate, building of a court, block, floor, room. A building names its
// court; the other levels stand alone. All but the building send the name, the code and the version.
DECLARE_CODE_TABLE_RECORD(AddressCourt);

struct AddressBuilding {
    CODE_TABLE_FIELDS;
    dbReference<AddressCourt> court;

    // Name, code, court and version.
    CODE_TABLE_FUNCTIONS;
};

DECLARE_CODE_TABLE_RECORD(AddressBlock);

DECLARE_CODE_TABLE_RECORD(AddressFloor);

DECLARE_CODE_TABLE_RECORD(AddressRoom);

// Surnames and forms of address; sent like an address level.
DECLARE_CODE_TABLE_RECORD(Surname);

struct DiscountItem;

// A discount scheme: a sale that contains the category and reaches the quantity and the amount may buy
// one of the lines at its price. A new scheme has no lines, employee or category.
struct Discount {
    const char* name = "";
    dbArray<dbReference<DiscountItem> > items;
    dbReference<Employee> employee;  // responsible employee
    int32_t oid;
    int8_t version;
    bool stop;  // switched off
    dbReference<ProductCategory> category;
    int16_t quantity;
    float amount;

    // Neither the oid nor the lines travel.
    void pack(WWWconnection& con) const;
    bool unpack(WWWconnection& con);

    // The server's rules before the record is stored, changed or removed; false refuses.
    bool beforeInsert();
    bool beforeUpdate();
    bool beforeDelete();

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

// A line of a discount scheme: the product offered at the price.
struct DiscountItem {
    float price;
    int16_t quantity;
    dbReference<Product> product;

    // The product first.
    void pack(WWWconnection& con) const;
    bool unpack(WWWconnection& con);

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

// A stored-value offer: paying `price` credits `value`.
struct CouponBuy {
    float price;
    float value;
    int32_t oid;
    int8_t version;

    void pack(WWWconnection& con) const;
    bool unpack(WWWconnection& con);

    // The server's rules before the record is stored, changed or removed; false refuses.
    bool beforeInsert();
    bool beforeUpdate();
    bool beforeDelete();

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

// A point redemption rule: `mark` points give `discount` off.
struct MarkUse {
    float mark;
    float discount;
    int32_t oid;
    int8_t version;

    void pack(WWWconnection& con) const;
    bool unpack(WWWconnection& con);

    // The server's rules before the record is stored, changed or removed; false refuses.
    bool beforeInsert();
    bool beforeUpdate();
    bool beforeDelete();

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

// A payment method; an order refers to the methods of its two payments.
struct PaymentMethod {
    const char* name = "";
    const char* id = "";
    bool cash;
    int32_t oid;
    int8_t version;

    // The code before the name, the oid included.
    void pack(WWWconnection& con) const;
    bool unpack(WWWconnection& con);

    // The server's rules before the record is stored, changed or removed; false refuses.
    bool beforeInsert();
    bool beforeUpdate();
    bool beforeDelete();

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};
