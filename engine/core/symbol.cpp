/*
 * Interns names in a chained hash table that gives each distinct text one stored pointer and an
 * integer tag. Both find and add work under the table's mutex and, on a match, redirect the
 * caller's name to the stored text, so equal interned names share one address.
 */
#include "engine/core/internal/symbol.h"

#include <cstring>

dbSymbolTable& dbSymbolTable::instance() {
    // Made on first use: table descriptors intern their names during static initialisation.
    static dbSymbolTable table;
    return table;
}

namespace {

uint32_t hashOf(const char* name) {
    uint32_t hash = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; p++) {
        // "ab" gives 97 * 31 + 98 = 3105; overflow simply wraps.
        hash = hash * 31 + *p;
    }
    return hash;
}

}  // namespace

int dbSymbolTable::find(const char*& name) {
    dbSymbolTable& table = instance();
    dbCriticalSection cs(table.mutex);
    const uint32_t hash = hashOf(name);
    for (HashTableItem* item = table.hashTable[hash % hashTableSize]; item != nullptr; item = item->next) {
        if (item->hash == hash && strcmp(item->name, name) == 0) {
            name = item->name;
            return item->tag;
        }
    }
    return -1;
}

// A name already present keeps its first tag, which is returned in place of the one passed in.
int dbSymbolTable::add(const char*& name, int tag, bool copy) {
    dbSymbolTable& table = instance();
    dbCriticalSection cs(table.mutex);
    const uint32_t hash = hashOf(name);
    HashTableItem*& bucket = table.hashTable[hash % hashTableSize];
    for (HashTableItem* item = bucket; item != nullptr; item = item->next) {
        if (item->hash == hash && strcmp(item->name, name) == 0) {
            name = item->name;
            return item->tag;
        }
    }
    HashTableItem* item = new HashTableItem;
    // Without a copy, the table keeps the caller's pointer, so that text must live as long as the
    // table.
    if (copy) {
        size_t size = strlen(name) + 1;
        char* text = new char[size];
        memcpy(text, name, size);
        name = text;
    }
    item->name = name;
    item->hash = hash;
    item->tag = tag;
    item->ownsName = copy;
    item->next = bucket;
    bucket = item;
    return tag;
}

dbSymbolTable::~dbSymbolTable() {
    for (int i = hashTableSize; --i >= 0;) {
        HashTableItem* item = hashTable[i];
        while (item != nullptr) {
            HashTableItem* next = item->next;
            // Texts that were not copied belong to the caller.
            if (item->ownsName) {
                delete[] item->name;
            }
            delete item;
            item = next;
        }
        hashTable[i] = nullptr;
    }
}
