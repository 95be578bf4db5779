// Hash index and T-tree: random work checked against a model, and the cases the indexes must get right.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <numeric>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/core/database.h"
#include "engine/index/internal/hashtab.h"
#include "engine/index/internal/ttree.h"
#include "tests/support/test_support.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Phases of the random test last about 4000 steps, so 10000 steps end in the third of its six,
// while 100000 steps go through the whole cycle four times.
const int randomSteps = 10000;
#else
const int randomSteps = 100000;
#endif

// Test records: an int4 at 12, a real8 at 16 and a text at 24, its body from 32. The three keys of a
// record are made from one number and sort in its order (see makeKey).
struct Key {
    // The number alone decides the order in the model. Tests that fill the other members by hand
    // skip makeKey, and then only an index on the member they set has meaningful keys.
    int n = 0;
    int32_t i = 0;
    double r = 0;
    std::string s;
};

// For the text key, offset and size describe the 8-byte dbVarying in the fixed part, not the
// characters it points to.
struct KeyField {
    const char* name;
    int type;
    size_t offset;
    size_t size;
};
// Prints the name of the field in failure messages in place of the raw bytes of the struct.
void PrintTo(const KeyField& f, std::ostream* os) { *os << f.name; }

const KeyField intField{"int4", dbTypeInt4, 12, 4};
const KeyField realField{"real8", dbTypeReal8, 16, 8};
const KeyField textField{"text", dbTypeString, 24, 8};
const size_t fixedPart = 32;

// Six to the fourth power: each number from 0 to 1295 has its own four digits in base 6.
const int keyNumbers = 1296;

// The keys of number n: the text is n in base 6 over letters in byte order, trailing first letters dropped.
Key makeKey(int n) {
    // The order is that of unsigned bytes. The last two letters are above 0x7F, so a comparison
    // through signed char would sort them first and be caught.
    static const char letters[] = {'B', 'a', 'b', 'z', char(0xA4), char(0xB5)};
    Key k;
    k.n = n;
    // The integers run from -400 to 895 and the reals from -100 to 223.75, so both signs occur.
    // Quarters are exact in binary, which keeps the reals distinct and equal keys bit for bit
    // equal.
    k.i = n - 400;
    k.r = n * 0.25 - 100;
    // The divisor takes the values 216, 36, 6 and 1. For n = 43 the digits are 0, 1, 1, 1 and the
    // text is "Baaa".
    for (int d = keyNumbers / 6; d >= 1; d /= 6) {
        k.s += letters[n / d % 6];
    }
    // Dropping the lowest letter from the end keeps the order and yields prefixes: 216 gives "a",
    // which sorts before "aBBa" of 217. For n = 0 nothing but 'B' is found, npos + 1 wraps to 0
    // and the text becomes empty.
    k.s.erase(k.s.find_last_not_of('B') + 1);
    return k;
}

// One comparison serves the three key types, because makeKey gives them the same order.
int compareKeys(const Key& a, const Key& b) { return a.n < b.n ? -1 : a.n > b.n; }

// The key as an index search takes it.
const void* keyAddress(const Key& k, int type) {
    // The pointer leads into the key passed in, so that key has to outlive the search that uses
    // it.
    switch (type) {
        case dbTypeInt4:
            return &k.i;
        case dbTypeReal8:
            return &k.r;
        default:
            return k.s.c_str();
    }
}

// The bytes the hash index is expected to hash: a text without its terminator, a number as its 4
// or 8 raw bytes.
std::string keyBytes(const Key& k, int type) {
    if (type == dbTypeString) {
        return k.s;
    }
    return std::string(static_cast<const char*>(keyAddress(k, type)), type == dbTypeInt4 ? 4 : 8);
}

// The records the database should hold, by oid.
class Model {
  public:
    void add(oid_t oid, const Key& k) {
        // Both vectors are indexed by oid and grow together. An oid the database hands out again
        // after a release simply fills its old slot.
        if (keys.size() <= oid) {
            keys.resize(oid + 1);
            positions.resize(oid + 1);
        }
        keys[oid] = k;
        positions[oid] = live.size();
        live.push_back(oid);
    }
    // The last live oid moves into the gap, which makes removal constant in time but changes the
    // order of the list. Erasing 5 from {5, 8, 9} leaves {9, 8}. The oid has to be held, since its
    // position is read without a check.
    void erase(oid_t oid) {
        size_t at = positions[oid];
        live[at] = live.back();
        positions[live[at]] = at;
        live.pop_back();
        keys[oid].reset();
    }
    bool has(oid_t oid) const { return oid < keys.size() && keys[oid].has_value(); }
    // Dereferences the optional unchecked, so the caller must know that has() is true for the oid.
    const Key& key(oid_t oid) const { return *keys[oid]; }
    // Leaves the live list alone, so it is meant for records already added.
    void setKey(oid_t oid, const Key& k) { keys[oid] = k; }
    const std::vector<oid_t>& oids() const { return live; }
    size_t size() const { return live.size(); }
    // One more than the largest oid the model has seen.
    size_t oidLimit() const { return keys.size(); }

  private:
    // An empty optional marks an oid that holds no record. The positions entry of such an oid is
    // stale and must not be read.
    std::vector<std::optional<Key>> keys;
    // For a live oid, live[positions[oid]] == oid; add and erase keep this true.
    std::vector<size_t> positions;
    std::vector<oid_t> live;
};

// A cursor's selection: a limit and an optional filter.
class Collector : public dbIndexSink {
  public:
    explicit Collector(size_t limit = std::numeric_limits<size_t>::max(), std::function<bool(oid_t)> filter = {})
        : limit(limit), filter(std::move(filter)) {}

    // A false result tells the index to stop. The oid that reaches the limit is still stored: with
    // a limit of 1 the first call adds its oid and returns false. A call beyond the limit adds
    // nothing.
    bool addToSelection(oid_t oid) override {
        if (oids.size() >= limit) {
            return false;
        }
        oids.push_back(oid);
        return oids.size() < limit;
    }
    // The expression pointer is ignored: the filter function held here stands in for a compiled
    // condition.
    bool evaluateCondition(const dbExprNode*, oid_t oid) override { return passes(oid); }
    // The opaque condition handed to the index when there is a filter.
    const dbExprNode* condition() const {
        // The address of a member serves as a non-null token. It is not a real expression, so it
        // may be handed back to this sink but not dereferenced as one.
        return filter ? reinterpret_cast<const dbExprNode*>(&conditionTag) : nullptr;
    }

    // Whether the record passes the filter (when there is one).
    bool passes(oid_t oid) const { return !filter || filter(oid); }

    std::vector<oid_t> oids;
    const size_t limit;

  private:
    std::function<bool(oid_t)> filter;
    char conditionTag = 0;
};

// Each test runs inside an open transaction: SetUp takes the lock, and commit() and rollback()
// take it again at once. The indexes under test are called directly, with the table record serving
// just as owner of the rows.
class HashTreeIndex : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(db.open("HashTreeIndex", dir.file("index.dbs").c_str()));
        begin();
        table = db.allocateRecord(dbMetaTableId, sizeof(dbTable));
        // Clears what follows the record header, which allocateRecord has filled in and which must
        // stay. The table thus starts with a row count of zero and no fields described, so the
        // tests maintain their indexes by hand.
        memset(db.getRow(table) + sizeof(dbRecord), 0, sizeof(dbTable) - sizeof(dbRecord));
    }
    void TearDown() override { db.close(); }

    void begin() { db.lock(); }
    void commit() {
        db.commit();
        begin();
    }
    void rollback() {
        db.rollback();
        begin();
    }

    // The area at rec must hold fixedPart plus the text and its terminator. For "ab" the dbVarying
    // is {3, 32}: the size counts the terminator, and the offset is that of the body from the
    // start of the record.
    static void writeRecord(char* rec, const Key& k) {
        memcpy(rec + intField.offset, &k.i, sizeof k.i);
        memcpy(rec + realField.offset, &k.r, sizeof k.r);
        dbVarying text{uint32_t(k.s.size() + 1), uint32_t(fixedPart)};
        memcpy(rec + textField.offset, &text, sizeof text);
        memcpy(rec + fixedPart, k.s.c_str(), k.s.size() + 1);
    }
    oid_t addRecord(const Key& k) {
        oid_t oid = db.allocateRecord(table, fixedPart + k.s.size() + 1);
        writeRecord(db.getRow(oid), k);
        return oid;
    }
    // The text may change length, so the row area is resized first and the record written at the
    // address that returns. No index is told: if the key changes, the caller has to take the
    // record out of the indexes beforehand.
    void changeRecord(oid_t oid, const Key& k) { writeRecord(db.reallocateRowArea(oid, fixedPart + k.s.size() + 1), k); }
    // The indexes read a record's key from its row, so they must let go of the oid before the row
    // is released.
    void dropRecord(oid_t oid) { db.releaseRow(table, oid); }

    // These accessors look an object up by oid again at every call, so a test that repeats the
    // call after a change reads the current state.
    const dbTtreeNode* node(oid_t oid) { return reinterpret_cast<const dbTtreeNode*>(db.getObject(oid)); }
    oid_t root(oid_t treeOid) { return reinterpret_cast<const dbTtree*>(db.getObject(treeOid))->root; }
    const dbHashTable* hashTable(oid_t hashOid) { return reinterpret_cast<const dbHashTable*>(db.getObject(hashOid)); }

    void treeInsert(oid_t treeOid, oid_t oid, const KeyField& f) {
        dbTreeIndex::insert(&db, treeOid, oid, f.type, f.size, memcmp, f.offset);
    }
    void treeRemove(oid_t treeOid, oid_t oid, const KeyField& f) {
        dbTreeIndex::remove(&db, treeOid, oid, f.type, f.size, memcmp, f.offset);
    }
    // The growth bound limits how far an insert may enlarge the table. Passing 0 keeps the size as
    // it is, and passing the number of records lets it double when needed.
    void hashInsert(oid_t hashOid, oid_t oid, const KeyField& f, size_t growthBound) {
        dbHashIndex::insert(&db, hashOid, oid, f.type, f.size, f.offset, growthBound);
    }
    void hashRemove(oid_t hashOid, oid_t oid, const KeyField& f) {
        dbHashIndex::remove(&db, hashOid, oid, f.type, f.size, f.offset);
    }

    dbSearchContext context(const KeyField& f, Collector& cursor) {
        // Value initialization leaves both bounds null, which means open at that end; callers fill
        // in what they need. The context keeps a pointer to the cursor, so the cursor has to
        // outlive it.
        dbSearchContext sc{};
        sc.db = &db;
        sc.cursor = &cursor;
        sc.condition = cursor.condition();
        sc.type = f.type;
        sc.storedSize = f.size;
        sc.comparator = memcmp;
        sc.storedOffset = f.offset;
        sc.rows = reinterpret_cast<const dbTable*>(db.getRow(table))->nRows;
        return sc;
    }
    // A mode of 1 includes records equal to the bound and 0 leaves them out; a null bound ignores
    // its mode. The cursor parameter is a reference, so a temporary lives until the call has
    // copied its oids out.
    std::vector<oid_t> treeRange(oid_t treeOid, const KeyField& f, const void* low, int lowMode, const void* high,
                                 int highMode, Collector&& cursor = Collector()) {
        dbSearchContext sc = context(f, cursor);
        sc.lowKey = low;
        sc.lowMode = lowMode;
        sc.highKey = high;
        sc.highMode = highMode;
        dbTreeIndex::find(&db, treeOid, sc);
        return cursor.oids;
    }
    std::vector<oid_t> hashFind(oid_t hashOid, const KeyField& f, const void* key, Collector&& cursor = Collector()) {
        dbSearchContext sc = context(f, cursor);
        // An equality search is a range whose two ends are the same key, both included.
        sc.lowKey = sc.highKey = key;
        sc.lowMode = sc.highMode = 1;
        dbHashIndex::find(&db, hashOid, sc);
        return cursor.oids;
    }

    // The first broken rule of the tree (order, item counts, balance, the records it holds), or "".
    std::string checkTree(oid_t treeOid, const Model& model) {
        // Sized by the largest oid the model has seen, so an oid may be used as subscript once
        // model.has() has accepted it.
        std::vector<bool> seen(model.oidLimit());
        size_t seenCount = 0;
        std::string error;
        // Returns the height of the subtree, or -1 after a failure. The reference parameters bring
        // back its first and last record, with which the parent checks that the whole subtree lies
        // on the proper side.
        std::function<int(oid_t, oid_t&, oid_t&)> walk = [&](oid_t nodeOid, oid_t& first, oid_t& last) {
            const dbTtreeNode* n = node(nodeOid);
            // Keeps the message in the enclosing function and hands back the -1 that each level
            // passes on, so the first failure ends the whole walk.
            auto fail = [&](const std::string& what) {
                error = what + " at node " + std::to_string(nodeOid);
                return -1;
            };
            auto cmp = [&](oid_t a, oid_t b) { return compareKeys(model.key(a), model.key(b)); };
            // Comes before any item is read: the loop and the first and last items below rely on a
            // count from 1 to maxItems.
            if (n->itemCount < 1 || n->itemCount > dbTtreeNode::maxItems) {
                return fail("item count " + std::to_string(n->itemCount));
            }
            for (int i = 0; i < n->itemCount; i++) {
                oid_t oid = n->itemOids[i];
                if (!model.has(oid)) {
                    return fail("record " + std::to_string(oid) + " not in the table");
                }
                if (seen[oid]) {
                    return fail("record " + std::to_string(oid) + " held twice");
                }
                seen[oid] = true;
                seenCount += 1;
                // Neighbours with equal keys are allowed; a strictly falling pair is an error.
                if (i > 0 && cmp(n->itemOids[i - 1], oid) > 0) {
                    return fail("items out of order");
                }
            }
            int leftHeight = 0;
            int rightHeight = 0;
            first = n->itemOids[0];
            last = n->itemOids[n->itemCount - 1];
            if (n->leftChild != 0) {
                oid_t subFirst, subLast;
                if ((leftHeight = walk(n->leftChild, subFirst, subLast)) < 0) {
                    return -1;
                }
                // Equal keys may spread over a node and its subtrees, so the left side may reach
                // the node's first key but not pass it.
                if (cmp(subLast, first) > 0) {
                    return fail("left subtree above the node");
                }
                first = subFirst;
            }
            if (n->rightChild != 0) {
                oid_t subFirst, subLast;
                if ((rightHeight = walk(n->rightChild, subFirst, subLast)) < 0) {
                    return -1;
                }
                // Compares with the node's own last item. The subtree's last record takes over as
                // the end of the range afterwards.
                if (cmp(subFirst, n->itemOids[n->itemCount - 1]) < 0) {
                    return fail("right subtree below the node");
                }
                last = subLast;
            }
            if (std::abs(rightHeight - leftHeight) > 1) {
                return fail("heights " + std::to_string(leftHeight) + " and " + std::to_string(rightHeight));
            }
            // The factor is right height minus left height. A node with one leaf on its left has 0
            // - 1 = -1.
            if (n->balanceFactor != rightHeight - leftHeight) {
                return fail("balance factor " + std::to_string(n->balanceFactor));
            }
            return std::max(leftHeight, rightHeight) + 1;
        };
        if (root(treeOid) != 0) {
            oid_t first, last;
            if (walk(root(treeOid), first, last) < 0) {
                return error;
            }
        }
        // Each record seen was in the model and was seen once, so equal counts mean that tree and
        // model hold the same set.
        if (seenCount != model.size()) {
            return "tree holds " + std::to_string(seenCount) + " of " + std::to_string(model.size()) + " records";
        }
        return "";
    }

    // The first broken rule of the hash index (chains, stored hashes, used count, records), or "".
    std::string checkHash(oid_t hashOid, const Model& model, int type) {
        const dbHashTable* t = hashTable(hashOid);
        std::set<oid_t> seen;
        uint32_t used = 0;
        // Runs one step past the last chain. A size of 16383 chains leaves one spare entry in 16
        // pages of 1024, and that entry has to stay zero.
        for (uint32_t c = 0; c <= t->size; c++) {
            // The bucket pages have consecutive oids, so chain 2050 is entry 2 of the page at
            // firstBucketPage + 2.
            oid_t item = reinterpret_cast<const oid_t*>(db.getObject(t->firstBucketPage + c / 1024))[c % 1024];
            if (c == t->size) {
                if (item != 0) {
                    return "the entry after the last chain is used";
                }
                break;
            }
            // Counts chains with at least one item, not records: two records in one chain add 1.
            used += item != 0;
            for (; item != 0; item = reinterpret_cast<const dbHashTableItem*>(db.getObject(item))->next) {
                const dbHashTableItem* it = reinterpret_cast<const dbHashTableItem*>(db.getObject(item));
                // A repeated record is an error, which also ends the loop if a chain runs into
                // itself.
                if (!model.has(it->record) || !seen.insert(it->record).second) {
                    return "record " + std::to_string(it->record) + " stranger or twice in chain " + std::to_string(c);
                }
                std::string bytes = keyBytes(model.key(it->record), type);
                // Recomputes the hash from the model's key, so an entry left behind under an old
                // key shows up here, as does one that stayed in its former chain after a change of
                // size.
                if (it->hash != dbHashIndex::hashCode(bytes.data(), bytes.size()) || it->hash % t->size != c) {
                    return "record " + std::to_string(it->record) + " has a wrong hash or chain";
                }
            }
        }
        if (used != t->used) {
            return "used " + std::to_string(t->used) + ", counted " + std::to_string(used);
        }
        if (seen.size() != model.size()) {
            return "hash holds " + std::to_string(seen.size()) + " of " + std::to_string(model.size()) + " records";
        }
        return "";
    }

    // Declared before the database on purpose of order: members are destroyed in reverse, so the
    // database goes first and its directory after it.
    testsupport::TempDir dir;
    dbDatabase db;
    oid_t table = 0;
};

//
// Random work against the model
//

class RandomIndexWork : public HashTreeIndex, public ::testing::WithParamInterface<KeyField> {
  protected:
    Key randomKey() { return makeKey(int(rng() % keyNumbers)); }

    // A bound for a search: an existing key, a random one, or none.
    std::optional<Key> randomBound(const Model& model) {
        // Two draws in ten leave the end open, four take a key that is present and four take a
        // random number, which may or may not be present. With an empty model the middle case
        // falls through to the random key.
        unsigned r = rng() % 10;
        if (r < 2) {
            return std::nullopt;
        }
        if (r < 6 && model.size() != 0) {
            return model.key(model.oids()[rng() % model.size()]);
        }
        return randomKey();
    }
    Collector randomCursor() {
        // A quarter of the cursors stop after 1 to 20 records, and, drawn separately, a quarter
        // skip the oids divisible by 3.
        size_t limit = rng() % 4 == 0 ? 1 + rng() % 20 : std::numeric_limits<size_t>::max();
        if (rng() % 4 == 0) {
            return Collector(limit, [](oid_t oid) { return oid % 3 != 0; });
        }
        return Collector(limit);
    }

    // One range search of the tree against the model.
    void checkTreeSearch(oid_t treeOid, const Model& model, const KeyField& f) {
        std::optional<Key> low = randomBound(model);
        std::optional<Key> high = randomBound(model);
        int lowMode = int(rng() % 2);
        int highMode = int(rng() % 2);
        Collector cursor = randomCursor();
        // The matching records in key order (the keys are numbers below keyNumbers: count them out).
        std::vector<oid_t> matching;
        // Counting sort with one slot more than there are keys. Counts go into slot n + 1, so
        // after the partial sum slot n holds the number of matches with smaller keys. For the keys
        // 2, 0, 2 the slots become 0, 1, 1, 3: key 0 goes to place 0 and key 2 to places 1 and 2.
        std::vector<size_t> start(keyNumbers + 1);
        for (oid_t oid : model.oids()) {
            const Key& k = model.key(oid);
            // The mode works as the upper limit of the comparison: with 1, results -1 and 0 pass
            // and an equal key counts; with 0, just -1 passes.
            if ((!low || compareKeys(*low, k) < lowMode) && (!high || compareKeys(k, *high) < highMode) &&
                cursor.passes(oid)) {
                matching.push_back(oid);
                start[k.n + 1] += 1;
            }
        }
        std::partial_sum(start.begin(), start.end(), start.begin());
        std::vector<oid_t> expected(matching.size());
        for (oid_t oid : matching) {
            // The increment moves the slot on, so the next record with the same key goes to the
            // place after this one.
            expected[start[model.key(oid).n]++] = oid;
        }
        size_t limit = cursor.limit;
        std::vector<oid_t> found = treeRange(treeOid, f, low ? keyAddress(*low, f.type) : nullptr, lowMode,
                                             high ? keyAddress(*high, f.type) : nullptr, highMode, std::move(cursor));
        ASSERT_EQ(std::min(expected.size(), limit), found.size());
        // Marks are 0 for unwanted, 1 for expected and 2 for already found, so a repeated oid
        // fails just like a wrong one.
        std::vector<int> marks(model.oidLimit());
        for (oid_t oid : expected) {
            marks[oid] = 1;
        }
        for (size_t j = 0; j < found.size(); j++) {
            ASSERT_TRUE(found[j] < marks.size() && marks[found[j]] == 1) << "unwanted or repeated " << found[j];
            marks[found[j]] = 2;
            // Records with equal keys may come in any order, so the keys are compared, not the
            // oids. With a limit this also shows that the search returned the lowest keys and not
            // just some matches.
            ASSERT_EQ(0, compareKeys(model.key(found[j]), model.key(expected[j]))) << "position " << j;
        }
    }

    // One equality search of the hash index against the model.
    void checkHashSearch(oid_t hashOid, const Model& model, const KeyField& f) {
        // Half of the searches take a key that is present, so that they are not mostly misses.
        Key k = rng() % 2 == 0 && model.size() != 0 ? model.key(model.oids()[rng() % model.size()]) : randomKey();
        Collector cursor = randomCursor();
        std::set<oid_t> expected;
        for (oid_t oid : model.oids()) {
            if (model.key(oid).n == k.n && cursor.passes(oid)) {
                expected.insert(oid);
            }
        }
        size_t limit = cursor.limit;
        std::vector<oid_t> found = hashFind(hashOid, f, keyAddress(k, f.type), std::move(cursor));
        std::set<oid_t> distinct(found.begin(), found.end());
        ASSERT_EQ(found.size(), distinct.size());
        ASSERT_EQ(std::min(expected.size(), limit), found.size());
        // Under a limit it is left open which of the equal records are returned, so they need only
        // be a subset of the expected ones.
        ASSERT_TRUE(std::includes(expected.begin(), expected.end(), distinct.begin(), distinct.end()));
    }

    void checkWalks(oid_t treeOid, const Model& model) {
        Collector up;
        dbTreeIndex::walkAscending(&db, treeOid, &up);
        Collector down;
        dbTreeIndex::walkDescending(&db, treeOid, &down);
        ASSERT_EQ(model.size(), up.oids.size());
        ASSERT_EQ(model.size(), down.oids.size());
        for (size_t j = 1; j < up.oids.size(); j++) {
            ASSERT_LE(compareKeys(model.key(up.oids[j - 1]), model.key(up.oids[j])), 0);
            // One loop serves both walks because their sizes were asserted equal to the model's
            // just above.
            ASSERT_GE(compareKeys(model.key(down.oids[j - 1]), model.key(down.oids[j])), 0);
        }
        Collector odd(10, [](oid_t oid) { return oid % 2 == 1; });
        dbTreeIndex::walkAscendingFiltered(&db, treeOid, &odd, odd.condition());
        std::vector<oid_t> expected;
        // The expected list comes from the unfiltered walk of the same tree, so even the order
        // among equal keys has to agree.
        std::copy_if(up.oids.begin(), up.oids.end(), std::back_inserter(expected), [](oid_t oid) { return oid % 2 == 1; });
        // Cuts the list to the cursor's limit of 10; the minimum keeps resize from adding zero
        // oids when there are fewer.
        expected.resize(std::min<size_t>(expected.size(), 10));
        ASSERT_EQ(expected, odd.oids);
    }

    // A fixed seed makes a failing step repeatable, and adding the type gives each key type its
    // own sequence.
    std::mt19937 rng{20240611u + unsigned(GetParam().type)};
};

TEST_P(RandomIndexWork, RandomWorkMatchesModel) {
    const KeyField& f = GetParam();
    oid_t treeOid = dbTreeIndex::create(&db);
    oid_t hashOid = dbHashIndex::create(&db, 0);
    Model model;
    // The empty indexes are committed before any work, so the rollbacks further down return to a
    // state in which they exist.
    commit();
    Model committed = model;

    // The table grows and shrinks in turns of different kinds, so that nodes come and go all over the tree.
    enum Phase { growRandom, growAscending, growDescending, shrinkRandom, shrinkLowest };
    const Phase phases[] = {growRandom, growAscending, shrinkRandom, growDescending, shrinkLowest, shrinkRandom};
    int run = 0;
    for (int step = 1; step <= randomSteps; step++) {
        Phase phase = phases[step / 4000 % std::size(phases)];
        bool growing = phase == growRandom || phase == growAscending || phase == growDescending;
        unsigned action = rng() % 100;
        // While growing, 55 of 100 steps insert, 30 update and 15 remove; while shrinking, the
        // shares of insert and remove are swapped. An empty table forces an insert, since the
        // other branches pick an existing record.
        if (model.size() == 0 || action < (growing ? 55u : 15u)) {
            if (phase == growAscending || phase == growDescending) {
                // Moves the key by 0 to 2 around the circle of numbers. Going down adds 1295 per
                // unit instead of subtracting, which avoids a negative remainder: from 5, two
                // units give 2595 % 1296 = 3.
                run = (run + (phase == growAscending ? 1 : keyNumbers - 1) * int(rng() % 3)) % keyNumbers;
            }
            Key k = phase == growAscending || phase == growDescending ? makeKey(run) : randomKey();
            oid_t oid = addRecord(k);
            model.add(oid, k);
            // The row is already written at this point, as the indexes take the key from it. The
            // model has counted the new record too, so the bound includes it.
            hashInsert(hashOid, oid, f, model.size());
            treeInsert(treeOid, oid, f);
        } else if (action < (growing ? 85u : 45u)) {
            oid_t oid = model.oids()[rng() % model.size()];
            Key k = randomKey();
            // When the key stays the same, the row is still rewritten while both indexes are left
            // alone: they refer to the record by oid.
            bool keyChanged = k.n != model.key(oid).n;
            // Removal has to come before the row changes, because the indexes find their entry
            // through the key stored in the row.
            if (keyChanged) {
                hashRemove(hashOid, oid, f);
                treeRemove(treeOid, oid, f);
            }
            changeRecord(oid, k);
            model.setKey(oid, k);
            if (keyChanged) {
                // An update adds no record, so it passes 0 and the table keeps its size.
                hashInsert(hashOid, oid, f, 0);
                treeInsert(treeOid, oid, f);
            }
        } else {
            oid_t oid = model.oids()[rng() % model.size()];
            // Starting from the random pick, any record with a smaller key takes over, so the
            // lowest key goes and the tree is eaten away from its left edge.
            if (phase == shrinkLowest) {
                for (oid_t other : model.oids()) {
                    if (compareKeys(model.key(other), model.key(oid)) < 0) {
                        oid = other;
                    }
                }
            }
            hashRemove(hashOid, oid, f);
            treeRemove(treeOid, oid, f);
            dropRecord(oid);
            model.erase(oid);
        }

        if (step % 1000 == 0) {
            // Every third transaction is undone, and the model goes back to the copy taken at the
            // last commit. Rows, both indexes and the allocation of oids have to return together,
            // or the checks below fail.
            if (step % 3000 == 0) {
                rollback();
                model = committed;
            } else {
                commit();
                committed = model;
            }
        }
        // The tree is checked after every step, so a failure names the very step that broke it.
        // The full pass over the hash table runs every 500 steps.
        ASSERT_EQ("", checkTree(treeOid, model)) << "step " << step;
        if (step % 2 == 0) {
            // A failed ASSERT in a helper returns from that helper alone; this wrapper makes it
            // end the test.
            ASSERT_NO_FATAL_FAILURE(checkTreeSearch(treeOid, model, f)) << "step " << step;
        } else {
            ASSERT_NO_FATAL_FAILURE(checkHashSearch(hashOid, model, f)) << "step " << step;
        }
        if (step % 500 == 0) {
            ASSERT_EQ("", checkHash(hashOid, model, f.type)) << "step " << step;
            ASSERT_NO_FATAL_FAILURE(checkWalks(treeOid, model)) << "step " << step;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(KeyTypes, RandomIndexWork, ::testing::Values(intField, realField, textField),
                         [](const ::testing::TestParamInfo<KeyField>& info) { return std::string(info.param.name); });

//
// Hash index
//

// The error class of the dbException the call throws, -1 when it throws none.
template <class F>
int errorClassOf(F call) {
    // Class 0 is a real result that several tests expect, which is why a call that does not throw
    // has to yield -1.
    try {
        call();
    } catch (const dbException& e) {
        return e.getErrCode();
    }
    return -1;
}

TEST_F(HashTreeIndex, HashSizeFollowsExpectedRowsAndTextsHashByBytes) {
    struct Case {
        size_t expectedRows;
        uint32_t size;
    };
    // The size is one less than a power of two and has to exceed the expected rows: 16382 still
    // fits 16383, while 16383 already asks for 32767.
    for (Case c : {Case{0, 16383}, Case{16382, 16383}, Case{16383, 32767}, Case{20000, 32767}, Case{40000, 65535}}) {
        oid_t hashOid = dbHashIndex::create(&db, c.expectedRows);
        EXPECT_EQ(c.size, hashTable(hashOid)->size) << c.expectedRows << " rows";
        EXPECT_EQ(0u, hashTable(hashOid)->used);
        // Compared with an empty model, the check passes only if no chain of the new table holds
        // an item.
        EXPECT_EQ("", checkHash(hashOid, Model(), dbTypeInt4)) << c.expectedRows << " rows";
    }

    // With 31 as multiplier: 97 * 961 + 98 * 31 + 99 = 96354. The remainder by 16383 is 14439, the
    // chain looked up below: entry 103 of bucket page 14.
    EXPECT_EQ(96354u, dbHashIndex::hashCode("abc", 3));
    oid_t hashOid = dbHashIndex::create(&db, 0);
    Key k;
    k.s = "abc";
    oid_t oid = addRecord(k);
    hashInsert(hashOid, oid, textField, 1);
    const dbHashTable* t = hashTable(hashOid);
    oid_t item = reinterpret_cast<const oid_t*>(db.getObject(t->firstBucketPage + 14439 / 1024))[14439 % 1024];
    ASSERT_NE(0u, item);
    EXPECT_EQ(oid, reinterpret_cast<const dbHashTableItem*>(db.getObject(item))->record);
    EXPECT_EQ(96354u, reinterpret_cast<const dbHashTableItem*>(db.getObject(item))->hash);
    EXPECT_EQ(std::vector<oid_t>{oid}, hashFind(hashOid, textField, "abc"));
    // A prefix and a longer text must both miss, so the length of the key matters as well as its
    // bytes.
    EXPECT_TRUE(hashFind(hashOid, textField, "ab").empty());
    EXPECT_TRUE(hashFind(hashOid, textField, "abcd").empty());
}

TEST_F(HashTreeIndex, HashEqualKeysRemoveClearAndDrop) {
    oid_t hashOid = dbHashIndex::create(&db, 0);
    Model model;
    std::vector<oid_t> oids;
    for (int n : {7, 7, 8}) {
        Key k = makeKey(n);
        oids.push_back(addRecord(k));
        model.add(oids.back(), k);
        hashInsert(hashOid, oids.back(), intField, model.size());
    }
    Key seven = makeKey(7);
    EXPECT_EQ((std::vector<oid_t>{oids[1], oids[0]}), hashFind(hashOid, intField, &seven.i));  // newest first
    EXPECT_EQ(std::vector<oid_t>{oids[1]}, hashFind(hashOid, intField, &seven.i, Collector(1)));
    // The record is in the index under its integer, so a removal that hashes its text finds no
    // entry and throws.
    EXPECT_EQ(0, errorClassOf([&] { hashRemove(hashOid, oids[2], textField); }));  // not under that key

    // Sets the state to which the rollback below returns, with three records in the index.
    commit();
    hashRemove(hashOid, oids[1], intField);
    model.erase(oids[1]);
    EXPECT_EQ(std::vector<oid_t>{oids[0]}, hashFind(hashOid, intField, &seven.i));
    EXPECT_EQ("", checkHash(hashOid, model, dbTypeInt4));

    // Clearing empties the chains but keeps the header and the number of chains.
    dbHashIndex::clear(&db, hashOid);
    EXPECT_EQ(16383u, hashTable(hashOid)->size);
    EXPECT_EQ("", checkHash(hashOid, Model(), dbTypeInt4));
    // The bound is a ceiling, not a request: a single record does not make the table grow even
    // when 100000 would be allowed.
    hashInsert(hashOid, oids[0], intField, 100000);
    EXPECT_EQ(16383u, hashTable(hashOid)->size);
    EXPECT_EQ(std::vector<oid_t>{oids[0]}, hashFind(hashOid, intField, &seven.i));

    // Undoes the removal, the clearing and the later insert together, so both sevens are back in
    // their old order.
    rollback();
    EXPECT_EQ((std::vector<oid_t>{oids[1], oids[0]}), hashFind(hashOid, intField, &seven.i));

    dbHashIndex::drop(&db, hashOid);
    EXPECT_EQ(hashOid, db.allocateInternalObject(dbHashTableMarker));  // the header's oid was freed last
}

TEST_F(HashTreeIndex, HashDoublesOnInsertOnlyAndSurvivesRollback) {
    // The same records go into both tables. One may grow with the number of records, the other is
    // held at its first size by a bound of 0.
    oid_t growing = dbHashIndex::create(&db, 0);
    oid_t fixed = dbHashIndex::create(&db, 0);
    Model model;
    auto fill = [&](int from, int to) {
        for (int n = from; n < to; n++) {
            Key k;
            k.n = n;
            // The factor is odd, so multiplying modulo 2^32 maps different numbers to different
            // keys.
            k.i = int32_t(uint32_t(n) * 2654435761u);  // distinct keys spread over the hash values
            oid_t oid = addRecord(k);
            model.add(oid, k);
            hashInsert(growing, oid, intField, model.size());
            hashInsert(fixed, oid, intField, 0);
        }
    };
    // At most 10000 of the 16383 chains are in use after this; the growth happens in the second
    // fill, inside the transaction that is rolled back.
    fill(0, 10000);
    commit();
    Model committed = model;
    oid_t firstPages = hashTable(growing)->firstBucketPage;

    fill(10000, 25000);
    EXPECT_EQ(32767u, hashTable(growing)->size);
    // Growing moves the chains to new bucket pages, so a page oid read before an insert may be out
    // of date after it.
    EXPECT_NE(firstPages, hashTable(growing)->firstBucketPage);
    EXPECT_EQ(16383u, hashTable(fixed)->size);
    // More than 10922 chains are in use here, so the fixed table is well loaded and still has not
    // grown.
    EXPECT_GT(hashTable(fixed)->used, 16383u * 2 / 3);
    EXPECT_EQ("", checkHash(growing, model, dbTypeInt4));
    EXPECT_EQ("", checkHash(fixed, model, dbTypeInt4));
    for (oid_t oid : model.oids()) {
        ASSERT_EQ(std::vector<oid_t>{oid}, hashFind(growing, intField, &model.key(oid).i));
    }

    rollback();
    // The doubling itself is undone: size, bucket pages and relinked chains have to match the
    // smaller set of records again.
    EXPECT_EQ(16383u, hashTable(growing)->size);
    EXPECT_EQ("", checkHash(growing, committed, dbTypeInt4));
    EXPECT_EQ("", checkHash(fixed, committed, dbTypeInt4));
}

//
// T-tree
//

TEST_F(HashTreeIndex, TreeShapesBoundsAndRemovals) {
    oid_t treeOid = dbTreeIndex::create(&db);
    std::vector<oid_t> oids;
    // Keys come in ascending order. The first 125 fill the root and the last one, finding no room
    // there, starts a leaf on the right.
    for (int n = 0; n < 126; n++) {
        oids.push_back(addRecord(makeKey(n)));
        treeInsert(treeOid, oids.back(), intField);
    }
    const dbTtreeNode* top = node(root(treeOid));
    ASSERT_EQ(125, top->itemCount);
    EXPECT_EQ(0u, top->leftChild);
    ASSERT_NE(0u, top->rightChild);
    oid_t leafOid = top->rightChild;
    EXPECT_EQ(1, node(leafOid)->itemCount);
    EXPECT_EQ(oids[125], node(leafOid)->itemOids[0]);

    Key low = makeKey(125), fifty = makeKey(50);
    int32_t belowAll = makeKey(0).i - 1;
    // The bound equals the largest key, so the exclusive search is empty and the inclusive one
    // finds that single record.
    EXPECT_TRUE(treeRange(treeOid, intField, &low.i, 0, nullptr, 0).empty());
    EXPECT_EQ(std::vector<oid_t>{oids[125]}, treeRange(treeOid, intField, &low.i, 1, nullptr, 0));
    // Builds its context by hand, because treeRange does not give back the probe count that is
    // checked here.
    Collector none;
    dbSearchContext sc = context(intField, none);
    sc.highKey = &belowAll;
    sc.highMode = 1;
    dbTreeIndex::find(&db, treeOid, sc);
    EXPECT_TRUE(none.oids.empty());
    EXPECT_EQ(1, sc.probes);  // stopped at the first item
    EXPECT_EQ(std::vector<oid_t>(oids.begin(), oids.begin() + 10),
              treeRange(treeOid, intField, nullptr, 0, nullptr, 0, Collector(10)));

    // Equal keys: all found, one removed alone.
    std::vector<oid_t> fifties{oids[50]};
    for (int j = 0; j < 2; j++) {
        fifties.push_back(addRecord(fifty));
    }
    treeRemove(treeOid, oids[0], intField);  // room for the two in the root
    for (size_t j = 1; j < fifties.size(); j++) {
        treeInsert(treeOid, fifties[j], intField);
    }
    // The second one found the root full: its first item went down into a new left leaf.
    ASSERT_NE(0u, node(root(treeOid))->leftChild);
    EXPECT_EQ(std::vector<oid_t>{oids[1]},
              std::vector<oid_t>(node(node(root(treeOid))->leftChild)->itemOids,
                                 node(node(root(treeOid))->leftChild)->itemOids + 1));
    EXPECT_EQ(1, node(node(root(treeOid))->leftChild)->itemCount);
    std::vector<oid_t> found = treeRange(treeOid, intField, &fifty.i, 1, &fifty.i, 1);
    EXPECT_EQ(std::set<oid_t>(fifties.begin(), fifties.end()), std::set<oid_t>(found.begin(), found.end()));
    EXPECT_EQ(3u, found.size());
    // Root with 125 items, one left and one right leaf: the state the rollback at the end must
    // restore.
    commit();

    // The root holds 125 items: removing one of them changes no other node.
    ASSERT_EQ(125, node(root(treeOid))->itemCount);
    // Copies the bytes of the leaf, so that the comparison after the removal sees any change to
    // it, including one to its links or balance.
    std::string leafBefore(reinterpret_cast<const char*>(node(leafOid)), sizeof(dbTtreeNode));
    treeRemove(treeOid, fifties[1], intField);
    found = treeRange(treeOid, intField, &fifty.i, 1, &fifty.i, 1);
    EXPECT_EQ((std::set<oid_t>{fifties[0], fifties[2]}), std::set<oid_t>(found.begin(), found.end()));
    EXPECT_EQ(124, node(root(treeOid))->itemCount);
    EXPECT_EQ(leafOid, node(root(treeOid))->rightChild);
    EXPECT_EQ(leafBefore, std::string(reinterpret_cast<const char*>(node(leafOid)), sizeof(dbTtreeNode)));

    // Removing the only item of the leaf frees it and clears the link.
    treeRemove(treeOid, oids[125], intField);
    EXPECT_EQ(0u, node(root(treeOid))->rightChild);
    // With the right leaf gone the left one remains, so the factor is 0 - 1.
    EXPECT_EQ(-1, node(root(treeOid))->balanceFactor);
    // Allocation hands out the oid freed last, so getting the leaf's oid proves that the node was
    // released. It is freed again right away.
    EXPECT_EQ(leafOid, db.allocateInternalObject(dbTtreeNodeMarker));
    db.freeObject(leafOid);

    // Records the tree does not hold: above its keys, below them.
    EXPECT_EQ(0, errorClassOf([&] { treeRemove(treeOid, oids[125], intField); }));
    // This record left the tree earlier, when room was made in the root, and its key is below
    // those still held.
    EXPECT_EQ(0, errorClassOf([&] { treeRemove(treeOid, oids[0], intField); }));

    rollback();
    EXPECT_EQ(125, node(root(treeOid))->itemCount);
    EXPECT_EQ(leafOid, node(root(treeOid))->rightChild);
    // As with the leaf, the next allocation shows that dropping the tree released its header last.
    dbTreeIndex::drop(&db, treeOid);
    EXPECT_EQ(treeOid, db.allocateInternalObject(dbTtreeMarker));
}

// One transaction goes through far more nodes than the inserts' memo keeps between transactions, so
// that its table of nodes grows while inserts hold the slots of the nodes above them; the transactions
// after it, one rolled back, start from a memo that forgot everything.
TEST_F(HashTreeIndex, TreeInsertsOverManyNodesInOneTransactionAndTheNext) {
    oid_t intTree = dbTreeIndex::create(&db);
    oid_t realTree = dbTreeIndex::create(&db);
    Model model;
    std::mt19937 rng(20261213u);
    // The 40000 records of the first call share 1296 keys, about 31 for each, so runs of equal
    // keys cross node borders. Both trees take the same records in the same order under different
    // key types.
    auto addSome = [&](int count) {
        for (int i = 0; i < count; i++) {
            Key k = makeKey(int(rng() % keyNumbers));
            oid_t oid = addRecord(k);
            model.add(oid, k);
            treeInsert(intTree, oid, intField);
            treeInsert(realTree, oid, realField);
        }
        ASSERT_EQ("", checkTree(intTree, model));
        ASSERT_EQ("", checkTree(realTree, model));
    };
    ASSERT_NO_FATAL_FAILURE(addSome(40000));
    commit();
    Model committed = model;
    // These records vanish with the rollback, and their oids may come back with other keys, so
    // nothing remembered about them may guide the inserts that follow.
    ASSERT_NO_FATAL_FAILURE(addSome(2000));
    rollback();
    model = committed;
    ASSERT_NO_FATAL_FAILURE(addSome(2000));
    commit();
    // Inserts once more after a plain commit, the other way a transaction can end.
    ASSERT_NO_FATAL_FAILURE(addSome(2000));
}

// Another process changes the keys of records between two transactions of this one, each record
// keeping its place in the tree: the inserts of the later transaction order by the keys as they are now.
TEST_F(HashTreeIndex, TreeInsertsSeeKeysAnotherProcessChanged) {
    oid_t treeOid = dbTreeIndex::create(&db);
    Model model;
    for (int n = 0; n < 400; n += 4) {  // 100 records: all in the root
        oid_t oid = addRecord(makeKey(n));
        model.add(oid, makeKey(n));
        treeInsert(treeOid, oid, intField);
    }
    db.commit();  // without taking the lock again: the other process takes it

    std::string path = dir.file("index.dbs");
    // The child opens the file through a database object of its own and leaves the inherited one
    // alone. Its result becomes the exit status: 1 if the file does not open, 0 when done.
    testsupport::ChildProcess other([&] {
        dbDatabase peer;
        if (!peer.open("HashTreeIndex", path.c_str())) {
            return 1;
        }
        peer.lock();
        // Keys are 4 apart, so raising them by 2 one after another keeps the order at each moment:
        // 0 becomes 2, still below 4. As elsewhere, the record leaves the tree before its row
        // changes.
        for (oid_t oid : model.oids()) {  // n becomes n + 2
            Key k = makeKey(model.key(oid).n + 2);
            dbTreeIndex::remove(&peer, treeOid, oid, intField.type, intField.size, memcmp, intField.offset);
            writeRecord(peer.reallocateRowArea(oid, fixedPart + k.s.size() + 1), k);
            dbTreeIndex::insert(&peer, treeOid, oid, intField.type, intField.size, memcmp, intField.offset);
        }
        peer.commit();
        peer.close();
        return 0;
    });
    // The wait comes before begin(): the child needs the lock, so taking it first would leave both
    // processes waiting.
    ASSERT_EQ(0, other.wait());
    begin();
    // Brings the model in line with what the child committed.
    for (oid_t oid : std::vector<oid_t>(model.oids())) {
        model.setKey(oid, makeKey(model.key(oid).n + 2));
    }
    ASSERT_EQ("", checkTree(treeOid, model));

    // Each new key lies between a record's old key and its new one.
    for (int n = 1; n < 400; n += 4) {
        oid_t oid = addRecord(makeKey(n));
        model.add(oid, makeKey(n));
        treeInsert(treeOid, oid, intField);
    }
    EXPECT_EQ("", checkTree(treeOid, model));
}

TEST_F(HashTreeIndex, TextTreeWalksInByteOrder) {
    oid_t treeOid = dbTreeIndex::create(&db);
    // Holds an empty text, prefixes such as "a" and "ab", and bytes above 0x7F, the cases where a
    // wrong comparison of texts would show.
    std::vector<std::string> texts{"a", "B", "\xa4\x40", "", "ab", "Z", "\xa4"};
    std::map<std::string, oid_t> byText;
    for (const std::string& text : texts) {
        Key k;
        k.s = text;
        byText[text] = addRecord(k);
        treeInsert(treeOid, byText[text], textField);
    }
    std::vector<oid_t> ascending;
    for (auto& [text, oid] : byText) {  // std::string orders by unsigned bytes
        ascending.push_back(oid);
    }
    Collector up, down;
    dbTreeIndex::walkAscending(&db, treeOid, &up);
    dbTreeIndex::walkDescending(&db, treeOid, &down);
    EXPECT_EQ(ascending, up.oids);
    EXPECT_EQ(std::vector<oid_t>(ascending.rbegin(), ascending.rend()), down.oids);

    // 'Z' is included and the lone high byte is not. "B" lies below the range, since 0x42 is less
    // than 0x5A.
    const char* from = "Z";
    const char* to = "\xa4";
    EXPECT_EQ((std::vector<oid_t>{byText["Z"], byText["a"], byText["ab"]}),
              treeRange(treeOid, textField, from, 1, to, 0));
    // Takes the nodes away but keeps the tree's own object, which can still be read by its oid.
    dbTreeIndex::clear(&db, treeOid);
    EXPECT_EQ(0u, root(treeOid));
}

TEST(TreeKeys, CompareByStoredType) {
    struct Case {
        const char* what;
        int type;
        std::vector<uint8_t> a, b;
        int expected;  // sign
    };
    auto bytes = [](auto value) {
        std::vector<uint8_t> v(sizeof value);
        memcpy(v.data(), &value, sizeof value);
        return v;
    };
    double nan = std::numeric_limits<double>::quiet_NaN();
    // Each row is chosen to fail under a likely wrong comparison. For 0x100000000 against
    // 0xFFFFFFFF the low words alone give the opposite answer. A NaN yields -1 on either side, so
    // with it the result does not change sign when the operands are swapped.
    const Case cases[] = {
        {"bool", dbTypeBool, {1}, {0}, 1},
        {"int1 is signed", dbTypeInt1, bytes(int8_t(-1)), bytes(int8_t(1)), -1},
        {"int2", dbTypeInt2, bytes(int16_t(-300)), bytes(int16_t(200)), -1},
        {"int4 extremes", dbTypeInt4, bytes(INT32_MIN), bytes(INT32_MAX), -1},
        {"int8 high words", dbTypeInt8, bytes(int64_t(0x100000000)), bytes(int64_t(0xFFFFFFFF)), 1},
        {"int8 negative", dbTypeInt8, bytes(int64_t(-1)), bytes(int64_t(0)), -1},
        {"real4 equal", dbTypeReal4, bytes(1.5f), bytes(1.5f), 0},
        {"real8", dbTypeReal8, bytes(-2.0), bytes(-3.0), 1},
        {"real8 NaN first", dbTypeReal8, bytes(nan), bytes(1.0), -1},
        {"real8 NaN second", dbTypeReal8, bytes(1.0), bytes(nan), -1},
        {"reference unsigned", dbTypeReference, bytes(uint32_t(0x80000000)), bytes(uint32_t(1)), 1},
        {"string bytes unsigned", dbTypeString, {0xA4, 0x40, 0}, {'a', 0}, 1},
        {"string prefix", dbTypeString, {'a', 0}, {'a', 'b', 0}, -1},
        {"raw binary", dbTypeRawBinary, {'a', 'b', 'c'}, {'a', 'b', 'd'}, -1},
    };
    for (const Case& c : cases) {
        int result = compareTreeKeys(c.a.data(), c.b.data(), c.type, c.a.size(), memcmp);
        // Reduces the result to its sign, as the size of a nonzero result is not part of the
        // contract.
        EXPECT_EQ(c.expected, (result > 0) - (result < 0)) << c.what;
    }
    // For raw binary keys the caller's comparator decides, and its value comes back unchanged. The
    // two keys are equal here, so the 7 can come from nowhere else.
    EXPECT_EQ(7, compareTreeKeys("x", "x", dbTypeRawBinary, 1, [](const void*, const void*, size_t) { return 7; }));
    // An array cannot be a tree key, and asking for such a comparison throws instead of returning
    // an order.
    EXPECT_EQ(0, errorClassOf([] { compareTreeKeys("x", "x", dbTypeArray, 8, memcmp); }));
}

}  // namespace
