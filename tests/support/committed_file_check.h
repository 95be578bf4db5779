// A check of a database file as it lies on disk, read without opening it: the proof the open makes of the
// committed state (header, object index and free list, every live object and the allocation bitmap, the
// table records, every table's chain and records, its hash and tree indexes), held to what a file the engine
// wrote always is: a bitmap that marks the live objects' places and no other, nothing to restore in a clean
// file, every free oid on the free list and the int4 keys of a tree in order.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/file.h"
#include "engine/core/internal/file_proof.h"
#include "tests/support/test_support.h"

class CommittedFileCheck {
  public:
    explicit CommittedFileCheck(const std::string& path) : file(testsupport::readFileBytes(path)) {}

    // The first broken rule, or "".
    std::string run() const {
        if (file.size() < dbPageSize || header().initialized != 1) {
            return "the file is not initialised";
        }
        const dbFileProof proof = dbProveFile(file.data(), file.size());
        if (!proof.failure.empty()) {
            return proof.failure;
        }
        if (!proof.bitmapWords.empty()) {
            return std::to_string(proof.bitmapWords.size()) + " words of the allocation bitmap differ from the live "
                                                              "objects' places, the first at quantum " +
                   std::to_string(proof.bitmapWords.front().first);
        }
        if (proof.restoreWorkingState && !header().dirty) {
            return "the working root of the clean file is no copy of the committed one";
        }
        return everyFreeOidListed() + treeKeysInOrder();
    }

  private:
    const dbFileHeader& header() const { return *reinterpret_cast<const dbFileHeader*>(file.data()); }
    const dbFileRoot& root() const { return header().root[header().currentRoot]; }
    uint32_t word(uint64_t pos) const {
        uint32_t v;
        memcpy(&v, file.data() + pos, sizeof v);
        return v;
    }
    offs_t entry(oid_t oid) const { return word(root().indexOffset + uint64_t(oid) * sizeof(offs_t)); }
    uint64_t at(oid_t oid) const { return entry(oid) & ~dbFlagsMask; }

    // Every free oid of the records' range is on the free list (the proof has walked the list).
    std::string everyFreeOidListed() const {
        std::vector<bool> listed(root().indexUsed);
        for (oid_t oid = root().freeListHead; oid != 0; oid = entry(oid) & ~dbFreeHandleMarker) {
            listed[oid] = true;
        }
        for (oid_t oid = dbFirstUserId; oid < root().indexUsed; oid++) {
            if ((entry(oid) & dbFreeHandleMarker) && !listed[oid]) {
                return "free oid " + std::to_string(oid) + " is on no free list";
            }
        }
        return "";
    }

    // The trees of int4 fields hold their records in the order of their keys (the proof has checked the rest).
    std::string treeKeysInOrder() const {
        for (oid_t table = tableAt(dbMetaTableId).firstRow; table != 0; table = tableAt(table).next) {
            const dbTable t = tableAt(table);
            for (uint32_t i = 0; i < t.fields.size; i++) {
                dbField field;
                memcpy(&field, file.data() + at(table) + t.fields.offs + i * sizeof(dbField), sizeof field);
                if (field.tTree == 0 || field.type != 3) {  // int4
                    continue;
                }
                std::vector<int32_t> keys;
                inOrder(word(at(field.tTree)), field.offset, keys);
                for (size_t k = 1; k < keys.size(); k++) {
                    if (keys[k - 1] > keys[k]) {
                        return "the tree of table oid " + std::to_string(table) + " holds its keys out of order";
                    }
                }
            }
        }
        return "";
    }
    dbTable tableAt(oid_t oid) const {
        dbTable t;
        memcpy(&t, file.data() + at(oid), sizeof t);
        return t;
    }
    void inOrder(oid_t node, uint32_t offset, std::vector<int32_t>& keys) const {
        if (node == 0) {
            return;
        }
        dbTtreeNode n;
        memcpy(&n, file.data() + at(node), sizeof n);
        inOrder(n.leftChild, offset, keys);
        for (int i = 0; i < n.itemCount; i++) {
            keys.push_back(int32_t(word(at(n.itemOids[i]) + offset)));
        }
        inOrder(n.rightChild, offset, keys);
    }

    std::string file;
};
