// Sales returns (`SR` with its lines `SRItem`) and garment collection requests (`RO`) with the code
// table of collection places.
//
// A return owns its lines through its array; lines never travel with their return: a message puts the
// return, then the int32 number of lines, then the lines. Texts unpacked from a message point into the
// connection's receive buffer and are valid until the next message on it. An unpack that finds less
// than a record in the message returns false and leaves the record as it was.
#pragma once

#include <cstdint>

#include "engine/net/connection.h"
#include "tables/code_table.h"
#include "tables/declare.h"
#include "tables/orders.h"

struct SRItem;
struct ROCategory;

// A sales return. A new one has no date, no references and no lines.
struct SR {
    int32_t id;  // return number, given by the server
    dbDateTime transDate;  // date of the return and refund
    dbReference<SO> so;    // the order the goods were sold on
    dbArray<dbReference<SRItem> > items;
    dbReference<Employee> employee;
    dbReference<Branch> branch;
    int32_t oid;
    const char* remark = "";
    int32_t refund;  // refund paid out, a whole number

    // Neither the oid nor the lines travel.
    void pack(WWWconnection& con) const;
    bool unpack(WWWconnection& con);

    // The server's rules before the return is stored or removed; false refuses.
    bool beforeInsert();
    bool beforeDelete();

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

// A returned order line.
struct SRItem {
    int16_t quantity;  // how many were returned
    dbReference<SItem> item;

    // The line before the quantity.
    void pack(WWWconnection& con) const;
    bool unpack(WWWconnection& con);

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

// A request to collect a customer's garments at a collection place.
struct RO {
    dbReference<Branch> branch;
    dbReference<ROCategory> category;  // the collection place
    dbReference<Employee> employee;    // who changed the request last
    dbDateTime transDate;              // collection date and time
    const char* description = "";
    float amount;  // kept and carried, shown nowhere
    int8_t version;
    int32_t oid;
    dbReference<Customer> customer;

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

// A collection place. It sends the code before the name.
DECLARE_CODE_TABLE_RECORD(ROCategory);
