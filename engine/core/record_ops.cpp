// Record operations through table descriptors: insert, update, remove, remove all, with the upkeep of
// inverse references and indexes.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/class.h"
#include "engine/core/database.h"
#include "engine/core/internal/index_upkeep.h"
#include "engine/core/internal/table_members.h"

namespace {

// The one place where record operations reach the hash indexes.
void hashIndexInsert(dbDatabase* db, dbFieldDescriptor* fd, oid_t oid, size_t growthBound) {
    // The growth bound comes from the caller: insertRecord passes the table's row count, while
    // update, which adds no row, passes 0.
    dbIndexUpkeep::hash().insert(db, fd->hashTable, fd, oid, growthBound);
}
void hashIndexRemove(dbDatabase* db, dbFieldDescriptor* fd, oid_t oid) {
    dbIndexUpkeep::hash().remove(db, fd->hashTable, fd, oid);
}
void hashIndexClear(dbDatabase* db, dbFieldDescriptor* fd) {
    dbIndexUpkeep::hash().clear(db, fd->hashTable);
}

// The one place where record operations reach the T-trees.
void treeIndexInsert(dbDatabase* db, dbFieldDescriptor* fd, oid_t oid) {
    dbIndexUpkeep::tree().insert(db, fd->tTree, fd, oid, 0);
}
void treeIndexRemove(dbDatabase* db, dbFieldDescriptor* fd, oid_t oid) {
    dbIndexUpkeep::tree().remove(db, fd->tTree, fd, oid);
}
void treeIndexClear(dbDatabase* db, dbFieldDescriptor* fd) {
    dbIndexUpkeep::tree().clear(db, fd->tTree);
}

// The value is copied out, so the address needs no alignment for T. The result is detached from
// the record: a changed copy reaches storage only through writeAs.
template <class T>
T readAs(const char* at) {
    T value;
    memcpy(&value, at, sizeof value);
    return value;
}

template <class T>
void writeAs(char* at, T value) {
    memcpy(at, &value, sizeof value);
}

// Relies on the record header beginning with its size as a 32-bit number.
uint32_t recordSize(const char* record) { return readAs<uint32_t>(record); }

// The oids held by a stored array of references.
std::vector<oid_t> storedReferences(const char* record, const dbFieldDescriptor* fd) {
    // The offset in a dbVarying counts from the start of the record, not from the field. With offs
    // 40 and size 3, the elements are the three oids from byte 40 on.
    dbVarying v = readAs<dbVarying>(record + fd->storedOffset);
    std::vector<oid_t> oids(v.size);
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (v.size != 0) {
        memcpy(oids.data(), record + v.offs, v.size * sizeof(oid_t));
    }
    return oids;
}

// The oids held by an array of references of a program record.
std::vector<oid_t> memberReferences(const char* record, const dbFieldDescriptor* fd) {
    // A program record holds its array by pointer and length, unlike the stored form, where an
    // offset leads to the elements.
    const dbArrayMember* array = reinterpret_cast<const dbArrayMember*>(record + fd->memberOffset);
    std::vector<oid_t> oids(array->length);
    if (array->length != 0) {
        memcpy(oids.data(), array->data, array->length * sizeof(oid_t));
    }
    return oids;
}

// Looks for the oid from `start` forward, then backward; a match moves `start` past it.
bool findFrom(const std::vector<oid_t>& oids, oid_t oid, size_t& start) {
    // Two lists in the same order match on the first comparison each time: looking up 5, 7, 9 in
    // {5, 7, 9} moves the start from 0 to 1, 2 and 3. A miss leaves the start where it was, after
    // scanning the whole list.
    for (size_t i = start; i < oids.size(); i++) {
        if (oids[i] == oid) {
            start = i + 1;
            return true;
        }
    }
    // The test decrements before the body runs, so a start of 2 visits elements 1 and 0, and a
    // start of 0 visits none without wrapping the unsigned index.
    for (size_t i = std::min(start, oids.size()); i-- > 0;) {
        if (oids[i] == oid) {
            start = i + 1;
            return true;
        }
    }
    return false;
}

// Integer division drops the remainder: 13 with alignment 4 gives 16 / 4 * 4 = 16, and 16 gives 19
// / 4 * 4 = 16 again. The alignment must not be 0.
size_t roundUp(size_t value, size_t alignment) { return (value + alignment - 1) / alignment * alignment; }

}  // namespace

// Takes the record out of every inverse field it is registered in.
void dbDatabase::removeInverseReferences(dbTableDescriptor* table, oid_t oid) {
    // The chain lists the records whose removal is in progress. A cascade re-enters this method
    // through remove, and removeInverseReference skips targets on the chain, so records that refer
    // to each other do not remove one another endlessly.
    std::vector<oid_t>& chain = removedRecords;
    chain.push_back(oid);
    for (dbFieldDescriptor* fd = table->firstWithInverse; fd != nullptr; fd = fd->nextWithInverse) {
        if (fd->storedType == dbTypeArray) {
            size_t n = readAs<dbVarying>(getRow(oid) + fd->storedOffset).size;
            while (n-- > 0) {
                // The record may have moved: read the element again each time.
                const char* record = getRow(oid);
                dbVarying v = readAs<dbVarying>(record + fd->storedOffset);
                // The index was counted from the size read before the loop, so it is checked
                // against the size read just now.
                if (n < v.size) {
                    oid_t target = readAs<oid_t>(record + v.offs + n * sizeof(oid_t));
                    if (target != 0) {
                        removeInverseReference(fd, oid, target);
                    }
                }
            }
        } else {
            oid_t target = readAs<oid_t>(getRow(oid) + fd->storedOffset);
            if (target != 0) {
                removeInverseReference(fd, oid, target);
            }
        }
    }
    // Nested removals push and pop in pairs, so the last entry is this record's own again.
    chain.pop_back();
}

// Undoes one link from the target's side. Either the target loses one mention of fromOid, or, for
// a cascading field whose target has no further reference in its inverse, the whole target is
// removed through remove, which comes back here for the target's own links.
void dbDatabase::removeInverseReference(dbFieldDescriptor* fd, oid_t fromOid, oid_t targetOid) {
    const std::vector<oid_t>& chain = removedRecords;
    dbFieldDescriptor* inverse = fd->inverseField;
    // The record under update is skipped because update overwrites its fields from the program's
    // record afterwards, so a change made here would be lost. Targets on the chain are themselves
    // being removed.
    if (inverse == nullptr || targetOid == fromOid || targetOid == updatedRecordId || !isLiveObject(targetOid) ||
        std::find(chain.begin(), chain.end(), targetOid) != chain.end()) {
        return;
    }
    char* record = getWritableRow(targetOid);
    if (fd->indexKinds & dbCascadeDelete) {
        // A single inverse field always counts as the last link. For an array the size decides:
        // with one element the target is removed, with two it stays and loses one element.
        bool single = inverse->storedType != dbTypeArray ||
                      readAs<dbVarying>(record + inverse->storedOffset).size < 2;
        if (single) {
            remove(inverse->ownerTable, targetOid);
            return;
        }
    }
    if (inverse->storedType == dbTypeArray) {
        dbVarying v = readAs<dbVarying>(record + inverse->storedOffset);
        char* elements = record + v.offs;
        // One mention is erased, the last: removing 4 from {4, 9, 4} leaves {4, 9}. The row keeps
        // its size and the array its offset, so insertInverseReference can use the freed room
        // later.
        for (size_t i = v.size; i-- > 0;) {
            if (readAs<oid_t>(elements + i * sizeof(oid_t)) == fromOid) {
                memmove(elements + i * sizeof(oid_t), elements + (i + 1) * sizeof(oid_t),
                        (v.size - i - 1) * sizeof(oid_t));
                v.size -= 1;
                writeAs(record + inverse->storedOffset, v);
                break;
            }
        }
    } else if (readAs<oid_t>(record + inverse->storedOffset) == fromOid) {
        // A target that refers to some other record by now keeps that link.
        writeAs<oid_t>(record + inverse->storedOffset, 0);
    }
    refreshCursors(targetOid, false);
}

// Adds fromOid to the target's inverse field. A single field is overwritten in place, while an
// array grows by one element, which may reallocate the target's row. Callers must therefore fetch
// row pointers again afterwards.
void dbDatabase::insertInverseReference(dbFieldDescriptor* fd, oid_t fromOid, oid_t targetOid) {
    dbFieldDescriptor* inverse = fd->inverseField;
    if (inverse == nullptr || fromOid == targetOid || !isLiveObject(targetOid)) {
        return;
    }
    if (inverse->storedType != dbTypeArray) {
        writeAs<oid_t>(getWritableRow(targetOid) + inverse->storedOffset, fromOid);
        refreshCursors(targetOid, false);
        return;
    }
    dbTableDescriptor* table = inverse->ownerTable;
    const char* old = getRow(targetOid);
    dbVarying v = readAs<dbVarying>(old + inverse->storedOffset);
    size_t n = v.size;
    size_t end = table->fixedSize;
    size_t largestOtherBody = dbFieldDescriptor::measureVariablePartsExcept(table->columnList, inverse, old, end);
    // The array body goes behind the other variable parts, so that it can grow without moving
    // them, and begins at a multiple of 4 to suit its oids.
    size_t start = roundUp(end, 4);
    size_t size = recordSize(old);
    // Growing doubles the room for elements. With start 40 and n 3 the array needs 56 bytes; a row
    // of 48 becomes 40 + 8 * 4 = 72, which holds eight oids, so the next four appends fit without
    // growing.
    size_t newSize = size < start + 4 * (n + 1) ? start + 8 * (n + 1) : size;

    // The old image is saved before the reallocation, because repacking in place would overwrite
    // bodies that are still to be read. Afterwards the old pointer serves only to tell whether the
    // row moved.
    dbSmallBuffer copy(size);
    memcpy(copy.base(), old, size);
    char* record = reallocateRowArea(targetOid, newSize);
    if (record == old && v.offs == start && largestOtherBody < start) {
        // The array is the last body and has room: append in place.
        writeAs<oid_t>(record + start + n * sizeof(oid_t), fromOid);
    } else {
        // Clearing starts behind the dbRecord header, which holds the row's size and its link in
        // the table's chain.
        memset(record + sizeof(dbRecord), 0, newSize - sizeof(dbRecord));
        dbFieldDescriptor::repackWithout(table->columnList, inverse, record, copy.base(), table->fixedSize);
        if (n != 0) {
            memcpy(record + start, copy.base() + v.offs, n * sizeof(oid_t));
        }
        writeAs<oid_t>(record + start + n * sizeof(oid_t), fromOid);
    }
    // Both paths end here: the append has to raise the size, and the repacking cleared the field's
    // size and offset along with the rest.
    v.size = uint32_t(n + 1);
    v.offs = uint32_t(start);
    writeAs(record + inverse->storedOffset, v);
    refreshCursors(targetOid, false);
}

// The row is stored completely before inverse fields and indexes are touched, since index upkeep
// gets only the field and the oid and must find the key in the stored row.
void dbDatabase::insertRecord(dbTableDescriptor* table, oid_t* ref, void const* record) {
    dbAssert(opened);
    lock();
    setDirty();  // refused after a failed flush, like every other change
    const char* source = static_cast<const char*>(record);
    size_t size = dbFieldDescriptor::measurePackedSize(table->columnList, source, table->fixedSize);
    oid_t oid = allocateRecord(table->tableOid, size);
    char* stored = getRow(oid);
    memset(stored + sizeof(dbRecord), 0, size - sizeof(dbRecord));
    dbFieldDescriptor::packRecordFields(table->columnList, stored, source, table->fixedSize);
    *ref = oid;
    // The stamp from before the change goes to the memo: with a stamp of 7, the memo is told 7 and
    // the table moves on to 8.
    const uint64_t stampBefore = table->changeStamp++;

    for (dbFieldDescriptor* fd = table->firstWithInverse; fd != nullptr; fd = fd->nextWithInverse) {
        if (fd->storedType == dbTypeArray) {
            // The targets are copied out first, as adding the inverse references can reallocate
            // rows while the loop runs.
            std::vector<oid_t> targets = memberReferences(source, fd);
            for (size_t i = targets.size(); i-- > 0;) {
                if (targets[i] != 0) {
                    insertInverseReference(fd, oid, targets[i]);
                }
            }
        } else {
            oid_t target = readAs<oid_t>(source + fd->memberOffset);
            if (target != 0) {
                insertInverseReference(fd, oid, target);
            }
        }
    }
    size_t rows = readAs<dbTable>(getRow(table->tableOid)).nRows;
    for (dbFieldDescriptor* fd = table->firstHashIndexed; fd != nullptr; fd = fd->nextHashIndexed) {
        hashIndexInsert(this, fd, oid, rows);
    }
    for (dbFieldDescriptor* fd = table->firstTreeIndexed; fd != nullptr; fd = fd->nextTreeIndexed) {
        treeIndexInsert(this, fd, oid);
    }
    tellSelectionMemo(dbProcessMemo::tableChange::inserted, table, oid, stampBefore);
}

void dbDatabase::tellSelectionMemo(dbProcessMemo::tableChange::kindOf kind, dbTableDescriptor* table, oid_t oid,
                                   uint64_t stampBefore) {
    if (selectionsMemo != nullptr) {
        selectionsMemo->changed({kind, table, oid, monitor->commitCount, stampBefore});
    }
}

// The order matters: changed keys are marked and old index entries removed while the old image is
// still stored, then the new image is written, and only then are the new entries added.
void dbDatabase::update(oid_t oid, dbTableDescriptor* table, void const* record) {
    dbAssert(opened);
    lock();
    const char* source = static_cast<const char*>(record);
    size_t size = dbFieldDescriptor::measurePackedSize(table->columnList, source, table->fixedSize);
    // Compares the stored row with the program's record, so it has to run before the row is
    // overwritten. The marks steer the index loops below and are cleared at the end.
    dbFieldDescriptor::markChangedKeys(table->columnList, getRow(oid), source);
    bool watchedValueChanged = false;
    for (dbFieldDescriptor* fd = table->fieldListHead; fd != nullptr; fd = fd->nextInTable) {
        watchedValueChanged |= (fd->layoutFlags & dbIndexedValueChanged) && fd->watched.load(std::memory_order_relaxed);
    }
    if (watchedValueChanged && selectionsMemo != nullptr) {
        // The memo is told twice: here while the old values can still be read, and after the new
        // ones are stored and indexed.
        selectionsMemo->updating(table, oid, monitor->commitCount);
    }

    // Set only while links are being changed: a cascade started below may lead back to this
    // record, and removeInverseReference then leaves it alone.
    updatedRecordId = oid;
    for (dbFieldDescriptor* fd = table->firstWithInverse; fd != nullptr; fd = fd->nextWithInverse) {
        if (fd->storedType == dbTypeArray) {
            std::vector<oid_t> oldTargets = storedReferences(getRow(oid), fd);
            std::vector<oid_t> newTargets = memberReferences(source, fd);
            // Only differences cause work. From {3, 5, 8} to {3, 8, 9}, the first pass finds 3 and
            // 8 and unlinks 5, and the second links 9.
            size_t position = 0;
            for (oid_t target : oldTargets) {
                if (target != 0 && !findFrom(newTargets, target, position)) {
                    removeInverseReference(fd, oid, target);
                }
            }
            // The position now counts in the other list, so it starts over.
            position = 0;
            for (oid_t target : newTargets) {
                if (target != 0 && !findFrom(oldTargets, target, position)) {
                    insertInverseReference(fd, oid, target);
                }
            }
        } else {
            oid_t oldTarget = readAs<oid_t>(getRow(oid) + fd->storedOffset);
            oid_t newTarget = readAs<oid_t>(source + fd->memberOffset);
            if (oldTarget != newTarget) {
                if (oldTarget != 0) {
                    removeInverseReference(fd, oid, oldTarget);
                }
                if (newTarget != 0) {
                    insertInverseReference(fd, oid, newTarget);
                }
            }
        }
    }
    updatedRecordId = 0;

    // The removal gets no key, only the field and the oid, so it must come before the new image
    // replaces the old key.
    for (dbFieldDescriptor* fd = table->firstHashIndexed; fd != nullptr; fd = fd->nextHashIndexed) {
        if (fd->layoutFlags & dbIndexedValueChanged) {
            hashIndexRemove(this, fd, oid);
        }
    }
    for (dbFieldDescriptor* fd = table->firstTreeIndexed; fd != nullptr; fd = fd->nextTreeIndexed) {
        if (fd->layoutFlags & dbIndexedValueChanged) {
            treeIndexRemove(this, fd, oid);
        }
    }

    // Fetched only now, because the upkeep above may have moved rows.
    char* old = getRow(oid);
    char* stored = reallocateRowArea(oid, size);
    if (stored == old) {
        // The program's record may point into the stored one: build the image aside first.
        dbSmallBuffer image(size);
        memset(image.base(), 0, size);
        dbFieldDescriptor::packRecordFields(table->columnList, image.base(), source, table->fixedSize);
        // The header part of the image is all zeros and is left out; copying it would wipe the
        // row's size and chain link.
        memcpy(stored + sizeof(dbRecord), image.base() + sizeof(dbRecord), size - sizeof(dbRecord));
    } else {
        memset(stored + sizeof(dbRecord), 0, size - sizeof(dbRecord));
        dbFieldDescriptor::packRecordFields(table->columnList, stored, source, table->fixedSize);
    }
    modified = true;

    for (dbFieldDescriptor* fd = table->firstHashIndexed; fd != nullptr; fd = fd->nextHashIndexed) {
        if (fd->layoutFlags & dbIndexedValueChanged) {
            hashIndexInsert(this, fd, oid, 0);
        }
    }
    for (dbFieldDescriptor* fd = table->firstTreeIndexed; fd != nullptr; fd = fd->nextTreeIndexed) {
        if (fd->layoutFlags & dbIndexedValueChanged) {
            treeIndexInsert(this, fd, oid);
        }
    }
    if (watchedValueChanged) {
        // The table's stamp advances only when a watched key changed; other updates leave it as it
        // is.
        tellSelectionMemo(dbProcessMemo::tableChange::updated, table, oid, table->changeStamp++);
    }
    // The marks live in the descriptor, which later updates share, so none may be left set.
    for (dbFieldDescriptor* fd = table->fieldListHead; fd != nullptr; fd = fd->nextInTable) {
        fd->layoutFlags &= ~dbIndexedValueChanged;
    }
    refreshCursors(oid, false);
}

// The row is released last: its links and keys are still read from it by the inverse and index
// upkeep.
void dbDatabase::remove(dbTableDescriptor* table, oid_t oid) {
    dbAssert(opened);
    lock();
    setDirty();  // refused after a failed flush, like every other change
    removeInverseReferences(table, oid);
    tellSelectionMemo(dbProcessMemo::tableChange::removed, table, oid, table->changeStamp++);
    for (dbFieldDescriptor* fd = table->firstHashIndexed; fd != nullptr; fd = fd->nextHashIndexed) {
        hashIndexRemove(this, fd, oid);
    }
    for (dbFieldDescriptor* fd = table->firstTreeIndexed; fd != nullptr; fd = fd->nextTreeIndexed) {
        treeIndexRemove(this, fd, oid);
    }
    releaseRow(table->tableOid, oid);
    refreshCursors(oid, true);
}

void dbDatabase::removeAll(dbTableDescriptor* table) {
    dbAssert(opened);
    lock();
    setDirty();  // refused after a failed flush, like every other change
    char* tableRecord = getWritableRow(table->tableOid);
    dbTable header = readAs<dbTable>(tableRecord);
    // The first row is remembered before the header is emptied, since the walk below starts from
    // it.
    oid_t oid = header.firstRow;
    header.firstRow = header.lastRow = 0;
    header.nRows = 0;
    writeAs(tableRecord, header);
    tableMembers->emptied(table->tableOid, monitor->commitCount);
    table->changeStamp += 1;
    while (oid != 0) {
        // The link is read before the row is released and its oid given back.
        oid_t next = readAs<dbRecord>(getRow(oid)).next;
        removeInverseReferences(table, oid);
        // Position and size are taken after the inverse upkeep, which may have moved the row.
        offs_t pos = getPos(oid);
        size_t size = recordSize(getRow(oid));
        if (isShared(oid)) {
            shadowBitmapPages(pos, size);  // the commit releases it
        } else {
            free(pos, size);
        }
        freeIds(oid, 1);
        oid = next;
    }
    // The indexes are cleared as a whole instead of entry by entry for each row.
    for (dbFieldDescriptor* fd = table->firstHashIndexed; fd != nullptr; fd = fd->nextHashIndexed) {
        hashIndexClear(this, fd);
    }
    for (dbFieldDescriptor* fd = table->firstTreeIndexed; fd != nullptr; fd = fd->nextTreeIndexed) {
        treeIndexClear(this, fd);
    }
}

// Open cursors of the calling thread follow the record: they forget it when it is removed, else fetch
// it again.
void dbDatabase::refreshCursors(oid_t oid, bool removed) {
    if (dbDatabaseThreadContext* ctx = threadContext.get()) {
        // The cursors form a ring with the context's own node as its head, so the walk ends on
        // coming back to that node.
        for (dbL2List* node = ctx->cursors.next; node != &ctx->cursors; node = node->next) {
            static_cast<dbTransactionCursor*>(node)->recordChanged(oid, removed);
        }
    }
}
