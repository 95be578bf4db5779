// Cursors and selections: building, walking, sorting and changing the selected records.
#include "engine/query/cursor.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/core/class.h"
#include "engine/core/record_bounds.h"
#include "engine/index/internal/hashtab.h"
#include "engine/index/internal/ttree.h"
#include "engine/query/internal/compiler.h"
#include "engine/query/internal/evaluator.h"
#include "engine/query/query.h"
#include "engine/query/work_budget.h"

// ---- selections ----

namespace {

// The segments a thread was given back, linked through `next`.
struct dbSegmentStore {
    // A thread keeps at most this many spare segments; giveBack() deletes the ones beyond it, so a
    // single huge selection does not pin its memory for the rest of the thread's life.
    static const size_t kept = 256;
    dbSelection::segment* first = nullptr;
    size_t count = 0;
    ~dbSegmentStore();
};

thread_local dbSegmentStore segmentStore;
// Set once the thread's store is gone (selections destroyed at the thread's end after it).
thread_local bool segmentStoreGone = false;

// The flag is set before the list is freed. A selection destroyed later on the same thread then
// makes giveBack() delete its segments directly instead of linking them into a store that no
// longer exists.
dbSegmentStore::~dbSegmentStore() {
    segmentStoreGone = true;
    while (first != nullptr) {
        dbSelection::segment* next = first->next;
        delete first;
        first = next;
    }
}

}  // namespace

// A reused segment still holds the links, count and oids of its former life. The caller must set
// `prev`, `next` and `count` before using it, as add() does.
dbSelection::segment* dbSelection::takeSegment() {
    dbSegmentStore& store = segmentStore;
    if (segmentStoreGone || store.first == nullptr) {
        return new segment;
    }
    segment* seg = store.first;
    store.first = seg->next;
    store.count -= 1;
    return seg;
}

// The segment's `next` is overwritten when it enters the store, so a caller walking a selection
// must read `next` first, as reset() does.
void dbSelection::giveBack(segment* seg) {
    if (segmentStoreGone || segmentStore.count >= dbSegmentStore::kept) {
        delete seg;
        return;
    }
    dbSegmentStore& store = segmentStore;
    seg->next = store.first;
    store.first = seg;
    store.count += 1;
}

// A segment is opened only when an oid is about to go into it, so no segment added here stays
// empty. toFirst() relies on that: it reads oids[0] of the first segment without looking at the
// count.
void dbSelection::add(oid_t oid) {
    segment* seg = lastSegment;
    if (seg == nullptr || seg->count == segmentSize) {
        seg = takeSegment();
        seg->prev = lastSegment;
        seg->next = nullptr;
        seg->count = 0;
        if (lastSegment != nullptr) {
            lastSegment->next = seg;
        } else {
            firstSegment = seg;
        }
        lastSegment = seg;
    }
    seg->oids[seg->count++] = oid;
    count += 1;
}

// Copies as much as fits into the last segment at a time. When there is no room, a single add()
// opens the next segment and the loop goes on copying. With 3 free places and 10 oids, 3 are
// copied, 1 goes through add(), and the other 6 are copied as far as the new segment has room.
void dbSelection::add(const oid_t* oids, size_t n) {
    while (n != 0) {
        segment* seg = lastSegment;
        if (seg == nullptr || seg->count == segmentSize) {
            add(*oids++);
            n -= 1;
            continue;
        }
        size_t part = std::min<size_t>(n, segmentSize - seg->count);
        memcpy(seg->oids + seg->count, oids, part * sizeof(oid_t));
        seg->count += uint32_t(part);
        count += uint32_t(part);
        oids += part;
        n -= part;
    }
}

// Takes over the other selection's segments without copying any oid. The seam may leave a partly
// filled segment in the middle of the list, so walks must go by each segment's own count and not
// assume that all but the last are full.
void dbSelection::append(dbSelection& other) {
    if (other.firstSegment == nullptr) {
        return;
    }
    if (lastSegment != nullptr) {
        lastSegment->next = other.firstSegment;
        other.firstSegment->prev = lastSegment;
    } else {
        firstSegment = other.firstSegment;
    }
    lastSegment = other.lastSegment;
    count += other.count;
    // The other selection must forget the segments, or its own reset() would give back memory that
    // this one now owns.
    other.firstSegment = other.lastSegment = other.currentSegment = nullptr;
    other.count = other.position = 0;
}

void dbSelection::reset() {
    segment* seg = firstSegment;
    while (seg != nullptr) {
        segment* next = seg->next;
        giveBack(seg);
        seg = next;
    }
    firstSegment = lastSegment = currentSegment = nullptr;
    count = position = 0;
}

// Turns the list around by swapping the links of each segment and then the oids inside it.
// `currentSegment` and `position` are left as they were, so a cursor has to be positioned again
// afterwards.
void dbSelection::reverse() {
    for (segment* seg = firstSegment; seg != nullptr; seg = seg->prev) {  // prev: the links are swapped
        std::swap(seg->prev, seg->next);
        // `j` is one past the partner of `i`. With 3 oids, the pass i = 0, j = 3 swaps entries 0
        // and 2; then i = 1, j = 2 ends the loop and the middle one stays.
        for (uint32_t i = 0, j = seg->count; i + 1 < j; i++, j--) {
            std::swap(seg->oids[i], seg->oids[j - 1]);
        }
    }
    std::swap(firstSegment, lastSegment);
}

// ---- the sort keys of the calling thread ----

static dbThreadContext<dbSortContext> sortThreadContext;

// The thread is given the address of this object's own `context`, so the scope must stay alive for
// as long as compareSortKeys() may be called. The earlier context is saved and put back by the
// destructor, which lets scopes nest.
dbSortScope::dbSortScope(dbDatabase* db, dbOrderByNode* order) : context{db, order} {
    saved = sortThreadContext.get();
    sortThreadContext.set(&context);
}

dbSortScope::~dbSortScope() { sortThreadContext.set(saved); }

// Copies the bytes out instead of casting the pointer, so the field needs no particular alignment
// and no aliasing rule is broken.
template <class T>
static T readAt(const char* p) {
    T value;
    memcpy(&value, p, sizeof value);
    return value;
}

// Compares instead of subtracting, because the difference of two large values of opposite sign
// would overflow.
template <class T>
static int threeWay(T a, T b) {
    return a < b ? -1 : a == b ? 0 : 1;
}

// Reals: -1 unless the first is >= the second.
template <class T>
static int compareReals(T a, T b) {
    return !(a >= b) ? -1 : a == b ? 0 : 1;
}

// Orders by the signed upper half first and by the lower half, taken as unsigned, only when the
// upper halves are equal. For -1 and 0 the upper halves are -1 and 0, so -1 comes first. For
// 0x80000000 and 1 both upper halves are 0, and a signed comparison of the lower halves would put
// them the wrong way round.
static int compareInt8(int64_t a, int64_t b) {
    int32_t ha = int32_t(uint64_t(a) >> 32), hb = int32_t(uint64_t(b) >> 32);
    if (ha != hb) {
        return ha < hb ? -1 : 1;
    }
    return threeWay(uint32_t(a), uint32_t(b));
}

// `a` and `b` are the starts of the two records, not of the fields, because finding a text needs
// the whole record and its size. Only the sign of the result has a meaning: the small integer
// types return a plain difference.
int compareFieldKeys(const dbFieldDescriptor* fd, const char* a, const char* b) {
    const char* pa = a + fd->storedOffset;
    const char* pb = b + fd->storedOffset;
    switch (fd->storedType) {
      case dbTypeBool:
        // The types up to two bytes are widened to int, where their difference cannot overflow.
        // The wider ones go through threeWay() for that reason.
        return int(readAt<uint8_t>(pa)) - int(readAt<uint8_t>(pb));
      case dbTypeInt1:
        return int(readAt<int8_t>(pa)) - int(readAt<int8_t>(pb));
      case dbTypeInt2:
        return int(readAt<int16_t>(pa)) - int(readAt<int16_t>(pb));
      case dbTypeInt4:
      case dbTypeArray:  // by element count
        return threeWay(readAt<int32_t>(pa), readAt<int32_t>(pb));
      case dbTypeInt8:
        return compareInt8(readAt<int64_t>(pa), readAt<int64_t>(pb));
      case dbTypeReal4:
        return compareReals(readAt<float>(pa), readAt<float>(pb));
      case dbTypeReal8:
        return compareReals(readAt<double>(pa), readAt<double>(pb));
      case dbTypeString:
        return strcmp(dbStoredText(a, dbStoredRecordSize(a), pa), dbStoredText(b, dbStoredRecordSize(b), pb));
      case dbTypeReference:
        return threeWay(readAt<oid_t>(pa), readAt<oid_t>(pb));
      case dbTypeRawBinary:
        return fd->comparator(pa, pb, fd->storedSize);
      default:
        dbAssert(false);
        return 0;
    }
}

// Every field of the context that depends on the record is set anew for each call, so the
// evaluation sees the row and oid of the side being computed.
static void evaluateSortKey(const dbExprNode* expr, dbDatabase* db, const dbTable* tableRecord, oid_t oid,
                            const char* row, dbInheritedAttribute& context, dbExprValue& value) {
    context.record = row;
    context.oid = oid;
    context.table = tableRecord;
    context.db = db;
    evaluateExpression(expr, context, value);
}

static int compareExpressionKeys(const dbOrderByNode* key, dbDatabase* db, oid_t a, const char* ra, oid_t b,
                                 const char* rb) {
    const dbTable* tableRecord = reinterpret_cast<const dbTable*>(db->getRow(key->table->tableOid));
    // Each side has its own context and value, and all four live until the comparison is done. The
    // second evaluation therefore cannot overwrite what the first left behind, which matters for
    // texts, where the values hold only pointers.
    dbInheritedAttribute ca, cb;
    dbExprValue va, vb;
    evaluateSortKey(key->expression, db, tableRecord, a, ra, ca, va);
    evaluateSortKey(key->expression, db, tableRecord, b, rb, cb, vb);
    switch (key->expression->type) {
      case tpInteger:
        return threeWay(va.ivalue, vb.ivalue);
      case tpBoolean:
        return int(va.bvalue != 0) - int(vb.bvalue != 0);
      case tpReal:
        return compareReals(va.fvalue, vb.fvalue);
      case tpString:
        return strcmp(va.str.chars, vb.str.chars);
      case tpReference:
        return 0;
      default:
        dbAssert(false);
        return 0;
    }
}

// Needs a dbSortScope alive on the calling thread, since the context is used without a test for
// null. The keys are tried in list order and the first difference decides. For records (5, "a")
// and (5, "b") with the second key descending, the first key gives 0 and the second a negative
// result that is negated, so "a" sorts after "b".
int compareSortKeys(oid_t a, oid_t b) {
    dbSortContext* sc = sortThreadContext.get();
    dbDatabase* db = sc->db;
    const char* ra = db->getRow(a);
    const char* rb = db->getRow(b);
    for (const dbOrderByNode* key = sc->order; key != nullptr; key = key->next) {
        int diff = key->expression != nullptr ? compareExpressionKeys(key, db, a, ra, b, rb)
                                              : compareFieldKeys(key->field, ra, rb);
        if (diff != 0) {
            return key->ascending ? diff : -diff;
        }
    }
    return 0;
}

// ---- the array sort ----

namespace {

// The keys of the records being sorted, read once before the sort: a field key as it is stored (a text or
// raw key by its address in the record, which stays put while the lock is held), an expression key only
// as the record's address, to be evaluated at each comparison. Each comparison gives what
// compareSortKeys gives for the two records.
class dbSortKeys {
  public:
    // `oids` is kept as a pointer, not copied, so the array must outlive this object and must not
    // be reordered during the sort. That is why dbSelection::sort() moves positions and leaves the
    // oids in place.
    dbSortKeys(dbDatabase* db, dbOrderByNode* order, const oid_t* oids, size_t n) : db(db), order(order), oids(oids) {
        for (const dbOrderByNode* key = order; key != nullptr; key = key->next) {
            keyCount += 1;
        }
        // The keys of one record lie side by side: key k of record i is at i * keyCount + k. With
        // 3 keys, the second key of record 2 is slot 2 * 3 + 1 = 7.
        slots.resize(n * keyCount);
        records.resize(n);
        for (size_t i = 0; i < n; i++) {
            if (i + 8 < n) {
                // Asks for the record eight places ahead while this one is read, so that fetches
                // from memory overlap; the bound keeps the last eight passes from reading past the
                // array.
                db->prefetchObject(oids[i + 8]);
            }
            const char* row = db->getRow(oids[i]);
            records[i] = row;
            size_t k = 0;
            for (const dbOrderByNode* key = order; key != nullptr; key = key->next, k++) {
                if (key->expression == nullptr) {
                    slots[i * keyCount + k] = fieldKey(key->field, row);
                }
            }
        }
    }

    // Takes positions in `oids`, not oids. Records equal in every key give false both ways, which
    // the sort below counts on when it tests for sorted runs and stops its scans.
    bool greater(uint32_t a, uint32_t b) const {
        size_t k = 0;
        for (const dbOrderByNode* key = order; key != nullptr; key = key->next, k++) {
            int diff = key->expression != nullptr
                           ? compareExpressionKeys(key, db, oids[a], records[a], oids[b], records[b])
                           : compareSlots(key->field, slots[a * keyCount + k], slots[b * keyCount + k]);
            if (diff != 0) {
                return (key->ascending ? diff : -diff) > 0;
            }
        }
        return false;
    }

  private:
    // Nothing records which member is in use; it follows from the field's stored type. A type
    // added to fieldKey() must be read through the same member in compareSlots().
    union slot {
        int64_t integer;
        double real;
        const char* bytes;
    };

    // Widening keeps the order: small integers fit in 64 bits and every float has an exact double,
    // so the slots compare as the stored values would.
    static slot fieldKey(const dbFieldDescriptor* fd, const char* row) {
        const char* p = row + fd->storedOffset;
        slot s;
        switch (fd->storedType) {
          case dbTypeBool:
            s.integer = readAt<uint8_t>(p);
            break;
          case dbTypeInt1:
            s.integer = readAt<int8_t>(p);
            break;
          case dbTypeInt2:
            s.integer = readAt<int16_t>(p);
            break;
          case dbTypeInt4:
          case dbTypeArray:  // by element count
            s.integer = readAt<int32_t>(p);
            break;
          case dbTypeInt8:
            s.integer = readAt<int64_t>(p);
            break;
          case dbTypeReal4:
            s.real = readAt<float>(p);
            break;
          case dbTypeReal8:
            s.real = readAt<double>(p);
            break;
          case dbTypeString:
            // The text is located once per record here, so each comparison is a bare strcmp() on
            // two ready addresses.
            s.bytes = dbStoredText(row, dbStoredRecordSize(row), p);
            break;
          case dbTypeReference:
            s.integer = readAt<oid_t>(p);
            break;
          case dbTypeRawBinary:
            s.bytes = p;
            break;
          default:
            dbAssert(false);
            s.integer = 0;
            break;
        }
        return s;
    }

    // As compareFieldKeys compares the stored values: only the sign counts.
    static int compareSlots(const dbFieldDescriptor* fd, const slot& a, const slot& b) {
        switch (fd->storedType) {
          case dbTypeReal4:
          case dbTypeReal8:
            return compareReals(a.real, b.real);
          case dbTypeString:
            return strcmp(a.bytes, b.bytes);
          case dbTypeRawBinary:
            return fd->comparator(a.bytes, b.bytes, fd->storedSize);
          default:
            return threeWay(a.integer, b.integer);
        }
    }

    dbDatabase* db;
    dbOrderByNode* order;
    const oid_t* oids;
    size_t keyCount = 0;
    std::vector<slot> slots;           // keyCount per record
    std::vector<const char*> records;  // by position
};

// The sort of an array of positions by the keys; the same comparisons in the same order as a sort of the
// records themselves would make, so equal keys end up where they would.
class dbPositionSort {
  public:
    // Holds a reference, so the keys must outlive the sorter.
    explicit dbPositionSort(const dbSortKeys& keys) : keys(keys) {}

    // Settles two cheap cases in a single pass each before the real sort: an ascending array is
    // left alone, and a non-increasing one is turned around. The sort is not stable.
    void sort(uint32_t* a, size_t n) const {
        if (n <= 1 || isAscending(a, n)) {
            return;
        }
        bool nonIncreasing = true;
        for (size_t i = 1; i < n && nonIncreasing; i++) {
            // Equal neighbours count as non-increasing, so the reversal also swaps their order: 3,
            // 2, 2, 1 becomes 1, 2, 2, 3 with the two 2s exchanged.
            nonIncreasing = !greater(a[i], a[i - 1]);
        }
        if (nonIncreasing) {
            for (size_t i = 0, j = n - 1; i < j; i++, j--) {
                std::swap(a[i], a[j]);
            }
            return;
        }
        // From n = 4 on, k is the whole part of the base-2 logarithm of n, plus one. For n = 100,
        // m runs 25, 12, 6, 3, 1 while k goes from 3 to 7, so at most 14 levels of splitting are
        // allowed before sortRange() turns to the heap sort.
        int k = 2;
        if (n >= 4) {
            size_t m = n / 4;
            k += 1;
            while (m > 1) {
                m /= 2;
                k += 1;
            }
        }
        sortRange(a, n, 2 * k);
    }

  private:
    bool greater(uint32_t a, uint32_t b) const { return keys.greater(a, b); }

    bool isAscending(const uint32_t* a, size_t n) const {
        for (size_t i = 1; i < n; i++) {
            if (greater(a[i - 1], a[i])) {
                return false;
            }
        }
        return true;
    }

    // Needs at least two entries, since it reads a[1] at once. For 3, 1, 2 the smallest is moved
    // to the front, giving 1, 3, 2; then 2 is held in `x`, 3 moves up and 2 takes its place.
    void insertionSort(uint32_t* a, size_t n) const {
        size_t smallest = 1;
        for (size_t i = 2; i < n; i++) {
            if (greater(a[smallest], a[i])) {
                smallest = i;
            }
        }
        if (greater(a[0], a[smallest])) {
            std::swap(a[0], a[smallest]);
        }
        for (size_t i = 2; i < n; i++) {  // entry 0 is the smallest: it stops every move
            uint32_t x = a[i];
            size_t j = i;
            while (greater(a[j - 1], x)) {
                a[j] = a[j - 1];
                j -= 1;
            }
            a[j] = x;
        }
    }

    // Restores the heap below `root`, with the greatest entry on top and the children of r at 2r +
    // 1 and 2r + 2. Entries from n on are not touched; heapSort() keeps its finished tail there.
    void siftDown(uint32_t* a, size_t root, size_t n) const {
        for (;;) {
            size_t child = 2 * root + 1;
            if (child >= n) {
                return;
            }
            if (child + 1 < n && greater(a[child + 1], a[child])) {
                child += 1;
            }
            if (!greater(a[child], a[root])) {
                return;
            }
            std::swap(a[root], a[child]);
            root = child;
        }
    }

    void heapSort(uint32_t* a, size_t n) const {
        // The index is lowered inside the test, so the unsigned counter can reach 0 without
        // wrapping. For n = 10 the first root sifted is 4, the last entry that has a child.
        for (size_t i = (n - 1) / 2 + 1; i-- > 0;) {
            siftDown(a, i, n);
        }
        // The greatest remaining entry goes to the end, and the heap shrinks by one so that it
        // stays there.
        for (size_t last = n - 1; last > 0; last--) {
            std::swap(a[0], a[last]);
            siftDown(a, 0, last);
        }
    }

    // One step of the generator s * 69069 + 362437 from the seed 123456789, the same for every range.
    static const uint32_t pivotSeed = 1527239318;

    // Quicksort that calls itself for the right part and loops on the left one. `depth` falls with
    // every split, which bounds the recursion and sends ranges that keep splitting badly to
    // heapSort(). Ranges of 50 entries or fewer are left to insertionSort().
    void sortRange(uint32_t* a, size_t n, int depth) const {
        while (n > 50) {
            if (isAscending(a, n)) {
                return;
            }
            if (depth == 0) {
                heapSort(a, n);
                return;
            }
            // The remainder is between 0 and n - 2, so the last entry is never drawn. For n = 100
            // it is 77. The choice depends on n alone, so the same input is sorted the same way
            // each time.
            std::swap(a[0], a[pivotSeed % (n - 1)]);
            // Entry 1 <= entry 0 <= entry n - 1: entry 0 is the median of the three and the pivot.
            if (greater(a[1], a[n - 1])) {
                std::swap(a[1], a[n - 1]);
            }
            if (greater(a[0], a[n - 1])) {
                std::swap(a[0], a[n - 1]);
            }
            if (greater(a[1], a[0])) {
                std::swap(a[0], a[1]);
            }
            // The scans need no bounds test because the ends already hold stoppers: entry n - 1 is
            // not less than the pivot and stops `i`, and entry 1 is not greater and stops `j`.
            size_t i = 2, j = n - 2;
            for (;;) {
                // Both scans also stop at entries equal to the pivot and exchange them. This costs
                // some swaps but keeps the split near the middle when many keys are the same.
                while (greater(a[0], a[i])) {
                    i += 1;
                }
                while (greater(a[j], a[0])) {
                    j -= 1;
                }
                if (i >= j) {
                    break;
                }
                std::swap(a[i], a[j]);
                i += 1;
                j -= 1;
            }
            // Entry `j` is not greater than the pivot, so it may go to the front while the pivot
            // takes its final place at `j`.
            std::swap(a[0], a[j]);
            depth -= 1;
            // With n = 100 and j = 40, this call sorts the 59 entries from 41 to 99, and the loop
            // continues with the 40 entries before the pivot, which then go to insertionSort().
            sortRange(a + j + 1, n - j - 1, depth);
            n = j;
        }
        if (n > 1) {
            insertionSort(a, n);
        }
    }

    const dbSortKeys& keys;
};

}  // namespace

// Copies the oids out, sorts their positions and writes the oids back in the new order into the
// same segments, whose counts and links do not change. The current place is not moved, so the
// cursor has to be positioned again.
void dbSelection::sort(dbDatabase* db, dbOrderByNode* order) {
    if (count < 2) {
        return;
    }
    std::vector<oid_t> oids;
    oids.reserve(count);
    for (segment* seg = firstSegment; seg != nullptr; seg = seg->next) {
        oids.insert(oids.end(), seg->oids, seg->oids + seg->count);
    }
    // The positions are sorted in the records' place: position i stands for oids[i].
    std::vector<uint32_t> positions(oids.size());
    for (size_t i = 0; i < positions.size(); i++) {
        positions[i] = uint32_t(i);
    }
    dbSortKeys keys(db, order, oids.data(), oids.size());
    dbPositionSort(keys).sort(positions.data(), positions.size());
    size_t n = 0;
    for (segment* seg = firstSegment; seg != nullptr; seg = seg->next) {
        for (uint32_t i = 0; i < seg->count; i++) {
            // If oids 30, 10, 20 are to come out as 10, 20, 30, the sorted positions are 1, 2, 0.
            // The reads come from the copy, so overwriting the segments loses nothing.
            seg->oids[i] = oids[positions[n++]];
        }
    }
}

// ---- cursors ----

// How far ahead a walk of a selection, or a search testing candidates, has the records fetched.
const uint32_t recordsAhead = 8;

// A descriptor not yet tied to one database leaves `database` null; reset() fills it in at the
// first use.
dbAnyCursor::dbAnyCursor(dbTableDescriptor* table, int type, void* record)
    : database(table->database == dbTableDescriptor::perDatabaseCopy() ? nullptr : table->database),
      table(table),
      type(uint8_t(type)),
      initialType(uint8_t(type)),
      wholeTable(false),
      firstOid(0),
      lastOid(0),
      chainPosition(0),
      currentOid(0),
      record(record),
      limit(noLimit),
      windowFirst(0),
      windowSize(noLimit),
      windowTotal(0),
      duplicateBitmap(nullptr),
      bitmapWords(0),
      checkDuplicates(false),
      prefetch(true),
      removedFlag(false),
      updating(false),
      parameterBase(nullptr) {}

// The cursor must leave the list it is linked in before its memory goes, or the list would keep a
// pointer to a dead object.
dbAnyCursor::~dbAnyCursor() {
    selection.reset();
    delete[] duplicateBitmap;
    unlink();
}

// Ties the cursor to its database and that database's descriptor, then drops the old result. It
// also takes the cursor off the thread's list, so linkToThread() has to come after it. The limit
// and the duplicate bitmap's memory survive.
void dbAnyCursor::reset() {
    if (database == nullptr) {
        dbAssert(table->tableOid != 0 && table->database != nullptr &&
                 table->database != dbTableDescriptor::perDatabaseCopy());
        database = table->database;
    }
    if (table->database != database) {
        // The database's own descriptor of this table (a per-database copy).
        dbTableDescriptor* own = database->getTables();
        while (own != nullptr && own->name != table->name) {
            own = own->nextInDatabase;
        }
        dbAssert(own != nullptr);
        table = own;
    }
    unlink();
    selection.reset();
    checkDuplicates = false;
    wholeTable = false;
    currentOid = 0;
    updating = false;
    removedFlag = false;
}

// The cursor may still be linked from earlier use, so it is unlinked first; it can then be on one
// list only. The thread must already have a context in this database.
void dbAnyCursor::linkToThread() {
    dbDatabaseThreadContext* ctx = database->getThreadContext();
    dbAssert(ctx != nullptr);
    unlink();
    ctx->cursors.link(this);
}

// `type` is set before anything is run. The parameter base is held only while the query runs and
// is cleared on both ways out, so the cursor keeps no pointer into the caller's data after the
// call.
uint32_t dbAnyCursor::select(dbQuery& query, int cursorType, const void* paramBase) {
    type = uint8_t(cursorType);
    reset();
    parameterBase = static_cast<const char*>(paramBase);
    try {
        runQuery(query);
    } catch (...) {
        parameterBase = nullptr;
        throw;
    }
    parameterBase = nullptr;
    if (toFirst() && prefetch) {
        fetch();
    }
    return selection.count;
}

// Returns how many records match in all, not how many were kept. With 10 matches, first = 4 and
// count = 3, the records at places 4, 5 and 6 are kept and 10 is returned.
uint32_t dbAnyCursor::selectWindow(dbQuery& query, int cursorType, uint32_t first, uint32_t count) {
    type = uint8_t(cursorType);
    reset();
    parameterBase = nullptr;
    windowFirst = first;
    windowSize = count;
    windowTotal = 0;
    // Puts the window back to "no window" when the function is left, also by an exception, so that
    // a later select() on this cursor is not cut.
    struct windowScope {
        dbAnyCursor* cursor;
        ~windowScope() {
            cursor->windowFirst = 0;
            cursor->windowSize = noLimit;
        }
    } scope{this};
    runQuery(query);
    // A plan that gave the window alone has set the total; else the whole selection is cut to the window.
    if (windowTotal == 0 && wholeTable) {
        windowTotal = selection.count;
        std::vector<oid_t> kept;
        uint32_t position = 0;
        // A whole-table result is walked along the record chain, counting places as it goes.
        // `wholeTable` may be cleared only after this walk, because toFirst() and toNext() choose
        // the chain by it.
        for (bool on = toFirst(); on && kept.size() < count; on = toNext(), position++) {
            if (position >= first) {
                kept.push_back(currentOid);
            }
        }
        wholeTable = false;
        currentOid = 0;
        selection.reset();
        selection.add(kept.data(), kept.size());
    } else if (windowTotal == 0 && selection.count != 0) {
        windowTotal = selection.count;
        std::vector<oid_t> kept;
        uint32_t position = 0;  // of the segment's first record
        for (dbSelection::segment* seg = selection.firstSegment; seg != nullptr && kept.size() < count;
             position += seg->count, seg = seg->next) {
            // `position` is the place of the segment's first record. With segments of 4 and first
            // = 6, the first segment starts at i = 6 and gives nothing, and the second has
            // position 4 and starts at i = 2. Later segments start at 0; the test before the
            // subtraction keeps it from wrapping.
            for (uint32_t i = first > position ? first - position : 0; i < seg->count && kept.size() < count; i++) {
                kept.push_back(seg->oids[i]);
            }
        }
        selection.reset();
        selection.add(kept.data(), kept.size());
    }
    if (toFirst() && prefetch) {
        fetch();
    }
    return windowTotal;
}

uint32_t dbAnyCursor::selectByCondition(const char* condition, int cursorType, const void* paramBase) {
    dbQuery query(condition);
    return select(query, cursorType, paramBase);
}

uint32_t dbAnyCursor::selectAll(int cursorType) {
    type = uint8_t(cursorType);
    reset();
    takeWholeTable();
    if (toFirst() && prefetch) {
        fetch();
    }
    return selection.count;
}

void dbAnyCursor::positionAt(oid_t oid) {
    dbAssert(oid != 0);
    dbChargeWork(dbRecordReachedSteps);
    removedFlag = false;
    reset();
    dbAssert(database->beginTransaction(type == dbCursorForUpdate ? dbDatabase::lockExclusive : dbDatabase::lockShared));
    // Must follow reset(), which unlinks the cursor.
    linkToThread();
    currentOid = oid;
    selection.add(oid);
    if (prefetch) {
        fetch();
    }
}

// Only sets the place and does not load the record; callers follow it with fetch() when they want
// the data. False means there is no record to stand on.
bool dbAnyCursor::toFirst() {
    removedFlag = false;
    if (wholeTable) {
        currentOid = firstOid;
        chainPosition = 0;
        return currentOid != 0;
    }
    if (selection.firstSegment == nullptr) {
        return false;
    }
    selection.currentSegment = selection.firstSegment;
    selection.position = 0;
    currentOid = selection.firstSegment->oids[0];
    prefetchFromHere();
    return true;
}

// At the end it returns false and leaves the cursor on the last record. Each call is charged to
// the work budget, including one that finds the end.
bool dbAnyCursor::toNext() {
    dbChargeWork(dbRecordReachedSteps);
    removedFlag = false;
    if (wholeTable) {
        if (currentOid == 0) {
            return false;
        }
        oid_t next = readAt<dbRecord>(database->getRow(currentOid)).next;
        if (next == 0) {
            return false;
        }
        moveAlongChain(1);
        currentOid = next;
        return true;
    }
    dbSelection::segment* seg = selection.currentSegment;
    if (seg == nullptr) {
        return false;
    }
    if (selection.position + 1 < seg->count) {
        selection.position += 1;
    } else if (seg->next != nullptr) {
        selection.currentSegment = seg->next;
        selection.position = 0;
    } else {
        return false;
    }
    currentOid = selection.currentSegment->oids[selection.position];
    prefetchAhead();
    return true;
}

// Stops an endless walk when the links of the chain form a loop. The place is counted from where
// toFirst() set it to 0, with steps back cancelling steps forward. A chain cannot hold more
// records than the index has entries, so with 100 entries the 101st net step in one direction is
// refused.
void dbAnyCursor::moveAlongChain(int step) {
    chainPosition += step;
    if (uint64_t(chainPosition < 0 ? -chainPosition : chainPosition) > database->getIndexSize()) {
        dbRefuseDamaged(dbDatabase::recordChainDamaged);
    }
}

// Works in two stages, because a record is found through its index entry: the entry is asked for
// 16 places ahead and the record 8. At position 10 that means the entry of position 26 and the
// record of 18. It looks no further than the current segment.
void dbAnyCursor::prefetchAhead() const {
    const dbSelection::segment* seg = selection.currentSegment;
    uint32_t at = selection.position;
    if (at + recordsAhead < seg->count) {
        database->prefetchObject(seg->oids[at + recordsAhead]);
    }
    if (at + 2 * recordsAhead < seg->count) {
        database->prefetchIndexEntry(seg->oids[at + 2 * recordsAhead]);
    }
}

// Used when the cursor lands somewhere new and no earlier steps have prepared the way: it asks for
// the next 7 records and the index entries of the 8 after them, within the segment.
void dbAnyCursor::prefetchFromHere() const {
    const dbSelection::segment* seg = selection.currentSegment;
    for (uint32_t i = 1; i < recordsAhead && selection.position + i < seg->count; i++) {
        database->prefetchObject(seg->oids[selection.position + i]);
    }
    for (uint32_t i = recordsAhead; i < 2 * recordsAhead && selection.position + i < seg->count; i++) {
        database->prefetchIndexEntry(seg->oids[selection.position + i]);
    }
}

// Mirrors toNext(): at the first record it returns false and stays there.
bool dbAnyCursor::toPrevious() {
    removedFlag = false;
    if (wholeTable) {
        if (currentOid == 0) {
            return false;
        }
        oid_t prev = readAt<dbRecord>(database->getRow(currentOid)).prev;
        if (prev == 0) {
            return false;
        }
        moveAlongChain(-1);
        currentOid = prev;
        return true;
    }
    dbSelection::segment* seg = selection.currentSegment;
    if (seg == nullptr) {
        return false;
    }
    if (selection.position > 0) {
        selection.position -= 1;
    } else if (seg->prev != nullptr) {
        selection.currentSegment = seg->prev;
        // Uses the earlier segment's own count, since append() and removals can leave it partly
        // filled.
        selection.position = seg->prev->count - 1;
    } else {
        return false;
    }
    currentOid = selection.currentSegment->oids[selection.position];
    return true;
}

// Searches from the first record on and returns the number of steps taken, so the third record
// gives 2. When the oid is absent the result is -1 and a non-empty selection is left standing on
// its last record.
int dbAnyCursor::seek(oid_t oid) {
    int steps = 0;
    if (toFirst()) {
        do {
            if (currentOid == oid) {
                if (prefetch) {
                    fetch();
                }
                return steps;
            }
            steps += 1;
        } while (toNext());
    }
    return -1;
}

// The cursor must stand on a record. With no `record` buffer nothing is loaded, but the checks are
// still made.
void dbAnyCursor::fetch() {
    dbAssert(currentOid < database->getIndexSize());
    const char* row = database->getRow(currentOid);  // asserts a live record
    if (record != nullptr) {
        // The record is read field by field, as a comparison goes through bytes.
        dbChargeBytes(readAt<dbRecord>(row).size);
        table->loadRecord(static_cast<char*>(record), row);
    }
}

namespace {

// Keeps `updating` set while the cursor writes its own record, also when the write throws.
class dbUpdatingScope {
  public:
    explicit dbUpdatingScope(bool& flag) : flag(flag) { flag = true; }
    ~dbUpdatingScope() { flag = false; }
    dbUpdatingScope(const dbUpdatingScope&) = delete;
    dbUpdatingScope& operator=(const dbUpdatingScope&) = delete;

  private:
    bool& flag;
};

}  // namespace

// While `updating` is set, recordChanged() does not reload this cursor's record, so the buffer
// being written is not overwritten from the database halfway through.
void dbAnyCursor::update() {
    dbAssert(type == dbCursorForUpdate && currentOid != 0);
    dbUpdatingScope scope(updating);
    database->update(currentOid, table, record);
}

// Moves to a neighbour first and removes the record afterwards. The neighbour comes from the
// record's own links, which must be read while it exists, and recordChanged() would set
// `currentOid` to 0 if it still named the removed record.
void dbAnyCursor::removeCurrent() {
    dbAssert(type == dbCursorForUpdate && currentOid != 0);
    {
        dbUpdatingScope scope(updating);
        oid_t removed = currentOid;
        // In the chain 5, 8, 9, removing 5 moves to 8 and makes it the first; removing 9 moves
        // back to 8 and makes it the last. Removing the only record sets all three oids to 0.
        if (wholeTable) {
            dbRecord header = readAt<dbRecord>(database->getRow(removed));
            if (header.next != 0) {
                currentOid = header.next;
                if (removed == firstOid) {
                    firstOid = header.next;
                }
            } else if (removed == firstOid) {
                currentOid = firstOid = lastOid = 0;
            } else {
                currentOid = lastOid = header.prev;
            }
        } else {
            dbSelection::segment* seg = selection.currentSegment;
            if (seg == nullptr) {
                currentOid = 0;
            } else if (--seg->count == 0) {
                dbSelection::segment* next = seg->next;
                dbSelection::segment* prev = seg->prev;
                (prev != nullptr ? prev->next : selection.firstSegment) = next;
                (next != nullptr ? next->prev : selection.lastSegment) = prev;
                dbSelection::giveBack(seg);
                if (next != nullptr) {
                    selection.currentSegment = next;
                    selection.position = 0;
                } else if (prev != nullptr) {
                    selection.currentSegment = prev;
                    selection.position = prev->count - 1;
                } else {
                    selection.currentSegment = nullptr;
                    selection.position = 0;
                }
                currentOid = selection.currentSegment != nullptr
                                 ? selection.currentSegment->oids[selection.position]
                                 : 0;
            } else {
                uint32_t pos = selection.position;
                // The count has already been lowered. With 5 oids and position 2, count is now 4
                // and the 2 oids behind the gap move down, so the place now holds the former
                // fourth oid.
                memmove(seg->oids + pos, seg->oids + pos + 1, (seg->count - pos) * sizeof(oid_t));
                if (pos == seg->count) {  // it was the segment's last oid
                    selection.position = pos - 1;
                }
                currentOid = seg->oids[selection.position];
            }
        }
        database->remove(table, removed);
        removedFlag = true;
    }
    // Runs after the scope above has ended, so `updating` is already off when the neighbour is
    // loaded.
    if (currentOid != 0) {
        fetch();
    }
}

void dbAnyCursor::removeSelected() {
    dbAssert(type == dbCursorForUpdate);
    if (wholeTable) {
        database->removeAll(table);
        reset();
    } else if (selection.firstSegment != nullptr) {
        // Walks the segments and not the cursor's place, because recordChanged() may set
        // `currentOid` to 0 as the records go.
        for (dbSelection::segment* seg = selection.firstSegment; seg != nullptr; seg = seg->next) {
            for (uint32_t i = 0; i < seg->count; i++) {
                database->remove(table, seg->oids[i]);
            }
        }
        reset();
    } else if (currentOid != 0) {
        database->remove(table, currentOid);
        currentOid = 0;
    }
}

// Adds the whole run at once only if it stays below the limit and needs no duplicate check. With a
// limit of 100 and 90 selected, 9 oids are copied together, but 10 go one by one so that the last
// can report that the limit is reached. Testing the count first keeps the subtraction from
// wrapping.
bool dbAnyCursor::addRunToSelection(const oid_t* oids, size_t n) {
    if (checkDuplicates || selection.count >= limit || n >= limit - selection.count) {
        for (size_t i = 0; i < n; i++) {
            if (!addToSelection(oids[i])) {
                return false;
            }
        }
        return true;
    }
    selection.add(oids, n);
    return true;
}

// False tells the search to stop. It is already returned for the oid that fills the limit, which
// is itself added. A duplicate gives true, so the search goes on without it.
bool dbAnyCursor::addToSelection(oid_t oid) {
    if (selection.count >= limit) {
        return false;
    }
    if (checkDuplicates) {
        // One bit stands for each oid: oid 70 is bit 6 of word 2.
        size_t word = oid / 32;
        if (word >= bitmapWords) {  // an oid handed out after the check began
            size_t words = word + 1;
            // The parentheses zero the new words, so oids beyond the old end start unmarked; the
            // marks made so far are copied over them.
            uint32_t* bitmap = new uint32_t[words]();
            if (duplicateBitmap != nullptr) {
                memcpy(bitmap, duplicateBitmap, bitmapWords * sizeof(uint32_t));
                delete[] duplicateBitmap;
            }
            duplicateBitmap = bitmap;
            bitmapWords = uint32_t(words);
        }
        uint32_t bit = 1u << (oid % 32);
        if (duplicateBitmap[word] & bit) {
            return true;
        }
        duplicateBitmap[word] |= bit;
    }
    selection.add(oid);
    return selection.count < limit;
}

// A selection of at most one record cannot hold a duplicate, so the check stays off. Records
// selected before this call are not marked, so the check must be on before the first search whose
// results may overlap.
void dbAnyCursor::enableDuplicateCheck() {
    if (checkDuplicates || limit < 2) {
        return;
    }
    checkDuplicates = true;
    // Rounds up to whole words: 65 index entries need 3 words.
    size_t words = (database->getIndexSize() + 31) / 32;
    if (bitmapWords < words) {
        delete[] duplicateBitmap;
        duplicateBitmap = new uint32_t[words];
        bitmapWords = uint32_t(words);
    }
    // The bitmap may be left over from an earlier selection, so all of it is cleared, not only the
    // words needed now.
    memset(duplicateBitmap, 0, bitmapWords * sizeof(uint32_t));
}

// Reads the marks without looking at `checkDuplicates`. reset() does not clear them, so the answer
// refers to the last check that was enabled.
bool dbAnyCursor::isMarked(oid_t oid) const {
    return duplicateBitmap != nullptr && oid / 32 < bitmapWords && (duplicateBitmap[oid / 32] & (1u << (oid % 32)));
}

void dbAnyCursor::endOfTransaction() {
    reset();
}

// Corrects only the current place. A removed record leaves `currentOid` at 0, while a changed one
// is loaded again unless this cursor is the one writing it.
void dbAnyCursor::recordChanged(oid_t oid, bool removed) {
    if (currentOid != oid) {
        return;
    }
    if (removed) {
        currentOid = 0;
    } else if (record != nullptr && !updating) {
        fetch();
    }
}

// ---- row-counting cursors ----

bool quelmAnyCursor::first() {
    rowCounter = 0;
    return toFirst();
}

bool quelmAnyCursor::next() {
    if (!toNext()) {
        return false;
    }
    // Counted only after a successful move, so a failed step at either end leaves the row number
    // matching the record.
    rowCounter += 1;
    return true;
}

bool quelmAnyCursor::prev() {
    if (!toPrevious()) {
        return false;
    }
    rowCounter -= 1;
    return true;
}

// Rows count from 0. In a whole table the cursor steps from its present row, so the cost grows
// with the distance, and a row past the end leaves it on the last record. In a selection, whole
// segments are skipped by their counts, and a row past the end leaves the place unchanged.
bool quelmAnyCursor::toRow(uint32_t row) {
    if (wholeTable) {
        if (currentOid == 0) {
            return false;  // an empty table: no row at all
        }
        while (uint32_t(rowCounter) < row) {
            if (!next()) {
                return false;
            }
        }
        while (uint32_t(rowCounter) > row) {
            if (!prev()) {
                return false;
            }
        }
        return true;
    }
    uint32_t rest = row;
    dbSelection::segment* seg = selection.firstSegment;
    // With segments of 4, 4 and 2 oids, row 6 passes the first segment, leaving a rest of 2, and
    // is found at position 2 of the second.
    while (seg != nullptr && seg->count <= rest) {
        rest -= seg->count;
        seg = seg->next;
    }
    if (seg == nullptr) {
        return false;
    }
    selection.currentSegment = seg;
    selection.position = rest;
    currentOid = seg->oids[rest];
    rowCounter = int32_t(row);
    prefetchFromHere();
    return true;
}

// ---- the stripes of a parallel scan ----

void scanStripe(dbParallelScanContext* context, int stripeNumber) {
    // Each stripe walks the whole chain but tests only every n-th record, starting at its own
    // number. With 3 stripes, stripe 1 tests the records at places 1, 4, 7 and so on. Together the
    // stripes cover each record once, and each writes only to its own selection.
    dbParallelScanContext::stripe& stripe = context->stripes[stripeNumber];
    dbDatabase* db = context->db;
    int n = context->nStripes;
    try {
        dbWorkBudget::share work(context->budget);
        // The remembered results belong to this call, so the stripes do not share them between
        // threads.
        dbRememberedResults results;
        dbChainWalk chain(context->tableRecord);
        oid_t oid = chain.first();
        for (int i = 0; i < stripeNumber && oid != 0; i++) {
            oid = chain.next(db->getRow(oid));
        }
        while (oid != 0) {
            if (dbEvaluateCondition(db, context->condition, oid, context->tableRecord, context->cursor->parameterBase,
                                    &results)) {
                stripe.selection.add(oid);
            }
            for (int i = 0; i < n && oid != 0; i++) {
                oid = chain.next(db->getRow(oid));
            }
        }
        if (context->query->order != nullptr) {
            // Each stripe is sorted on its own; this puts no order between the records of
            // different stripes.
            stripe.selection.sort(db, context->query->order);
        }
    } catch (...) {
        // An exception that left a thread's function would end the program, so it is stored in the
        // stripe for the code that collects the results.
        stripe.error = std::current_exception();
    }
}

void scanStripeThread(void* arg) {
    auto* stripe = static_cast<dbParallelScanContext::stripe*>(arg);
    scanStripe(stripe->context, stripe->number);
}

namespace {

// A search of an index for one record among those of its key stops there, and gives up after this many
// others.
const size_t recordsOfOneKey = 256;

// Stops a tree search at the record looked for, or once it has seen recordsOfOneKey others.
class recordFinder : public dbIndexSink {
  public:
    explicit recordFinder(oid_t target) : target(target) {}
    // Returning false ends the search. `found` may be overwritten on every call because no further
    // call is wanted once it is true.
    bool addToSelection(oid_t oid) override {
        found = oid == target;
        return !found && ++seen < recordsOfOneKey;
    }
    bool evaluateCondition(const dbExprNode*, oid_t) override { return true; }

    const oid_t target;
    bool found = false;
    size_t seen = 0;
};

// The address of the field's key in the stored record, or null when the record is too short to hold it
// (an object of another table may be read here).
const char* storedKey(const char* rec, uint32_t size, const dbFieldDescriptor* fd) {
    size_t offset = size_t(fd->storedOffset);
    if (fd->storedType == dbTypeString) {
        dbVarying text;
        // The descriptor of the text must itself lie inside the record before it is copied out.
        if (offset + sizeof text > size) {
            return nullptr;
        }
        memcpy(&text, rec + offset, sizeof text);
        // The order of the tests matters: the offset is compared with the record size first, so
        // the subtraction cannot wrap, and only then is the last byte read. In a record of 100
        // bytes a text at 90 may have 10 bytes, ending at byte 99; 11 give null. The final zero
        // byte keeps strcmp() inside the record.
        if (text.size == 0 || text.offs < sizeof(dbRecord) || text.offs > size || text.size > size - text.offs ||
            rec[text.offs + text.size - 1] != '\0') {
            return nullptr;
        }
        return rec + text.offs;
    }
    return offset + size_t(fd->storedSize) <= size ? rec + offset : nullptr;
}

}  // namespace

// Tells whether an index of the table leads from the record's key back to this oid. False is also
// the answer when there is no usable index or when the search gives up among too many records of
// the same key, so it does not prove that the record is absent.
bool dbIndexHoldsRecord(dbDatabase* db, const dbTableDescriptor* table, oid_t oid, bool throughTree) {
    offs_t entry = db->getIndexEntry(oid);
    // An entry marked as free or carrying flags is turned down before the record is read through
    // it.
    if (oid == 0 || (entry & (dbFreeHandleMarker | dbFlagsMask)) != 0 || table->database != db) {
        return false;
    }
    const char* rec = db->getRow(oid);
    uint32_t size = reinterpret_cast<const dbRecord*>(rec)->size;
    // A record shorter than the table's fixed part cannot be one of its records.
    if (size < uint32_t(table->fixedSize)) {
        return false;
    }
    // When there is a hash index it decides alone, and the trees are not tried.
    if (const dbFieldDescriptor* fd = table->firstHashIndexed; fd != nullptr && fd->hashTable != 0) {
        return storedKey(rec, size, fd) != nullptr &&
               dbHashIndex::holds(db, fd->hashTable, oid, fd->storedType, size_t(fd->storedSize),
                                  size_t(fd->storedOffset), recordsOfOneKey);
    }
    for (const dbFieldDescriptor* fd = throughTree ? table->firstTreeIndexed : nullptr; fd != nullptr;
         fd = fd->nextTreeIndexed) {
        // Passes over fields that have no tree or whose stored type is not handled here, and goes
        // on to the next tree-indexed field.
        if (fd->tTree == 0 || (fd->storedType > dbTypeReference && fd->storedType != dbTypeRawBinary)) {
            continue;
        }
        const char* key = storedKey(rec, size, fd);
        if (key == nullptr) {
            return false;
        }
        recordFinder finder(oid);
        dbSearchContext sc{};
        sc.db = db;
        sc.cursor = &finder;
        // Both bounds are the record's own key, so the search is narrowed to the records that
        // share it and the finder looks for the oid among them.
        sc.lowKey = sc.highKey = key;
        sc.lowMode = sc.highMode = 1;
        sc.type = fd->storedType;
        sc.storedSize = size_t(fd->storedSize);
        sc.comparator = fd->comparator;
        sc.storedOffset = size_t(fd->storedOffset);
        dbTreeIndex::find(db, fd->tTree, sc);
        // The first usable tree settles the answer; the loop goes on only past fields that were
        // skipped.
        return finder.found;
    }
    return false;
}
