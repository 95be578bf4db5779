// The code tables: a name and a code with the oid and the version, stored in that order. Some send the
// name, the code and the version; the others the code, the name, the oid and the version.
#pragma once

#include <tuple>

#include "engine/net/connection.h"
#include "tables/codec.h"
#include "tables/declare.h"

// Name, code, oid and version.
template <class T>
dbFieldDescriptor* describeCodeTable() {
    return dbFieldList(DECLARE_FIELD(T, name), DECLARE_FIELD(T, id), DECLARE_FIELD(T, oid),
                       DECLARE_FIELD(T, version));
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
