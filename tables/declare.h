// How a table is declared: a plain record class, a describe function that lists its fields in the
// table's own order, and a declaration that registers it for the programs that hold it.
//
//     struct ServerSetup {
//         int32_t port;
//         bool autoStart;
//         static dbFieldDescriptor* describe();
//         static dbTableDescriptor& dbDescriptor;  // the table's descriptor
//     };
//
//     dbFieldDescriptor* ServerSetup::describe() {
//         return dbFieldList(DECLARE_FIELD(ServerSetup, port),
//                            DECLARE_FIELD(ServerSetup, autoStart));
//     }
//     DECLARE_TABLE(ServerSetup, dbServerProgram);
//
// DECLARE_TABLE goes at namespace scope of one source file. Indexed fields use
// DECLARE_INDEXED_FIELD(Record, member, dbHashed) or (..., dbIndexed). The descriptors are built when
// the program (or a test) calls registerServerTables or registerCounterTables.
// Member kinds: bool, int8_t, int16_t, int32_t, float, double, texts (char* or const char*),
// dbDateTime, dbReference<T>, dbArray<dbReference<T> > and dbArray<signed char>.
// A record class must be standard-layout (no virtual functions, all fields with the same access).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/class.h"
#include "engine/core/describe.h"
#include "engine/core/reference.h"
#include "tables/datetime.h"

// The programs that register a table.
enum dbProgram : unsigned { dbServerProgram = 1, dbCounterProgram = 2, dbBothPrograms = 3 };

// Where the one descriptor of table T lives. The storage is set up before any code runs and the
// descriptor is built in it when the table is registered, so its address is fixed beforehand: a
// reference to T can be described whatever the order of registration.
template <class T>
union dbTableStorage {
    constexpr dbTableStorage() : unused(0) {}
    ~dbTableStorage() {}

    char unused;
    dbTableDescriptor descriptor;

    static inline dbTableStorage slot;
};

// Finishing a field descriptor by the kind of its member.
inline dbFieldDescriptor* describeMemberField(dbFieldDescriptor* fd, bool*) { return describeBoolField(fd); }
inline dbFieldDescriptor* describeMemberField(dbFieldDescriptor* fd, int8_t*) { return describeInt1Field(fd); }
inline dbFieldDescriptor* describeMemberField(dbFieldDescriptor* fd, int16_t*) { return describeInt2Field(fd); }
inline dbFieldDescriptor* describeMemberField(dbFieldDescriptor* fd, int32_t*) { return describeInt4Field(fd); }
inline dbFieldDescriptor* describeMemberField(dbFieldDescriptor* fd, int64_t*) { return describeInt8Field(fd); }
inline dbFieldDescriptor* describeMemberField(dbFieldDescriptor* fd, float*) { return describeReal4Field(fd); }
inline dbFieldDescriptor* describeMemberField(dbFieldDescriptor* fd, double*) { return describeReal8Field(fd); }
inline dbFieldDescriptor* describeMemberField(dbFieldDescriptor* fd, char**) { return describeStringField(fd); }
inline dbFieldDescriptor* describeMemberField(dbFieldDescriptor* fd, const char**) { return describeStringField(fd); }
inline dbFieldDescriptor* describeMemberField(dbFieldDescriptor* fd, dbDateTime*) { return describeDateTimeField(fd); }
template <class T>
dbFieldDescriptor* describeMemberField(dbFieldDescriptor* fd, dbReference<T>*) {
    return describeReferenceField<T>(fd);
}
template <class T>
dbFieldDescriptor* describeMemberField(dbFieldDescriptor* fd, dbArray<dbReference<T> >*) {
    return describeReferenceArrayField<T>(fd);
}
inline dbFieldDescriptor* describeMemberField(dbFieldDescriptor* fd, dbArray<signed char>*) {
    return describeByteArrayField(fd);
}

// A new descriptor for a member of type M at the offset, finished by the member's describer.
template <class M>
dbFieldDescriptor* dbDescribeMember(const char* name, size_t offset, uint32_t indexKinds) {
    dbFieldDescriptor* fd = new dbFieldDescriptor(name, int(offset), int(sizeof(M)), indexKinds);
    return describeMemberField(fd, static_cast<M*>(nullptr));
}

#define DECLARE_FIELD(Record, member) \
    dbDescribeMember<decltype(Record::member)>(#member, offsetof(Record, member), 0)
#define DECLARE_INDEXED_FIELD(Record, member, indexKinds) \
    dbDescribeMember<decltype(Record::member)>(#member, offsetof(Record, member), indexKinds)

// Joins the fields into the table's circular list, in the order given; returns the first.
template <class... Fields>
dbFieldDescriptor* dbFieldList(dbFieldDescriptor* first, Fields... rest) {
    (linkFieldDescriptors(first, rest), ...);
    return first;
}

// A table known to the programs: its name (the record class's name), record size, describe function,
// descriptor storage and the programs that register it. Declarations are static objects.
class dbTableDeclaration {
  public:
    dbTableDeclaration(const char* name, size_t recordSize, dbDescribeFunction describe, dbTableDescriptor* storage,
                       unsigned programs);
    ~dbTableDeclaration();
    dbTableDeclaration(const dbTableDeclaration&) = delete;
    dbTableDeclaration& operator=(const dbTableDeclaration&) = delete;

    const char* getName() const { return name; }
    unsigned getPrograms() const { return programs; }
    // The descriptor while the table is registered, else null.
    dbTableDescriptor* getDescriptor() const { return registered ? storage : nullptr; }

    // The declaration of the table of that name, or null.
    static dbTableDeclaration* find(const char* name);

  private:
    friend int registerTables(dbProgram program);
    friend void unregisterTables();

    const char* name;
    size_t recordSize;
    dbDescribeFunction describe;
    dbTableDescriptor* storage;
    unsigned programs;
    bool registered = false;
    dbTableDeclaration* next;
    dbTableDeclaration* nextRegistered = nullptr;

    static dbTableDeclaration* first;
};

// Defines Record::dbDescriptor and declares the table for the programs.
#define DECLARE_TABLE(Record, programs)                                                                  \
    constinit dbTableDescriptor& Record::dbDescriptor = dbTableStorage<Record>::slot.descriptor;         \
    static dbTableDeclaration Record##Declaration(#Record, sizeof(Record), &Record::describe,            \
                                                  &Record::dbDescriptor, programs)

// The same for a record class whose last members, from `firstUnstored` on, only travel in its codec:
// the table covers the members before it, so that its description and the class agree.
#define DECLARE_TABLE_STORED_UP_TO(Record, firstUnstored, programs)                                      \
    constinit dbTableDescriptor& Record::dbDescriptor = dbTableStorage<Record>::slot.descriptor;         \
    static dbTableDeclaration Record##Declaration(#Record, offsetof(Record, firstUnstored), &Record::describe, \
                                                  &Record::dbDescriptor, programs)

// Registers every table that the program holds, in the order of their names; a table whose descriptor
// cannot be built undoes the registration and raises. The tables of another program are unregistered
// first; registering the same program again does nothing. Returns the number of tables registered.
// The tables are unregistered at exit, in the reverse order.
int registerTables(dbProgram program);
inline int registerServerTables() { return registerTables(dbServerProgram); }
inline int registerCounterTables() { return registerTables(dbCounterProgram); }
void unregisterTables();
