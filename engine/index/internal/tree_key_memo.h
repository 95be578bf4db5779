// The keys of the items of the T-tree nodes that inserts of the transaction went through, so that an
// insert compares with them instead of reading each record again. A slot holds a record and its key, and
// is used only while the node still holds that record at that place; inserts keep the slots of the nodes
// they change in step. A record's key changes only while the record is out of its tree, so a removal from
// any tree forgets everything, and the database has the memo forget everything whenever another
// transaction may have changed the file. Only keys of a scalar type of at most 8 bytes are kept.
//
// Everything the memo does costs what the transaction touched: nodes are found through a hash table of
// their oids, and forgetting visits only the nodes remembered, never a structure sized by the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/database.h"
#include "engine/index/internal/ttree.h"

class TreeKeyMemo final : public dbTransactionMemo {
  public:
    struct Node {
        oid_t oid;
        size_t offset;  // the field whose keys these are
        struct Slot {
            oid_t item;   // the record whose key is in the slot, 0 for none
            char key[8];  // the key's bytes
        } slots[dbTtreeNode::maxItems];
    };

    // Nodes beyond this many are not remembered (about 50 MB).
    static constexpr size_t maxNodes = 32768;

    TreeKeyMemo();

    // The database's memo, made at its first use.
    static TreeKeyMemo* of(dbDatabase* db);
    // Forgets everything the database's memo holds, when it has one.
    static void forgetAllOf(dbDatabase* db);

    // The node's slots for keys of the field at the offset, all empty when new; null when the memo is full.
    Node* take(oid_t nodeOid, size_t offset);
    // A new node: its slots start empty.
    Node* takeNew(oid_t nodeOid, size_t offset);
    // Has the processor fetch the node's place in the table ahead of its use.
    void prefetch(oid_t nodeOid) const { __builtin_prefetch(&table[place(nodeOid)]); }
    void forgetAll() override;

  private:
    // Blocks of nodes kept across a forgetting (and the table's size for them); a transaction that
    // remembered more gives the rest back.
    static constexpr size_t nodesPerBlock = 64;
    static constexpr size_t keptBlocks = 4;
    static constexpr size_t minTableSize = 2 * keptBlocks * nodesPerBlock;

    // Fibonacci hashing: the high bits of the product spread runs of oids over the table.
    size_t place(oid_t nodeOid) const { return size_t((uint64_t(nodeOid) * 0x9E3779B97F4A7C15u) >> shift); }
    // A place of the table; the oid is kept beside the node so that a look-up reads no other node.
    struct Entry {
        oid_t oid;
        Node* node;  // null for a free place
    };
    // The table's entry of the node: the node, or a free place where it would go.
    Entry& entry(oid_t nodeOid);
    // Empties the table and gives it the size (a power of two), with the nodes in use placed again.
    void resizeTable(size_t size);
    static void clear(Node* n);

    std::vector<Entry> table;  // open addressing with linear probing; its size a power of two, 2^(64 - shift)
    unsigned shift = 0;
    std::vector<std::unique_ptr<Node[]> > blocks;
    std::vector<Node*> nodes;  // in the blocks; the first `used` are in use
    size_t used = 0;
};
