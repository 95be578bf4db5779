// The reader/writer lock that every process of a database shares, and the named objects behind it.
//
// How a database is shared between processes on Linux:
// - Every named object of a database is named "/sudora.<name>.<hash>.<suffix>", where <hash> is a
//   hash of the absolute path of the database file, so that two folders may each hold a database of
//   the same name. Suffixes: .in (lock file), .dm (monitor), .cs and .mcs (critical sections),
//   .ws, .rs and .us (semaphores of waiting writers, readers and the upgrader), .bce and .dce (events).
// - The lock file /dev/shm/<prefix>.in carries open-file-description byte locks, which the kernel
//   drops when a process dies: byte 0 is the initialisation mutex (held by the first process until
//   the database is set up, taken briefly by the others); byte 1 is held shared by every process that
//   has the database open, so the process that can take it exclusively under byte 0 is the first
//   (it creates every shared object anew, whatever a crashed process left) or, at close, the last
//   (it removes them); byte 64 + slot is held exclusively by the process owning that slot.
// - Every object is created with mode 0600: only the user who runs the programs may open or block it.
// - The monitor records, per slot, what the process holds and waits for. Waiting threads wake every
//   dbLockPollInterval milliseconds and look for slots whose byte is no longer locked: a dead
//   process's locks and waits are subtracted, a dead holder of the exclusive lock (or a dead
//   committer) is recovered as after a presumed-dead holder, and the lock is handed on. A live holder
//   keeps the lock: with the time-out -1 a waiter waits without limit; with a finite time-out it
//   presumes the holder dead after the time-out.
// - Waiting threads sleep on per-slot counters in shared memory (futexes), so a unit granted to a
//   process can only be taken by that process's threads. The critical sections are robust mutexes:
//   when a process dies inside one, the next one to enter rebuilds the counters from the slots.
// - The file is mapped at the start of an address range reserved for a 4 GB file, so the base
//   address never moves while the file grows (file.cpp).
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/futex.h>
#include <signal.h>
#include <stdio.h>
#include <sched.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "engine/core/database.h"

// How often a waiting thread looks for dead processes.
static const unsigned dbLockPollInterval = 200;

enum { waitAsReader, waitAsWriter, waitAsUpgrader };

//
// Shared memory
//

bool dbSharedMemory::create(const char* name, size_t size) {
    close();
    shm_unlink(name);
    int fd = shm_open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    bool done = ftruncate(fd, off_t(size)) == 0;
    if (done) {
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p != MAP_FAILED) {
            address = p;
            length = size;
        } else {
            done = false;
        }
    }
    ::close(fd);
    return done;
}

bool dbSharedMemory::open(const char* name, size_t size) {
    close();
    int fd = shm_open(name, O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    struct stat st;
    bool done = fstat(fd, &st) == 0 && size_t(st.st_size) >= size;
    if (done) {
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p != MAP_FAILED) {
            address = p;
            length = size;
        } else {
            done = false;
        }
    }
    ::close(fd);
    return done;
}

void dbSharedMemory::close() {
    if (address != nullptr) {
        munmap(address, length);
        address = nullptr;
        length = 0;
    }
}

void dbSharedMemory::remove(const char* name) {
    shm_unlink(name);
}

bool dbSharedCriticalSection::create(const char* name) {
    if (!memory.create(name, sizeof(pthread_mutex_t))) {
        return false;
    }
    mutex = static_cast<pthread_mutex_t*>(memory.get());
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    bool done = pthread_mutex_init(mutex, &attr) == 0;
    pthread_mutexattr_destroy(&attr);
    return done;
}

bool dbSharedCriticalSection::open(const char* name) {
    if (!memory.open(name, sizeof(pthread_mutex_t))) {
        return false;
    }
    mutex = static_cast<pthread_mutex_t*>(memory.get());
    return true;
}

void dbSharedCriticalSection::close() {
    memory.close();
    mutex = nullptr;
}

bool dbSharedCriticalSection::enter() {
    int rc = pthread_mutex_lock(mutex);
    if (rc == EOWNERDEAD) {
        pthread_mutex_consistent(mutex);
        return true;
    }
    if (rc != 0) {
        dbFatalError("shared critical section");
    }
    return false;
}

void dbSharedCriticalSection::leave() {
    pthread_mutex_unlock(mutex);
}

bool dbSharedCriticalSection::isFree(bool& holderDied) {
    int rc = pthread_mutex_trylock(mutex);
    holderDied = rc == EOWNERDEAD;
    if (holderDied) {
        pthread_mutex_consistent(mutex);
    } else if (rc != 0) {
        return false;
    }
    pthread_mutex_unlock(mutex);
    return !holderDied;
}

bool dbSlotSemaphores::create(const char* name) {
    if (!memory.create(name, sizeof(std::atomic<uint32_t>) * dbMaxLockSlots)) {
        return false;
    }
    units = static_cast<std::atomic<uint32_t>*>(memory.get());
    return true;
}

bool dbSlotSemaphores::open(const char* name) {
    if (!memory.open(name, sizeof(std::atomic<uint32_t>) * dbMaxLockSlots)) {
        return false;
    }
    units = static_cast<std::atomic<uint32_t>*>(memory.get());
    return true;
}

void dbSlotSemaphores::close() {
    memory.close();
    units = nullptr;
}

void dbSlotSemaphores::reset(size_t slot) {
    units[slot].store(0);
}

void dbSlotSemaphores::signal(size_t slot, uint32_t n) {
    if (n != 0) {
        units[slot].fetch_add(n);
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&units[slot]), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
    }
}

bool dbSlotSemaphores::take(size_t slot, unsigned msec) {
    std::atomic<uint32_t>& counter = units[slot];
    struct timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += msec / 1000;
    deadline.tv_nsec += long(msec % 1000) * 1000000;
    if (deadline.tv_nsec >= 1000000000) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000;
    }
    for (;;) {
        uint32_t value = counter.load();
        while (value != 0) {
            if (counter.compare_exchange_weak(value, value - 1)) {
                return true;
            }
        }
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long long left = (deadline.tv_sec - now.tv_sec) * 1000000000LL + (deadline.tv_nsec - now.tv_nsec);
        if (left <= 0) {
            return false;
        }
        struct timespec pause = {time_t(left / 1000000000LL), long(left % 1000000000LL)};
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&counter), FUTEX_WAIT, 0, &pause, nullptr, 0);
    }
}

//
// Named objects of a database
//

static uint64_t hashPath(const std::string& path) {
    uint64_t h = 14695981039346656037ULL;  // FNV-1a
    for (unsigned char c : path) {
        h = (h ^ c) * 1099511628211ULL;
    }
    return h;
}

static bool setByteLock(int fd, short type, off_t byte, bool wait) {
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    for (;;) {
        if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) {
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

// Opens the lock file and takes its initialisation byte; reopens when a closing process removed the
// file in the meantime.
static int openInitLock(const std::string& path) {
    for (;;) {
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            return -1;
        }
        if (!setByteLock(fd, F_WRLCK, dbInitLockByte, true)) {
            ::close(fd);
            return -1;
        }
        struct stat held, atPath;
        if (fstat(fd, &held) == 0 && stat(path.c_str(), &atPath) == 0 && held.st_dev == atPath.st_dev &&
            held.st_ino == atPath.st_ino) {
            return fd;
        }
        ::close(fd);
    }
}

static std::string objectName(const std::string& prefix, const char* suffix) {
    return prefix + suffix;
}

std::string dbDatabase::sharedObjectPrefix(const std::string& name, const std::string& fileName) {
    std::error_code ignored;
    std::string path = std::filesystem::weakly_canonical(std::filesystem::absolute(fileName, ignored), ignored).string();
    std::string safeName = name;
    std::replace(safeName.begin(), safeName.end(), '/', '_');
    char hash[24];
    snprintf(hash, sizeof hash, ".%016llx", static_cast<unsigned long long>(hashPath(path)));
    return "/sudora." + safeName + hash;
}

bool dbDatabase::openSharedObjects(bool& first) {
    objectPrefix = sharedObjectPrefix(databaseName, fileName);
    lockFile = openInitLock("/dev/shm" + objectPrefix + ".in");
    if (lockFile < 0) {
        handleError(DatabaseOpenError, "Failed to start database initialization");
        return false;
    }
    lockFileForExit.store(lockFile, std::memory_order_release);
    first = setByteLock(lockFile, F_WRLCK, dbUsersLockByte, false);
    bool registered = setByteLock(lockFile, F_RDLCK, dbUsersLockByte, false);
    size_t s = 0;
    while (registered && s < dbMaxLockSlots && !setByteLock(lockFile, F_WRLCK, dbSlotLockByte + off_t(s), false)) {
        s += 1;
    }
    if (!registered || s == dbMaxLockSlots) {
        handleError(DatabaseOpenError, "Failed to start database initialization");
        return false;
    }
    slot = s;

    std::string dm = objectName(objectPrefix, ".dm");
    if (!(first ? monitorMemory.create(dm.c_str(), sizeof(dbSharedMonitor))
                : monitorMemory.open(dm.c_str(), sizeof(dbSharedMonitor)))) {
        handleError(DatabaseOpenError, "Failed to open database monitor");
        return false;
    }
    monitor = static_cast<dbSharedMonitor*>(monitorMemory.get());

    struct {
        dbSlotSemaphores* sem;
        const char* suffix;
        const char* failure;
    } semaphores[] = {
        {&writerSem, ".ws", "Failed to initialize database writers semaphore"},
        {&readerSem, ".rs", "Failed to initialize database readers semaphore"},
        {&upgradeSem, ".us", "Failed to initialize database upgrade semaphore"},
    };
    for (auto& s : semaphores) {
        std::string semName = objectName(objectPrefix, s.suffix);
        if (!(first ? s.sem->create(semName.c_str()) : s.sem->open(semName.c_str()))) {
            handleError(DatabaseOpenError, s.failure);
            return false;
        }
    }
    std::string bce = objectName(objectPrefix, ".bce");
    if (first) {
        dbManualEvent::remove(bce.c_str());
    }
    if (!backupCompletedEvent.open(bce.c_str(), false)) {
        handleError(DatabaseOpenError, "Failed to initialize database backup completed event");
        return false;
    }
    if (commitDelay != 0) {
        std::string dce = objectName(objectPrefix, ".dce");
        if (first) {
            dbManualEvent::remove(dce.c_str());
        }
        if (!delayedCommitStopTimerEvent.open(dce.c_str(), false) || !delayedCommitStartTimerEvent.open() ||
            !commitThreadSyncEvent.open()) {
            handleError(DatabaseOpenError, "Failed to initialize delayed commit event");
            return false;
        }
    }

    std::string csName = objectName(objectPrefix, ".cs");
    std::string mcsName = objectName(objectPrefix, ".mcs");
    bool sections = first ? cs.create(csName.c_str()) : cs.open(csName.c_str());
    if (sections && accessType == AccessSnapshotWrite) {
        sections = first ? mcs.create(mcsName.c_str()) : mcs.open(mcsName.c_str());
    }
    if (!sections) {
        handleError(DatabaseOpenError, first ? "Failed to initialize database monitor" : "Failed to open shared semaphore");
        return false;
    }

    // Take over the slot; a process that had it before died without giving it back.
    enterMonitor();
    if (mySlot().inUse) {
        cleanupSlot(slot);
    }
    writerSem.reset(slot);
    readerSem.reset(slot);
    upgradeSem.reset(slot);
    mySlot() = dbLockSlot{};
    mySlot().inUse = 1;
    mySlot().pid = uint32_t(getpid());
    localShared = 0;
    localExclusive = false;
    localUpgrader = false;
    leaveMonitor();
    return true;
}

void dbDatabase::releaseInitLock() {
    setByteLock(lockFile, F_UNLCK, dbInitLockByte, false);
}

// Gives up what this process's threads still hold or wait for, undoing uncommitted changes.
void dbDatabase::dropOwnLocks() {
    if (cs.isOpen() && isSlotRegistered()) {
        dbMonitorSection section(this);
        dbLockSlot& me = mySlot();
        if (me.shared || me.exclusive || me.waitingReaders || me.waitingWriters || me.upgradeWaiting) {
            uint32_t user = me.user;
            cleanupSlot(slot);
            me.inUse = 1;
            me.pid = uint32_t(getpid());
            me.user = user;
        }
        localShared = 0;
        localExclusive = false;
        localUpgrader = false;
    }
}

bool dbDatabase::isSlotRegistered() const {
    return monitor != nullptr && mySlot().inUse && mySlot().pid == uint32_t(getpid());
}

void dbDatabase::leaveForExit() {
    int file = lockFileForExit.load(std::memory_order_acquire);
    if (file >= 0 && setByteLock(file, F_WRLCK, dbInitLockByte, true) &&
        setByteLock(file, F_WRLCK, dbUsersLockByte, false)) {
        removeSharedObjects();
    }
}

void dbDatabase::removeSharedObjects() {
    for (const char* suffix : {".dm", ".cs", ".mcs", ".ws", ".rs", ".us"}) {
        dbSharedMemory::remove(objectName(objectPrefix, suffix).c_str());
    }
    for (const char* suffix : {".bce", ".dce"}) {
        dbManualEvent::remove(objectName(objectPrefix, suffix).c_str());
    }
    unlink(("/dev/shm" + objectName(objectPrefix, ".in")).c_str());
}

void dbDatabase::closeSharedObjects() {
    if (cs.isOpen() && isSlotRegistered()) {
        dbMonitorSection section(this);
        mySlot() = dbLockSlot{};
    }
    cs.close();
    mcs.close();
    writerSem.close();
    readerSem.close();
    upgradeSem.close();
    backupCompletedEvent.close();
    delayedCommitStopTimerEvent.close();
    delayedCommitStartTimerEvent.close();
    commitThreadSyncEvent.close();
    monitorMemory.close();
    monitor = nullptr;
    if (lockFile >= 0) {
        setByteLock(lockFile, F_UNLCK, dbSlotLockByte + off_t(slot), false);
        if (setByteLock(lockFile, F_WRLCK, dbInitLockByte, true) &&
            setByteLock(lockFile, F_WRLCK, dbUsersLockByte, false)) {
            // The last process: nothing may outlive the database.
            removeSharedObjects();
        }
        lockFileForExit.store(-1, std::memory_order_release);
        ::close(lockFile);
        lockFile = -1;
    }
    objectPrefix.clear();
}

//
// Monitor
//

void dbDatabase::enterMonitor() {
    if (cs.enter()) {
        // A process died inside the section: the slots say what every process holds and waits for.
        repairCounters();
        dispatchWaiters();
    }
}

void dbDatabase::repairCounters() {
    uint32_t readers = 0, writers = 0, waitingReaders = 0, waitingWriters = 0, upgrade = 0, users = 0;
    monitor->ownerSlot = 0;
    for (size_t i = 0; i < dbMaxLockSlots; i++) {
        dbLockSlot& s = monitor->slots[i];
        if (!s.inUse) {
            continue;
        }
        readers += s.shared;
        if (s.exclusive) {
            writers = 1;
            monitor->ownerSlot = uint32_t(i + 1);
        }
        waitingReaders += s.waitingReaders;
        waitingWriters += s.waitingWriters + s.upgradeWaiting;
        upgrade |= s.upgradeWaiting;
        users += s.user;
    }
    monitor->readerCount = readers;
    monitor->writerCount = writers;
    monitor->waitingReaders = waitingReaders;
    monitor->waitingWriters = waitingWriters;
    monitor->upgradeWaiting = upgrade;
    monitor->userCount = users;
}

bool dbDatabase::isSlotAlive(size_t s) const {
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = dbSlotLockByte + off_t(s);
    fl.l_len = 1;
    if (fcntl(lockFile, F_OFD_GETLK, &fl) != 0) {
        return true;  // cannot tell: leave it alone
    }
    return fl.l_type != F_UNLCK;
}

void dbDatabase::sweepDeadSlots() {
    for (size_t i = 0; i < dbMaxLockSlots; i++) {
        if (i != slot && monitor->slots[i].inUse && !isSlotAlive(i)) {
            cleanupSlot(i);
        }
    }
}

// Undoes what a slot's process held and waited for (the process is dead, or closes holding locks).
void dbDatabase::cleanupSlot(size_t s) {
    dbLockSlot& dead = monitor->slots[s];
    bool holder = dead.exclusive != 0;
    bool committer = monitor->commitRunning && monitor->commitSlot == s + 1;
    if (holder || committer) {
        recoverOrDefer();  // throws only on a failed remap; the slot then stays for a retry
        if (holder) {
            monitor->writerCount = 0;
            monitor->ownerThread = 0;
            monitor->ownerSlot = 0;
        }
        if (committer) {
            monitor->commitRunning = 0;
            monitor->commitSlot = 0;
        }
    }
    lowerCounter(monitor->readerCount, dead.shared);
    lowerCounter(monitor->waitingReaders, dead.waitingReaders);
    lowerCounter(monitor->waitingWriters, dead.waitingWriters + dead.upgradeWaiting);
    if (dead.upgradeWaiting) {
        monitor->upgradeWaiting = 0;
    }
    lowerCounter(monitor->userCount, dead.user);
    dead = dbLockSlot{};
    writerSem.reset(s);
    readerSem.reset(s);
    upgradeSem.reset(s);
    dispatchWaiters();
}

// The working state may hold a dead or revoked writer's half-done changes: go back to the committed state.
void dbDatabase::recoverWorkingState() {
    int rc;
    {
        dbCriticalSection guard(remapMutex);
        rc = remapFile();
    }
    if (rc != 0) {
        fail(FileError, "Failed to reopen database file", rc);
    }
    restoreWorkingState();
    monitor->currentRoot = header->currentRoot;
    monitor->lastRecoveryTick = dbGetTickCount();
}

// A read-only process cannot write the file: it leaves the recovery to the next writer.
void dbDatabase::recoverOrDefer() {
    if (isReadOnlyMode()) {
        monitor->recoveryPending = 1;
        monitor->lastRecoveryTick = dbGetTickCount();
    } else {
        recoverWorkingState();
        monitor->recoveryPending = 0;
    }
}

void dbDatabase::dispatchWaiters() {
    if (monitor->writerCount != 0) {
        return;
    }
    if (monitor->upgradeWaiting && monitor->readerCount <= 1) {
        grantUpgrader();
    } else if (monitor->readerCount == 0 && monitor->waitingWriters > monitor->upgradeWaiting) {
        grantWriter();
    } else if (monitor->waitingWriters == 0 && monitor->waitingReaders != 0) {
        grantReaders();
    }
}

// Hands the exclusive lock to one waiting writer, taking the processes in turn.
void dbDatabase::grantWriter() {
    for (size_t k = 0; k < dbMaxLockSlots; k++) {
        size_t i = (monitor->nextWriterSlot + k) % dbMaxLockSlots;
        dbLockSlot& s = monitor->slots[i];
        if (s.inUse && s.waitingWriters != 0) {
            s.waitingWriters -= 1;
            s.exclusive = 1;
            lowerCounter(monitor->waitingWriters, 1);
            monitor->writerCount = 1;
            monitor->ownerSlot = uint32_t(i + 1);
            monitor->nextWriterSlot = uint32_t((i + 1) % dbMaxLockSlots);
            writerSem.signal(i, 1);
            noteGrant(i);
            return;
        }
    }
}

void dbDatabase::grantReaders() {
    for (size_t i = 0; i < dbMaxLockSlots; i++) {
        dbLockSlot& s = monitor->slots[i];
        if (s.inUse && s.waitingReaders != 0) {
            uint32_t n = s.waitingReaders;
            s.waitingReaders = 0;
            s.shared += n;
            monitor->readerCount += n;
            readerSem.signal(i, n);
            noteGrant(i);
        }
    }
    monitor->waitingReaders = 0;
}

void dbDatabase::grantUpgrader() {
    for (size_t i = 0; i < dbMaxLockSlots; i++) {
        dbLockSlot& s = monitor->slots[i];
        if (s.inUse && s.upgradeWaiting) {
            s.upgradeWaiting = 0;
            lowerCounter(s.shared, 1);
            s.exclusive = 1;
            monitor->upgradeWaiting = 0;
            lowerCounter(monitor->waitingWriters, 1);
            monitor->writerCount = 1;
            monitor->readerCount = 0;
            monitor->ownerSlot = uint32_t(i + 1);
            upgradeSem.signal(i, 1);
            noteGrant(i);
            return;
        }
    }
}

// Lowers the shared count of some process when a reader is presumed dead; a slot other than ours first.
static void lowerSomeReader(dbSharedMonitor* monitor, size_t own) {
    for (size_t i = 0; i < dbMaxLockSlots; i++) {
        dbLockSlot& s = monitor->slots[i];
        if (i != own && s.inUse && s.shared != 0) {
            s.shared -= 1;
            return;
        }
    }
    lowerCounter(monitor->slots[own].shared, 1);
}

// After a finite wait time-out (and at most once per time-out across processes): the holder is
// presumed dead. Returns true when the waiting thread now has its lock.
bool dbDatabase::recoverAfterTimeout(int kind) {
    dbLockSlot& me = mySlot();
    if (kind == waitAsUpgrader) {
        uint32_t readers = monitor->readerCount;
        lowerCounter(monitor->readerCount, 1);
        lowerSomeReader(monitor, slot);
        if (readers != 2) {
            return false;
        }
        monitor->writerCount = 1;
        monitor->readerCount = 0;
        lowerCounter(monitor->waitingWriters, 1);
        monitor->upgradeWaiting = 0;
        me.upgradeWaiting = 0;
        lowerCounter(me.shared, 1);
        me.exclusive = 1;
        monitor->ownerSlot = uint32_t(slot + 1);
        localUpgrader = false;
        lowerCounter(localShared, 1);
        localExclusive = true;
        return true;
    }
    if (monitor->writerCount != 0) {
        if (monitor->ownerSlot != 0) {
            monitor->slots[monitor->ownerSlot - 1].exclusive = 0;
        }
        recoverOrDefer();
        monitor->writerCount = 0;
        monitor->ownerSlot = 0;
    } else if (kind == waitAsWriter) {
        uint32_t readers = monitor->readerCount;
        lowerCounter(monitor->readerCount, 1);
        lowerSomeReader(monitor, slot);
        if (readers > 1) {
            return false;
        }
    } else {
        lowerCounter(monitor->waitingWriters, 1);
        for (size_t i = 0; i < dbMaxLockSlots; i++) {
            dbLockSlot& s = monitor->slots[i];
            if (s.inUse && (s.waitingWriters != 0 || s.upgradeWaiting != 0)) {
                if (s.waitingWriters != 0) {
                    s.waitingWriters -= 1;
                } else {
                    s.upgradeWaiting = 0;
                    monitor->upgradeWaiting = 0;
                }
                break;
            }
        }
    }
    if (kind == waitAsWriter) {
        monitor->writerCount = 1;
        lowerCounter(monitor->waitingWriters, 1);
        lowerCounter(me.waitingWriters, 1);
        me.exclusive = 1;
        monitor->ownerSlot = uint32_t(slot + 1);
        localExclusive = true;
    } else {
        monitor->readerCount += 1;
        lowerCounter(monitor->waitingReaders, 1);
        lowerCounter(me.waitingReaders, 1);
        me.shared += 1;
        localShared += 1;
    }
    return true;
}

// Takes, for the calling thread, a grant that the slot's record shows and no thread of this process
// has taken yet (under the monitor's section).
bool dbDatabase::claimGrant(int kind) {
    dbLockSlot& me = mySlot();
    switch (kind) {
        case waitAsReader:
            if (me.shared > localShared) {
                localShared += 1;
                return true;
            }
            return false;
        case waitAsWriter:
            // While a thread of this process waits to upgrade, an exclusive grant is the upgrader's.
            if (me.exclusive && !localExclusive && !localUpgrader) {
                localExclusive = true;
                return true;
            }
            return false;
        default:
            if (me.exclusive && !localExclusive) {
                localExclusive = true;
                localUpgrader = false;
                lowerCounter(localShared, 1);
                return true;
            }
            return false;
    }
}

// A waiter of this process looks for its grant for this long before it sleeps. While it looks it gives
// its processor to any other thread that wants one between its looks: with more waiters than processors,
// spinning waiters would otherwise keep the holder from finishing.
static const int grantSpinMicroseconds = 1000;

// Tells the processor that the thread waits in a loop.
static inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Waits until the lock is granted to this process's slot. The slot's semaphore only wakes the
// waiter early; the grant itself is read from the slot. Meanwhile the waiter looks for dead processes
// and, with a finite time-out, presumes the holder dead after it.
void dbDatabase::waitForGrant(dbSlotSemaphores& units, int kind) {
    // While transactions are short the grant comes within microseconds: the waiter first watches for a
    // grant of this process awake, so that the lock does not stay idle while a sleeping waiter is woken and
    // scheduled. It takes the monitor's section only when a grant was made (or now and then, for a grant
    // from another process), so that the spinning keeps the section free for the holder's release.
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(grantSpinMicroseconds);
    uint32_t seen = grantsToOwnSlot.load(std::memory_order_acquire);
    for (;;) {
        {
            dbMonitorSection section(this);
            if (claimGrant(kind)) {
                return;
            }
        }
        for (int i = 0; i < 256 && grantsToOwnSlot.load(std::memory_order_acquire) == seen; i++) {
            cpuRelax();
        }
        if (grantsToOwnSlot.load(std::memory_order_acquire) == seen) {
            sched_yield();
        }
        seen = grantsToOwnSlot.load(std::memory_order_acquire);
        if (std::chrono::steady_clock::now() >= until || committing.load(std::memory_order_relaxed)) {
            break;
        }
    }
    unsigned start = dbGetTickCount();
    for (;;) {
        unsigned pause = dbLockPollInterval;
        if (waitLockTimeout != dbWaitLockForever) {
            unsigned elapsed = dbGetTickCount() - start;
            pause = std::min(pause, waitLockTimeout > elapsed ? waitLockTimeout - elapsed : 0);
        }
        units.take(slot, pause);
        dbMonitorSection section(this);
        if (claimGrant(kind)) {
            return;
        }
        sweepDeadSlots();
        if (claimGrant(kind)) {
            return;
        }
        if (waitLockTimeout != dbWaitLockForever) {
            unsigned now = dbGetTickCount();
            if (now - start >= waitLockTimeout) {
                start = now;
                if (now - monitor->lastRecoveryTick >= waitLockTimeout) {
                    monitor->lastRecoveryTick = now;
                    if (recoverAfterTimeout(kind)) {
                        return;
                    }
                }
            }
        }
    }
}

void dbDatabase::noteGrant(size_t grantedSlot) {
    if (grantedSlot == slot) {
        grantsToOwnSlot.fetch_add(1, std::memory_order_release);
    }
}

bool dbDatabase::isRevoked(dbDatabaseThreadContext* ctx) const {
    return ctx->holdsExclusive && monitor->ownerThread != ctx->threadId;
}

void dbDatabase::signalDelayedCommitWakeUp() {
    if (commitDelay != 0) {
        delayedCommitStopTimerEvent.signal();
    }
}

//
// Transactions
//


// Takes the exclusive lock for a thread that holds the shared lock (upgrade) or none.
void dbDatabase::acquireExclusive(dbDatabaseThreadContext* ctx) {
    {
        dbMonitorSection section(this);
        dbLockSlot& me = mySlot();
        dbSlotSemaphores* units = nullptr;
        int kind = waitAsWriter;
        if (ctx->holdsShared) {
            if (monitor->writerCount != 0) {
                section.leave();
                dbAssert(false);
            }
            if (monitor->readerCount == 1) {
                monitor->writerCount = 1;
                monitor->readerCount = 0;
                lowerCounter(me.shared, 1);
                me.exclusive = 1;
                monitor->ownerSlot = uint32_t(slot + 1);
                lowerCounter(localShared, 1);
                localExclusive = true;
            } else if (monitor->upgradeWaiting) {
                // Two readers upgrading would wait for each other.
                section.leave();
                fail(Deadlock);
            } else {
                monitor->upgradeWaiting = 1;
                monitor->waitingWriters += 1;
                me.upgradeWaiting = 1;
                localUpgrader = true;
                units = &upgradeSem;
                kind = waitAsUpgrader;
            }
        } else if (monitor->writerCount != 0 || monitor->readerCount != 0) {
            monitor->waitingWriters += 1;
            me.waitingWriters += 1;
            units = &writerSem;
        } else {
            monitor->writerCount = 1;
            me.exclusive = 1;
            monitor->ownerSlot = uint32_t(slot + 1);
            localExclusive = true;
        }
        if (units != nullptr) {
            section.leave();
            signalDelayedCommitWakeUp();
            waitForGrant(*units, kind);
        }
    }
    bool revoked;
    {
        dbMonitorSection section(this);
        ctx->holdsShared = 0;
        ctx->holdsExclusive = 1;
        revoked = monitor->ownerSlot != slot + 1;
        if (!revoked) {
            monitor->ownerThread = ctx->threadId;
            if (monitor->recoveryPending) {
                recoverOrDefer();
            }
        }
    }
    if (revoked) {
        fail(LockRevoked);
    }
}

bool dbDatabase::beginTransaction(dbLockType lockType) {
    dbDatabaseThreadContext* ctx = threadContext.get();
    dbAssert(ctx != nullptr);
    // A thread that holds the lock already (as each positioning of a cursor inside a transaction asks)
    // has the file mapped as it is: nobody else can have grown it meanwhile.
    // The lock is tested before the file version: a thread without it must not read the version another
    // thread's extend() is writing.
    if (commitDelay == 0 && accessType != AccessSnapshotWrite &&
        ((lockType == lockExclusive && ctx->holdsExclusive && !isRevoked(ctx)) ||
         (lockType == lockShared && (ctx->holdsShared || (ctx->holdsExclusive && !isRevoked(ctx))))) &&
        dbFileVersion == int(monitor->fileVersion)) {
        return true;
    }
    bool delayed = commitDelay != 0 && lockType != lockCommit;
    if (delayed) {
        dbCriticalSection guard(delayedCommitStopTimerMutex);
        {
            dbMonitorSection section(this);
            monitor->beginsInProgress += 1;
        }
        if (ctx->commitPending && pendingCommitContext == ctx) {
            // This thread's delayed commit becomes part of the new transaction.
            pendingCommitContext = nullptr;
            monitor->pendingDelayedCommit = 0;
            ctx->commitPending = false;
            unsigned elapsed = unsigned(time(nullptr) - commitTimerStarted);
            commitTimeout = commitTimeout > elapsed ? commitTimeout - elapsed : 0;
            delayedCommitStopTimerEvent.signal();
        }
    }
    struct beginsGuard {
        dbDatabase* db;
        ~beginsGuard() {
            if (db != nullptr) {
                dbCriticalSection guard(db->delayedCommitStopTimerMutex);
                dbMonitorSection section(db);
                lowerCounter(db->monitor->beginsInProgress, 1);
            }
        }
    } begins{delayed ? this : nullptr};

    if (accessType == AccessSnapshotWrite && lockType != lockCommit) {
        if (!ctx->holdsWritersCs) {
            bool writerDied = mcs.enter();
            ctx->holdsWritersCs = true;
            startOfTransaction();
            dbMonitorSection section(this);
            if (writerDied || monitor->recoveryPending) {
                // A writer died: its changes are not committed.
                recoverOrDefer();
            }
        }
    } else if (lockType != lockShared) {
        if (!ctx->holdsExclusive) {
            dbAssert(!isReadOnlyMode());
            acquireExclusive(ctx);
            if (lockType == lockExclusive) {
                startOfTransaction();  // (the commit lock of a writer in access mode 3 continues its transaction)
            }
        } else if (isRevoked(ctx)) {
            fail(LockRevoked);
        }
    } else if (!ctx->holdsShared && !ctx->holdsExclusive) {
        dbMonitorSection section(this);
        if (monitor->writerCount + monitor->waitingWriters != 0) {
            monitor->waitingReaders += 1;
            mySlot().waitingReaders += 1;
            section.leave();
            signalDelayedCommitWakeUp();
            waitForGrant(readerSem, waitAsReader);
        } else {
            monitor->readerCount += 1;
            mySlot().shared += 1;
            localShared += 1;
        }
        ctx->holdsShared = 1;
    }
    if (lockType == lockCommit) {
        return true;
    }
    remap(ctx);
    return true;
}

uint32_t dbDatabase::exclusiveOwner() {
    dbMonitorSection section(this);
    return monitor->ownerThread;
}

void dbDatabase::releaseLocks(dbDatabaseThreadContext* ctx) {
    resetCursors(ctx);
    if (ctx->holdsExclusive) {
        dbMonitorSection section(this);
        if (!isRevoked(ctx)) {
            monitor->writerCount = 0;
            monitor->ownerThread = 0;
            monitor->ownerSlot = 0;
            mySlot().exclusive = 0;
            localExclusive = false;
            if (monitor->waitingWriters > monitor->upgradeWaiting) {
                grantWriter();
            } else if (monitor->waitingReaders != 0) {
                grantReaders();
            }
        } else if (!mySlot().exclusive) {
            localExclusive = false;  // another process took the lock away
        }
    } else if (ctx->holdsShared) {
        dbMonitorSection section(this);
        lowerCounter(monitor->readerCount, 1);
        lowerCounter(mySlot().shared, 1);
        lowerCounter(localShared, 1);
        if (monitor->readerCount == 1 && monitor->upgradeWaiting) {
            grantUpgrader();
        } else if (monitor->readerCount == 0 && monitor->waitingWriters != 0) {
            grantWriter();
        }
    }
    ctx->holdsShared = 0;
    ctx->holdsExclusive = 0;
    if (ctx->holdsWritersCs) {
        ctx->holdsWritersCs = false;
        mcs.leave();
    }
}

// The end of a transaction ends the thread's cursors.
void dbDatabase::resetCursors(dbDatabaseThreadContext* ctx) {
    while (!ctx->cursors.isEmpty()) {
        dbTransactionCursor* cursor = static_cast<dbTransactionCursor*>(ctx->cursors.next);
        cursor->unlink();
        cursor->endOfTransaction();
    }
}
