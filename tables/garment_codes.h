// The code tables that describe garments and where they are cleaned: colours, brands, washing
// instructions, pick-up times, garment remarks, parts and accessories, and laundry factories. All share
// one record shape. An order line copies the `name` of the entries it uses; an order refers to its
// factory.
//
// The six pick lists send the name, the code and the version; their oid travels beside the record where
// a command needs it. A factory sends its code, name, oid and version.
//
// Texts unpacked from a message point into the connection's receive buffer and are valid until the next
// message on it. An unpack that finds less than a record in the message returns false and leaves the
// record as it was.
#pragma once

#include <cstdint>

#include "engine/net/connection.h"
#include "tables/declare.h"

struct ProductColor {
    const char* name = "";  // colour name
    const char* id = "";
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

struct ProductBrand {
    const char* name = "";  // brand name
    const char* id = "";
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

struct ProductInstruction {
    const char* name = "";  // the washing instruction
    const char* id = "";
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

struct TakeTime {
    const char* name = "";  // pick-up time of day, HH:MM
    const char* id = "";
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

struct ProductRemark {
    const char* name = "";  // the remark
    const char* id = "";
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

struct ProductPart {
    const char* name = "";  // accessory or part of a garment
    const char* id = "";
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

struct Factory {
    const char* name = "";  // factory name
    const char* id = "";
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
