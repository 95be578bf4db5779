/*
 * Finds the key slots of a tree node by the node's oid, through an open-addressed table whose
 * entries point into blocks of nodes. Nodes are handed out in the order of `nodes`, so `used`
 * alone tells which of them are live, and forgetting sets it back to 0 and empties the table. No
 * entry is ever deleted singly, which lets a probe stop at the first free place.
 */
#include "engine/index/internal/tree_key_memo.h"

#include <algorithm>
#include <bit>

TreeKeyMemo::TreeKeyMemo() { resizeTable(minTableSize); }

TreeKeyMemo* TreeKeyMemo::of(dbDatabase* db) {
    std::unique_ptr<dbTransactionMemo>& memo = db->treeMemo();
    if (memo == nullptr) {
        memo = std::make_unique<TreeKeyMemo>();
    }
    return static_cast<TreeKeyMemo*>(memo.get());
}

void TreeKeyMemo::forgetAllOf(dbDatabase* db) {
    if (dbTransactionMemo* memo = db->treeMemo().get()) {
        memo->forgetAll();
    }
}

TreeKeyMemo::Entry& TreeKeyMemo::entry(oid_t nodeOid) {
    const size_t mask = table.size() - 1;
    for (size_t i = place(nodeOid);; i = (i + 1) & mask) {
        Entry& e = table[i];
        if (e.node == nullptr || e.oid == nodeOid) {
            return e;
        }
    }
}

void TreeKeyMemo::resizeTable(size_t size) {
    table.assign(size, Entry{0, nullptr});
    // For 512 places countr_zero gives 9 and the shift is 55, so place() keeps the top 9 bits, 0
    // to 511.
    shift = unsigned(64 - std::countr_zero(size));
    for (size_t i = 0; i < used; i++) {
        entry(nodes[i]->oid) = {nodes[i]->oid, nodes[i]};
    }
}

TreeKeyMemo::Node* TreeKeyMemo::take(oid_t nodeOid, size_t offset) {
    Entry& found = entry(nodeOid);
    if (found.node != nullptr) {
        Node* n = found.node;
        // Slots hold keys of one field; those read at another offset must not be compared with.
        if (n->offset != offset) {
            n->offset = offset;
            clear(n);
        }
        return n;
    }
    if (used == maxNodes) {
        return nullptr;
    }
    if (used == nodes.size()) {
        if (nodes.size() % nodesPerBlock == 0) {
            blocks.push_back(std::make_unique<Node[]>(nodesPerBlock));
        }
        nodes.push_back(&blocks.back()[nodes.size() % nodesPerBlock]);
    }
    Node* n = nodes[used++];
    n->oid = nodeOid;
    n->offset = offset;
    clear(n);
    found = {nodeOid, n};
    // At most half full, so a probe meets a free place: the 257th node turns 512 places into 1024.
    // `found` dangles after this.
    if (2 * used > table.size()) {
        resizeTable(2 * table.size());
    }
    return n;
}

TreeKeyMemo::Node* TreeKeyMemo::takeNew(oid_t nodeOid, size_t offset) {
    Node* n = take(nodeOid, offset);
    if (n != nullptr) {
        clear(n);
    }
    return n;
}

void TreeKeyMemo::clear(Node* n) {
    for (Node::Slot& slot : n->slots) {
        slot.item = 0;
    }
}

// The table outgrows its first size only when more nodes than the kept blocks hold were remembered; then
// the memory of the rest goes back too.
void TreeKeyMemo::forgetAll() {
    used = 0;
    if (table.size() == minTableSize) {
        std::fill(table.begin(), table.end(), Entry{0, nullptr});
        return;
    }
    blocks.resize(std::min(blocks.size(), keptBlocks));
    nodes.resize(std::min(nodes.size(), keptBlocks * nodesPerBlock));
    resizeTable(minTableSize);
}
