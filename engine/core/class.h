// Table and field descriptors: what the engine knows of a record class, and the stored layout
// of its records.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/file.h"

class dbDatabase;
class dbTableDescriptor;
class dbFieldDescriptor;
class dbAnyMethodTrampoline;

// Engine type codes, the same in the stored record and in the program's record.
enum dbFieldType {
    dbTypeBool = 0,
    dbTypeInt1 = 1,
    dbTypeInt2 = 2,
    dbTypeInt4 = 3,
    dbTypeInt8 = 4,
    dbTypeReal4 = 5,
    dbTypeReal8 = 6,
    dbTypeString = 7,
    dbTypeReference = 8,
    dbTypeArray = 9,
    dbTypeMethodBool = 10,  // a method returning the value type code - 10
    dbTypeMethodInt1 = 11,
    dbTypeMethodInt2 = 12,
    dbTypeMethodInt4 = 13,
    dbTypeMethodInt8 = 14,
    dbTypeMethodReal4 = 15,
    dbTypeMethodReal8 = 16,
    dbTypeMethodString = 17,
    dbTypeMethodReference = 18,
    dbTypeStructure = 19,
    dbTypeRawBinary = 20,
    dbTypeAbsent = 22  // only as the previous type of a field the stored table lacks
};

inline bool dbIsMethodType(int type) { return type >= dbTypeMethodBool && type <= dbTypeMethodReference; }

// The bytes a stored scalar or reference takes.
inline size_t dbScalarWidth(int type) {
    switch (type) {
        case dbTypeBool:
        case dbTypeInt1:
            return 1;
        case dbTypeInt2:
            return 2;
        case dbTypeInt8:
        case dbTypeReal8:
            return 8;
        default:
            return 4;  // int4, real4, reference
    }
}

// Index-kind bits of a field.
enum dbIndexKind : uint32_t {
    dbHashed = 1,
    dbIndexed = 2,
    dbCascadeDelete = 8,
    dbIndexCreated = 0x80000000  // transient mark of an index built at open
};

// Layout-flag bits of a field.
enum dbLayoutFlag : uint32_t {
    dbInsideArray = 1,
    dbHasVariableParts = 2,    // contains strings or arrays
    dbOneToOneMapping = 4,     // stored and program layouts coincide
    dbIndexedValueChanged = 8  // an indexed or watched value changed in the update in progress
};

// In-memory form of an array member (the engine's dbArray<T>): element count, the elements, and the
// number of elements of the buffer the array owns (0: it owns none).
struct dbArrayMember {
    uint32_t length;
    void* data;
    uint32_t allocated;
};

// Sizes the element storage of an array member: n elements, borrowing `data` when it is given or
// n is 0, else a new owned buffer. An owned buffer is freed first.
typedef void (*dbArrayResize)(void* array, void* data, size_t n);

typedef int (*dbRawComparator)(const void* a, const void* b, size_t size);

typedef dbFieldDescriptor* (*dbDescribeFunction)();

class dbFieldDescriptor {
  public:
    dbFieldDescriptor* nextSibling;
    dbFieldDescriptor* prevSibling;
    dbFieldDescriptor* nextInTable;
    dbFieldDescriptor* nextHashIndexed;
    dbFieldDescriptor* nextTreeIndexed;
    dbFieldDescriptor* nextWithInverse;
    int32_t ordinal;
    const char* name;           // interned
    std::string qualifiedName;  // "outer.inner", "array[]"
    dbTableDescriptor* referencedTable;
    dbTableDescriptor* ownerTable;
    dbFieldDescriptor* inverseField;
    const char* inverseName;    // interned, or null
    int32_t storedType;
    int32_t memberType;
    uint32_t indexKinds;
    int32_t storedOffset;
    int32_t memberOffset;
    dbFieldDescriptor* components;
    oid_t hashTable;
    oid_t tTree;
    int32_t storedSize;
    int32_t memberSize;
    int32_t alignment;
    dbRawComparator comparator;
    uint32_t layoutFlags;
    int32_t previousType;
    int32_t previousOffset;
    int32_t previousSize;
    dbAnyMethodTrampoline* method;
    dbArrayResize arrayResize;
    // A change of the value counts as a change of the table (its changeStamp); set by readers that
    // remember something of the table, read by updates.
    std::atomic<bool> watched{false};

    // A field of a record or structure; a describer sets its type.
    dbFieldDescriptor(const char* name, int memberOffset, int memberSize, uint32_t indexKinds,
                      const char* inverseName = nullptr, dbFieldDescriptor* components = nullptr);
    // A method field; a describer sets its type and trampoline.
    explicit dbFieldDescriptor(const char* name);
    ~dbFieldDescriptor();
    dbFieldDescriptor(const dbFieldDescriptor&) = delete;
    dbFieldDescriptor& operator=(const dbFieldDescriptor&) = delete;

    bool isMethod() const { return dbIsMethodType(storedType); }
    // The component of a structure with this interned name, or null.
    dbFieldDescriptor* findComponent(const char* internedName) const;
    // Adds delta to the member offset of every descriptor of the list.
    static void rebaseOffsets(dbFieldDescriptor* list, int delta);

    // Record images: moving records between the program's form and the stored form.
    // Each walks one circular list level by level; method fields end the walk.

    // Size of the stored record that packing the program record gives; start with fixedSize.
    static size_t measurePackedSize(dbFieldDescriptor* columns, const char* record, size_t size);
    // Writes every field into the stored buffer; bodies go from `offset` on. Returns the end offset.
    static size_t packRecordFields(dbFieldDescriptor* columns, char* buffer, const char* record, size_t offset);
    // Fills the program record from the stored one. Texts and one-to-one arrays point into the stored
    // record (no copy); other arrays get owned buffers. A text or array that does not lie within the
    // stored record's size refuses the record (dbException).
    static void loadRecordFields(dbFieldDescriptor* columns, char* record, const char* stored);
    // The same for this field alone: its member, at `member`, from the stored record.
    void loadValue(char* member, const char* stored) const;
    // Moves the pointers of a fetched record that lie in the old mapping by the displacement.
    static void relocateFetchedPointers(dbFieldDescriptor* columns, char* record, const char* oldBase,
                                        size_t oldSize, ptrdiff_t displacement);
    // Sets dbIndexedValueChanged on every indexed or watched field whose new value differs from the stored one.
    static void markChangedKeys(dbFieldDescriptor* columns, const char* stored, const char* record);
    // Size of a stored record converted from the previous layout; start with fixedSize.
    static size_t measureConverted(dbFieldDescriptor* columns, const char* old, size_t size);
    // Writes the converted record into the new buffer; bodies from `offset` on. Returns the end offset.
    static size_t convertStoredFields(dbFieldDescriptor* columns, char* buffer, const char* old, size_t offset);
    // Adds to `size` the bodies of every field but `except`; returns the largest offset of those bodies.
    static size_t measureVariablePartsExcept(dbFieldDescriptor* columns, dbFieldDescriptor* except,
                                             const char* stored, size_t& size);
    // Copies the stored record into the new buffer with every body but that of `except` packed again
    // from `offset` on. Returns the end offset.
    static size_t repackWithout(dbFieldDescriptor* columns, dbFieldDescriptor* except, char* buffer,
                                const char* stored, size_t offset);

};

// Joins the second circular list behind the last descriptor of the first; returns the first.
dbFieldDescriptor* linkFieldDescriptors(dbFieldDescriptor* first, dbFieldDescriptor* second);

// Describers: they finish a constructed descriptor and return it.
dbFieldDescriptor* describeScalarField(dbFieldDescriptor* fd, int type);  // codes 0 to 6
inline dbFieldDescriptor* describeBoolField(dbFieldDescriptor* fd) { return describeScalarField(fd, dbTypeBool); }
inline dbFieldDescriptor* describeInt1Field(dbFieldDescriptor* fd) { return describeScalarField(fd, dbTypeInt1); }
inline dbFieldDescriptor* describeInt2Field(dbFieldDescriptor* fd) { return describeScalarField(fd, dbTypeInt2); }
inline dbFieldDescriptor* describeInt4Field(dbFieldDescriptor* fd) { return describeScalarField(fd, dbTypeInt4); }
inline dbFieldDescriptor* describeInt8Field(dbFieldDescriptor* fd) { return describeScalarField(fd, dbTypeInt8); }
inline dbFieldDescriptor* describeReal4Field(dbFieldDescriptor* fd) { return describeScalarField(fd, dbTypeReal4); }
inline dbFieldDescriptor* describeReal8Field(dbFieldDescriptor* fd) { return describeScalarField(fd, dbTypeReal8); }
dbFieldDescriptor* describeStringField(dbFieldDescriptor* fd);
dbFieldDescriptor* describeReferenceField(dbFieldDescriptor* fd, dbTableDescriptor* referenced);
// An array whose element descriptor ("[]", member offset 0) is already described.
dbFieldDescriptor* describeArrayField(dbFieldDescriptor* fd, dbArrayResize resize, dbFieldDescriptor* element);
dbFieldDescriptor* describeStructureField(dbFieldDescriptor* fd, dbFieldDescriptor* components);
// A fixed-size byte block compared with `comparator` (byte comparison when null).
dbFieldDescriptor* describeRawBinaryField(dbFieldDescriptor* fd, int alignment, dbRawComparator comparator = nullptr);
// A method of the enclosing structure returning the value type code (0 to 8).
dbFieldDescriptor* describeMethodField(dbFieldDescriptor* fd, int valueType, dbAnyMethodTrampoline* trampoline);

// Calls a member function of a structure on a stored record.
class dbAnyMethodTrampoline {
  public:
    explicit dbAnyMethodTrampoline(dbFieldDescriptor* fd) : field(fd) {}
    virtual ~dbAnyMethodTrampoline() = default;

    // `stored` is the record (or array element) that holds the structure.
    virtual void invoke(const char* stored, void* result) = 0;
    // The trampoline to use instead; may destroy this one.
    virtual dbAnyMethodTrampoline* optimize() = 0;

    dbFieldDescriptor* field;
};

// The compiler cannot see that the structures' methods are never virtual and warns about reading a
// virtual table from them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Warray-bounds"

// Copies the structure out of the stored record, then calls the method on the copy.
template <class T, class R>
class dbMethodTrampoline : public dbAnyMethodTrampoline {
  public:
    typedef R (T::*Method)();

    dbMethodTrampoline(dbFieldDescriptor* fd, Method m) : dbAnyMethodTrampoline(fd), method(m) {}

    void invoke(const char* stored, void* result) override {
        T value;
        dbFieldDescriptor::loadRecordFields(field->components, reinterpret_cast<char*>(&value), stored);
        R r = (value.*method)();
        memcpy(result, &r, sizeof r);
    }
    dbAnyMethodTrampoline* optimize() override;

  protected:
    Method method;
};

// Calls the method on the structure's bytes inside the stored record.
template <class T, class R>
class dbMethodFastTrampoline : public dbMethodTrampoline<T, R> {
  public:
    dbMethodFastTrampoline(dbFieldDescriptor* fd, typename dbMethodTrampoline<T, R>::Method m)
        : dbMethodTrampoline<T, R>(fd, m) {}

    void invoke(const char* stored, void* result) override {
        T* value = reinterpret_cast<T*>(const_cast<char*>(stored) + this->field->storedOffset);
        typename dbMethodTrampoline<T, R>::Method m = this->method;  // a local copy: GCC 12's sanitizers misread the member
        R r = (value->*m)();
        memcpy(result, &r, sizeof r);
    }
};

template <class T, class R>
dbAnyMethodTrampoline* dbMethodTrampoline<T, R>::optimize() {
    dbAnyMethodTrampoline* fast = new dbMethodFastTrampoline<T, R>(field, method);
    delete this;
    return fast;
}

#pragma GCC diagnostic pop

class dbTableDescriptor {
  public:
    dbTableDescriptor* nextRegistered;
    dbTableDescriptor* nextInDatabase;
    const char* name;  // interned
    oid_t tableOid;    // 0 while not bound to an open database
    dbFieldDescriptor* columnList;
    dbFieldDescriptor* firstHashIndexed;
    dbFieldDescriptor* firstTreeIndexed;
    dbFieldDescriptor* firstWithInverse;
    dbFieldDescriptor* fieldListHead;
    dbFieldDescriptor** lastFieldLink;
    dbDatabase* database;  // null: any; a database; or perDatabaseCopy()
    bool boundAtConstruction;
    int32_t memberSize;
    int32_t fixedSize;
    int32_t fieldCount;
    int32_t columnCount;
    dbTableDescriptor* copiedFrom;
    dbDescribeFunction describe;
    // Raised by every insert and removal of a record and every update that changes a watched value, in
    // this process: what the process remembers of the table holds while the stamp stays.
    uint64_t changeStamp = 0;

    // How a fetch fills the program's record from the stored one: each run of scalars that lie side by side
    // in both copied at once, texts pointed to, arrays sized and filled. Made when the database that the
    // table is bound to has loaded its schema; empty while it is not.
    struct fetchStep {
        enum Kind : uint8_t { copy, text, array } kind;
        uint32_t memberOffset;
        uint32_t storedOffset;
        uint32_t length;            // of a copy
        dbFieldDescriptor* field;   // of an array
    };
    std::vector<fetchStep> fetchPlan;
    void makeFetchPlan();
    // Fills the program's record as loadRecordFields does; a stored record shorter than the table's
    // fixed part is refused as well.
    void loadRecord(char* record, const char* stored) const;

    // Every database that opens such a descriptor binds a copy of its own.
    static dbDatabase* perDatabaseCopy() { return reinterpret_cast<dbDatabase*>(-1); }
    // Head of the process-wide registry; descriptors are pushed as they are constructed.
    static dbTableDescriptor* registry;

    dbTableDescriptor(const char* name, dbDatabase* database, size_t recordSize, dbDescribeFunction describe,
                      dbTableDescriptor* copiedFrom = nullptr);
    ~dbTableDescriptor();
    dbTableDescriptor(const dbTableDescriptor&) = delete;
    dbTableDescriptor& operator=(const dbTableDescriptor&) = delete;

    // The descriptor of the metatable: table records described as records.
    static dbTableDescriptor& metatable();

    dbTableDescriptor* makeDatabaseCopy();
    dbDatabase* getDatabase();
    dbFieldDescriptor* findColumn(const char* internedName) const;

    // The table record written for this table.
    size_t tableRecordSize() const;
    void writeTableRecord(char* record) const;
    // True when the stored table record describes exactly this table; the fields then take its indexes.
    bool matchesStoredTable(const char* storedTable);
    // Notes per field the stored type, offset and size and takes over the indexes it keeps;
    // true when the records need no conversion.
    bool matchStoredFields(char* storedTable, bool dropUndeclaredFields);
    // Fields that have a stored index regain the index kind.
    void takeIndexKindsFromStoredIndices();
    void resolveInverseReferences();

  private:
    struct Unregistered {};
    dbTableDescriptor(Unregistered, const char* name, size_t recordSize, dbDescribeFunction describe);
    void build(const char* name, size_t recordSize, dbDescribeFunction describe);
    int layoutFields(dbFieldDescriptor* list, const char* prefix, int baseOffset, uint32_t allowedKinds,
                     uint32_t& enclosingFlags);
    void unlinkFromRegistry();
};

// In-memory form of a table record, as the metatable's descriptor describes it.
struct dbMetaField {
    const char* name;
    const char* tableName;
    const char* inverse;
    int32_t type;
    int32_t offset;
    int32_t size;
    oid_t hashTable;
    oid_t tTree;
};

struct dbMetaTable {
    const char* name;
    dbArrayMember fields;  // of dbMetaField
    int32_t fixedSize;
    int32_t nRows;
    int32_t nColumns;
    oid_t firstRow;
    oid_t lastRow;

    dbMetaTable();
    ~dbMetaTable();
    dbMetaTable(const dbMetaTable&) = delete;
    dbMetaTable& operator=(const dbMetaTable&) = delete;
};
