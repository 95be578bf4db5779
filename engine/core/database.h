// The database object: open and close, transactions, errors, and object storage.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/file.h"
#include "engine/core/lock.h"
#include "engine/core/sync.h"

class dbTableDescriptor;
class dbTableMembers;
class dbFieldDescriptor;

// The engine's one exception type.
class dbException {
  public:
    dbException(int errCode, const char* msg = nullptr, int arg = 0);
    dbException(const dbException& other);
    dbException& operator=(const dbException&) = delete;
    ~dbException();

    int getErrCode() const { return errCode; }
    const char* getMsg() const { return msg; }
    int getArg() const { return arg; }

    // A growth of the file that the disk refused: the room the write wanted past the file's end (the
    // smallest growth that holds it) and the room the disk had free for the program, in bytes; no room
    // wanted for any other error, and free room unknown (dbFileSystemCalls::unknownRoom) when the system
    // could not tell.
    size_t getRoomWanted() const { return roomWanted; }
    size_t getRoomFree() const { return roomFree; }
    void setRoom(size_t wanted, size_t available) {
        roomWanted = wanted;
        roomFree = available;
    }

  private:
    int errCode;
    char* msg;  // own copy, may be null
    int arg;
    size_t roomWanted = 0;
    size_t roomFree = 0;
};

// Internal consistency check: throws dbException(0) when the condition is false.
inline void dbAssert(bool condition) {
    if (!condition) {
        throw dbException(0);
    }
}

// Doubly linked list node; a node that is not in a list links to itself.
struct dbL2List {
    dbL2List* next;
    dbL2List* prev;

    dbL2List() { next = prev = this; }
    ~dbL2List() { unlink(); }

    // Inserts the node right after this head.
    void link(dbL2List* node) {
        node->next = next;
        node->prev = this;
        next->prev = node;
        next = node;
    }
    void unlink() {
        next->prev = prev;
        prev->next = next;
        next = prev = this;
    }
    bool isEmpty() const { return next == this; }
};

// An open cursor as its thread's transaction sees it; the query layer's cursors derive from it.
class dbTransactionCursor : public dbL2List {
  public:
    // The transaction ended: the cursor, already off its thread's list, forgets its selection.
    virtual void endOfTransaction() = 0;
    // The thread's transaction changed the record (or removed it): a cursor on it fetches it again
    // (or forgets it).
    virtual void recordChanged(oid_t oid, bool removed) = 0;

  protected:
    ~dbTransactionCursor() = default;
};

// One per thread that uses a database, linked into the database's list of contexts.
class dbDatabaseThreadContext : public dbL2List {
  public:
    int holdsShared = 0;
    int holdsExclusive = 0;
    bool holdsWritersCs = false;
    dbL2List cursors;  // the thread's open cursors (dbTransactionCursor)
    uint32_t threadId;
    bool commitPending = false;
    bool destroyAfterCommit = false;

    dbDatabaseThreadContext();
};

// What an index learnt from the file during a transaction of this process, kept to spare reading it
// again. The database has it forget everything whenever a new transaction may see the file changed by
// others (dbDatabase::startOfTransaction), so forgetting costs what was learnt, never the file's size.
class dbTransactionMemo {
  public:
    virtual ~dbTransactionMemo() = default;
    virtual void forgetAll() = 0;
};

// What a layer above learnt from the file and keeps across the process's transactions. Whatever it keeps
// is good for the commit count it learnt it at; the database tells it of each record the process's
// transactions insert, update or remove, and of each end of a transaction of this process that moved the
// count on, so that it can keep what still holds (a commit count it does not know means another process
// committed).
class dbProcessMemo {
  public:
    // A record that the process's transaction put into a table, changed or is taking out. The change
    // raised the table's change stamp from `stampBefore`, in the state of `commitCount`.
    struct tableChange {
        enum kindOf : uint8_t {
            inserted,  // the record is stored
            updated,   // the record holds its new values; the fields whose value changed are still marked
            removed    // the record is about to leave the table and still holds its values
        } kind;
        dbTableDescriptor* table;
        oid_t oid;
        uint32_t commitCount;
        uint64_t stampBefore;
    };

    virtual ~dbProcessMemo() = default;
    // The process's transaction committed, or rolled back its changes; the commit count went from `before`
    // to before + 1. Called under the exclusive lock.
    virtual void committed(uint32_t before) = 0;
    virtual void rolledBack(uint32_t before) = 0;
    // A watched value of the record is about to change (its field is marked) while the record still holds
    // its old values; changed() with `updated` follows once it holds the new ones. Under the exclusive lock.
    virtual void updating(dbTableDescriptor* table, oid_t oid, uint32_t commitCount) = 0;
    // Under the exclusive lock.
    virtual void changed(const tableChange& change) = 0;
};

// Scratch buffer: 512 bytes inside the object, a heap block for larger requests.
class dbSmallBuffer {
  public:
    explicit dbSmallBuffer(size_t size);
    ~dbSmallBuffer();
    dbSmallBuffer(const dbSmallBuffer&) = delete;
    dbSmallBuffer& operator=(const dbSmallBuffer&) = delete;

    char* base() { return buf; }

  private:
    char* buf;
    char smallBuf[512];
};

class dbDatabase {
  public:
    enum dbAccessType : uint8_t {
        AccessReadOnly = 0,
        AccessReadWrite = 1,
        AccessSnapshotRead = 2,
        AccessSnapshotWrite = 3
    };
    enum dbLockType : uint8_t {
        lockShared = 0,
        lockExclusive = 1,
        lockCommit = 2
    };
    enum dbErrorClass {
        InternalError = 0,
        QueryError = 1,
        ArithmeticError = 2,
        IndexOutOfRangeError = 3,
        DatabaseOpenError = 4,
        FileError = 5,
        OutOfMemoryError = 6,
        Deadlock = 7,
        NullReferenceError = 8,
        LockRevoked = 9,
        InconsistentInverseReference = 11,
        DatabaseReadOnly = 12
    };
    static const unsigned dbWaitLockForever = 0xFFFFFFFF;
    static const size_t dbDefaultExtensionQuantum = 4 * 1024 * 1024;

    dbDatabase(uint8_t accessType = AccessReadWrite, size_t initSize = 0,
               size_t extensionQuantum = dbDefaultExtensionQuantum, size_t initIndexSize = 0, int nThreads = 1);
    virtual ~dbDatabase();
    dbDatabase(const dbDatabase&) = delete;
    dbDatabase& operator=(const dbDatabase&) = delete;

    // Error handler: prints the message and throws dbException, except for classes 1, 4 and 11.
    virtual void handleError(int errClass, const char* msg = nullptr, int arg = 0);

    bool open(const char* name, const char* fileName = nullptr, unsigned waitLockTimeout = dbWaitLockForever,
              unsigned commitDelaySec = 0);
    void close();
    bool isOpen() const { return opened; }

    void attach();
    void detach();

    // For a process that must end now while threads of it may still be inside the database: when no
    // other process has the database open, its named objects are removed. Nothing is closed or
    // waited for; the file keeps its state and the next open restores it. The caller ends the
    // process at once.
    void leaveForExit();
    // The prefix of the names of the shared objects of a database (its lock file is
    // "/dev/shm" + prefix + ".in").
    static std::string sharedObjectPrefix(const std::string& name, const std::string& fileName);

    // Takes the lock for the calling thread and maps the file as it now is. True: every failure
    // (deadlock, revoked lock, a file that cannot be mapped) is thrown, so no caller goes on unlocked.
    [[nodiscard]] bool beginTransaction(dbLockType lockType);
    // The exclusive lock; a failure is thrown.
    void lock() { dbAssert(beginTransaction(lockExclusive)); }
    void commit();
    void rollback();
    // The thread (its id in the system) that holds the exclusive lock, 0 while none does: a test waits
    // on it to know that a request's work holds the lock.
    uint32_t exclusiveOwner();

    // Object identifiers and objects (the caller holds the exclusive lock).
    oid_t allocateIds(size_t n);
    void freeIds(oid_t oid, size_t n);
    char* getObject(oid_t oid) const {
        dbAssert(oid < currIndexSize);
        return baseAddr + (currIndex[oid] & ~dbFlagsMask);
    }
    // Has the processor fetch the object's index entry ahead of its use.
    void prefetchIndexEntry(oid_t oid) const {
        if (oid < currIndexSize) {
            __builtin_prefetch(&currIndex[oid]);
        }
    }
    // The same for the start of the object (its index entry is read to find it).
    void prefetchObject(oid_t oid) const {
        if (oid < currIndexSize) {
            __builtin_prefetch(baseAddr + (currIndex[oid] & ~dbFlagsMask));
        }
    }
    char* getRow(oid_t oid) const;
    char* getWritableRow(oid_t oid);
    char* getWritablePage(oid_t oid);
    char* reallocateRowArea(oid_t oid, size_t newSize);
    oid_t allocateInternalObject(int marker);
    void freeObject(oid_t oid);

    // What the open reads beyond the checks of dbCheckFile (the records along a table's chain, the
    // objects of an index that a schema change drops) is checked as it is read, at the cost of a few
    // comparisons; a damaged file is refused with "Database file was corrupted: …".
    //
    // Whether the oid's working entry is a live object of the kind (dbObjectMarker) with `size` bytes in
    // the file at its place: on the allocation grid, past the header page, apart from the object index
    // being read and from the committed one.
    bool isPlacedObject(oid_t oid, offs_t marker, size_t size) const;
    // The record of a table's chain that `oid` names, coming from the record `prev` (0: from the table
    // record): a placed record, whole in the file, that names `prev` as the record before it. Refuses
    // the file ("invalid record chain") when it is not: a walk of `nRows` steps so made can neither
    // read elsewhere nor go round, since a link that leads back reaches a record naming another before it.
    const char* getChainRow(oid_t oid, oid_t prev);
    // The same walk ended, after `nRows` steps, at `last`: refuses the file unless it is the table's `lastRow`.
    void checkChainEnd(oid_t last, oid_t lastRow) {
        if (last != lastRow) {
            failDamaged(recordChainDamaged);
        }
    }
    static constexpr const char* recordChainDamaged = "Database file was corrupted: invalid record chain";
    // Reports the damaged file (class 4, as the open's other refusals) and throws.
    [[noreturn]] void failDamaged(const char* message);

    // Space in the file.
    offs_t allocate(size_t size, oid_t oid = 0);
    void free(offs_t pos, size_t size);
    void shadowBitmapPages(offs_t pos, size_t size);
    // Grows the file to hold `size` bytes: to twice its size, or, when the disk has not the room for that,
    // by the smallest whole number of growth pieces that holds them. A growth the disk refuses fails the
    // change (class 5), with the room wanted and free on the exception.
    void extend(size_t size);
    static const size_t growthPiece = 1024 * 1024;
    void setDirty();

    // Records in a table's chain.
    void allocateRowArea(oid_t tableOid, oid_t oid, size_t size);
    oid_t allocateRecord(oid_t tableOid, size_t size);
    void releaseRow(oid_t tableOid, oid_t oid);

    // Record operations through table descriptors.
    void insertRecord(dbTableDescriptor* table, oid_t* ref, void const* record);
    void update(oid_t oid, dbTableDescriptor* table, void const* record);
    void remove(dbTableDescriptor* table, oid_t oid);
    void removeAll(dbTableDescriptor* table);
    void refreshCursors(oid_t oid, bool removed);

    // The metatable record of a new file.
    void initMetatable();
    [[nodiscard]] bool loadSchema(bool alter);

    // Read-only views of the working state for cursors and selects (the caller holds the lock).
    size_t getIndexSize() const { return currIndexSize; }
    // The raw entry of the working object index (position and marker bits); the free marker for an oid
    // beyond the index.
    offs_t getIndexEntry(oid_t oid) const { return oid < currIndexSize ? currIndex[oid] : dbFreeHandleMarker; }
    dbTableDescriptor* getTables() const { return tables; }
    dbDatabaseThreadContext* getThreadContext() { return threadContext.get(); }
    int getParallelThreads() const { return parThreads; }
    dbThreadPool& getThreadPool() { return threadPool; }
    // The T-tree index's memo of the transaction (the caller holds the exclusive lock); null when
    // there is none.
    std::unique_ptr<dbTransactionMemo>& treeMemo() { return treeIndexMemo; }
    // The selects' memo of orders (the caller holds the lock); null when there is none. It lives from
    // its first use to the database's close.
    std::unique_ptr<dbProcessMemo>& selectionMemo() { return selectionsMemo; }
    // The commit count of the state the caller's transaction sees, and whether the transaction changed it.
    uint32_t getCommitCount() const { return monitor->commitCount; }
    bool isModified() const { return modified; }

    bool dropUndeclaredFields = false;

    // What changed in a program's stored tables over its builds: a file of an earlier build may lack a table
    // or field named in `added` ("Table", or "Table.field" by the field's top-level name) and may hold one
    // named in `dropped`.
    struct dbSchemaHistory {
        std::vector<std::string> added;
        std::vector<std::string> dropped;
    };
    // Null: the open converts every stored table to the program's definition. Otherwise a stored table or
    // field that the program does not declare, a declared one that the file lacks, a field of another type,
    // or one at another place in a table that changed in no other way, is damage unless the history names
    // the change, and the open refuses the file.
    const dbSchemaHistory* schemaHistory = nullptr;

  protected:
    friend class dbHashIndex;  // places its bucket pages with setPos
    friend bool dbIsRecordOf(dbDatabase* db, dbTableDescriptor* table, oid_t oid);
    friend bool dbKnowsMembersOf(dbDatabase* db, dbTableDescriptor* table);

    // Entry of the working index; setting one marks its index page changed.
    offs_t getPos(oid_t oid) const { return currIndex[oid]; }
    void setPos(oid_t oid, offs_t pos) {
        currIndex[oid] = pos;
        markIndexPageDirty(oid);
    }
    void markIndexPageDirty(oid_t oid) {
        size_t page = oid / dbHandlesPerPage;
        uint32_t& word = monitor->dirtyIndexPages[page >> 5];
        uint32_t bit = 1u << (page & 31);
        if ((word & bit) == 0) {
            word |= bit;
            changedIndexPages.push_back(uint32_t(page));
        }
    }
    bool isDirtyIndexPage(size_t page) const { return (monitor->dirtyIndexPages[page >> 5] >> (page & 31)) & 1; }
    // Sorts the transaction's list of changed index pages and drops the pages whose bits are not set
    // (a recovery cleared the bits of a transaction whose lock was taken away).
    void sortChangedIndexPages();
    // Clears the bits of the listed pages and empties the list: no page of the index is changed.
    void forgetChangedIndexPages();
    // The object is still the committed one (both indexes agree).
    bool isShared(oid_t oid) const { return oid < committedIndexSize && index[0][oid] == index[1][oid]; }
    dbFileRoot& workingRoot() const { return header->root[1 - monitor->currentRoot]; }
    bool isReadOnlyMode() const { return accessType == AccessReadOnly || accessType == AccessSnapshotRead; }

    struct dbLocation {  // a place chosen by an allocation that has not marked it yet
        offs_t pos;
        size_t size;
        dbLocation* next;
    };
    bool isReserved(offs_t pos, size_t size) const;
    // Tells the selects' memo, when there is one, of a change of a record that raised the table's change
    // stamp from stampBefore.
    void tellSelectionMemo(dbProcessMemo::tableChange::kindOf kind, dbTableDescriptor* table, oid_t oid,
                           uint64_t stampBefore);
    offs_t allocateFromNewPages(oid_t bitmapOid, size_t holes, size_t size, oid_t oid, bool pageObject);
    void markQuanta(size_t firstQuantum, size_t count);
    // Called with every allocated area: once a transaction has filled bulkLoadSpace bytes, the pages
    // ahead of its new areas are mapped for writing bulkLoadStep bytes at a time.
    void prepareSpace(size_t pos, size_t size);
    // Forgets what the process learnt in its last transaction: the file may have changed since. Called
    // when a thread takes the exclusive lock (or the writers' section) afresh, at a rollback, at open
    // and at close.
    void startOfTransaction();
    static const size_t bulkLoadSpace = 4 * 1024 * 1024;
    static const size_t bulkLoadStep = 1024 * 1024;
    void copyObject(oid_t oid, offs_t pos, size_t size);

    // Schema load.
    void bindTable(dbTableDescriptor* desc, oid_t tableOid);
    oid_t addTable(dbTableDescriptor* desc);
    void rewriteTableRecord(dbTableDescriptor* desc, oid_t tableOid);
    void convertRecords(oid_t tableOid, dbTableDescriptor* desc);
    bool updateIndices(bool alter, dbTableDescriptor* desc);
    dbTableDescriptor* findTableDescriptor(dbTableDescriptor* desc);

    // Inverse references of records being inserted, updated or removed.
    // The oid names a live object (not free, not beyond the index).
    bool isLiveObject(oid_t oid) const { return oid < currIndexSize && !(getPos(oid) & dbFreeHandleMarker); }
    void removeInverseReferences(dbTableDescriptor* table, oid_t oid);
    void removeInverseReference(dbFieldDescriptor* fd, oid_t fromOid, oid_t targetOid);
    void insertInverseReference(dbFieldDescriptor* fd, oid_t fromOid, oid_t targetOid);

    // Transactions.
    void releaseLocks(dbDatabaseThreadContext* ctx);
    void resetCursors(dbDatabaseThreadContext* ctx);
    int remapFile();
    // The name of the file's mapping of the given version: the database name, a point and the number.
    std::string mappingName(int version) const { return databaseName + "." + std::to_string(version); }
    // Maps the file as it now is and takes the index addresses; a failure releases the locks and throws.
    void remap(dbDatabaseThreadContext* ctx);
    void takeIndexAddresses();
    void restoreWorkingState();
    void resetLastRowLinks();
    void writeCommit(dbDatabaseThreadContext* ctx);
    void releaseCommittedPlaces(const dbFileRoot* committed, bool withIndex);
    // Copies bytes to their place in the view through the file (through the view when the file
    // refuses the write).
    void writeThrough(void* target, const void* data, size_t length);
    // From this many changed object-index pages on, a commit drops the view's page-table entries
    // before its sync.
    static const size_t manyChangedIndexPages = 64;
    void rollback(dbDatabaseThreadContext* ctx);
    void initializeFile(size_t indexCapacity, size_t fileSize);
    void rebuildBitmap(const std::vector<std::pair<size_t, uint64_t>>& words);
    // With a schema history, the first difference of the committed file's tables from the program's that
    // the history does not name, as the message that refuses the file; empty when there is none.
    std::string unknownSchemaChange() const;
    // Reports the error and throws it, also where the error handler would return.
    [[noreturn]] void fail(int errClass, const char* msg = nullptr, int arg = 0);
    // Flushes the whole mapping; a failure is reported (class 5).
    void flushOrFail();
    // Tells what failed, and the system's text of the error code, on a path that cannot throw.
    static void reportFileFailure(const std::string& what, int code);
    // After a flush failed behind a root switch, the first change of every transaction is refused
    // (class 5) until the database is reopened. The caller holds the monitor's section.
    void refuseChangesAfterFailedFlush();
    void failOpen();
    void unbindTables();
    void deleteContext(dbDatabaseThreadContext* ctx);
    static void delayedCommitProc(void* arg);
    void delayedCommit();

    // Cross-process lock (lock.cpp).
    [[nodiscard]] bool openSharedObjects(bool& first);
    void releaseInitLock();
    bool isSlotRegistered() const;
    void dropOwnLocks();
    void acquireExclusive(dbDatabaseThreadContext* ctx);
    void closeSharedObjects();
    // Removes the names of every shared object of the database (the caller is the last process).
    void removeSharedObjects();
    void enterMonitor();
    void leaveMonitor() { cs.leave(); }
    // Holds the monitor's section for a scope, also when an exception leaves it.
    class dbMonitorSection {
      public:
        explicit dbMonitorSection(dbDatabase* db) : db(db) { db->enterMonitor(); }
        ~dbMonitorSection() { leave(); }
        dbMonitorSection(const dbMonitorSection&) = delete;
        dbMonitorSection& operator=(const dbMonitorSection&) = delete;
        void leave() {
            if (db != nullptr) {
                db->leaveMonitor();
                db = nullptr;
            }
        }

      private:
        dbDatabase* db;
    };
    void waitForGrant(dbSlotSemaphores& units, int kind);
    bool claimGrant(int kind);
    bool recoverAfterTimeout(int kind);
    void sweepDeadSlots();
    bool isSlotAlive(size_t slot) const;
    void cleanupSlot(size_t slot);
    void recoverWorkingState();
    void recoverOrDefer();
    void dispatchWaiters();
    void grantWriter();
    // Tells this process's spinning waiters that a grant went to the slot, when it is theirs.
    void noteGrant(size_t grantedSlot);
    void grantReaders();
    void grantUpgrader();
    void repairCounters();
    bool isRevoked(dbDatabaseThreadContext* ctx) const;
    dbLockSlot& mySlot() const { return monitor->slots[slot]; }
    void signalDelayedCommitWakeUp();

    // Who may touch each member. "The transaction" is the thread that holds the exclusive lock (in
    // mode 3: the writers' section); "open and close" is the thread that opens or closes the database
    // while no other thread uses it.

    // Fixed from construction.
    uint8_t accessType;
    size_t initSize;
    size_t extensionQuantum;
    size_t initIndexSize;
    int parThreads;

    dbThreadPool threadPool;                                // guarded by its own mutex
    dbThreadContext<dbDatabaseThreadContext> threadContext;  // one slot per thread

    // The mapped file and the addresses in it: set by open and by the remap at the start of every
    // transaction (under remapMutex); read by every thread that holds a lock. The base address never
    // moves while the file grows.
    char* baseAddr = nullptr;
    dbFileHeader* header = nullptr;
    offs_t* index[2] = {nullptr, nullptr};
    offs_t* currIndex = nullptr;
    size_t committedIndexSize = 0;
    size_t currIndexSize = 0;  // grows with the transaction's new oids
    int dbFileVersion = 0;     // mapping version of this process, 0 = not mapped; guarded by remapMutex
    dbMappedFile file;         // its view grows under remapMutex or in the transaction

    // Guarded by the transaction; read by the commit under the monitor's section.
    bool modified = false;
    // Guarded by the transaction.
    oid_t currRBitmapPage = dbBitmapId;  // allocation cursor of small objects
    size_t currRBitmapOffs = 0;
    oid_t currPBitmapPage = dbBitmapId;  // allocation cursor of page objects
    size_t currPBitmapOffs = 0;
    dbLocation* reservedChain = nullptr;
    size_t transactionSpace = 0;  // bytes allocated by the transaction
    size_t preparedEnd = 0;       // the pages before it were mapped for writing in the transaction
    oid_t updatedRecordId = 0;
    std::vector<oid_t> removedRecords;  // records whose inverse references are being removed
    // The object-index pages whose bits in the monitor the transaction set, so that the commit and the
    // rollback visit those pages and not every page of the index.
    std::vector<uint32_t> changedIndexPages;
    std::unique_ptr<dbTransactionMemo> treeIndexMemo;
    // What the process knows of the tables' records; changed by the transaction, read by lock holders.
    std::unique_ptr<dbTableMembers> tableMembers;
    std::unique_ptr<dbProcessMemo> selectionsMemo;  // set by the selects, under the lock
    int32_t* bitmapPageAvailableSpace;

    // Set by open and close.
    std::string databaseName;
    std::string fileName;
    std::string objectPrefix;  // "/sudora.<name>.<hash of the file's path>" for the named objects
    unsigned waitLockTimeout = dbWaitLockForever;
    dbTableDescriptor* tables = nullptr;  // and changed by the schema load in open
    bool opened = false;

    // The shared objects: set up by open, closed by close. The monitor's fields are guarded by its
    // cross-process section cs, except the dirty-index-page bits, which belong to the transaction.
    dbSharedMemory monitorMemory;
    dbSharedMonitor* monitor = nullptr;
    dbSharedCriticalSection cs;
    dbSharedCriticalSection mcs;
    int lockFile = -1;  // the "init mutex": byte locks of the lock file
    // lockFile once the objects' names are set, for leaveForExit on a thread that has not opened the database
    std::atomic<int> lockFileForExit{-1};
    size_t slot = 0;    // this process's slot in the monitor
    // Grants of the slot taken by this process's threads; guarded by the monitor's section.
    uint32_t localShared = 0;
    bool localExclusive = false;
    bool localUpgrader = false;
    // Counts the grants this process's threads made to its own slot, so that a waiter of the process can
    // watch for one without taking the monitor's section.
    std::atomic<uint32_t> grantsToOwnSlot{0};
    // Set while a thread of this process writes a commit: the lock comes no sooner than its syncs end.
    std::atomic<bool> committing{false};
    dbSlotSemaphores writerSem;
    dbSlotSemaphores readerSem;
    dbSlotSemaphores upgradeSem;
    dbManualEvent backupCompletedEvent;

    // Delayed commit. commitDelay is fixed while the database is open (the commit thread runs only
    // then); stopDelayedCommitThread and the start event are guarded by delayedCommitStartTimerMutex;
    // pendingCommitContext, commitTimeout, commitTimerStarted and the contexts' commitPending by
    // delayedCommitStopTimerMutex.
    unsigned commitDelay = 0;
    unsigned commitTimeout = 0;
    time_t commitTimerStarted = 0;
    dbMutex delayedCommitStartTimerMutex;
    dbMutex delayedCommitStopTimerMutex;
    dbManualEvent delayedCommitStartTimerEvent;
    dbManualEvent commitThreadSyncEvent;
    dbManualEvent delayedCommitStopTimerEvent;
    bool stopDelayedCommitThread = false;
    dbThread commitThread;
    dbDatabaseThreadContext* pendingCommitContext = nullptr;

    dbL2List threadContexts;  // guarded by threadContextsMutex
    dbMutex threadContextsMutex;
    dbMutex remapMutex;
};
