// The code tables: a name and a code with the oid and the version, stored in that order. Some send the
// name, the code and the version; the others the code, the name, the oid and the version. A few records
// start the same way and store more fields after these four.
#pragma once

#include <cstdint>
#include <tuple>

#include "engine/net/connection.h"
#include "tables/codec.h"
#include "tables/declare.h"

// The four members a code table starts with, in their stored order.
#define CODE_TABLE_FIELDS  \
    const char* name = ""; \
    const char* id = "";   \
    int32_t oid;           \
    int8_t version

// The codec, the server's rules before the record is stored, changed or removed (false refuses), and the
// table's description.
#define CODE_TABLE_FUNCTIONS                 \
    void pack(WWWconnection& con) const;     \
    bool unpack(WWWconnection& con);         \
    bool beforeInsert();                     \
    bool beforeUpdate();                     \
    bool beforeDelete();                     \
    static dbFieldDescriptor* describe();    \
    static dbTableDescriptor& dbDescriptor

// A record of the four members alone.
#define DECLARE_CODE_TABLE_RECORD(Table) \
    struct Table {                       \
        CODE_TABLE_FIELDS;               \
        CODE_TABLE_FUNCTIONS;            \
    }

// Name, code, oid and version, then the record's own fields in their stored order.
template <class T, class... Rest>
dbFieldDescriptor* describeCodeTable(Rest... rest) {
    return dbFieldList(DECLARE_FIELD(T, name), DECLARE_FIELD(T, id), DECLARE_FIELD(T, oid),
                       DECLARE_FIELD(T, version), rest...);
}

template <class T>
constexpr auto nameCodeWire = std::make_tuple(&T::name, &T::id, &T::version);

template <class T>
constexpr auto codeNameWire = std::make_tuple(&T::id, &T::name, &T::oid, &T::version);

// Defines the table's describe function, declaration and codec; `wire` is one of the lists above.
#define DEFINE_CODE_TABLE(Table, wire)                                                                    \
    dbFieldDescriptor* Table::describe() { return describeCodeTable<Table>(); }                           \
    DECLARE_TABLE(Table, dbBothPrograms);                                                                 \
    void Table::pack(WWWconnection& con) const { recordCodec::packFields(*this, con, wire<Table>); }      \
    bool Table::unpack(WWWconnection& con) { return recordCodec::unpackFields(*this, con, wire<Table>); }
