// T-tree index: a height-balanced tree of nodes each holding a sorted run of record oids, kept in the file.
// Keys are never copied into the tree: every comparison reads them from the records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "engine/core/class.h"
#include "engine/core/file.h"
#include "engine/index/internal/hashtab.h"

class dbDatabase;
class dbExprNode;

// The tree's header (dbTtree) and nodes (dbTtreeNode) are objects of the file: see file.h.

// Compares two keys of a field by its stored type; a string key is the address of its text.
int compareTreeKeys(const void* a, const void* b, int type, size_t size, dbRawComparator comparator);

class dbTreeIndex {
  public:
    // A new empty tree; returns its header oid.
    static oid_t create(dbDatabase* db);
    static void insert(dbDatabase* db, oid_t treeOid, oid_t recordOid, int type, size_t storedSize,
                       dbRawComparator comparator, size_t storedOffset);
    // Removes the record's item; the record must be in the tree.
    static void remove(dbDatabase* db, oid_t treeOid, oid_t recordOid, int type, size_t storedSize,
                       dbRawComparator comparator, size_t storedOffset);
    // Frees every node; the tree is empty after it.
    static void clear(dbDatabase* db, oid_t treeOid);
    // Frees every node and the header.
    static void drop(dbDatabase* db, oid_t treeOid);
    // Hands the records whose keys lie in the context's range and that pass its filter to the cursor,
    // in ascending key order, until the cursor refuses one.
    static void find(dbDatabase* db, oid_t treeOid, dbSearchContext& sc);
    // Every record of the tree in key order, until the cursor refuses one.
    static void walkAscending(dbDatabase* db, oid_t treeOid, dbIndexSink* cursor);
    static void walkDescending(dbDatabase* db, oid_t treeOid, dbIndexSink* cursor);
    // The same walks over the records that satisfy the condition.
    static void walkAscendingFiltered(dbDatabase* db, oid_t treeOid, dbIndexSink* cursor,
                                      const dbExprNode* condition);
    static void walkDescendingFiltered(dbDatabase* db, oid_t treeOid, dbIndexSink* cursor,
                                       const dbExprNode* condition);
    // Hands every node's run of record oids to `visit`, in no particular order; no record is read.
    static void visitRecords(dbDatabase* db, oid_t treeOid, const std::function<void(const oid_t*, size_t)>& visit);
};
