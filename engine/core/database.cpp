// The database object: open and close, thread contexts, commit, rollback and recovery, errors.
#include "engine/core/database.h"
#include "engine/core/internal/table_members.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/core/class.h"
#include "engine/core/internal/file_proof.h"

//
// Errors
//

dbException::dbException(int errCode, const char* msg, int arg)
    : errCode(errCode), msg(msg != nullptr ? strdup(msg) : nullptr), arg(arg) {}

dbException::dbException(const dbException& other)
    : errCode(other.errCode),
      msg(other.msg != nullptr ? strdup(other.msg) : nullptr),
      arg(other.arg),
      roomWanted(other.roomWanted),
      roomFree(other.roomFree) {}

dbException::~dbException() {
    ::free(msg);
}

void dbDatabase::handleError(int errClass, const char* msg, int arg) {
    char buf[256];
    switch (errClass) {
        case QueryError:
            fprintf(stderr, "%s in position %d\n", msg, arg);
            return;
        case ArithmeticError:
            fprintf(stderr, "%s\n", msg);
            break;
        case IndexOutOfRangeError:
            fprintf(stderr, "Index %d is out of range\n", arg);
            break;
        case DatabaseOpenError:
            fprintf(stderr, "%s\n", msg);
            return;
        case FileError:
            fprintf(stderr, "%s: %s\n", msg, formatSystemError(arg, buf, sizeof buf));
            break;
        case OutOfMemoryError:
            fprintf(stderr, "Not enough memory: failed to allocate %d bytes\n", arg);
            break;
        case Deadlock:
            fprintf(stderr, "Deadlock is caused by upgrading shared locks to exclusive");
            break;
        case NullReferenceError:
            fprintf(stderr, "Null object reference is accessed\n");
            break;
        case LockRevoked:
            fprintf(stderr, "Lock is revoked by some other client");
            break;
        case InconsistentInverseReference:
            fprintf(stderr, "%s\n", msg);
            return;
        case DatabaseReadOnly:
            fprintf(stderr, "Attempt to modify readonly database");
            break;
        default:
            return;
    }
    throw dbException(errClass, msg, arg);
}

void dbDatabase::fail(int errClass, const char* msg, int arg) {
    handleError(errClass, msg, arg);
    throw dbException(errClass, msg, arg);
}

void dbDatabase::failDamaged(const char* message) {
    fail(DatabaseOpenError, message);
}

void dbDatabase::flushOrFail() {
    int rc = file.flush();
    if (rc != 0) {
        fail(FileError, "Failed to flush database file", rc);
    }
}

void dbDatabase::reportFileFailure(const std::string& what, int code) {
    char buf[256];
    fprintf(stderr, "%s: %s\n", what.c_str(), formatSystemError(code, buf, sizeof buf));
}

void dbDatabase::refuseChangesAfterFailedFlush() {
    if (monitor->syncFailed != 0) {
        fail(FileError, "Database can not be changed after a failed flush", int(monitor->syncFailed));
    }
}

//
// Thread contexts
//

dbDatabaseThreadContext::dbDatabaseThreadContext() : threadId(uint32_t(gettid())) {}

void dbDatabase::attach() {
    if (threadContext.get() == nullptr) {
        dbDatabaseThreadContext* ctx = new dbDatabaseThreadContext();
        {
            dbCriticalSection guard(threadContextsMutex);
            threadContexts.link(ctx);
        }
        threadContext.set(ctx);
    }
}

void dbDatabase::detach() {
    dbDatabaseThreadContext* ctx = threadContext.get();
    if (ctx == nullptr) {
        return;
    }
    commit();
    if (commitDelay != 0) {
        dbCriticalSection guard(delayedCommitStopTimerMutex);
        if (pendingCommitContext == ctx) {
            ctx->destroyAfterCommit = true;  // the commit thread deletes it
        } else {
            deleteContext(ctx);
        }
    } else {
        deleteContext(ctx);
    }
    threadContext.set(nullptr);
}

void dbDatabase::deleteContext(dbDatabaseThreadContext* ctx) {
    dbCriticalSection guard(threadContextsMutex);
    delete ctx;  // unlinks itself
}

//
// Construction, open and close
//

dbDatabase::dbDatabase(uint8_t accessType, size_t initSize, size_t extensionQuantum, size_t initIndexSize,
                       int nThreads)
    : accessType(accessType),
      initSize(initSize),
      extensionQuantum(extensionQuantum),
      initIndexSize(initIndexSize) {
    bitmapPageAvailableSpace = new int32_t[dbFirstUserId];
    tableMembers = std::make_unique<dbTableMembers>();
    parThreads = std::min(nThreads != 0 ? nThreads : dbGetNumberOfProcessors(), 64);
}

dbDatabase::~dbDatabase() {
    delete[] bitmapPageAvailableSpace;
}

bool dbDatabase::open(const char* name, const char* fName, unsigned waitTimeout, unsigned commitDelaySec) {
    waitLockTimeout = waitTimeout;
    commitDelay = 0;
    commitTimeout = 0;
    commitTimerStarted = 0;
    opened = false;
    stopDelayedCommitThread = false;

    databaseName = name;
    fileName = fName != nullptr ? std::string(fName) : databaseName + ".ovt";

    bool first = false;
    commitDelay = commitDelaySec;  // the shared objects include the delayed-commit event when set
    bool objects = openSharedObjects(first);
    commitDelay = 0;
    if (!objects) {
        failOpen();
        return false;
    }

    size_t indexCapacity = dbIndexCapacity(initIndexSize);
    size_t fileSize = dbInitialFileSize(initSize, indexCapacity);
    std::fill(bitmapPageAvailableSpace, bitmapPageAvailableSpace + dbFirstUserId, 0x7FFFFFFF);
    currRBitmapPage = currPBitmapPage = dbBitmapId;
    currRBitmapOffs = currPBitmapOffs = 0;
    reservedChain = nullptr;
    changedIndexPages.clear();
    startOfTransaction();
    tableMembers->clear();
    selectionsMemo.reset();
    tables = nullptr;
    modified = false;
    attach();

    try {
        if (first) {
            {
                dbMonitorSection section(this);
                monitor->readerCount = monitor->writerCount = 0;
                monitor->waitingReaders = monitor->waitingWriters = monitor->upgradeWaiting = 0;
                monitor->userCount = monitor->backupRunning = monitor->beginsInProgress = 0;
                monitor->lastRecoveryTick = monitor->pendingDelayedCommit = monitor->commitRunning = 0;
                monitor->reserved = 0;
                monitor->fileVersion = 1;
                monitor->commitCount = 1;
                memset(monitor->dirtyIndexPages, 0, sizeof monitor->dirtyIndexPages);
            }
            dbFileVersion = 1;
            int rc = file.open(fileName.c_str(), mappingName(1).c_str(), isReadOnlyMode(), fileSize);
            if (rc != 0) {
                handleError(DatabaseOpenError, "Failed to create database file");
                reportFileFailure(fileName, rc);
                failOpen();
                return false;
            }
            baseAddr = file.base();
            header = reinterpret_cast<dbFileHeader*>(baseAddr);
            if (header->currentRoot > 1) {
                handleError(DatabaseOpenError, "Database file was corrupted: invalid root index");
                failOpen();
                return false;
            }
            if (header->initialized == 1) {
                if (header->dirty && isReadOnlyMode()) {
                    handleError(DatabaseOpenError, "Can not open dirty file in read only moode");
                    failOpen();
                    return false;
                }
                // The whole committed state is proven, and the stored tables held against the program's,
                // before anything is written, recovery included: a refused file keeps every byte.
                dbFileProof proof = dbProveFile(baseAddr, file.size());
                if (proof.failure.empty()) {
                    proof.failure = unknownSchemaChange();
                }
                if (!proof.failure.empty()) {
                    handleError(DatabaseOpenError, proof.failure.c_str());
                    failOpen();
                    return false;
                }
                const bool restore = header->dirty || proof.restoreWorkingState;
                if ((restore || !proof.bitmapWords.empty()) && isReadOnlyMode()) {
                    handleError(DatabaseOpenError, "Can not open dirty file in read only moode");
                    failOpen();
                    return false;
                }
                monitor->currentRoot = header->currentRoot;
                if (restore || !proof.bitmapWords.empty()) {
                    if (!header->dirty) {
                        header->dirty = 1;
                        flushOrFail();
                    }
                    restoreWorkingState();
                    rebuildBitmap(proof.bitmapWords);
                }
            } else {
                if (isReadOnlyMode()) {
                    handleError(DatabaseOpenError, "Can not open uninitialized file in read only mode");
                    failOpen();
                    return false;
                }
                // Only a file that holds nothing yet is laid out: a new one, or one whose first layout
                // was cut short before anything was committed in it.
                const std::string refusal = dbUnwrittenFileRefusal(baseAddr, file.size(), indexCapacity);
                if (!refusal.empty()) {
                    handleError(DatabaseOpenError, refusal.c_str());
                    failOpen();
                    return false;
                }
                monitor->currentRoot = 0;
                initializeFile(indexCapacity, fileSize);
            }
            if (!loadSchema(true)) {
                failOpen();
                return false;
            }
            releaseInitLock();
        } else {
            dbFileVersion = 0;
            releaseInitLock();
            if (!loadSchema(false)) {
                failOpen();
                return false;
            }
        }
    } catch (dbException& e) {
        // Reported by the error handler, except the engine's own checks, which print nothing: the open
        // fails like any other.
        if (e.getErrCode() == InternalError) {
            handleError(DatabaseOpenError, "Database file was corrupted: a check of the engine failed at the open");
        }
        failOpen();
        return false;
    }
    {
        dbMonitorSection section(this);
        monitor->userCount += 1;
        mySlot().user = 1;
        sweepDeadSlots();  // so that the number of users counts live processes only
    }
    opened = true;

    if (commitDelaySec != 0) {
        bool started;
        {
            dbCriticalSection guard(delayedCommitStartTimerMutex);
            commitDelay = commitTimeout = commitDelaySec;
            started = commitThread.create(delayedCommitProc, this);
            if (started) {
                commitThreadSyncEvent.wait(delayedCommitStartTimerMutex);
            } else {
                commitDelay = 0;
            }
        }
        if (!started) {
            close();
            handleError(DatabaseOpenError, "Failed to start delayed commit thread");
            return false;
        }
    }
    return true;
}

// Lays out a new file: header, indexes and bitmap pages, then the metatable, then both roots agree.
void dbDatabase::initializeFile(size_t indexCapacity, size_t fileSize) {
    // An existing file that was never initialised keeps its size: the header names the whole file.
    fileSize = std::max(fileSize, file.size());
    if (file.size() < fileSize) {
        int rc = file.setSize(fileSize, mappingName(dbFileVersion).c_str());
        if (rc != 0) {
            fail(FileError, "Failed to extend file", rc);
        }
    }
    dbLayoutNewFile(baseAddr, indexCapacity, fileSize);
    // While the file is laid out, root 0's index is the one being written.
    index[0] = reinterpret_cast<offs_t*>(baseAddr + header->root[0].indexOffset);
    index[1] = reinterpret_cast<offs_t*>(baseAddr + header->root[1].indexOffset);
    currIndex = index[0];
    currIndexSize = dbFirstUserId;
    committedIndexSize = 0;
    initMetatable();
    header->dirty = 1;
    memcpy(index[1], index[0], dbFirstUserId * sizeof(offs_t));
    flushOrFail();
    header->initialized = 1;
    flushOrFail();
    memset(monitor->dirtyIndexPages, 0, sizeof monitor->dirtyIndexPages);
    changedIndexPages.clear();
    modified = false;
}

// Undoes a failed open: the calling thread's context, the file and the shared objects.
void dbDatabase::failOpen() {
    dropOwnLocks();
    {
        dbCriticalSection guard(threadContextsMutex);
        while (!threadContexts.isEmpty()) {
            delete static_cast<dbDatabaseThreadContext*>(threadContexts.next);
        }
    }
    threadContext.set(nullptr);
    unbindTables();
    file.close();
    closeSharedObjects();
    baseAddr = nullptr;
    header = nullptr;
    index[0] = index[1] = currIndex = nullptr;
    dbFileVersion = 0;
}

void dbDatabase::unbindTables() {
    for (dbTableDescriptor* table = tables; table != nullptr;) {
        dbTableDescriptor* next = table->nextInDatabase;
        table->tableOid = 0;
        table->nextInDatabase = nullptr;
        table->fetchPlan.clear();
        if (table->copiedFrom != nullptr) {
            delete table;
        } else if (!table->boundAtConstruction) {
            table->database = nullptr;
        }
        table = next;
    }
    tables = nullptr;
}

void dbDatabase::close() {
    if (!opened) {
        return;
    }
    detach();
    if (commitDelay != 0) {
        delayedCommitStopTimerEvent.signal();
        {
            dbCriticalSection guard(delayedCommitStartTimerMutex);
            stopDelayedCommitThread = true;
            delayedCommitStartTimerEvent.signal();
        }
        commitThread.join();
        commitDelay = 0;
    }
    {
        dbCriticalSection guard(threadContextsMutex);
        while (!threadContexts.isEmpty()) {
            delete static_cast<dbDatabaseThreadContext*>(threadContexts.next);
        }
    }
    opened = false;
    tableMembers->clear();
    selectionsMemo.reset();
    dropOwnLocks();
    {
        dbMonitorSection section(this);
        lowerCounter(monitor->userCount, 1);
        mySlot().user = 0;
        // Clean only when no process is in the middle of a transaction or a commit, and every commit
        // reached the disk.
        bool writerDied = false;
        bool writersIdle = accessType != AccessSnapshotWrite || mcs.isFree(writerDied);
        if (writerDied) {
            monitor->recoveryPending = 1;  // its changes are undone by the next writer
        }
        bool quiet = monitor->writerCount == 0 && !monitor->commitRunning && monitor->syncFailed == 0 && writersIdle;
        if (header != nullptr && header->dirty && !isReadOnlyMode() && quiet) {
            // Clean only at the size the header names: a longer file (a growth cut short) is cut back to
            // it first. A file that stays dirty is restored by the next open, or refused when it is shorter.
            int rc = file.cutBack(header->size);
            if (rc != 0) {
                reportFileFailure("Failed to cut database file back to its size", rc);
            } else if (file.fileSize() == header->size) {
                rc = file.flush();
                if (rc == 0) {
                    header->dirty = 0;
                } else {
                    reportFileFailure("Failed to flush database file", rc);
                }
            }
        }
    }
    unbindTables();
    startOfTransaction();
    treeIndexMemo.reset();
    file.close();
    closeSharedObjects();
    baseAddr = nullptr;
    header = nullptr;
    index[0] = index[1] = currIndex = nullptr;
    dbFileVersion = 0;
    databaseName.clear();
    fileName.clear();
}

//
// Mapping and index addresses
//

int dbDatabase::remapFile() {
    int version = int(monitor->fileVersion);
    if (version == dbFileVersion) {
        return 0;
    }
    std::string mapping = mappingName(version);
    int rc = file.base() != nullptr ? file.setSize(header->size, mapping.c_str())
                                    : file.open(fileName.c_str(), mapping.c_str(), isReadOnlyMode(), 0);
    if (rc != 0) {
        return rc;
    }
    dbFileVersion = version;
    baseAddr = file.base();
    header = reinterpret_cast<dbFileHeader*>(baseAddr);
    dbAssert(file.size() == header->size);
    return 0;
}

void dbDatabase::remap(dbDatabaseThreadContext* ctx) {
    bool mapped;
    int rc;
    {
        dbCriticalSection guard(remapMutex);
        mapped = file.base() != nullptr;
        rc = remapFile();
    }
    if (rc != 0) {
        releaseLocks(ctx);
        // No transaction goes on without the file: the error is thrown even where its handler returns.
        if (mapped) {
            fail(FileError, "Failed to reopen database file", rc);
        }
        handleError(DatabaseOpenError, "Failed to open database file");
        reportFileFailure(fileName, rc);
        throw dbException(DatabaseOpenError, "Failed to open database file");
    }
    takeIndexAddresses();
}

void dbDatabase::takeIndexAddresses() {
    unsigned c = monitor->currentRoot;
    index[0] = reinterpret_cast<offs_t*>(baseAddr + header->root[0].indexOffset);
    index[1] = reinterpret_cast<offs_t*>(baseAddr + header->root[1].indexOffset);
    unsigned current = accessType == AccessSnapshotRead ? c : 1 - c;
    currIndex = index[current];
    currIndexSize = header->root[current].indexUsed;
    committedIndexSize = header->root[c].indexUsed;
}

//
// Recovery
//

// Brings the working root back to the committed one (after a crash or a dead lock holder).
void dbDatabase::restoreWorkingState() {
    size_t actualSize = file.fileSize();
    if (actualSize != header->size) {
        // The file grew but the header was not told: take the whole file.
        header->size = uint32_t(actualSize);
        if (actualSize != file.size()) {
            monitor->fileVersion += 1;
            dbCriticalSection guard(remapMutex);
            int rc = remapFile();
            if (rc != 0) {
                fail(FileError, "Failed to reopen database file", rc);
            }
        }
    }
    unsigned c = header->currentRoot;
    unsigned w = 1 - c;
    dbFileRoot& committed = header->root[c];
    dbFileRoot& working = header->root[w];
    working.indexUsed = committed.indexUsed;
    working.freeListHead = committed.freeListHead;
    working.indexOffset = committed.shadowIndexOffset;
    working.indexCapacity = committed.shadowIndexCapacity;
    working.shadowIndexOffset = committed.indexOffset;
    working.shadowIndexCapacity = committed.indexCapacity;
    index[c] = reinterpret_cast<offs_t*>(baseAddr + committed.indexOffset);
    index[w] = reinterpret_cast<offs_t*>(baseAddr + working.indexOffset);
    for (size_t i = 0; i < committed.indexUsed; i++) {
        if (index[w][i] != index[c][i]) {
            index[w][i] = index[c][i];
        }
    }
    currIndex = index[w];
    currIndexSize = committedIndexSize = committed.indexUsed;
    // No page of the working index differs from the committed one any more, and what any process
    // learnt of the undone transaction is old.
    memset(monitor->dirtyIndexPages, 0, sizeof monitor->dirtyIndexPages);
    changedIndexPages.clear();
    monitor->commitCount += 1;
    resetLastRowLinks();
}

// Writes the words of the committed allocation bitmap that differ from the places of the live objects, found
// by the proof of a file that holds otherwise. The bitmap pages are the committed ones, which the working state
// shares: the places of live objects are marked, those of none are free, and a crash before the next commit
// leaves a file that is proven and rebuilt the same way again.
void dbDatabase::rebuildBitmap(const std::vector<std::pair<size_t, uint64_t>>& words) {
    if (words.empty()) {
        return;
    }
    for (auto [quantum, bits] : words) {
        char* page = getObject(oid_t(dbBitmapId + quantum / dbBitmapSegmentQuanta));
        memcpy(page + (quantum % dbBitmapSegmentQuanta) / 8, &bits, sizeof bits);
    }
    fprintf(stderr, "Database file: %zu words of the allocation bitmap differed from the places of the live objects; "
                    "the bitmap is rebuilt from them\n", words.size());
}

// The only in-place change a transaction makes to committed data is the `next` of a table's last record.
void dbDatabase::resetLastRowLinks() {
    dbTable* meta = reinterpret_cast<dbTable*>(getRow(dbMetaTableId));
    if (meta->lastRow != 0) {
        reinterpret_cast<dbRecord*>(getRow(meta->lastRow))->next = 0;
    }
    for (oid_t oid = meta->firstRow; oid != 0;) {
        dbTable* table = reinterpret_cast<dbTable*>(getRow(oid));
        if (table->lastRow != 0) {
            reinterpret_cast<dbRecord*>(getRow(table->lastRow))->next = 0;
        }
        oid = table->next;
    }
}

//
// Commit and rollback
//

void dbDatabase::commit() {
    dbDatabaseThreadContext* ctx = threadContext.get();
    if (ctx == nullptr) {
        return;
    }
    if (commitDelay != 0) {
        dbCriticalSection guard(delayedCommitStopTimerMutex);
        if (ctx->commitPending) {
            return;
        }
    }
    if (ctx->holdsExclusive && isRevoked(ctx)) {
        fail(LockRevoked);
    }
    bool writeIt;
    {
        dbMonitorSection section(this);
        // The modified flag is the writer's: a thread without the lock does not read it.
        writeIt = (ctx->holdsExclusive || ctx->holdsWritersCs) && modified && !monitor->commitRunning;
    }
    if (!writeIt) {
        if (ctx->holdsShared || ctx->holdsExclusive || ctx->holdsWritersCs) {
            releaseLocks(ctx);
        }
        return;
    }
    if (!ctx->holdsExclusive) {
        dbAssert(beginTransaction(ctx->holdsWritersCs ? lockCommit : lockExclusive));
    }
    if (commitDelay != 0) {
        dbCriticalSection start(delayedCommitStartTimerMutex);
        dbCriticalSection stop(delayedCommitStopTimerMutex);
        pendingCommitContext = ctx;
        monitor->pendingDelayedCommit = 1;
        ctx->commitPending = true;
        delayedCommitStartTimerEvent.signal();
        return;
    }
    writeCommit(ctx);
}

void dbDatabase::writeThrough(void* target, const void* data, size_t length) {
    if (length != 0 && file.writeAt(size_t(static_cast<char*>(target) - baseAddr), data, length) != 0) {
        memcpy(target, data, length);
    }
}

void dbDatabase::sortChangedIndexPages() {
    std::sort(changedIndexPages.begin(), changedIndexPages.end());
    changedIndexPages.erase(std::unique(changedIndexPages.begin(), changedIndexPages.end()), changedIndexPages.end());
    std::erase_if(changedIndexPages, [this](uint32_t page) { return !isDirtyIndexPage(page); });
}

void dbDatabase::forgetChangedIndexPages() {
    for (uint32_t page : changedIndexPages) {
        monitor->dirtyIndexPages[page >> 5] &= ~(1u << (page & 31));
    }
    changedIndexPages.clear();
}

namespace {

// The first oid from `i` below `to` whose committed entry names an object the working index no longer
// has there, or `to`.
size_t nextReplaced(const offs_t* committedIndex, const offs_t* workingIndex, size_t i, size_t to) {
    while (i < to && (committedIndex[i] == workingIndex[i] || (committedIndex[i] & dbFreeHandleMarker))) {
        i++;
    }
    return i;
}

}  // namespace

// Frees in the working bitmap the places of the committed state that the transaction replaced (and the
// committed index's area when the index grew): they are free once the switch is made. Nothing the committed
// root reaches may be written before the switch is on the disk, so no allocation may follow a free: first
// every bitmap page under those places is made private, then the places are freed, which copies nothing.
// Making a bitmap page private copies it (an allocation) and replaces its committed copy, whose own bitmap
// page the copy makes private at once: the bitmap pages' oids are visited last, when no more copies come.
void dbDatabase::releaseCommittedPlaces(const dbFileRoot* committed, bool withIndex) {
    const offs_t* committedIndex = reinterpret_cast<const offs_t*>(baseAddr + committed->indexOffset);
    std::vector<std::pair<offs_t, size_t>> places;
    auto take = [&](offs_t pos, size_t size) {
        shadowBitmapPages(pos, size);
        places.emplace_back(pos, size);
    };
    auto takeReplaced = [this, committedIndex, &take](size_t from, size_t to) {
        const offs_t* workingIndex = currIndex;  // a copy changes its entries, never its place
        for (size_t i = nextReplaced(committedIndex, workingIndex, from, to); i < to;
             i = nextReplaced(committedIndex, workingIndex, i + 1, to)) {
            offs_t pos = committedIndex[i] & ~dbFlagsMask;
            size_t marker = committedIndex[i] & dbFlagsMask;
            take(pos, marker == dbRecordMarker ? reinterpret_cast<dbRecord*>(baseAddr + pos)->size
                                               : dbInternalObjectSize[marker]);
        }
    };
    auto visitChangedPages = [&](bool bitmapOids) {
        auto visit = [&](size_t from, size_t to) {
            if (bitmapOids) {
                takeReplaced(std::max<size_t>(from, dbBitmapId), std::min<size_t>(to, dbFirstUserId));
            } else {
                takeReplaced(from, std::min<size_t>(to, dbBitmapId));
                takeReplaced(std::max<size_t>(from, dbFirstUserId), to);
            }
        };
        size_t wholePages = committedIndexSize / dbHandlesPerPage;
        sortChangedIndexPages();
        for (size_t k = 0; k < changedIndexPages.size(); k++) {  // a copy may add a page while it is read
            size_t page = changedIndexPages[k];
            if (page < wholePages) {
                visit(page * dbHandlesPerPage, (page + 1) * dbHandlesPerPage);
            }
        }
        visit(wholePages * dbHandlesPerPage, committedIndexSize);
    };
    visitChangedPages(false);
    if (withIndex) {
        take(committed->indexOffset, size_t(committed->indexCapacity) * sizeof(offs_t));
    }
    visitChangedPages(true);
    for (auto [pos, size] : places) {
        free(pos, size);
    }
}

// The shadow switch: the working root becomes the committed one.
void dbDatabase::writeCommit(dbDatabaseThreadContext* ctx) {
    dbAssert(ctx->holdsExclusive != 0);
    // Waiters of this process sleep rather than watch through the syncs of the commit.
    struct committingScope {
        std::atomic<bool>& flag;
        explicit committingScope(std::atomic<bool>& flag) : flag(flag) { flag.store(true, std::memory_order_relaxed); }
        ~committingScope() { flag.store(false, std::memory_order_relaxed); }
    } scope(committing);
    unsigned c = header->currentRoot;
    unsigned w = 1 - c;
    dbFileRoot* committed = &header->root[c];
    dbFileRoot* working = &header->root[w];

    // The index grew: the next working copy needs an area as large, and the committed index's area is
    // given up below with the other places of the committed state.
    const bool indexGrew = working->indexCapacity > committed->indexCapacity;
    if (indexGrew) {
        offs_t pos = allocate(size_t(working->indexCapacity) * sizeof(offs_t));
        working->shadowIndexOffset = pos;
        working->shadowIndexCapacity = working->indexCapacity;
    }
    releaseCommittedPlaces(committed, indexGrew);
    sortChangedIndexPages();
    offs_t* committedIndex = reinterpret_cast<offs_t*>(baseAddr + committed->indexOffset);

    // A transaction that changed many pages (a bulk load) first lets go of the page-table entries of
    // the view: the sync then writes its pages back without a round of address-cache flushes on every
    // processor for each of them.
    bool unmapped = changedIndexPages.size() >= manyChangedIndexPages;
    if (unmapped) {
        file.unmapPages();
    }

    // The new state goes to the disk while the lock is still exclusive, so that no reader has seen it
    // when it must be rolled back.
    int rc = file.flush();
    if (rc != 0) {
        rollback(ctx);
        fail(FileError, "Failed to flush database file", rc);
    }

    {
        dbMonitorSection section(this);
        monitor->commitRunning = 1;
        monitor->commitSlot = uint32_t(slot + 1);
        // Downgrade to a shared lock and let the waiting readers in.
        monitor->writerCount = 0;
        monitor->readerCount += 1;
        monitor->ownerThread = 0;
        monitor->ownerSlot = 0;
        mySlot().exclusive = 0;
        mySlot().shared += 1;
        localExclusive = false;
        localShared += 1;
        if (accessType == AccessSnapshotWrite) {
            monitor->currentRoot = w;
        }
        grantReaders();
        ctx->holdsExclusive = 0;
        ctx->holdsShared = 1;
    }

    for (;;) {
        dbMonitorSection section(this);
        if (!monitor->backupRunning) {
            writeThrough(&header->currentRoot, &w, sizeof w);  // the switch
            break;
        }
        section.leave();
        backupCompletedEvent.timedWait(dbWaitForever);
    }
    // Whether the switch reached the disk is unknown when this fails, and the system may have
    // dropped what it could not write: the database takes no more changes until it is reopened.
    int switchRc = file.flush();
    if (unmapped) {
        file.mapPages();
    }

    // The old committed root becomes the next working root. Its root and index are written through the
    // file: they need not reach the disk before the next commit (a recovery rebuilds them from the
    // committed root), and pages written so need no address-cache flush when that commit syncs them.
    dbFileRoot next = *committed;
    next.indexUsed = uint32_t(currIndexSize);
    next.freeListHead = working->freeListHead;
    offs_t* newCommitted = currIndex;
    if (working->indexCapacity == committed->indexCapacity) {
        size_t lastWhole = currIndexSize / dbHandlesPerPage;
        // Each run of changed pages is one write.
        for (size_t k = 0; k < changedIndexPages.size() && changedIndexPages[k] < lastWhole;) {
            size_t page = changedIndexPages[k];
            size_t end = page + 1;
            while (++k < changedIndexPages.size() && changedIndexPages[k] == end && end < lastWhole) {
                end += 1;
            }
            writeThrough(committedIndex + page * dbHandlesPerPage, newCommitted + page * dbHandlesPerPage,
                         (end - page) * dbPageSize);
        }
        size_t tailFrom = std::min(committedIndexSize / dbHandlesPerPage, lastWhole) * dbHandlesPerPage;
        writeThrough(committedIndex + tailFrom, newCommitted + tailFrom, (currIndexSize - tailFrom) * sizeof(offs_t));
    } else {
        next.indexOffset = working->shadowIndexOffset;
        next.indexCapacity = working->shadowIndexCapacity;
        next.shadowIndexOffset = working->indexOffset;
        next.shadowIndexCapacity = working->indexCapacity;
        writeThrough(baseAddr + next.indexOffset, newCommitted, currIndexSize * sizeof(offs_t));
    }
    forgetChangedIndexPages();
    writeThrough(committed, &next, sizeof next);
    {
        dbMonitorSection section(this);
        modified = false;
        monitor->commitRunning = 0;
        monitor->commitSlot = 0;
        if (accessType != AccessSnapshotWrite) {
            monitor->currentRoot = w;
        }
        tableMembers->committed(monitor->commitCount);
        if (selectionsMemo != nullptr) {
            selectionsMemo->committed(monitor->commitCount);
        }
        monitor->commitCount += 1;
        if (switchRc != 0) {
            monitor->syncFailed = uint32_t(switchRc);
        }
    }
    releaseLocks(ctx);
    if (switchRc != 0) {
        fail(FileError, "Failed to flush database file", switchRc);
    }
}

void dbDatabase::rollback() {
    dbDatabaseThreadContext* ctx = threadContext.get();
    if (ctx != nullptr) {
        rollback(ctx);
    }
}

void dbDatabase::rollback(dbDatabaseThreadContext* ctx) {
    if ((ctx->holdsExclusive || ctx->holdsWritersCs) && !isRevoked(ctx)) {
        startOfTransaction();  // the transaction's changes are undone; a reader's rollback leaves the writer's memo
    }
    // Only the writer reads the modified flag: a thread that holds no lock may roll back (a connection
    // that ends) while another writes.
    if ((ctx->holdsExclusive || ctx->holdsWritersCs) && !isRevoked(ctx) && modified) {
        unsigned c = header->currentRoot;
        unsigned w = 1 - c;
        dbFileRoot& committed = header->root[c];
        dbFileRoot& working = header->root[w];
        currRBitmapPage = currPBitmapPage = dbBitmapId;
        currRBitmapOffs = currPBitmapOffs = 0;
        offs_t* committedIndex = reinterpret_cast<offs_t*>(baseAddr + committed.indexOffset);
        size_t pages = (committedIndexSize + dbHandlesPerPage - 1) / dbHandlesPerPage;
        if (working.indexOffset == committed.shadowIndexOffset) {
            sortChangedIndexPages();
            for (uint32_t page : changedIndexPages) {
                if (page < pages) {
                    memcpy(currIndex + page * dbHandlesPerPage, committedIndex + page * dbHandlesPerPage, dbPageSize);
                }
            }
        } else {
            memcpy(baseAddr + committed.shadowIndexOffset, committedIndex, pages * dbPageSize);
        }
        working.indexCapacity = committed.shadowIndexCapacity;
        working.indexUsed = committed.indexUsed;
        working.freeListHead = committed.freeListHead;
        working.indexOffset = committed.shadowIndexOffset;
        forgetChangedIndexPages();
        index[w] = currIndex = reinterpret_cast<offs_t*>(baseAddr + working.indexOffset);
        currIndexSize = committed.indexUsed;
        modified = false;
        {
            dbMonitorSection section(this);
            tableMembers->rolledBack(monitor->commitCount);
            if (selectionsMemo != nullptr) {
                selectionsMemo->rolledBack(monitor->commitCount);
            }
            monitor->commitCount += 1;
        }
        resetLastRowLinks();
    }
    if (monitor->userCount != 0) {
        releaseLocks(ctx);
    }
}

//
// Delayed commit
//

void dbDatabase::delayedCommitProc(void* arg) {
    static_cast<dbDatabase*>(arg)->delayedCommit();
}

void dbDatabase::delayedCommit() {
    delayedCommitStartTimerMutex.lock();
    commitThreadSyncEvent.signal();
    while (!stopDelayedCommitThread) {
        delayedCommitStartTimerEvent.wait(delayedCommitStartTimerMutex);
        delayedCommitStartTimerEvent.reset();
        bool wait = false;
        unsigned waitSeconds = 0;
        {
            dbCriticalSection guard(delayedCommitStopTimerMutex);
            if (!stopDelayedCommitThread && monitor->beginsInProgress == 0) {
                commitTimerStarted = time(nullptr);
                waitSeconds = commitTimeout;
                wait = true;
            }
        }
        if (wait) {
            delayedCommitStopTimerEvent.timedWait(waitSeconds * 1000);
            delayedCommitStopTimerEvent.reset();
        }
        dbCriticalSection guard(delayedCommitStopTimerMutex);
        dbDatabaseThreadContext* ctx = pendingCommitContext;
        if (ctx != nullptr) {
            commitTimeout = commitDelay;
            pendingCommitContext = nullptr;
            monitor->pendingDelayedCommit = 0;
            try {
                writeCommit(ctx);
            } catch (dbException&) {
                rollback(ctx);  // the error handler has reported why
            }
            ctx->commitPending = false;
            if (ctx->destroyAfterCommit) {
                deleteContext(ctx);
            }
        }
    }
    delayedCommitStartTimerMutex.unlock();
}
