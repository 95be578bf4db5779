// Crash safety: a writer killed at random moments, also inside commit, leaves a file that opens in the
// state of a commit that returned (or of the one in flight), with consistent storage and indexes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "array.h"
#include "class.h"
#include "cursor.h"
#include "database.h"
#include "hashtab.h"
#include "reference.h"
#include "test_support.h"
#include "ttree.h"
#include "typed_cursor.h"

namespace {

dbDatabase& crashDatabase() {
    static dbDatabase db(dbDatabase::AccessReadWrite, 512 * 1024, 512 * 1024, 0, 1);  // small, so that the file grows
    return db;
}

}  // namespace

struct CrashRow {
    const char* code;  // hashed
    int32_t day;       // tree-indexed
    int32_t qty;
    double amount;
    int16_t flags;
    const char* note;
    dbArray<int32_t> codes;
    static dbTableDescriptor dbDescriptor;
};

namespace {

dbFieldDescriptor* describeCrashRow() {
    auto field = [](const char* name, size_t offset, size_t size, uint32_t kinds = 0) {
        return new dbFieldDescriptor(name, int(offset), int(size), kinds);
    };
    dbFieldDescriptor* f = describeStringField(field("code", offsetof(CrashRow, code), sizeof(char*), dbHashed));
    linkFieldDescriptors(f, describeInt4Field(field("day", offsetof(CrashRow, day), 4, dbIndexed)));
    linkFieldDescriptors(f, describeInt4Field(field("qty", offsetof(CrashRow, qty), 4)));
    linkFieldDescriptors(f, describeReal8Field(field("amount", offsetof(CrashRow, amount), 8)));
    linkFieldDescriptors(f, describeInt2Field(field("flags", offsetof(CrashRow, flags), 2)));
    linkFieldDescriptors(f, describeStringField(field("note", offsetof(CrashRow, note), sizeof(char*))));
    linkFieldDescriptors(f, describeArrayField(field("codes", offsetof(CrashRow, codes), sizeof(dbArray<int32_t>)),
                                               dbResizeArrayField<int32_t>, describeInt4Field(field("[]", 0, 4))));
    return f;
}

}  // namespace

dbTableDescriptor CrashRow::dbDescriptor("CrashRow", &crashDatabase(), sizeof(CrashRow), describeCrashRow);

namespace {

const char* const databaseName = "CrashTest";

//
// The model: what each transaction does, replayable from the seed and the transaction number
//

struct RowModel {
    int32_t day = 0;
    int32_t qty = 0;
    double amount = 0;
    int16_t flags = 0;
    std::string note;
    std::vector<int32_t> codes;

    bool operator==(const RowModel&) const = default;
};

typedef std::map<std::string, RowModel> Model;

// Receives the changes of a transaction as it is generated.
class ChangeSink {
  public:
    virtual void insertRow(const std::string& key, const RowModel& row) = 0;
    virtual void updateRow(const std::string& oldKey, const std::string& newKey, const RowModel& row) = 0;
    virtual void removeRow(const std::string& key) = 0;

  protected:
    ~ChangeSink() = default;
};

// Applies transaction n to the model and, when a sink is given, hands it the same changes.
void runTransaction(Model& model, uint64_t seed, uint32_t n, ChangeSink* sink) {
    std::mt19937_64 rng(seed + n * 0x9E3779B97F4A7C15ull);
    auto pick = [&](uint64_t bound) { return uint32_t(rng() % bound); };
    auto text = [&](size_t length) {
        std::string s;
        for (size_t i = 0; i < length; i++) {
            s += char('a' + pick(26));
        }
        return s;
    };
    auto numbers = [&](size_t length) {
        std::vector<int32_t> v;
        for (size_t i = 0; i < length; i++) {
            v.push_back(int32_t(rng()));
        }
        return v;
    };
    auto newRow = [&] {
        RowModel row;
        row.day = int32_t(pick(2000));  // many equal keys in the tree
        row.qty = int32_t(rng());
        row.amount = pick(1000000) / 100.0;
        row.flags = int16_t(rng());
        row.note = text(pick(40));
        row.codes = numbers(pick(4) == 0 ? pick(1500) : pick(40));
        return row;
    };

    int ops = n == 1 ? 500 : 1 + int(pick(10));
    for (int i = 0; i < ops; i++) {
        std::string key = "K" + std::to_string(n) + "_" + std::to_string(i);
        size_t size = model.size();
        uint32_t r = pick(100);
        uint32_t insertShare = size < 300 ? 50 : size > 700 ? 15 : 45;
        uint32_t removeShare = size < 300 ? 15 : size > 700 ? 50 : 20;
        if (n == 1 || size == 0 || r < insertShare) {
            RowModel row = newRow();
            model[key] = row;
            if (sink != nullptr) {
                sink->insertRow(key, row);
            }
            continue;
        }
        auto it = std::next(model.begin(), pick(size));
        std::string oldKey = it->first;
        if (r < insertShare + removeShare) {
            model.erase(it);
            if (sink != nullptr) {
                sink->removeRow(oldKey);
            }
            continue;
        }
        RowModel row = it->second;
        if (pick(2) == 0) {
            row.day = int32_t(pick(2000));
        }
        row.qty += 1;
        row.amount = pick(1000000) / 100.0;
        switch (pick(4)) {
            case 1:
                row.note += text(pick(300));  // the record grows
                break;
            case 2:
                row.note.resize(row.note.size() / 2);
                break;
            case 3:
                row.note = text(pick(60));
                break;
        }
        if (row.note.size() > 3000) {
            row.note.resize(1000);
        }
        switch (pick(4)) {
            case 1: {
                std::vector<int32_t> more = numbers(pick(10) == 0 ? pick(1200) : pick(200));
                row.codes.insert(row.codes.end(), more.begin(), more.end());
                break;
            }
            case 2:
                row.codes.resize(row.codes.size() / 2);
                break;
            case 3:
                row.codes = numbers(pick(30));
                break;
        }
        if (row.codes.size() > 3000) {
            row.codes.resize(500);
        }
        std::string newKey = pick(100) < 15 ? key + "r" : oldKey;  // a changed hash key
        model.erase(it);
        model[newKey] = row;
        if (sink != nullptr) {
            sink->updateRow(oldKey, newKey, row);
        }
    }
}

// Rows of the open database by key, with their oids.
Model readRows(std::map<std::string, oid_t>& oids) {
    Model rows;
    oids.clear();
    dbCursor<CrashRow> cursor;
    int count = cursor.selectAll();
    for (int i = 0; i < count; i++) {
        CrashRow* r = i == 0 ? cursor.get() : cursor.next();
        if (r == nullptr) {
            throw std::runtime_error("the table's chain ended before its row count");
        }
        RowModel row;
        row.day = r->day;
        row.qty = r->qty;
        row.amount = r->amount;
        row.flags = r->flags;
        row.note = r->note != nullptr ? r->note : "";
        row.codes.assign(r->codes.data(), r->codes.data() + r->codes.length());
        std::string key = r->code;
        if (!rows.emplace(key, row).second) {
            throw std::runtime_error("key " + key + " is stored twice");
        }
        oids[key] = cursor.currentReference().getOid();
    }
    return rows;
}

// The writer process: stores the transactions from `next` on, forever, telling the parent about each
// commit before it starts and after it returns.
class Writer : public ChangeSink {
  public:
    enum Event : uint32_t { Opened = 'O', Committing = 'B', Committed = 'C' };

    explicit Writer(int fd) : fd(fd) {}

    int run(const std::string& path, uint64_t seed, Model model, uint32_t next) {
        dbDatabase& db = crashDatabase();
        if (!db.open(databaseName, path.c_str())) {
            return 2;
        }
        if (readRows(oids) != model) {
            return 3;
        }
        db.commit();
        send(Opened, 0);
        for (uint32_t n = next;; n++) {
            runTransaction(model, seed, n, this);
            send(Committing, n);
            db.commit();
            send(Committed, n);
        }
    }

    void insertRow(const std::string& key, const RowModel& row) override {
        CrashRow record{};
        fill(record, key, row);
        oids[key] = insert(record).getOid();
    }
    void updateRow(const std::string& oldKey, const std::string& newKey, const RowModel& row) override {
        dbCursor<CrashRow> cursor(dbCursorForUpdate);
        cursor.at(dbReference<CrashRow>(oids.at(oldKey)));
        fill(*cursor.get(), newKey, row);
        cursor.update();
        oid_t oid = oids.at(oldKey);
        oids.erase(oldKey);
        oids[newKey] = oid;
    }
    void removeRow(const std::string& key) override {
        dbCursor<CrashRow> cursor(dbCursorForUpdate);
        cursor.at(dbReference<CrashRow>(oids.at(key)));
        cursor.removeCurrent();
        oids.erase(key);
    }

  private:
    static void fill(CrashRow& record, const std::string& key, const RowModel& row) {
        record.code = key.c_str();
        record.day = row.day;
        record.qty = row.qty;
        record.amount = row.amount;
        record.flags = row.flags;
        record.note = row.note.c_str();
        record.codes.assign(row.codes.data(), row.codes.size());
    }
    void send(Event event, uint32_t n) {
        uint32_t message[2] = {event, n};
        if (write(fd, message, sizeof message) != sizeof message) {
            _exit(4);
        }
    }

    int fd;
    std::map<std::string, oid_t> oids;
};

// The parent's end of the writer's pipe.
class EventReader {
  public:
    explicit EventReader(int fd) : fd(fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }
    ~EventReader() { close(fd); }

    // Reads until the condition holds; false at the end of the pipe or after the time-out.
    bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!condition()) {
            int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                               deadline - std::chrono::steady_clock::now()).count());
            if (left <= 0 || ended) {
                return false;
            }
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, left) > 0) {
                readAvailable();
            }
        }
        return true;
    }
    // After the writer died: everything it wrote.
    void drain() {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        while (!ended) {
            readAvailable();
        }
    }

    bool opened = false;
    uint32_t lastCommitting = 0;
    uint32_t lastCommitted = 0;
    int commitsStarted = 0;

  private:
    void readAvailable() {
        char chunk[4096];
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got == 0) {
            ended = true;
            return;
        }
        if (got < 0) {
            return;
        }
        pending.append(chunk, size_t(got));
        while (pending.size() >= 8) {
            uint32_t message[2];
            memcpy(message, pending.data(), 8);
            pending.erase(0, 8);
            if (message[0] == Writer::Opened) {
                opened = true;
            } else if (message[0] == Writer::Committing) {
                lastCommitting = message[1];
                commitsStarted += 1;
            } else if (message[0] == Writer::Committed) {
                lastCommitted = message[1];
            }
        }
    }

    int fd;
    bool ended = false;
    std::string pending;
};

//
// The committed state read from the raw file
//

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

//
// Index searches through the engine
//

class Collector : public dbIndexSink {
  public:
    bool addToSelection(oid_t oid) override {
        oids.push_back(oid);
        return true;
    }
    bool evaluateCondition(const dbExprNode*, oid_t) override { return true; }
    std::vector<oid_t> oids;
};

std::vector<oid_t> indexSearch(dbFieldDescriptor* field, const void* key, bool hash) {
    Collector found;
    dbSearchContext sc{};
    sc.db = &crashDatabase();
    sc.cursor = &found;
    sc.lowKey = sc.highKey = key;
    sc.lowMode = sc.highMode = 1;
    sc.type = field->storedType;
    sc.storedSize = size_t(field->storedSize);
    sc.comparator = field->comparator;
    sc.storedOffset = size_t(field->storedOffset);
    if (hash) {
        dbHashIndex::find(sc.db, field->hashTable, sc);
    } else {
        dbTreeIndex::find(sc.db, field->tTree, sc);
    }
    return found.oids;
}

// The first record the indexes do not find by its key, or "".
std::string checkIndexSearches(const std::map<std::string, oid_t>& oids, const Model& rows) {
    dbDatabase& db = crashDatabase();
    dbTableDescriptor* table = dbTableOf<CrashRow>();
    dbFieldDescriptor* code = table->firstHashIndexed;
    dbFieldDescriptor* day = table->firstTreeIndexed;
    if (code == nullptr || day == nullptr || code->hashTable == 0 || day->tTree == 0) {
        return "the table lost its indexes";
    }
    db.beginTransaction(dbDatabase::lockShared);
    std::string error;
    for (const auto& [key, oid] : oids) {
        if (indexSearch(code, key.c_str(), true) != std::vector<oid_t>{oid}) {
            error = "the hash index does not find " + key + " alone";
            break;
        }
        std::vector<oid_t> sameDay = indexSearch(day, &rows.at(key).day, false);
        if (std::find(sameDay.begin(), sameDay.end(), oid) == sameDay.end()) {
            error = "the tree does not find " + key + " by its day";
            break;
        }
    }
    db.commit();
    return error;
}

std::string describeDifference(const Model& expected, const Model& actual) {
    std::ostringstream out;
    out << expected.size() << " rows expected, " << actual.size() << " found";
    for (const auto& [key, row] : expected) {
        auto it = actual.find(key);
        if (it == actual.end()) {
            out << "; first missing key " << key;
            return out.str();
        }
        if (!(it->second == row)) {
            out << "; key " << key << " differs";
            return out.str();
        }
    }
    for (const auto& [key, row] : actual) {
        if (expected.count(key) == 0) {
            out << "; unexpected key " << key;
            break;
        }
    }
    return out.str();
}

#if defined(__SANITIZE_ADDRESS__)
const int rounds = 25;
#else
const int rounds = 80;
#endif

TEST(CrashSafety, KilledWriterLeavesTheLastCommittedState) {
    testsupport::TempDir dir;
    const std::string path = dir.file("crash.ovt");
    const uint64_t seed = 20240315;
    dbDatabase& db = crashDatabase();
    ASSERT_TRUE(db.open(databaseName, path.c_str()));
    db.close();

    Model model;          // the state of transaction `state`
    uint32_t state = 0;
    std::mt19937 rng(77);
    auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
    int killedInFlight = 0, inFlightKept = 0;
    auto started = std::chrono::steady_clock::now();

    for (int round = 0; round < rounds; round++) {
        SCOPED_TRACE("round " + std::to_string(round) + ", state " + std::to_string(state));
        if (std::chrono::steady_clock::now() - started > std::chrono::seconds(20)) {
            break;  // enough for a slow disk
        }
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        testsupport::ChildProcess child([&] {
            close(fds[0]);
            Writer writer(fds[1]);
            return writer.run(path, seed, model, state + 1);
        });
        close(fds[1]);
        EventReader events(fds[0]);

        int mode = uniform(0, 9);
        if (mode == 0) {  // anywhere, open and recovery included
            std::this_thread::sleep_for(std::chrono::microseconds(uniform(0, 4000)));
        } else {
            ASSERT_TRUE(events.waitUntil([&] { return events.opened; }, 20000)) << "the writer did not open";
            if (mode <= 5) {  // close to a commit
                int commits = uniform(1, 4);
                ASSERT_TRUE(events.waitUntil([&] { return events.commitsStarted >= commits; }, 20000))
                    << "the writer stopped committing";
                std::this_thread::sleep_for(std::chrono::microseconds(uniform(0, 3000)));
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(uniform(0, 10000)));
            }
        }
        child.kill(SIGKILL);
        ASSERT_EQ(child.wait(), 128 + SIGKILL) << "the writer ended by itself";
        events.drain();

        uint32_t committed = std::max(events.lastCommitted, state);
        bool inFlight = events.lastCommitting > committed;
        ASSERT_EQ(CommittedFileCheck(path).run(), "");

        Model expected = model;
        for (uint32_t n = state + 1; n <= committed; n++) {
            runTransaction(expected, seed, n, nullptr);
        }
        ASSERT_TRUE(db.open(databaseName, path.c_str()));
        std::map<std::string, oid_t> oids;
        Model found = readRows(oids);
        db.commit();
        model = expected;
        state = committed;
        if (inFlight) {
            killedInFlight += 1;
            Model next = expected;
            runTransaction(next, seed, committed + 1, nullptr);
            if (found == next && !(found == expected)) {
                model = next;
                state = committed + 1;
                inFlightKept += 1;
            }
        }
        EXPECT_TRUE(found == model) << describeDifference(model, found)
                                    << (inFlight ? " (transaction " + std::to_string(committed + 1) + " in flight)" : "");
        EXPECT_EQ(checkIndexSearches(oids, found), "");
        db.close();
        EXPECT_EQ(CommittedFileCheck(path).run(), "") << "after recovery and a clean close";
        if (HasFailure()) {
            break;
        }
    }
    EXPECT_GT(state, 1u) << "the writer never got past its first transaction";
    RecordProperty("transactions", int(state));
    RecordProperty("killedInFlight", killedInFlight);
    RecordProperty("inFlightKept", inFlightKept);
}

}  // namespace
