// A check of a database file as it lies on disk, read without the engine: the header and object index,
// every live object inside the file and apart from the others, the allocation bitmap, the free list of
// oids, the record chain of every table and each table's hash and tree indexes. Of the two roots it
// reads the committed one, so it checks the state the last finished commit left.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/class.h"
#include "engine/core/database.h"
#include "engine/core/file.h"
#include "engine/index/internal/hashtab.h"
#include "engine/index/internal/ttree.h"

class CommittedFileCheck {
  public:
    explicit CommittedFileCheck(const std::string& path) {
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        file.resize(size_t(in.tellg()));
        in.seekg(0);
        in.read(file.data(), std::streamsize(file.size()));
    }

    // The first broken rule, or "".
    std::string run() {
        try {
            checkHeaderAndIndex();
            checkObjects();
            checkBitmap();
            checkFreeList();
            checkTables();
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "";
    }

  private:
    struct Area {
        uint64_t pos;
        uint64_t size;
        uint32_t oid;  // 0: the header page or an index area
    };

    static void need(bool condition, const std::string& what) {
        if (!condition) {
            throw std::runtime_error(what);
        }
    }
    uint32_t u32(uint64_t pos) const {
        need(pos + 4 <= file.size(), "read beyond the end of the file at " + std::to_string(pos));
        uint32_t v;
        memcpy(&v, file.data() + pos, 4);
        return v;
    }
    bool isFree(oid_t oid) const { return (entries[oid] & dbFreeHandleMarker) != 0; }
    uint32_t marker(oid_t oid) const { return entries[oid] & dbFlagsMask; }
    uint64_t position(oid_t oid) const { return entries[oid] & ~dbFlagsMask; }
    uint64_t object(oid_t oid, uint32_t expectedMarker, const std::string& what) const {
        need(oid > 0 && oid < entries.size() && !isFree(oid) && marker(oid) == expectedMarker,
             what + ": oid " + std::to_string(oid) + " is no live object of kind " + std::to_string(expectedMarker));
        return position(oid);
    }

    void checkHeaderAndIndex() {
        need(file.size() >= dbPageSize, "the file is shorter than its header page");
        need(u32(12) == 1, "the file is not initialised");
        uint32_t current = u32(4);
        need(current <= 1, "currentRoot is " + std::to_string(current));
        uint64_t root = 16 + 24 * current;
        uint64_t indexOffset = u32(root), shadowOffset = u32(root + 4);
        uint64_t capacity = u32(root + 8), shadowCapacity = u32(root + 12);
        indexUsed = u32(root + 16);
        freeListHead = u32(root + 20);
        need(indexUsed >= dbFirstUserId && indexUsed <= capacity, "indexUsed " + std::to_string(indexUsed) +
                                                                       " does not fit capacity " + std::to_string(capacity));
        for (auto [offset, cap] : {std::pair(indexOffset, capacity), std::pair(shadowOffset, shadowCapacity)}) {
            need(offset % dbAllocationQuantum == 0 && offset >= dbPageSize && offset + cap * 4 <= file.size(),
                 "an index area lies outside the file");
            areas.push_back({offset, cap * 4, 0});
        }
        need(shadowCapacity >= capacity, "the shadow index is smaller than the committed one");
        areas.push_back({0, dbPageSize, 0});
        entries.resize(indexUsed);
        memcpy(entries.data(), file.data() + indexOffset, indexUsed * 4);
    }

    void checkObjects() {
        need(entries[0] == dbFreeHandleMarker, "oid 0 is not the free marker");
        for (oid_t oid = 1; oid < indexUsed; oid++) {
            bool bitmapOid = oid >= dbBitmapId && oid < dbFirstUserId;
            if (isFree(oid)) {
                need(!bitmapOid || entries[oid] == dbFreeHandleMarker, "bitmap oid " + std::to_string(oid) +
                                                                           " is on the free list");
                continue;
            }
            uint32_t kind = marker(oid);
            uint64_t pos = position(oid);
            need(kind < dbMarkerCount, "oid " + std::to_string(oid) + " has marker " + std::to_string(kind));
            need(!bitmapOid || kind == dbPageObjectMarker, "bitmap oid " + std::to_string(oid) + " is no page");
            need(pos % dbAllocationQuantum == 0 && pos >= dbPageSize && pos + 12 <= file.size(),
                 "oid " + std::to_string(oid) + " points outside the file: " + std::to_string(pos));
            uint64_t size = kind == dbRecordMarker ? u32(pos) : dbInternalObjectSize[kind];
            need(size >= (kind == dbRecordMarker ? sizeof(dbRecord) : 1) && pos + size <= file.size(),
                 "oid " + std::to_string(oid) + " has size " + std::to_string(size) + " at " + std::to_string(pos));
            areas.push_back({pos, dbAlign(size, dbAllocationQuantum), oid});
        }
        std::sort(areas.begin(), areas.end(), [](const Area& a, const Area& b) { return a.pos < b.pos; });
        for (size_t i = 1; i < areas.size(); i++) {
            need(areas[i - 1].pos + areas[i - 1].size <= areas[i].pos,
                 "objects overlap: " + describe(areas[i - 1]) + " and " + describe(areas[i]));
        }
    }

    static std::string describe(const Area& a) {
        return (a.oid != 0 ? "oid " + std::to_string(a.oid) : std::string("index or header")) + " at " +
               std::to_string(a.pos) + " size " + std::to_string(a.size);
    }

    // Allocated quanta are exactly those of the live objects, the header page and the two index areas.
    void checkBitmap() {
        size_t pages = 0;
        while (pages < dbBitmapPages && !isFree(oid_t(dbBitmapId + pages))) {
            pages += 1;
        }
        for (size_t k = pages; k < dbBitmapPages; k++) {
            need(isFree(oid_t(dbBitmapId + k)), "bitmap page " + std::to_string(k) + " follows a missing one");
        }
        uint64_t covered = pages * dbBitmapSegmentSize;
        std::vector<uint8_t> expected(pages * dbPageSize);
        for (const Area& a : areas) {
            need(a.pos + a.size <= covered, describe(a) + " lies beyond the bitmap");
            for (uint64_t q = a.pos / dbAllocationQuantum; q < (a.pos + a.size) / dbAllocationQuantum; q++) {
                expected[q / 8] |= uint8_t(1u << (q % 8));
            }
        }
        uint64_t leaked = 0, firstLeak = 0, lost = 0;
        std::string firstLost;
        for (size_t k = 0; k < pages; k++) {
            uint64_t page = position(oid_t(dbBitmapId + k));
            for (size_t j = 0; j < dbPageSize; j++) {
                uint8_t actual = uint8_t(file[page + j]), want = expected[k * dbPageSize + j];
                if (actual == want) {
                    continue;
                }
                for (int b = 0; b < 8; b++) {
                    uint64_t pos = ((k * dbPageSize + j) * 8 + b) * dbAllocationQuantum;
                    bool set = (actual >> b) & 1, live = (want >> b) & 1;
                    if (set && !live) {
                        firstLeak = leaked++ == 0 ? pos : firstLeak;
                    } else if (!set && live && lost++ == 0) {
                        firstLost = "a live object lies in free space at " + std::to_string(pos) + " (" +
                                    describe(areaAt(pos)) + ")";
                    }
                }
            }
        }
        need(lost == 0, firstLost);
        need(leaked == 0, std::to_string(leaked) + " quanta are allocated but belong to no live object, the first at " +
                              std::to_string(firstLeak));
    }
    Area areaAt(uint64_t pos) const {
        auto it = std::upper_bound(areas.begin(), areas.end(), pos,
                                   [](uint64_t p, const Area& a) { return p < a.pos; });
        return *std::prev(it);
    }

    // Every free oid of the records' range is on the free list, once.
    void checkFreeList() {
        std::vector<bool> listed(indexUsed);
        for (oid_t oid = freeListHead; oid != 0; oid = entries[oid] & ~dbFreeHandleMarker) {
            need(oid >= dbFirstUserId && oid < indexUsed && isFree(oid) && !listed[oid],
                 "the free list is broken at oid " + std::to_string(oid));
            listed[oid] = true;
        }
        for (oid_t oid = dbFirstUserId; oid < indexUsed; oid++) {
            need(!isFree(oid) || listed[oid], "free oid " + std::to_string(oid) + " is on no free list");
        }
    }

    // The chain of a table (or of the metatable); the last record's `next` may point at uncommitted work.
    std::vector<oid_t> chain(oid_t first, oid_t last, uint32_t rows, const std::string& what) {
        std::vector<oid_t> oids;
        need((first == 0) == (rows == 0) && (last == 0) == (rows == 0), what + ": ends do not match the row count");
        oid_t prev = 0;
        for (oid_t oid = first; oids.size() < rows;) {
            uint64_t pos = object(oid, dbRecordMarker, what + " chain");
            need(!inChain[oid], what + ": oid " + std::to_string(oid) + " is chained twice");
            need(u32(pos + 8) == prev, what + ": prev of oid " + std::to_string(oid) + " is wrong");
            inChain[oid] = true;
            oids.push_back(oid);
            prev = oid;
            if (oids.size() < rows) {
                oid = u32(pos + 4);
                need(oid != 0, what + ": the chain ends after " + std::to_string(oids.size()) + " of " +
                                   std::to_string(rows) + " rows");
            }
        }
        need(prev == last, what + ": lastRow is not the end of the chain");
        return oids;
    }

    void checkTables() {
        inChain.assign(indexUsed, false);
        uint64_t meta = object(dbMetaTableId, dbRecordMarker, "metatable");
        inChain[dbMetaTableId] = true;
        std::vector<oid_t> tables = chain(u32(meta + 40), u32(meta + 44), u32(meta + 32), "metatable");
        for (oid_t table : tables) {
            checkTable(table);
        }
        for (oid_t oid = 1; oid < indexUsed; oid++) {
            need(isFree(oid) || marker(oid) != dbRecordMarker || inChain[oid],
                 "record oid " + std::to_string(oid) + " is in no table");
        }
    }

    struct Field {
        std::string name;
        uint32_t type, offset, size;
        oid_t hashTable, tTree;
    };

    void checkTable(oid_t table) {
        uint64_t pos = position(table);
        uint32_t recordSize = u32(pos);
        uint32_t nFields = u32(pos + 20), fieldsOffs = u32(pos + 24);
        need(fieldsOffs + uint64_t(nFields) * sizeof(dbField) <= recordSize, "table oid " + std::to_string(table) +
                                                                                  ": fields beyond the record");
        std::string name = text(pos, pos + 12, recordSize);
        uint32_t fixedSize = u32(pos + 28);
        std::vector<oid_t> rows = chain(u32(pos + 40), u32(pos + 44), u32(pos + 32), "table " + name);
        for (oid_t row : rows) {
            need(u32(position(row)) >= fixedSize, name + ": row oid " + std::to_string(row) + " is too short");
        }
        for (uint32_t i = 0; i < nFields; i++) {
            uint64_t f = pos + fieldsOffs + i * sizeof(dbField);
            Field field{text(f, f, recordSize - (f - pos)), u32(f + 24), u32(f + 28), u32(f + 32), u32(f + 36), u32(f + 40)};
            if (field.hashTable != 0) {
                checkHash(name, field, rows);
            }
            if (field.tTree != 0) {
                checkTree(name, field, rows);
            }
        }
    }

    // The text whose {length, offset} pair is at `pair`, the offset counted from `base`.
    std::string text(uint64_t base, uint64_t pair, uint64_t limit) const {
        uint32_t length = u32(pair), offs = u32(pair + 4);
        need(length >= 1 && uint64_t(offs) + length <= limit && file[base + offs + length - 1] == 0,
             "a text at " + std::to_string(pair) + " is malformed");
        return std::string(file.data() + base + offs, length - 1);
    }
    std::string key(oid_t row, const Field& field) const {
        uint64_t pos = position(row);
        if (field.type == dbTypeString) {
            return text(pos, pos + field.offset, u32(pos));
        }
        return std::string(file.data() + pos + field.offset, field.size);
    }

    void checkHash(const std::string& table, const Field& field, const std::vector<oid_t>& rows) {
        std::string what = table + "." + field.name + " hash: ";
        uint64_t header = object(field.hashTable, dbHashTableMarker, what + "header");
        uint32_t size = u32(header), used = u32(header + 4);
        oid_t firstPage = u32(header + 8);
        need((size + 1) % dbHandlesPerPage == 0, what + "size " + std::to_string(size));
        std::vector<uint64_t> pages;
        for (oid_t p = 0; p < (size + 1) / dbHandlesPerPage; p++) {
            pages.push_back(object(firstPage + p, dbPageObjectMarker, what + "bucket page"));
        }
        std::map<oid_t, bool> seen;
        for (oid_t row : rows) {
            seen[row] = false;
        }
        uint32_t nonEmpty = 0;
        size_t items = 0;
        for (uint32_t c = 0; c < size; c++) {
            oid_t item = u32(pages[c / dbHandlesPerPage] + 4 * (c % dbHandlesPerPage));
            nonEmpty += item != 0;
            for (; item != 0; item = u32(position(item))) {
                uint64_t at = object(item, dbHashTableItemMarker, what + "item");
                oid_t row = u32(at + 4);
                uint32_t hash = u32(at + 8);
                auto s = seen.find(row);
                need(s != seen.end() && !s->second, what + "item " + std::to_string(item) + " names oid " +
                                                        std::to_string(row) + ", no row or one indexed twice");
                s->second = true;
                std::string k = key(row, field);
                need(hash == dbHashIndex::hashCode(k.data(), k.size()) && hash % size == c,
                     what + "item " + std::to_string(item) + " has the wrong hash or chain");
                items += 1;
            }
        }
        need(nonEmpty == used, what + "used is " + std::to_string(used) + ", " + std::to_string(nonEmpty) +
                                   " chains are in use");
        need(items == rows.size(), what + std::to_string(items) + " items for " + std::to_string(rows.size()) +
                                       " rows");
    }

    void checkTree(const std::string& table, const Field& field, const std::vector<oid_t>& rows) {
        std::string what = table + "." + field.name + " tree: ";
        uint64_t header = object(field.tTree, dbTtreeMarker, what + "header");
        std::map<oid_t, bool> seen;
        for (oid_t row : rows) {
            seen[row] = false;
        }
        std::vector<oid_t> order;
        std::function<int(oid_t, int)> walk = [&](oid_t node, int depth) -> int {
            if (node == 0) {
                return 0;
            }
            need(depth < 64, what + "too deep");
            uint64_t at = object(node, dbTtreeNodeMarker, what + "node");
            int left = walk(u32(at), depth + 1);
            uint16_t count;
            memcpy(&count, file.data() + at + 10, 2);
            need(count >= 1 && count <= dbTtreeNode::maxItems, what + "node " + std::to_string(node) + " holds " +
                                                                   std::to_string(count) + " items");
            for (uint16_t i = 0; i < count; i++) {
                oid_t row = u32(at + 12 + 4 * i);
                auto s = seen.find(row);
                need(s != seen.end() && !s->second, what + "node " + std::to_string(node) + " names oid " +
                                                        std::to_string(row) + ", no row or one indexed twice");
                s->second = true;
                order.push_back(row);
            }
            int right = walk(u32(at + 4), depth + 1);
            int8_t balance = int8_t(file[at + 8]);
            need(balance == right - left && balance >= -1 && balance <= 1,
                 what + "node " + std::to_string(node) + " is out of balance");
            return std::max(left, right) + 1;
        };
        walk(u32(header), 0);
        need(order.size() == rows.size(), what + std::to_string(order.size()) + " items for " +
                                              std::to_string(rows.size()) + " rows");
        for (size_t i = 1; i < order.size() && field.type == dbTypeInt4; i++) {
            int32_t a, b;
            memcpy(&a, file.data() + position(order[i - 1]) + field.offset, 4);
            memcpy(&b, file.data() + position(order[i]) + field.offset, 4);
            need(a <= b, what + "keys out of order at oid " + std::to_string(order[i]));
        }
    }

    std::vector<char> file;
    std::vector<uint32_t> entries;  // the committed index
    uint32_t indexUsed = 0;
    oid_t freeListHead = 0;
    std::vector<Area> areas;
    std::vector<bool> inChain;
};
