// Threads, locks, events, semaphores and thread pools of the engine.
//
// Events and semaphores keep their whole state in one 32-bit word and sleep on it with futexes.
// A named one keeps the word in shared memory, so a process killed while it waits or signals
// leaves nothing behind that could block the others.
#include "engine/core/sync.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>

namespace {

// What a named object's page holds. The kind is written last by the creator: until it is set,
// the object is not ready for use.
struct SharedWord {
    std::atomic<uint32_t> kind;
    std::atomic<uint32_t> value;
};
static_assert(sizeof(SharedWord) == 8);

constexpr uint32_t eventKind = 0x544E5645;      // "EVNT"
constexpr uint32_t semaphoreKind = 0x414D4553;  // "SEMA"
constexpr uint32_t maxSemaphoreCount = 1000000;

// How long an opener waits for the creator of a name to set it up.
constexpr unsigned setupWaitMs = 5000;

long futex(std::atomic<uint32_t>* addr, int op, uint32_t val, const timespec* deadline) {
    return syscall(SYS_futex, addr, op, val, deadline, nullptr, FUTEX_BITSET_MATCH_ANY);
}

// Fills in the monotonic-clock time msec from now; null for dbWaitForever.
const timespec* deadlineAfter(unsigned msec, timespec& ts) {
    if (msec == dbWaitForever) {
        return nullptr;
    }
    clock_gettime(CLOCK_MONOTONIC, &ts);
    ts.tv_sec += msec / 1000;
    ts.tv_nsec += static_cast<long>(msec % 1000) * 1000000;
    if (ts.tv_nsec >= 1000000000) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000;
    }
    return &ts;
}

bool passed(const timespec& deadline) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec > deadline.tv_sec || (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec);
}

// Waits until the creator has given the object its size; false when it never does or the object
// has another size (it is not one of ours).
bool waitForSize(int fd) {
    timespec deadline;
    deadlineAfter(setupWaitMs, deadline);
    for (;;) {
        struct stat st;
        if (fstat(fd, &st) != 0) {
            return false;
        }
        if (st.st_size != 0) {
            return st.st_size == static_cast<off_t>(sizeof(SharedWord));
        }
        if (passed(deadline)) {
            return false;
        }
        timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
}

// Waits until the creator has set the object up; false when it never does or it is of another kind.
bool waitForSetup(SharedWord* s, uint32_t kind) {
    timespec deadline;
    deadlineAfter(setupWaitMs, deadline);
    for (;;) {
        uint32_t k = s->kind.load(std::memory_order_acquire);
        if (k != 0) {
            return k == kind;
        }
        if (futex(&s->kind, FUTEX_WAIT_BITSET, 0, &deadline) != 0 && errno == ETIMEDOUT) {
            return s->kind.load(std::memory_order_acquire) == kind;
        }
    }
}

struct ThreadStart {
    dbThreadProc f;
    void* arg;
};

void* threadMain(void* p) {
    ThreadStart start = *static_cast<ThreadStart*>(p);
    delete static_cast<ThreadStart*>(p);
    start.f(start.arg);
    return nullptr;
}

}  // namespace

void dbFatalError(const char* message) {
    std::fprintf(stderr, "Assertion failed: %s\n", message);
    std::fflush(stderr);
    std::abort();
}

unsigned dbGetTickCount() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<unsigned>(static_cast<uint64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
}

int dbGetNumberOfProcessors() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

// dbThread

dbThread::~dbThread() {
    detach();
}

bool dbThread::create(dbThreadProc f, void* arg) {
    detach();
    auto* start = new (std::nothrow) ThreadStart{f, arg};
    if (start == nullptr) {
        return false;
    }
    if (pthread_create(&handle, nullptr, threadMain, start) != 0) {
        delete start;
        return false;
    }
    attached = true;
    return true;
}

void dbThread::join() {
    if (attached) {
        pthread_join(handle, nullptr);
        attached = false;
    }
}

void dbThread::detach() {
    if (attached) {
        pthread_detach(handle);
        attached = false;
    }
}

// dbMutex

dbMutex::dbMutex() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&cs, &attr);
    pthread_mutexattr_destroy(&attr);
    initialized.store(true);
}

dbMutex::~dbMutex() {
    initialized.store(false);
    pthread_mutex_destroy(&cs);
}

void dbMutex::lock() {
    if (initialized.load()) {
        pthread_mutex_lock(&cs);
    }
}

void dbMutex::unlock() {
    if (initialized.load()) {
        pthread_mutex_unlock(&cs);
    }
}

// dbSyncWord

bool dbSyncWord::open(const char* name, uint32_t kind, uint32_t initial) {
    close();
    if (name == nullptr) {
        local.store(initial);
        word = &local;
        return true;
    }
    // A second try covers a name removed between the failed create and the open.
    for (int attempt = 0; attempt < 2; attempt++) {
        int fd = shm_open(name, O_RDWR | O_CREAT | O_EXCL, 0600);
        bool creator = fd >= 0;
        if (creator) {
            if (ftruncate(fd, sizeof(SharedWord)) != 0) {
                ::close(fd);
                shm_unlink(name);
                return false;
            }
        } else {
            if (errno != EEXIST) {
                return false;
            }
            fd = shm_open(name, O_RDWR, 0);
            if (fd < 0) {
                if (errno == ENOENT) {
                    continue;
                }
                return false;
            }
            if (!waitForSize(fd)) {
                ::close(fd);
                return false;
            }
        }
        void* p = mmap(nullptr, sizeof(SharedWord), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close(fd);
        if (p == MAP_FAILED) {
            if (creator) {
                shm_unlink(name);
            }
            return false;
        }
        auto* s = static_cast<SharedWord*>(p);
        if (creator) {
            s->value.store(initial, std::memory_order_relaxed);
            s->kind.store(kind, std::memory_order_release);
            futex(&s->kind, FUTEX_WAKE, INT_MAX, nullptr);
        } else if (!waitForSetup(s, kind)) {
            munmap(p, sizeof(SharedWord));
            return false;
        }
        mapping = p;
        word = &s->value;
        return true;
    }
    return false;
}

void dbSyncWord::close() {
    if (mapping != nullptr) {
        munmap(mapping, sizeof(SharedWord));
        mapping = nullptr;
    }
    word = nullptr;
}

bool dbSyncWord::remove(const char* name) {
    return shm_unlink(name) == 0;
}

bool dbSyncWord::waitWhile(uint32_t expected, const timespec* deadline) {
    int op = FUTEX_WAIT_BITSET | (isShared() ? 0 : FUTEX_PRIVATE_FLAG);
    if (futex(word, op, expected, deadline) == 0) {
        return true;
    }
    switch (errno) {
        case EAGAIN:
        case EINTR:
            return true;
        case ETIMEDOUT:
            return false;
        default:
            dbFatalError("futex wait failed");
    }
}

void dbSyncWord::wake(int count) {
    futex(word, FUTEX_WAKE | (isShared() ? 0 : FUTEX_PRIVATE_FLAG), static_cast<uint32_t>(count), nullptr);
}

// dbManualEvent

bool dbManualEvent::open(const char* name, bool signaled) {
    return state.open(name, eventKind, signaled ? 1 : 0);
}

void dbManualEvent::wait(dbMutex& mutex) {
    mutex.unlock();
    timedWait(dbWaitForever);
    mutex.lock();
}

bool dbManualEvent::timedWait(unsigned msec) {
    if (!state.isOpen()) {
        dbFatalError("event is open");
    }
    std::atomic<uint32_t>& w = state.value();
    uint32_t start = w.load(std::memory_order_acquire);
    if (start & 1) {
        return true;
    }
    timespec ts;
    const timespec* deadline = deadlineAfter(msec, ts);
    for (;;) {
        bool inTime = msec != 0 && state.waitWhile(start, deadline);
        // A reset keeps the count of signals, so any change since the start is a signal.
        if (w.load(std::memory_order_acquire) != start) {
            return true;
        }
        if (!inTime) {
            return false;
        }
    }
}

void dbManualEvent::signal() {
    if (!state.isOpen()) {
        return;
    }
    std::atomic<uint32_t>& w = state.value();
    uint32_t v = w.load();
    do {
        if (v & 1) {
            return;
        }
    } while (!w.compare_exchange_weak(v, (v + 2) | 1));
    state.wake(INT_MAX);
}

void dbManualEvent::reset() {
    if (state.isOpen()) {
        state.value().fetch_and(~1u);
    }
}

void dbManualEvent::close() {
    state.close();
}

bool dbManualEvent::remove(const char* name) {
    return dbSyncWord::remove(name);
}

// dbCountingSemaphore

bool dbCountingSemaphore::open(const char* name, unsigned initCount) {
    if (initCount > maxSemaphoreCount) {
        return false;
    }
    return count.open(name, semaphoreKind, initCount);
}

void dbCountingSemaphore::wait(dbMutex& mutex) {
    mutex.unlock();
    timedWait(dbWaitForever);
    mutex.lock();
}

bool dbCountingSemaphore::tryTake() {
    std::atomic<uint32_t>& c = count.value();
    uint32_t v = c.load();
    while (v > 0) {
        if (c.compare_exchange_weak(v, v - 1)) {
            return true;
        }
    }
    return false;
}

bool dbCountingSemaphore::timedWait(unsigned msec) {
    if (!count.isOpen()) {
        dbFatalError("semaphore is open");
    }
    timespec ts;
    const timespec* deadline = deadlineAfter(msec, ts);
    for (;;) {
        if (tryTake()) {
            return true;
        }
        if (msec == 0 || !count.waitWhile(0, deadline)) {
            return tryTake();
        }
    }
}

void dbCountingSemaphore::signal(unsigned n) {
    if (n == 0 || !count.isOpen()) {
        return;
    }
    std::atomic<uint32_t>& c = count.value();
    uint32_t v = c.load();
    do {
        if (n > maxSemaphoreCount - v) {
            return;
        }
    } while (!c.compare_exchange_weak(v, v + n));
    // Across processes every sleeper is woken: one that was woken and then killed must not
    // take the wake-up of a live one with it.
    count.wake(count.isShared() ? INT_MAX : static_cast<int>(n));
}

void dbCountingSemaphore::close() {
    count.close();
}

bool dbCountingSemaphore::remove(const char* name) {
    return dbSyncWord::remove(name);
}

// dbPooledThread

dbPooledThread::dbPooledThread(dbThreadPool* pool) : pool(pool) {
    startSem.open();
    readySem.open();
    started = thread.create(run, this);
}

dbPooledThread::~dbPooledThread() {
    startSem.close();
    readySem.close();
    // The thread has left its loop; wait until it no longer touches the pool's mutex.
    thread.join();
}

void dbPooledThread::run(void* arg) {
    auto* t = static_cast<dbPooledThread*>(arg);
    dbMutex& mutex = t->pool->mutex;
    mutex.lock();
    for (;;) {
        t->startSem.wait(mutex);
        if (!t->running) {
            break;
        }
        t->f(t->arg);
        t->readySem.signal();
    }
    t->readySem.signal();
    mutex.unlock();
}

void dbPooledThread::stop() {
    running = false;
    startSem.signal();
    readySem.wait(pool->mutex);
}

// dbThreadPool

dbThreadPool::~dbThreadPool() {
    dbCriticalSection cs(mutex);
    while (dbPooledThread* t = freeThreads) {
        freeThreads = t->next;
        t->stop();
        delete t;
    }
}

dbPooledThread* dbThreadPool::create(dbThreadProc f, void* arg) {
    dbCriticalSection cs(mutex);
    dbPooledThread* t = freeThreads;
    if (t != nullptr) {
        freeThreads = t->next;
    } else {
        t = new dbPooledThread(this);
    }
    t->f = f;
    t->arg = arg;
    if (t->started) {
        t->startSem.signal();
    } else {
        // No thread could be started: the caller's thread does the work, so join still finds it done.
        f(arg);
        t->readySem.signal();
    }
    return t;
}

void dbThreadPool::join(dbPooledThread* thr) {
    dbCriticalSection cs(mutex);
    thr->readySem.wait(mutex);
    if (!thr->started) {
        delete thr;
        return;
    }
    thr->next = freeThreads;
    freeThreads = thr;
}
