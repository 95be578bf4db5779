// The process-wide table of interned names: keywords, identifiers, table and field names.
#pragma once

#include <cstdint>

#include "engine/core/sync.h"

class dbSymbolTable {
  public:
    // Interns the name. When it is already present, the caller's pointer is replaced by the stored
    // one and the stored tag is returned (the tag passed in is ignored). Otherwise the name is kept
    // (copied first when `copy` is set, the pointer then replaced by the copy) with the given tag,
    // which is returned. An interned pointer stays valid until the process ends.
    static int add(const char*& name, int tag, bool copy = false);
    // The tag of a name that is present, the caller's pointer then replaced by the stored one; -1 and
    // nothing kept when it is not.
    static int find(const char*& name);

    ~dbSymbolTable();

  private:
    enum { hashTableSize = 1009 };

    struct HashTableItem {
        HashTableItem* next;
        const char* name;
        uint32_t hash;
        int tag;
        bool ownsName;
    };

    dbSymbolTable() = default;
    static dbSymbolTable& instance();

    HashTableItem* hashTable[hashTableSize] = {};
    dbMutex mutex;
};
