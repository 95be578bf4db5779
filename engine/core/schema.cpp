// Schema load at open: every registered table is bound to its stored table, converted when its
// definition changed, or added; indexes follow the declarations.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/class.h"
#include "engine/core/database.h"
#include "engine/core/internal/index_upkeep.h"
#include "engine/core/internal/table_members.h"

namespace {

dbTable* tableRecord(char* record) { return reinterpret_cast<dbTable*>(record); }

// The offset of the field array counts from the start of the table record, so the pointer is valid
// only while that record stays in place.
dbField* storedFields(char* table) { return reinterpret_cast<dbField*>(table + tableRecord(table)->fields.offs); }

const char* storedName(const dbTable* table) { return reinterpret_cast<const char*>(table) + table->name.offs; }

// A copy made for this database that is not bound yet is freed when the load leaves it.
struct dbUnboundCopy {
    dbTableDescriptor* copy = nullptr;
    ~dbUnboundCopy() {
        // A table oid of 0 means not bound. Once bindTable has set it, the copy belongs to the
        // database's list of tables and must outlive this guard.
        if (copy != nullptr && copy->tableOid == 0) {
            delete copy;
        }
    }
};

}  // namespace

// A descriptor is bound once, while its table oid is still 0. It goes to the head of the list, so
// the tables stand in reverse order of binding.
void dbDatabase::bindTable(dbTableDescriptor* desc, oid_t tableOid) {
    dbAssert(desc->tableOid == 0);
    desc->database = this;
    desc->tableOid = tableOid;
    desc->nextInDatabase = tables;
    tables = desc;
}

// The table record is itself a row of the meta table. It is allocated first, because binding needs
// its oid, and filled in last from the bound descriptor.
oid_t dbDatabase::addTable(dbTableDescriptor* desc) {
    oid_t tableOid = allocateRecord(dbMetaTableId, desc->tableRecordSize());
    bindTable(desc, tableOid);
    desc->writeTableRecord(getRow(tableOid));
    return tableOid;
}

// Writes the table record from the descriptor, keeping the table's rows. Indexes that the stored
// field records still name were not taken over by the descriptor and are dropped.
void dbDatabase::rewriteTableRecord(dbTableDescriptor* desc, oid_t tableOid) {
    char* stored = getRow(tableOid);
    const dbField* fields = storedFields(stored);
    for (uint32_t i = 0; i < tableRecord(stored)->fields.size; i++) {
        if (fields[i].hashTable != 0) {
            dbIndexUpkeep::hash().drop(this, fields[i].hashTable);
        }
        if (fields[i].tTree != 0) {
            dbIndexUpkeep::tree().drop(this, fields[i].tTree);
        }
    }
    // The chain's ends and the row count are saved before the record is reallocated and written
    // anew from the descriptor, then put back, or the table would lose its rows.
    uint32_t nRows = tableRecord(stored)->nRows;
    oid_t firstRow = tableRecord(stored)->firstRow;
    oid_t lastRow = tableRecord(stored)->lastRow;
    bindTable(desc, tableOid);
    char* record = reallocateRowArea(tableOid, desc->tableRecordSize());
    desc->writeTableRecord(record);
    dbTable* table = tableRecord(record);
    table->nRows = nRows;
    table->firstRow = firstRow;
    table->lastRow = lastRow;
}

// Rewrites every record of a table whose definition changed into the new layout, along the table's chain
// (checked as it goes, as every walk of the open).
void dbDatabase::convertRecords(oid_t tableOid, dbTableDescriptor* desc) {
    char* stored = getWritableRow(tableOid);
    // When the stored fields match well enough for the rows to stay as they are, only the table
    // record is rewritten.
    if (desc->matchStoredFields(stored, dropUndeclaredFields)) {
        rewriteTableRecord(desc, tableOid);
        return;
    }
    // A copy rather than a pointer, because rewriteTableRecord reallocates the record that holds
    // these values.
    const dbTable table = *tableRecord(stored);
    rewriteTableRecord(desc, tableOid);
    oid_t oid = table.firstRow;
    oid_t prev = 0;
    // The stored row count bounds the walk, so a chain that loops cannot keep it running.
    for (uint32_t n = 0; n < table.nRows; n++) {
        const char* old = getChainRow(oid, prev);
        size_t size = dbFieldDescriptor::measureConverted(desc->columnList, old, desc->fixedSize);
        // The old place is kept as an offset: the reallocation may change the base address, and
        // the old image is then found again from the new base.
        size_t oldPos = old - baseAddr;
        char* record = reallocateRowArea(oid, size);
        const char* oldImage = baseAddr + oldPos;
        // A row that stayed in place is both source and destination, so the new layout is built
        // aside and copied over behind the header.
        if (record == oldImage) {
            dbSmallBuffer buffer(size);
            memset(buffer.base(), 0, size);
            dbFieldDescriptor::convertStoredFields(desc->columnList, buffer.base(), oldImage, desc->fixedSize);
            memcpy(record + sizeof(dbRecord), buffer.base() + sizeof(dbRecord), size - sizeof(dbRecord));
        } else {
            memset(record + sizeof(dbRecord), 0, size - sizeof(dbRecord));
            dbFieldDescriptor::convertStoredFields(desc->columnList, record, oldImage, desc->fixedSize);
        }
        prev = oid;
        // The link is taken from the row's present place, as the old pointer may no longer be
        // valid. Conversion leaves the header alone, so the link is intact.
        oid = reinterpret_cast<dbRecord*>(record)->next;
    }
    checkChainEnd(prev, table.lastRow);
}

// Creates the indexes the table declares and lacks and forgets those it no longer declares; new
// indexes are filled from every record, along the table's checked chain. False when that needs an
// alteration that is not allowed.
bool dbDatabase::updateIndices(bool alter, dbTableDescriptor* desc) {
    // Row count and chain ends are copied out here, because creating indexes allocates storage and
    // may leave this pointer stale.
    const dbTable* table = tableRecord(getRow(desc->tableOid));
    size_t nRows = table->nRows;
    oid_t firstRow = table->firstRow;
    oid_t lastRow = table->lastRow;
    // Created indexes are kept apart per kind: a field may keep one kind while the other is new.
    std::vector<dbFieldDescriptor*> newHash, newTree;
    bool dropped = false;
    for (dbFieldDescriptor* fd = desc->fieldListHead; fd != nullptr; fd = fd->nextInTable) {
        // A structure field carries no index itself and is passed over.
        if (fd->storedType == dbTypeStructure) {
            continue;
        }
        if ((fd->indexKinds & dbHashed) && fd->hashTable == 0) {
            // Without permission to alter, an index may still be added while the table's record is
            // not shared. Dropping one needs the permission in every case.
            if (!alter && isShared(desc->tableOid)) {
                return false;
            }
            fd->hashTable = dbIndexUpkeep::hash().create(this, nRows);
            newHash.push_back(fd);
        } else if (!(fd->indexKinds & dbHashed) && fd->hashTable != 0) {
            if (!alter) {
                return false;
            }
            // Only the descriptor forgets the index here. The stored field record still names it,
            // and the last loop uses that name to drop it.
            fd->hashTable = 0;
            dropped = true;
        }
        // The T-tree follows the same rules as the hash index, independently of it: one field may
        // gain one kind and lose the other in the same pass.
        if ((fd->indexKinds & dbIndexed) && fd->tTree == 0) {
            if (!alter && isShared(desc->tableOid)) {
                return false;
            }
            fd->tTree = dbIndexUpkeep::tree().create(this, nRows);
            newTree.push_back(fd);
        } else if (!(fd->indexKinds & dbIndexed) && fd->tTree != 0) {
            if (!alter) {
                return false;
            }
            fd->tTree = 0;
            dropped = true;
        }
    }
    // With nothing created or forgotten, the stored field records already agree and the rows need
    // no walk.
    if (newHash.empty() && newTree.empty() && !dropped) {
        return true;
    }
    oid_t oid = firstRow;
    oid_t prev = 0;
    for (size_t n = 0; n < nRows; n++) {
        // The next oid is read before the inserts, which may allocate and move what the row
        // pointer refers to.
        oid_t next = reinterpret_cast<const dbRecord*>(getChainRow(oid, prev))->next;
        for (dbFieldDescriptor* fd : newHash) {
            dbIndexUpkeep::hash().insert(this, fd->hashTable, fd, oid, 2 * nRows);
        }
        for (dbFieldDescriptor* fd : newTree) {
            dbIndexUpkeep::tree().insert(this, fd->tTree, fd, oid, 0);
        }
        prev = oid;
        oid = next;
    }
    checkChainEnd(prev, lastRow);
    // The stored field records and the descriptor's list are stepped together, so they must have
    // the same order and number. Structure fields are included here, or the two would get out of
    // step.
    dbField* field = storedFields(getWritableRow(desc->tableOid));
    for (dbFieldDescriptor* fd = desc->fieldListHead; fd != nullptr; fd = fd->nextInTable, field++) {
        // A difference has two forms: stored 0 and declared 57 records the new index 57, while
        // stored 57 and declared 0 drops index 57 and stores 0. Two different nonzero oids would
        // break the rule that the assertion checks.
        if (field->hashTable != fd->hashTable) {
            if (field->hashTable != 0) {
                dbAssert(fd->hashTable == 0);
                dbIndexUpkeep::hash().drop(this, field->hashTable);
            }
            field->hashTable = fd->hashTable;
        }
        if (field->tTree != fd->tTree) {
            if (field->tTree != 0) {
                dbAssert(fd->tTree == 0);
                dbIndexUpkeep::tree().drop(this, field->tTree);
            }
            field->tTree = fd->tTree;
        }
    }
    return true;
}

// The descriptor of this database that is the given one or a copy of it.
dbTableDescriptor* dbDatabase::findTableDescriptor(dbTableDescriptor* desc) {
    // A registered descriptor may serve several databases through copies, so the search also
    // accepts a copy by its origin.
    for (dbTableDescriptor* t = tables; t != nullptr; t = t->nextInDatabase) {
        if (t == desc || t->copiedFrom == desc) {
            return t;
        }
    }
    return nullptr;
}

namespace {

// A stored text of a table record, proven at the open.
std::string_view storedText(const char* from, const dbVarying& text) { return std::string_view(from + text.offs, text.size - 1); }

// A name as a message shows it: a damaged one is not printed.
std::string shown(std::string_view name) {
    // Names that are empty, longer than 64 bytes or hold a byte outside 0x20 to 0x7e are replaced.
    // Bytes from 0x80 up fail the test whether char is signed or not.
    bool plain = !name.empty() && name.size() <= 64;
    for (char c : name) {
        plain = plain && c >= 0x20 && c < 0x7f;
    }
    return plain ? std::string(name) : std::string("(a damaged name)");
}

// The top-level field of a field's qualified name.
std::string_view topLevel(std::string_view name) { return name.substr(0, name.find_first_of(".[")); }

// The registered descriptor of this database of that name, or null.
dbTableDescriptor* declaredTable(dbDatabase* db, std::string_view name) {
    // Descriptors bound to another database are passed over, by the same test that loadSchema
    // applies.
    for (dbTableDescriptor* t = dbTableDescriptor::registry; t != nullptr; t = t->nextRegistered) {
        if ((t->database == nullptr || t->database == db || t->database == dbTableDescriptor::perDatabaseCopy()) &&
            name == t->name) {
            return t;
        }
    }
    return nullptr;
}

}  // namespace

// Compares the committed tables with the declarations in both directions and returns an empty text
// when each difference is named in the schema history, else a message about the first that is not.
// It changes nothing. Without a history there is no comparison.
std::string dbDatabase::unknownSchemaChange() const {
    if (schemaHistory == nullptr) {
        return std::string();
    }
    // Rows are found through the object index of the current root, not through getRow, so that the
    // committed state is what gets compared.
    const dbFileRoot& root = header->root[header->currentRoot];
    const offs_t* committedIndex = reinterpret_cast<const offs_t*>(baseAddr + root.indexOffset);
    auto record = [&](oid_t oid) { return baseAddr + committedIndex[oid]; };
    auto known = [](const std::vector<std::string>& changes, const std::string& name) {
        return std::find(changes.begin(), changes.end(), name) != changes.end();
    };
    auto refuse = [](const std::string& where, const char* why) {
        return "Database file was corrupted: invalid table record (" + where + ": " + why + ")";
    };
    const dbTable* meta = reinterpret_cast<const dbTable*>(record(dbMetaTableId));
    if (meta->nRows == 0) {
        return std::string();  // a new file: every table is added
    }
    std::set<std::string_view> storedNames;
    oid_t oid = meta->firstRow;
    // The step to the next table sits in the loop header, so it is also taken when a known dropped
    // table is skipped.
    for (uint32_t n = 0; n < meta->nRows; n++, oid = reinterpret_cast<const dbRecord*>(record(oid))->next) {
        const char* rec = record(oid);
        const dbTable* table = reinterpret_cast<const dbTable*>(rec);
        const std::string_view name = storedText(rec, table->name);
        const std::string where = "table " + shown(name);
        storedNames.insert(name);
        dbTableDescriptor* desc = declaredTable(const_cast<dbDatabase*>(this), name);
        if (desc == nullptr) {
            if (known(schemaHistory->dropped, std::string(name))) {
                continue;
            }
            return refuse(where, "the program declares no such table");
        }
        // Fields added or dropped over the builds move the others; with none of them, none moves.
        bool layoutChanged = false;
        // A different fixed size or field offset alone is not refused at once. It is judged after
        // all fields are seen, when it is known whether an added or dropped field explains it.
        bool moved = table->fixedSize != uint32_t(desc->fixedSize);
        std::set<std::string_view> storedFields;
        for (uint32_t i = 0; i < table->fields.size; i++) {
            // Each field record is the base for its own texts: the name and referenced table
            // offsets count from the field record, not from the table record.
            const char* at = rec + table->fields.offs + i * sizeof(dbField);
            const dbField* field = reinterpret_cast<const dbField*>(at);
            const std::string_view fieldName = storedText(at, field->name);
            storedFields.insert(fieldName);
            const dbFieldDescriptor* fd = desc->fieldListHead;
            while (fd != nullptr && fd->qualifiedName != fieldName) {
                fd = fd->nextInTable;
            }
            const std::string fieldWhere = where + ", field " + shown(fieldName);
            if (fd == nullptr) {
                // The history names whole top-level fields: for a table Person, the stored field
                // "home.city" is looked up as "Person.home", so one entry covers all parts of a
                // structure.
                if (!known(schemaHistory->dropped, std::string(name) + "." + std::string(topLevel(fieldName)))) {
                    return refuse(fieldWhere, "the program declares no such field");
                }
                layoutChanged = true;
                continue;
            }
            // A field that refers to no table is compared as an empty name.
            const char* referenced = fd->referencedTable != nullptr ? fd->referencedTable->name : "";
            if (field->type != uint32_t(fd->storedType) || storedText(at, field->tableName) != referenced) {
                return refuse(fieldWhere, "the program declares it of another type");
            }
            moved = moved || field->offset != uint32_t(fd->storedOffset);
        }
        // The other direction: fields that are declared but not stored must be listed as added.
        for (const dbFieldDescriptor* fd = desc->fieldListHead; fd != nullptr; fd = fd->nextInTable) {
            if (storedFields.count(fd->qualifiedName) == 0) {
                if (!known(schemaHistory->added, std::string(name) + "." + std::string(topLevel(fd->qualifiedName)))) {
                    return refuse(where + ", field " + fd->qualifiedName, "the file lacks a field the program declares");
                }
                layoutChanged = true;
            }
        }
        if (moved && !layoutChanged) {
            return refuse(where, "its fields lie elsewhere than the program declares");
        }
    }
    // Likewise for tables: a declared one that the file lacks must be listed as added.
    for (dbTableDescriptor* t = dbTableDescriptor::registry; t != nullptr; t = t->nextRegistered) {
        if ((t->database == nullptr || t->database == this || t->database == dbTableDescriptor::perDatabaseCopy()) &&
            storedNames.count(t->name) == 0 && !known(schemaHistory->added, t->name)) {
            return refuse("table " + std::string(t->name), "the file lacks a table the program declares");
        }
    }
    return std::string();
}

// Runs as one transaction. Every fitting descriptor is first bound, converted or added, then
// references between tables are resolved, then fetch plans are made. Each refusal rolls back and
// returns false, while a dbException rolls back and goes on to the caller.
bool dbDatabase::loadSchema(bool alter) {
    bool writable = !isReadOnlyMode();
    if (!beginTransaction(writable ? lockExclusive : lockShared)) {
        return false;
    }
    try {
        const dbTable* meta = reinterpret_cast<const dbTable*>(getRow(dbMetaTableId));
        // These values are read once. The search wraps at the remembered last table, so it stays
        // within the tables the file had before this load added any.
        oid_t firstTable = meta->firstRow;
        oid_t lastTable = meta->lastRow;
        uint32_t nTables = meta->nRows;
        oid_t position = firstTable;

        for (dbTableDescriptor* registered = dbTableDescriptor::registry; registered != nullptr;
             registered = registered->nextRegistered) {
            if (registered->database != nullptr && registered->database != this &&
                registered->database != dbTableDescriptor::perDatabaseCopy()) {
                continue;
            }
            // Declared inside the loop so that a copy left unbound is freed on each way out of the
            // pass, including the early returns and an exception.
            dbUnboundCopy copy;
            dbTableDescriptor* desc = registered;
            if (desc->database == dbTableDescriptor::perDatabaseCopy()) {
                desc = copy.copy = desc->makeDatabaseCopy();
            }
            for (dbFieldDescriptor* fd = desc->fieldListHead; fd != nullptr; fd = fd->nextInTable) {
                // A descriptor may still hold index oids from an earlier load. They start at 0 so
                // that updateIndices does not take them for indexes of this file.
                fd->hashTable = 0;
                fd->tTree = 0;
                fd->layoutFlags &= ~dbIndexedValueChanged;
            }

            // Look around the stored tables once, from where the last one was found.
            oid_t found = 0;
            oid_t oid = position;
            // With stored tables A, B, C and the last match at B, the search visits B, C, A.
            // Declarations in stored order are thus found within two comparisons, and an unknown
            // name costs one full round.
            for (uint32_t n = 0; n < nTables; n++) {
                const dbTable* table = reinterpret_cast<const dbTable*>(getRow(oid));
                if (strcmp(storedName(table), desc->name) == 0) {
                    found = oid;
                    break;
                }
                oid = oid == lastTable ? firstTable : table->next;
            }

            if (found != 0) {
                position = found;
                if (desc->matchesStoredTable(getRow(found))) {
                    bindTable(desc, found);
                } else {
                    // A read-only process cannot convert either.
                    if (!alter || !writable) {
                        handleError(DatabaseOpenError, "Incompatible class definition in application");
                        rollback();
                        return false;
                    }
                    lock();
                    modified = true;
                    // An empty table has no rows to convert, so its record alone is rewritten.
                    if (reinterpret_cast<const dbTable*>(getRow(found))->nRows != 0) {
                        convertRecords(found, desc);
                    } else {
                        rewriteTableRecord(desc, found);
                    }
                }
                // Must come before updateIndices, which compares the index kinds with the index
                // oids and would act on any mismatch.
                desc->takeIndexKindsFromStoredIndices();
            } else {
                if (!writable) {
                    handleError(DatabaseOpenError, "New table definition can not be added to read only database");
                    rollback();
                    return false;
                }
                addTable(desc);
                modified = true;
            }
            // A read-only process skips this and leaves the stored indexes as they are.
            if (writable && !updateIndices(alter, desc)) {
                handleError(DatabaseOpenError, "Failed to alter indices with active applications");
                rollback();
                return false;
            }
        }

        // A separate pass, because findTableDescriptor searches the bound tables and a reference
        // may point to one bound later. The fields of a copy still refer to registered
        // descriptors, which are replaced here by those of this database.
        for (dbTableDescriptor* desc = tables; desc != nullptr; desc = desc->nextInDatabase) {
            if (desc->copiedFrom != nullptr) {
                for (dbFieldDescriptor* fd = desc->fieldListHead; fd != nullptr; fd = fd->nextInTable) {
                    if (fd->storedType == dbTypeReference && fd->referencedTable != nullptr) {
                        fd->referencedTable = findTableDescriptor(fd->referencedTable);
                    }
                }
            }
            desc->resolveInverseReferences();
        }
        // Plans are made only after the references of all tables are resolved.
        for (dbTableDescriptor* desc = tables; desc != nullptr; desc = desc->nextInDatabase) {
            desc->makeFetchPlan();
        }
        // What the tables hold is known from the start: the process's own changes keep it so.
        tableMembers->gatherAll(this, tables, monitor->commitCount, modified);
    } catch (dbException&) {
        rollback();
        throw;
    }
    commit();
    return true;
}
