#include "engine/core/internal/index_upkeep.h"

#include "engine/core/sync.h"

namespace {
const dbIndexUpkeep* hashIndexes = nullptr;
const dbIndexUpkeep* treeIndexes = nullptr;
}  // namespace

void dbIndexUpkeep::install(const dbIndexUpkeep* hashKind, const dbIndexUpkeep* treeKind) {
    hashIndexes = hashKind;
    treeIndexes = treeKind;
}

const dbIndexUpkeep& dbIndexUpkeep::hash() {
    if (hashIndexes == nullptr) {
        dbFatalError("the program is built without the index layer");
    }
    return *hashIndexes;
}

const dbIndexUpkeep& dbIndexUpkeep::tree() {
    if (treeIndexes == nullptr) {
        dbFatalError("the program is built without the index layer");
    }
    return *treeIndexes;
}
