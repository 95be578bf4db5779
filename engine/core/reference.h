// References to records, and storing a new record of a table.
#pragma once

#include "engine/core/class.h"
#include "engine/core/database.h"
#include "engine/core/file.h"

// The table descriptor of the record type T. A record class names its table with a static member
//     static dbTableDescriptor dbDescriptor;
// whose address is fixed before it is constructed, so that describers of other tables may refer to it.
template <class T>
dbTableDescriptor* dbTableOf() {
    return &T::dbDescriptor;
}

// The oid of a record; 0 is the null reference.
class dbAnyReference {
  public:
    dbAnyReference(oid_t oid = 0) : oid(oid) {}

    oid_t getOid() const { return oid; }

  protected:
    oid_t oid;
};

// A reference to a record of table T. Nothing checks that the oid is one of T's records: reading
// through a reference is done by positioning a cursor of T on it.
template <class T>
class dbReference : public dbAnyReference {
  public:
    dbReference(oid_t oid = 0) : dbAnyReference(oid) {}
    dbReference(const dbReference& other) = default;
    dbReference& operator=(const dbReference& other) = default;

    bool operator==(const dbReference& other) const { return oid == other.oid; }
    bool operator!=(const dbReference& other) const { return oid != other.oid; }
};

// Stored records and arrays hold a reference as its bare oid.
static_assert(sizeof(dbAnyReference) == sizeof(oid_t));

// Stores the record as a new record of table T in the current transaction and returns its reference.
// The record is not changed: a record that keeps its own oid gets it written back by the caller.
template <class T>
dbReference<T> insert(const T& record) {
    dbTableDescriptor* table = dbTableOf<T>();
    dbDatabase* db = table->getDatabase();
    dbAssert(db != nullptr);  // the table is bound to no database
    oid_t oid = 0;
    db->insertRecord(table, &oid, &record);
    return dbReference<T>(oid);
}
