// Objects that the processes sharing one database keep in shared memory: the monitor with the lock
// counters, and the cross-process critical sections.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

// Processes that may have one database open at the same time.
const size_t dbMaxLockSlots = 128;
// Bytes of the lock file: 0 serialises initialisation, 1 marks the users, 64 + slot marks a live process.
const off_t dbInitLockByte = 0;
const off_t dbUsersLockByte = 1;
const off_t dbSlotLockByte = 64;

// Lowers a counter, never below 0.
inline void lowerCounter(uint32_t& counter, uint32_t by) {
    counter = counter > by ? counter - by : 0;
}

// What one process holds and waits for, so that the others can undo it when the process dies.
struct dbLockSlot {
    uint32_t inUse;
    uint32_t pid;
    uint32_t user;            // counted in userCount
    uint32_t shared;          // shared locks granted to its threads
    uint32_t exclusive;       // 1 when the exclusive lock is granted to one of its threads
    uint32_t waitingReaders;
    uint32_t waitingWriters;  // writers that do not upgrade
    uint32_t upgradeWaiting;
};

// Lock state shared by every process of a database. The fields up to dirtyIndexPages keep their fixed
// offsets; what follows them is our own bookkeeping of the processes.
struct dbSharedMonitor {
    uint32_t csCounter;          // unused: the critical sections are robust mutexes
    uint32_t writersCsCounter;   // unused: see csCounter
    uint32_t readerCount;
    uint32_t writerCount;
    uint32_t waitingReaders;
    uint32_t waitingWriters;     // the upgrading reader included
    uint32_t upgradeWaiting;
    uint32_t beginsInProgress;
    uint32_t backupRunning;
    uint32_t reserved;
    uint32_t currentRoot;
    uint32_t commitRunning;
    uint32_t commitCount;
    uint32_t lastRecoveryTick;
    uint32_t fileVersion;
    uint32_t userCount;
    uint32_t ownerThread;
    uint32_t pendingDelayedCommit;  // 1 while a commit of some process is delayed (the context stays in its process)
    uint32_t dirtyIndexPages[131072];

    uint32_t ownerSlot;   // slot + 1 of the exclusive holder, 0 when none
    uint32_t commitSlot;  // slot + 1 of the process writing a commit, 0 when none
    uint32_t nextWriterSlot;
    uint32_t recoveryPending;  // a read-only process found a dead writer: the next writer recovers
    uint32_t syncFailed;       // the error code of a flush that failed after a root switch, 0 when none
    dbLockSlot slots[dbMaxLockSlots];
};
static_assert(offsetof(dbSharedMonitor, dirtyIndexPages) == 72);
static_assert(offsetof(dbSharedMonitor, ownerSlot) == 524360);

// A named shared-memory object, created anew by the first process and opened by the others.
class dbSharedMemory {
  public:
    dbSharedMemory() = default;
    ~dbSharedMemory() { close(); }
    dbSharedMemory(const dbSharedMemory&) = delete;
    dbSharedMemory& operator=(const dbSharedMemory&) = delete;

    bool create(const char* name, size_t size);  // replaces whatever the name held; zeroed
    bool open(const char* name, size_t size);
    void close();
    static void remove(const char* name);

    void* get() const { return address; }

  private:
    void* address = nullptr;
    size_t length = 0;
};

// Cross-process critical section: a robust process-shared mutex in shared memory, so that a process
// that dies inside it does not wedge the others.
class dbSharedCriticalSection {
  public:
    bool create(const char* name);
    bool open(const char* name);
    void close();
    bool isOpen() const { return mutex != nullptr; }

    // Returns true when the previous holder died inside the section (the caller repairs what it guards).
    bool enter();
    void leave();
    // No thread of any process is inside the section at the moment. A holder that died inside it
    // makes it not free: holderDied is set and the caller sees to the repair.
    bool isFree(bool& holderDied);

  private:
    dbSharedMemory memory;
    pthread_mutex_t* mutex = nullptr;
};

// Per-process semaphores of one kind (waiting writers, readers or the upgrader): one counter of granted
// units per slot, so that a grant always goes to the process whose thread it was meant for.
class dbSlotSemaphores {
  public:
    bool create(const char* name);
    bool open(const char* name);
    void close();

    void reset(size_t slot);
    void signal(size_t slot, uint32_t n);
    // Takes one unit of the slot within msec milliseconds (0: only when one is there).
    bool take(size_t slot, unsigned msec);

  private:
    dbSharedMemory memory;
    std::atomic<uint32_t>* units = nullptr;
};
