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

#include "engine/core/array.h"
#include "engine/core/class.h"
#include "engine/core/database.h"
#include "engine/core/reference.h"
#include "engine/index/internal/hashtab.h"
#include "engine/index/internal/ttree.h"
#include "engine/query/cursor.h"
#include "engine/query/typed_cursor.h"
#include "tests/support/committed_file_check.h"
#include "tests/support/test_support.h"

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
    EXPECT_TRUE(db.beginTransaction(dbDatabase::lockShared));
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
