// The indexes as the record operations and the schema load keep them up to date. The index layer
// supplies the two kinds (hash index and T-tree) when the program starts; core reaches them only here.
#pragma once

#include <cstddef>
#include <functional>

#include "engine/core/file.h"

class dbDatabase;
class dbFieldDescriptor;

class dbIndexUpkeep {
  public:
    // A new empty index for a table of about `expectedRows` records; returns its header oid.
    virtual oid_t create(dbDatabase* db, size_t expectedRows) const = 0;
    // Adds the record under its value of the field. A hash index doubles first while it is smaller
    // than the growth bound and crowded (bound 0: never); a T-tree ignores the bound.
    virtual void insert(dbDatabase* db, oid_t indexOid, const dbFieldDescriptor* fd, oid_t recordOid,
                        size_t growthBound) const = 0;
    // Removes the record; it must be in the index.
    virtual void remove(dbDatabase* db, oid_t indexOid, const dbFieldDescriptor* fd, oid_t recordOid) const = 0;
    // Empties the index.
    virtual void clear(dbDatabase* db, oid_t indexOid) const = 0;
    // Frees the index and its header.
    virtual void drop(dbDatabase* db, oid_t indexOid) const = 0;

    static const dbIndexUpkeep& hash();
    static const dbIndexUpkeep& tree();

    // Hands the oids of every record in a T-tree to `visit`, a node's run of them at a time, without
    // reading a record.
    typedef void (*TreeVisit)(dbDatabase* db, oid_t treeOid, const std::function<void(const oid_t*, size_t)>& visit);
    static void visitTree(dbDatabase* db, oid_t treeOid, const std::function<void(const oid_t*, size_t)>& visit);

    // Called once, at static start-up, by the index layer.
    static void install(const dbIndexUpkeep* hashKind, const dbIndexUpkeep* treeKind, TreeVisit treeVisit);

  protected:
    ~dbIndexUpkeep() = default;
};
