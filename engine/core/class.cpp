/*
 * Turns the description of a record class into the layouts the database works with. Describe
 * functions build circular lists of field descriptors; constructing a table descriptor runs one
 * and lays the list out twice at once, as the program's struct and as the stored record. The
 * result is then written as a table record, or matched against a stored one, which also hands
 * index oids to the descriptors. Index kinds can be taken from stored indices only after that
 * matching. Names pass through the symbol table so that lookups can compare pointers.
 */
#include "engine/core/class.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/core/database.h"
#include "engine/core/internal/symbol.h"

// Head of the list linked by nextRegistered. Its constant initialiser takes effect before dynamic
// initialisation, so descriptors that are global objects in other files can push themselves here
// in whatever order they are constructed.
dbTableDescriptor* dbTableDescriptor::registry = nullptr;

namespace {

// The comparator a field has until describeRawBinaryField supplies another. It orders by unsigned
// bytes, which need not be the numeric order of a multi-byte value.
int byteComparator(const void* a, const void* b, size_t size) { return memcmp(a, b, size); }

// Works for alignments that are not powers of two, since layoutFields passes member sizes here:
// roundUp(13, 8) is 20 / 8 * 8 = 16 and roundUp(13, 12) is 24.
int roundUp(int value, int alignment) {
    // Alignments 0 and 1 leave the value as it is, which also keeps 0 out of the division.
    return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}

// The base is the record that holds the pair: for the texts of a dbField it is that field's own
// record, not the start of the table record.
const char* storedText(const char* base, const dbVarying& text) { return base + text.offs; }

// A reference may have no table descriptor, as in the metatable; the empty text keeps strlen and
// strcmp away from null.
const char* referencedName(const dbFieldDescriptor* fd) {
    return fd->referencedTable != nullptr ? fd->referencedTable->name : "";
}

const char* textOrEmpty(const char* text) { return text != nullptr ? text : ""; }

// Frees every descriptor reachable from a circular list: components, elements and methods.
void destroyFieldList(dbFieldDescriptor* list) {
    // The list is null when the describe function threw before returning one.
    if (list == nullptr) {
        return;
    }
    dbFieldDescriptor* fd = list;
    do {
        // Read before the delete below, which takes the link away with the descriptor.
        dbFieldDescriptor* next = fd->nextSibling;
        // The components of a method point back to the list it belongs to, so following them would
        // free the siblings twice. The element of a string is freed by the descriptor's
        // destructor.
        if (!fd->isMethod() && (fd->storedType == dbTypeArray || fd->storedType == dbTypeStructure)) {
            destroyFieldList(fd->components);
            fd->components = nullptr;
        }
        delete fd;
        fd = next;
    } while (fd != list);
}

}  // namespace

// ---- field descriptors ----

dbFieldDescriptor::dbFieldDescriptor(const char* name, int memberOffset, int memberSize, uint32_t indexKinds,
                                     const char* inverseName, dbFieldDescriptor* components)
    : nextSibling(this),
      prevSibling(this),
      nextInTable(nullptr),
      nextHashIndexed(nullptr),
      nextTreeIndexed(nullptr),
      nextWithInverse(nullptr),
      ordinal(0),
      name(name),
      referencedTable(nullptr),
      ownerTable(nullptr),
      inverseField(nullptr),
      inverseName(inverseName),
      storedType(dbTypeStructure),
      memberType(dbTypeStructure),
      indexKinds(indexKinds),
      storedOffset(0),
      memberOffset(memberOffset),
      components(components),
      hashTable(0),
      tTree(0),
      storedSize(memberSize),
      memberSize(memberSize),
      alignment(memberSize),
      comparator(byteComparator),
      layoutFlags(0),
      previousType(dbTypeAbsent),
      previousOffset(0),
      previousSize(0),
      method(nullptr),
      arrayResize(nullptr) {
    // The parameters hide the members, hence this->. Both names must go through the symbol table,
    // because findComponent, findColumn and resolveInverseReferences compare addresses, not
    // characters.
    dbSymbolTable::add(this->name, 0);
    if (this->inverseName != nullptr) {
        dbSymbolTable::add(this->inverseName, 0);
    }
}

dbFieldDescriptor::dbFieldDescriptor(const char* name) : dbFieldDescriptor(name, 0, 0, 0) {
    layoutFlags = dbOneToOneMapping;
}

dbFieldDescriptor::~dbFieldDescriptor() {
    // A string owns its single "[]" element. The components of arrays and structures are left to
    // destroyFieldList, and a method returning a string has a different type code, so its borrowed
    // components are not touched here.
    if (storedType == dbTypeString) {
        delete components;
    }
    delete method;
}

// Matches by address: a name with equal characters that did not come from the symbol table is not
// found. Only direct components are searched, and a field without components gives null.
dbFieldDescriptor* dbFieldDescriptor::findComponent(const char* internedName) const {
    dbFieldDescriptor* fd = components;
    if (fd != nullptr) {
        do {
            if (fd->name == internedName) {
                return fd;
            }
            fd = fd->nextSibling;
        } while (fd != components);
    }
    return nullptr;
}

// Shifts only this level. Deeper components hold offsets relative to their enclosing structure,
// and layoutFields adds up the levels. The list must not be null.
void dbFieldDescriptor::rebaseOffsets(dbFieldDescriptor* list, int delta) {
    dbFieldDescriptor* fd = list;
    do {
        fd->memberOffset += delta;
        fd = fd->nextSibling;
    } while (fd != list);
}

// Joins two separate rings, second after first, and the head of the first stays the head. Rings
// A-B and C become A-B-C: B links to C and C back to A. Passing two fields of the same ring would
// split it instead. The resulting order decides the order of the stored fields.
dbFieldDescriptor* linkFieldDescriptors(dbFieldDescriptor* first, dbFieldDescriptor* second) {
    // Both tails are read before a link changes, since the assignments below overwrite the
    // prevSibling of each head.
    dbFieldDescriptor* lastOfFirst = first->prevSibling;
    dbFieldDescriptor* lastOfSecond = second->prevSibling;
    lastOfFirst->nextSibling = second;
    second->prevSibling = lastOfFirst;
    lastOfSecond->nextSibling = first;
    first->prevSibling = lastOfSecond;
    return first;
}

// ---- describers ----

dbFieldDescriptor* describeScalarField(dbFieldDescriptor* fd, int type) {
    // Indexed by type code, so the table must follow the order of the codes from dbTypeBool to
    // dbTypeReal8. The assertion keeps other codes from reading outside it.
    static const int sizes[] = {1, 1, 2, 4, 8, 4, 8};
    dbAssert(type >= dbTypeBool && type <= dbTypeReal8);
    fd->storedType = fd->memberType = type;
    fd->storedSize = fd->alignment = sizes[type];
    return fd;
}

dbFieldDescriptor* describeStringField(dbFieldDescriptor* fd) {
    fd->storedType = fd->memberType = dbTypeString;
    // The record stores a string as a dbVarying, two 32-bit numbers for size and offset, while the
    // program's member is a pointer whose size stays in memberSize.
    fd->storedSize = 8;
    fd->alignment = 4;
    fd->components = describeInt1Field(new dbFieldDescriptor("[]", 0, 1, 0));
    return fd;
}

dbFieldDescriptor* describeReferenceField(dbFieldDescriptor* fd, dbTableDescriptor* referenced) {
    fd->storedType = fd->memberType = dbTypeReference;
    fd->storedSize = 4;
    fd->alignment = 4;
    fd->referencedTable = referenced;
    fd->components = nullptr;
    return fd;
}

dbFieldDescriptor* describeArrayField(dbFieldDescriptor* fd, dbArrayResize resize, dbFieldDescriptor* element) {
    fd->storedType = fd->memberType = dbTypeArray;
    fd->storedSize = 8;
    fd->alignment = 4;
    // The callback lets code that does not know the element type change the length of the
    // program's array.
    fd->arrayResize = resize;
    fd->components = element;
    return fd;
}

// Sets neither stored size nor alignment: both depend on the components and are worked out by
// layoutFields.
dbFieldDescriptor* describeStructureField(dbFieldDescriptor* fd, dbFieldDescriptor* components) {
    fd->storedType = fd->memberType = dbTypeStructure;
    fd->components = components;
    return fd;
}

dbFieldDescriptor* describeRawBinaryField(dbFieldDescriptor* fd, int alignment, dbRawComparator comparator) {
    fd->storedType = fd->memberType = dbTypeRawBinary;
    fd->storedSize = fd->memberSize;
    fd->alignment = alignment;
    // Without a comparator the field keeps byteComparator from its constructor.
    if (comparator != nullptr) {
        fd->comparator = comparator;
    }
    return fd;
}

// Takes ownership of the trampoline, also on failure: it is deleted before the assertion throws.
// Arrays and type codes beyond them cannot be method results.
dbFieldDescriptor* describeMethodField(dbFieldDescriptor* fd, int valueType, dbAnyMethodTrampoline* trampoline) {
    if (valueType < dbTypeBool || valueType >= dbTypeArray) {
        delete trampoline;
        dbAssert(false);
    }
    // Shifting the value type into the method range records in one number both that this is a
    // method and what it returns.
    fd->storedType = fd->memberType = valueType + dbTypeMethodBool;
    fd->method = trampoline;
    return fd;
}

// ---- table descriptors ----

dbTableDescriptor::dbTableDescriptor(const char* name, dbDatabase* database, size_t recordSize,
                                     dbDescribeFunction describe, dbTableDescriptor* copiedFrom)
    : nextRegistered(nullptr), database(database), boundAtConstruction(database != nullptr), copiedFrom(copiedFrom) {
    // A per-database copy stays out of the registry; the descriptor it was copied from represents
    // the class there.
    if (copiedFrom == nullptr) {
        nextRegistered = registry;
        registry = this;
    }
    build(name, recordSize, describe);
}

// The destructor still searches the registry for such a descriptor, since copiedFrom is null, and
// finds nothing to unlink.
dbTableDescriptor::dbTableDescriptor(Unregistered, const char* name, size_t recordSize, dbDescribeFunction describe)
    : nextRegistered(nullptr), database(nullptr), boundAtConstruction(false), copiedFrom(nullptr) {
    build(name, recordSize, describe);
}

void dbTableDescriptor::build(const char* tableName, size_t recordSize, dbDescribeFunction describeFields) {
    nextInDatabase = nullptr;
    tableOid = 0;
    name = tableName;
    dbSymbolTable::add(name, 0);
    describe = describeFields;
    firstHashIndexed = firstTreeIndexed = firstWithInverse = nullptr;
    fieldListHead = nullptr;
    // Points at the link to fill next, so layoutFields appends the first field like the others,
    // without a case for an empty list.
    lastFieldLink = &fieldListHead;
    memberSize = 0;
    fixedSize = sizeof(dbRecord);
    fieldCount = 0;
    columnCount = 0;
    columnList = nullptr;
    // The destructor does not run when a constructor throws, so the handler must itself take the
    // descriptor off the registry and free the fields.
    try {
        columnList = describe();
        uint32_t flags = dbOneToOneMapping;
        // Stored fields follow the dbRecord header, so the base offset is the header size: a
        // member at offset 0 of the program's record is compared with the first stored offset
        // after the header.
        int largest = layoutFields(columnList, "", sizeof(dbRecord), dbHashed | dbIndexed, flags);
        if (flags & dbHasVariableParts) {
            // Pointers in the program's record align it as they need.
            largest = std::max<int>(largest, alignof(void*));
        }
        // Adds the tail padding a compiler adds: an 8-byte and a 4-byte member make 12 bytes,
        // rounded up to 16. Without it the comparison with recordSize below would warn about
        // complete descriptions.
        memberSize = roundUp(memberSize, largest);
    } catch (...) {
        unlinkFromRegistry();
        destroyFieldList(columnList);
        throw;
    }
    *lastFieldLink = nullptr;
    if (size_t(memberSize) < recordSize) {
        fprintf(stderr, "Warning: may be not all fields of the class '%s' were described\n", name);
    }
}

// Lays out one level and recurses into arrays and structures, advancing memberSize for the
// program's struct and fixedSize for the stored record; returns the largest stored alignment at
// this level. Through enclosingFlags, dbInsideArray travels down, while variable parts and the
// loss of one-to-one mapping travel up.
int dbTableDescriptor::layoutFields(dbFieldDescriptor* list, const char* prefix, int baseOffset,
                                    uint32_t allowedKinds, uint32_t& enclosingFlags) {
    int largest = 1;
    dbFieldDescriptor* fd = list;
    do {
        // The loop stops at the first method, so the methods of a list must come after all its
        // stored fields.
        if (fd->isMethod()) {
            break;
        }
        // In the metatable this gives "fields" for the array, "fields[]" for its element and
        // "fields[].name" for a component. Stored tables are matched by these names.
        fd->qualifiedName = std::string(prefix) + fd->name;
        // Components and array elements come with a prefix, so only top-level fields count as
        // columns, while fieldCount below includes the nested ones.
        if (*prefix == '\0') {
            columnCount += 1;
        }
        fd->ownerTable = this;
        // Clears only the hash and tree bits the enclosing field does not allow and keeps the
        // others. A component is thus indexed only if its structure asks for the same kind, and
        // array elements never are.
        fd->indexKinds &= allowedKinds | ~uint32_t(dbHashed | dbIndexed);
        fd->layoutFlags = (enclosingFlags & dbInsideArray) | dbOneToOneMapping;
        if (fd->inverseName != nullptr) {
            // An inverse needs a reference or an array of references, outside arrays. The type is
            // tested before components is read.
            dbAssert(!(enclosingFlags & dbInsideArray) &&
                     (fd->storedType == dbTypeReference ||
                      (fd->storedType == dbTypeArray && fd->components->storedType == dbTypeReference)));
            fd->nextWithInverse = firstWithInverse;
            firstWithInverse = fd;
        }
        *lastFieldLink = fd;
        // A field enters the table's list before its components. This order gives the ordinals and
        // is the order of the dbField entries in a table record.
        lastFieldLink = &fd->nextInTable;
        fd->ordinal = fieldCount++;

        switch (fd->storedType) {
            case dbTypeString:
                enclosingFlags = (enclosingFlags | dbHasVariableParts) & ~dbOneToOneMapping;
                memberSize = roundUp(memberSize, fd->memberSize) + fd->memberSize;
                break;
            case dbTypeArray: {
                // Elements are stored apart from the fixed part, with offsets counted from the
                // element's start. The recursion therefore begins at 0, and both running sizes are
                // restored afterwards.
                int keptFixedSize = fixedSize;
                int keptMemberSize = memberSize;
                fixedSize = 0;
                enclosingFlags = (enclosingFlags | dbHasVariableParts) & ~dbOneToOneMapping;
                fd->layoutFlags |= dbInsideArray;
                layoutFields(fd->components, fd->qualifiedName.c_str(), 0, 0, fd->layoutFlags);
                // Different sizes mean that successive elements lie at different distances in the
                // two layouts, even if the offsets inside one element agree.
                if (fd->components->storedSize != fd->components->memberSize) {
                    fd->layoutFlags &= ~dbOneToOneMapping;
                }
                fixedSize = keptFixedSize;
                memberSize = roundUp(keptMemberSize, alignof(void*)) + fd->memberSize;
                break;
            }
            case dbTypeStructure: {
                int keptFixedSize = fixedSize;
                int keptMemberSize = memberSize;
                // The member size is counted from the structure's own start and added to the kept
                // size below. The fixed size runs on, because components are stored inline.
                memberSize = 0;
                std::string componentPrefix = fd->qualifiedName + ".";
                int h = layoutFields(fd->components, componentPrefix.c_str(), baseOffset + fd->memberOffset,
                                     fd->indexKinds, fd->layoutFlags);
                fd->alignment = h;
                fd->storedOffset = fd->components->storedOffset;
                enclosingFlags |= fd->layoutFlags & dbHasVariableParts;
                if (!(fd->layoutFlags & dbOneToOneMapping)) {
                    enclosingFlags &= ~dbOneToOneMapping;
                }
                // Padding goes into storedSize, which spaces array elements: a 4-byte and a 1-byte
                // component take 5 bytes, rounded to 8. It is not added to fixedSize, so a 1-byte
                // field after the structure is stored at 5; the offset comparison below then
                // clears the one-to-one flag.
                fd->storedSize = roundUp(fixedSize - keptFixedSize, h);
                // Only the program's struct holds pointers, so the larger alignment applies to the
                // member size and not to fd->alignment.
                if (fd->layoutFlags & dbHasVariableParts) {
                    h = std::max<int>(h, alignof(void*));
                }
                memberSize = roundUp(keptMemberSize, h) + roundUp(memberSize, h);
                break;
            }
            default:
                memberSize = roundUp(memberSize, fd->memberSize) + fd->memberSize;
                break;
        }
        largest = std::max(largest, fd->alignment);
        // A structure has no place of its own; its components have already advanced fixedSize.
        if (fd->storedType != dbTypeStructure) {
            fixedSize = roundUp(fixedSize, fd->alignment);
            fd->storedOffset = fixedSize;
            fixedSize += fd->storedSize;
            // One field at a different offset is enough to lose the one-to-one mapping of this
            // level, and through the flags that of the levels around it.
            if (baseOffset + fd->memberOffset != fd->storedOffset) {
                enclosingFlags &= ~dbOneToOneMapping;
            }
            if (fd->indexKinds & (dbHashed | dbIndexed)) {
                // An array field marks itself dbInsideArray above, so asking for an index on a
                // whole array fails here. Its elements had their index bits cleared.
                dbAssert(!(fd->layoutFlags & dbInsideArray));
                if (fd->indexKinds & dbHashed) {
                    fd->nextHashIndexed = firstHashIndexed;
                    firstHashIndexed = fd;
                }
                if (fd->indexKinds & dbIndexed) {
                    fd->nextTreeIndexed = firstTreeIndexed;
                    firstTreeIndexed = fd;
                }
            }
        }
        fd = fd->nextSibling;
    } while (fd != list);

    // The loop ended either at a method or back at the head, which is not a method if the loop got
    // past it.
    if (fd->isMethod()) {
        // A list must start with a stored field, because its methods borrow the head's offset and
        // list below.
        dbAssert(fd != list);
        do {
            dbAssert(fd->method != nullptr);
            fd->storedOffset = list->storedOffset;
            fd->components = list;
            // Decided only now, when all stored fields of this level have had their chance to
            // clear the flag. The trampoline is replaced by what optimize returns.
            if (enclosingFlags & dbOneToOneMapping) {
                fd->method = fd->method->optimize();
            }
            fd = fd->nextSibling;
        } while (fd != list);
    }
    return largest;
}

void dbTableDescriptor::unlinkFromRegistry() {
    // Walking the links rather than the descriptors lets the head be removed like the others. A
    // descriptor that is not registered changes nothing.
    for (dbTableDescriptor** link = &registry; *link != nullptr; link = &(*link)->nextRegistered) {
        if (*link == this) {
            *link = nextRegistered;
            break;
        }
    }
}

dbTableDescriptor::~dbTableDescriptor() {
    if (copiedFrom == nullptr) {
        unlinkFromRegistry();
    }
    destroyFieldList(columnList);
}

// Runs the describe function again, so the copy has field descriptors, index oids and matching
// results of its own. Passing memberSize as the record size keeps the warning about undescribed
// fields from being repeated.
dbTableDescriptor* dbTableDescriptor::makeDatabaseCopy() {
    return new dbTableDescriptor(name, perDatabaseCopy(), memberSize, describe, this);
}

dbDatabase* dbTableDescriptor::getDatabase() {
    // perDatabaseCopy() is a marker and not a database that could be used, so it must not be
    // handed out.
    dbAssert(database != perDatabaseCopy());
    return database;
}

// Searches the top level only, methods included, and compares addresses as findComponent does. The
// column list must not be empty.
dbFieldDescriptor* dbTableDescriptor::findColumn(const char* internedName) const {
    dbFieldDescriptor* fd = columnList;
    do {
        if (fd->name == internedName) {
            return fd;
        }
        fd = fd->nextSibling;
    } while (fd != columnList);
    return nullptr;
}

// ---- table records ----

size_t dbTableDescriptor::tableRecordSize() const {
    // Must agree with what writeTableRecord writes: the 1 is the terminator of the table name, the
    // 3 those of the three texts of a field.
    size_t size = sizeof(dbTable) + sizeof(dbField) * fieldCount + strlen(name) + 1;
    for (dbFieldDescriptor* fd = fieldListHead; fd != nullptr; fd = fd->nextInTable) {
        size += fd->qualifiedName.size() + strlen(referencedName(fd)) + strlen(textOrEmpty(fd->inverseName)) + 3;
    }
    return size;
}

// The record needs tableRecordSize() bytes. It receives the dbTable, then the dbField entries,
// then the table name, then the texts of each field in turn.
void dbTableDescriptor::writeTableRecord(char* record) const {
    dbTable table;
    // Needed because the whole dbTable is copied back below and would otherwise overwrite the
    // header with uninitialised bytes.
    memcpy(&table, record, sizeof(dbRecord));  // the header is the allocator's
    size_t offset = sizeof(dbTable) + sizeof(dbField) * fieldCount;
    size_t nameSize = strlen(name) + 1;
    table.name = {uint32_t(nameSize), uint32_t(offset)};
    memcpy(record + offset, name, nameSize);
    offset += nameSize;
    table.fields = {uint32_t(fieldCount), uint32_t(sizeof(dbTable))};
    table.fixedSize = fixedSize;
    table.nRows = 0;
    table.nColumns = columnCount;
    table.firstRow = 0;
    table.lastRow = 0;
    memcpy(record, &table, sizeof table);

    size_t fieldOffset = sizeof(dbTable);
    for (dbFieldDescriptor* fd = fieldListHead; fd != nullptr; fd = fd->nextInTable) {
        dbField field;
        const char* texts[3] = {fd->qualifiedName.c_str(), referencedName(fd), textOrEmpty(fd->inverseName)};
        dbVarying* pairs[3] = {&field.name, &field.tableName, &field.inverse};
        for (int i = 0; i < 3; i++) {
            // Sizes include the terminator, and offsets count from the field's own record: an
            // entry at 100 whose name lies at 300 stores 200. storedText relies on this.
            size_t size = strlen(texts[i]) + 1;
            *pairs[i] = {uint32_t(size), uint32_t(offset - fieldOffset)};
            memcpy(record + offset, texts[i], size);
            offset += size;
        }
        field.type = fd->storedType;
        field.offset = fd->storedOffset;
        field.size = fd->storedSize;
        field.hashTable = fd->hashTable;
        field.tTree = fd->tTree;
        memcpy(record + fieldOffset, &field, sizeof field);
        fieldOffset += sizeof(dbField);
    }
}

// Requires the same fields in the same order. The first pass only compares and the second takes
// over the index oids, so a mismatch leaves the descriptors as they were.
bool dbTableDescriptor::matchesStoredTable(const char* storedTable) {
    dbTable table;
    memcpy(&table, storedTable, sizeof table);
    if (table.nColumns != uint32_t(columnCount) || table.fields.size != uint32_t(fieldCount) ||
        table.fixedSize != uint32_t(fixedSize)) {
        return false;
    }
    const char* fieldRecord = storedTable + table.fields.offs;
    for (dbFieldDescriptor* fd = fieldListHead; fd != nullptr; fd = fd->nextInTable, fieldRecord += sizeof(dbField)) {
        dbField field;
        memcpy(&field, fieldRecord, sizeof field);
        if (fd->qualifiedName != storedText(fieldRecord, field.name) ||
            strcmp(storedText(fieldRecord, field.tableName), referencedName(fd)) != 0 ||
            strcmp(storedText(fieldRecord, field.inverse), textOrEmpty(fd->inverseName)) != 0 ||
            field.offset != uint32_t(fd->storedOffset) || field.type != uint32_t(fd->storedType)) {
            return false;
        }
    }
    fieldRecord = storedTable + table.fields.offs;
    for (dbFieldDescriptor* fd = fieldListHead; fd != nullptr; fd = fd->nextInTable, fieldRecord += sizeof(dbField)) {
        dbField field;
        memcpy(&field, fieldRecord, sizeof field);
        fd->hashTable = field.hashTable;
        fd->tTree = field.tTree;
    }
    return true;
}

// Pairs fields by qualified name, whatever their order, and returns true when the stored records
// can stay as they are. Otherwise the previous type, offset and size tell where each old value
// lies; dbTypeAbsent marks a field the stored table lacks.
bool dbTableDescriptor::matchStoredFields(char* storedTable, bool dropUndeclaredFields) {
    dbTable table;
    memcpy(&table, storedTable, sizeof table);
    char* fields = storedTable + table.fields.offs;
    bool unchanged = table.fields.size == uint32_t(fieldCount);
    uint32_t matched = 0;
    for (dbFieldDescriptor* fd = fieldListHead; fd != nullptr; fd = fd->nextInTable) {
        fd->previousType = dbTypeAbsent;
        char* fieldRecord = fields;
        uint32_t i;
        for (i = 0; i < table.fields.size; i++, fieldRecord += sizeof(dbField)) {
            dbField field;
            memcpy(&field, fieldRecord, sizeof field);
            if (fd->qualifiedName != storedText(fieldRecord, field.name)) {
                continue;
            }
            int type = int(field.type);
            // Numbers and booleans convert among each other. A reference must still name the same
            // table, and the remaining kinds match only themselves.
            bool compatible =
                (fd->storedType == dbTypeReference && type == dbTypeReference &&
                 strcmp(storedText(fieldRecord, field.tableName), referencedName(fd)) == 0) ||
                (fd->storedType <= dbTypeReal8 && type <= dbTypeReal8) ||
                (fd->storedType == dbTypeString && type == dbTypeString) ||
                (fd->storedType >= dbTypeArray && fd->storedType == type);
            dbAssert(compatible);
            fd->previousType = type;
            fd->previousOffset = int(field.offset);
            fd->previousSize = int(field.size);
            if (type != fd->storedType || field.offset != uint32_t(fd->storedOffset)) {
                unchanged = false;
            }
            matched += 1;
            fd->hashTable = 0;
            fd->tTree = 0;
            // An index survives only if the key type is unchanged: after a change from a 4-byte to
            // an 8-byte integer both oids stay 0.
            if (type == fd->storedType) {
                if (fd->indexKinds & dbHashed) {
                    fd->hashTable = field.hashTable;
                    // Clearing the stored oid marks the index as taken over. Oids still set in the
                    // stored record afterwards belong to indices that no descriptor kept, so the
                    // record must be writable.
                    field.hashTable = 0;
                }
                if (fd->indexKinds & dbIndexed) {
                    fd->tTree = field.tTree;
                    field.tTree = 0;
                }
                memcpy(fieldRecord, &field, sizeof field);
            }
            break;
        }
        if (i == table.fields.size) {
            // A field the stored table lacks starts empty: the records need converting.
            unchanged = false;
        }
    }
    if (!dropUndeclaredFields) {
        // Each declared field matches at most one stored field, so a smaller count means the
        // stored table has fields the class no longer declares.
        dbAssert(matched == table.fields.size);
    }
    return unchanged;
}

// Works on the oids set by the matching methods, so it must follow them. The tree is looked at
// first, and a hash table counts only when there is no tree.
void dbTableDescriptor::takeIndexKindsFromStoredIndices() {
    auto inChain = [](dbFieldDescriptor* chain, dbFieldDescriptor* fd, bool tree) {
        for (; chain != nullptr; chain = tree ? chain->nextTreeIndexed : chain->nextHashIndexed) {
            if (chain == fd) {
                return true;
            }
        }
        return false;
    };
    for (dbFieldDescriptor* fd = fieldListHead; fd != nullptr; fd = fd->nextInTable) {
        // A stored index stays in use, so the field must be in its chain for the upkeep.
        if (fd->tTree != 0) {
            fd->indexKinds |= dbIndexed;
            // Pushing a field that already heads the chain would link it to itself and make walks
            // over the chain endless.
            if (!inChain(firstTreeIndexed, fd, true)) {
                fd->nextTreeIndexed = firstTreeIndexed;
                firstTreeIndexed = fd;
            }
        } else if (fd->hashTable != 0) {
            fd->indexKinds |= dbHashed;
            if (!inChain(firstHashIndexed, fd, false)) {
                fd->nextHashIndexed = firstHashIndexed;
                firstHashIndexed = fd;
            }
        }
    }
}

// Needs the referenced tables and the database to be set. If handleError returns, the remaining
// fields are still checked, so several mistakes can be reported in one pass.
void dbTableDescriptor::resolveInverseReferences() {
    for (dbFieldDescriptor* fd = firstWithInverse; fd != nullptr; fd = fd->nextWithInverse) {
        dbTableDescriptor* referenced =
            fd->storedType == dbTypeArray ? fd->components->referencedTable : fd->referencedTable;
        // The inverse must be a top-level column of the referenced table, since findColumn does
        // not enter structures.
        dbFieldDescriptor* inverse = referenced != nullptr ? referenced->findColumn(fd->inverseName) : nullptr;
        fd->inverseField = inverse;
        if (inverse == nullptr) {
            std::string message = std::string("Failed to locate inverse reference field ") +
                                  (referenced != nullptr ? referenced->name : "") + "." + textOrEmpty(fd->inverseName) +
                                  " for field " + name + "." + fd->qualifiedName;
            database->handleError(11, message.c_str(), 0);
        } else if (inverse->inverseName != fd->name) {
            std::string message = std::string("Inverse references for field ") + name + "." + fd->qualifiedName + " is " +
                                  referenced->name + "." + textOrEmpty(fd->inverseName) +
                                  ", but its inverse reference is " + textOrEmpty(inverse->inverseName);
            database->handleError(11, message.c_str(), 0);
        }
    }
}

// ---- the metatable ----

namespace {

// Follows the rule of dbResizeArrayField for a plain dbArrayMember: given data is borrowed,
// otherwise n new elements are owned. Old elements are not carried over, and an owned buffer is
// freed before its pointer is overwritten.
void resizeMetaFields(void* array, void* data, size_t n) {
    dbArrayMember* member = static_cast<dbArrayMember*>(array);
    if (member->allocated != 0) {
        delete[] static_cast<dbMetaField*>(member->data);
    }
    member->length = uint32_t(n);
    if (data != nullptr || n == 0) {
        member->data = data;
        member->allocated = 0;
    } else {
        member->data = new dbMetaField[n];
        member->allocated = uint32_t(n);
    }
}

// The order of the links fixes the stored offsets. In an element, three strings take 0, 8 and 16,
// and the five 4-byte fields 24 to 40, which makes 44 bytes. Reordering the calls would change the
// stored format.
dbFieldDescriptor* describeMetatable() {
    auto field = [](const char* name, size_t offset, size_t size) {
        return new dbFieldDescriptor(name, int(offset), int(size), 0);
    };
    dbFieldDescriptor* c = describeStringField(field("name", offsetof(dbMetaField, name), sizeof(char*)));
    linkFieldDescriptors(c, describeStringField(field("tableName", offsetof(dbMetaField, tableName), sizeof(char*))));
    linkFieldDescriptors(c, describeStringField(field("inverse", offsetof(dbMetaField, inverse), sizeof(char*))));
    linkFieldDescriptors(c, describeInt4Field(field("type", offsetof(dbMetaField, type), 4)));
    linkFieldDescriptors(c, describeInt4Field(field("offset", offsetof(dbMetaField, offset), 4)));
    linkFieldDescriptors(c, describeInt4Field(field("size", offsetof(dbMetaField, size), 4)));
    // No table descriptor is given, so the referenced table name is stored and compared as empty
    // text.
    linkFieldDescriptors(c, describeReferenceField(field("hashTable", offsetof(dbMetaField, hashTable), 4), nullptr));
    linkFieldDescriptors(c, describeReferenceField(field("tTree", offsetof(dbMetaField, tTree), 4), nullptr));
    dbFieldDescriptor* element = describeStructureField(field("[]", 0, sizeof(dbMetaField)), c);

    dbFieldDescriptor* t = describeStringField(field("name", offsetof(dbMetaTable, name), sizeof(char*)));
    linkFieldDescriptors(t, describeArrayField(field("fields", offsetof(dbMetaTable, fields), sizeof(dbArrayMember)),
                                               resizeMetaFields, element));
    linkFieldDescriptors(t, describeInt4Field(field("fixedSize", offsetof(dbMetaTable, fixedSize), 4)));
    linkFieldDescriptors(t, describeInt4Field(field("nRows", offsetof(dbMetaTable, nRows), 4)));
    linkFieldDescriptors(t, describeInt4Field(field("nColumns", offsetof(dbMetaTable, nColumns), 4)));
    linkFieldDescriptors(t, describeReferenceField(field("firstRow", offsetof(dbMetaTable, firstRow), 4), nullptr));
    linkFieldDescriptors(t, describeReferenceField(field("lastRow", offsetof(dbMetaTable, lastRow), 4), nullptr));
    return t;
}

}  // namespace

dbTableDescriptor& dbTableDescriptor::metatable() {
    // Built on first use, which makes it available during the initialisation of other globals. The
    // lambda corrects the column count once, before a caller can see the descriptor.
    static dbTableDescriptor& table = []() -> dbTableDescriptor& {
        static dbTableDescriptor descriptor(Unregistered{}, "Metatable", sizeof(dbMetaTable), describeMetatable);
        // The stored metatable counts five columns.
        descriptor.columnCount = 5;
        // layoutFields counted seven top-level fields. The replaced number is the one
        // matchesStoredTable compares and writeTableRecord stores.
        return descriptor;
    }();
    return table;
}

dbMetaTable::dbMetaTable()
    : name(nullptr), fields{0, nullptr, 0}, fixedSize(0), nRows(0), nColumns(0), firstRow(0), lastRow(0) {}

// Length 0 without data frees an owned buffer and leaves a borrowed one alone.
dbMetaTable::~dbMetaTable() { resizeMetaFields(&fields, nullptr, 0); }
