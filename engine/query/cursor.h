// Cursors: the selected records of one table, a position in them, and the record buffer the current
// record is fetched into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>

#include "engine/core/database.h"
#include "engine/core/file.h"

class dbTableDescriptor;
class dbOrderByNode;
class dbCompiledQuery;
class dbExprNode;
class dbQuery;

enum dbCursorType : uint8_t {
    dbCursorViewOnly = 0,
    dbCursorForUpdate = 1
};

// The oids a select picked, in order, kept in segments of 1024 that never move once filled.
class dbSelection {
  public:
    enum { segmentSize = 1024 };

    struct segment {
        segment* prev;
        segment* next;
        uint32_t count;  // oids used
        oid_t oids[segmentSize];
    };

    segment* firstSegment = nullptr;
    segment* lastSegment = nullptr;
    segment* currentSegment = nullptr;
    uint32_t count = 0;     // records selected
    uint32_t position = 0;  // of the current oid in the current segment

    dbSelection() = default;
    ~dbSelection() { reset(); }
    dbSelection(const dbSelection&) = delete;
    dbSelection& operator=(const dbSelection&) = delete;

    // Appends the oid, starting a new segment when the last one is full.
    void add(oid_t oid);
    // Appends the n oids in their order.
    void add(const oid_t* oids, size_t n);
    // Moves every segment of the other selection to the end of this one.
    void append(dbSelection& other);
    // Frees every segment; the selection is empty.
    void reset();
    // A segment for a selection, and back when a selection no longer needs it. The calling thread
    // keeps the segments it was given back for its next selections, up to a megabyte or so, so that a
    // large selection takes no fresh memory for each segment.
    static segment* takeSegment();
    static void giveBack(segment* seg);
    // Sorts the oids by the ORDER BY keys; records are read through the database.
    void sort(dbDatabase* db, dbOrderByNode* order);
    void reverse();
};

// What the calling thread sorts by: kept in a thread slot while it sorts.
struct dbSortContext {
    dbDatabase* db;
    dbOrderByNode* order;  // the first ORDER BY key
};

// Makes the ORDER BY keys the calling thread's sort keys for the lifetime of the scope.
class dbSortScope {
  public:
    dbSortScope(dbDatabase* db, dbOrderByNode* order);
    ~dbSortScope();
    dbSortScope(const dbSortScope&) = delete;
    dbSortScope& operator=(const dbSortScope&) = delete;

  private:
    dbSortContext context;
    dbSortContext* saved;
};

// Compares two records by the calling thread's sort keys: negative, 0 or positive.
int compareSortKeys(oid_t a, oid_t b);
// Compares one field of two stored records as the sort does, ascending.
int compareFieldKeys(const dbFieldDescriptor* fd, const char* a, const char* b);

// The untyped cursor. It is on its thread's list of open cursors from its select to its reset.
class dbAnyCursor : public dbTransactionCursor {
  public:
    dbDatabase* database;
    dbTableDescriptor* table;
    uint8_t type;         // of the present selection
    uint8_t initialType;  // given at construction
    dbSelection selection;
    bool wholeTable;      // the cursor walks the table's own record chain
    oid_t firstOid;
    oid_t lastOid;
    // Of a walk along the chain: the moves forward less those backward since toFirst. A chain names no
    // record twice, so a walk that goes further than the object index has entries has gone round.
    int64_t chainPosition;
    oid_t currentOid;     // 0: on no record
    void* record;         // the buffer fetches fill; null: the cursor only positions
    uint32_t limit;       // most records a select gathers
    // The part of a select's records that selectWindow keeps: from position windowFirst, windowSize of
    // them; the number of records the query selects in all goes to windowTotal.
    uint32_t windowFirst;
    uint32_t windowSize;
    uint32_t windowTotal;
    uint32_t* duplicateBitmap;  // one bit per oid, owned
    uint32_t bitmapWords;
    bool checkDuplicates;
    bool prefetch;        // selects and positioning fetch the record they reach
    bool removedFlag;
    bool updating;        // writing back or removing its own record
    const char* parameterBase;  // added to bound parameter addresses during a select

    static const uint32_t noLimit = 2000000000;

    dbAnyCursor(dbTableDescriptor* table, int type, void* record);
    virtual ~dbAnyCursor();
    dbAnyCursor(const dbAnyCursor&) = delete;
    dbAnyCursor& operator=(const dbAnyCursor&) = delete;

    void reset();

    // Each returns the number of records selected.
    uint32_t select(dbQuery& query, int cursorType, const void* paramBase = nullptr);
    uint32_t selectByCondition(const char* condition, int cursorType, const void* paramBase = nullptr);
    // The same, but the selection keeps only the records from the 0-based position `first` on, at most
    // `count` of them (the page of a list); returns the number of records the query selects in all.
    uint32_t selectWindow(dbQuery& query, int cursorType, uint32_t first, uint32_t count);
    uint32_t selectAll(int cursorType);
    // Makes the one record the selection and the current record.
    void positionAt(oid_t oid);
    uint32_t recordCount() const { return selection.count; }

    bool toFirst();
    bool toNext();
    bool toPrevious();
    // The 0-based place of the oid in the selection, or -1 (the cursor is then at the end).
    int seek(oid_t oid);

    void fetch();
    void update();
    void removeCurrent();
    void removeSelected();

    // Appends the oid unless the duplicate check has it already; false once the limit is reached.
    bool addToSelection(oid_t oid);
    // The same for n oids in their order.
    bool addRunToSelection(const oid_t* oids, size_t n);
    void enableDuplicateCheck();
    bool isMarked(oid_t oid) const;
    bool isFull() const { return selection.count >= limit; }

    // Puts the cursor on the calling thread's list of open cursors.
    void linkToThread();
    // The selection of a compiled query, or of the whole table, under the lock the cursor's type needs.
    void runQuery(dbQuery& query);
    void takeWholeTable();

    void endOfTransaction() override;
    void recordChanged(oid_t oid, bool removed) override;

  protected:
    // Moves the chain position by one, forward or back; a walk gone round refuses to go on.
    void moveAlongChain(int step);
    // Has the records a few places ahead in the selection fetched from memory while the current one is used.
    void prefetchAhead() const;
    // The same for the records just after a position the walk jumped to.
    void prefetchFromHere() const;
};

// A cursor that counts the row of its current record, for paging long lists.
class quelmAnyCursor : public dbAnyCursor {
  public:
    int32_t rowCounter = 0;  // 0-based row of the current record

    quelmAnyCursor(dbTableDescriptor* table, int type, void* record) : dbAnyCursor(table, type, record) {}

    bool first();
    bool next();
    bool prev();
    bool toRow(uint32_t row);
    int32_t getRowNumber() const { return rowCounter; }
};

// Whether one of the table's indexes names the oid as one of its records: a hash index through the chain of
// the key the record holds, else, when throughTree, a T-tree through the records of an equal key (a descent
// of the tree: a caller that positions on many records of such a table in one transaction does better with
// the table's member list). False when no index is asked or names it among the first few hundred records
// of its key, and when the oid names no live record or one too short for the key. The caller holds the lock.
bool dbIndexHoldsRecord(dbDatabase* db, const dbTableDescriptor* table, oid_t oid, bool throughTree);

class dbWorkBudget;

// A scan of a table split into stripes: stripe i of n tests the records at positions i, i + n, i + 2n, ...
// of the table's chain and gathers the matches in a selection of its own.
struct dbParallelScanContext {
    enum { maxStripes = 64 };

    struct stripe {
        dbParallelScanContext* context;
        int number;
        dbSelection selection;
        std::exception_ptr error;  // what the stripe's evaluation threw
    };

    dbDatabase* db;
    dbCompiledQuery* query;      // its ORDER BY keys sort each stripe
    const dbExprNode* condition;
    const dbTable* tableRecord;  // its chain, walked by every stripe
    dbAnyCursor* cursor;
    dbWorkBudget* budget;  // the work budget of the thread that started the scan, or null
    int nStripes;
    stripe stripes[maxStripes];
};

// Runs one stripe on the calling thread; an evaluation error is kept in the stripe.
void scanStripe(dbParallelScanContext* context, int stripeNumber);
// Thread entry of a stripe; the argument is the stripe.
void scanStripeThread(void* stripe);
