/*
 * Holds the two index kinds and the tree walk that install registers, and stops with a fatal error
 * when one is used while still null.
 */
#include "engine/core/internal/index_upkeep.h"

#include "engine/core/sync.h"

namespace {
// Null is a constant initialiser, in place before dynamic initialisation, so an install during
// another file's static start-up is not overwritten.
const dbIndexUpkeep* hashIndexes = nullptr;
const dbIndexUpkeep* treeIndexes = nullptr;
dbIndexUpkeep::TreeVisit treeVisitor = nullptr;
}  // namespace

void dbIndexUpkeep::install(const dbIndexUpkeep* hashKind, const dbIndexUpkeep* treeKind, TreeVisit treeVisit) {
    hashIndexes = hashKind;
    treeIndexes = treeKind;
    treeVisitor = treeVisit;
}

void dbIndexUpkeep::visitTree(dbDatabase* db, oid_t treeOid, const std::function<void(const oid_t*, size_t)>& visit) {
    if (treeVisitor == nullptr) {
        dbFatalError("the program is built without the index layer");
    }
    treeVisitor(db, treeOid, visit);
}

const dbIndexUpkeep& dbIndexUpkeep::hash() {
    if (hashIndexes == nullptr) {
        dbFatalError("the program is built without the index layer");
    }
    // Install kept only the pointer, so the object must outlive every use.
    return *hashIndexes;
}

const dbIndexUpkeep& dbIndexUpkeep::tree() {
    if (treeIndexes == nullptr) {
        dbFatalError("the program is built without the index layer");
    }
    return *treeIndexes;
}
