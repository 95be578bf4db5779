// Threads, locks, events, semaphores and thread-local slots of the engine.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

// Writes the assertion message to the error stream and stops the process.
[[noreturn]] void dbFatalError(const char* message);

// Milliseconds of a monotonic clock shared by all processes of the machine; wraps like a 32-bit counter.
unsigned dbGetTickCount();

int dbGetNumberOfProcessors();

// A wait time meaning "without limit".
constexpr unsigned dbWaitForever = 0xFFFFFFFF;

typedef void (*dbThreadProc)(void*);

class dbThread {
  public:
    dbThread() = default;
    ~dbThread();  // lets a running thread run on; does not wait
    dbThread(const dbThread&) = delete;
    dbThread& operator=(const dbThread&) = delete;

    // Starts a thread that calls f(arg); false when no thread could be started.
    bool create(dbThreadProc f, void* arg);
    // Waits until the thread has ended.
    void join();
    // Lets the thread run on without this object.
    void detach();

  private:
    pthread_t handle{};
    bool attached = false;
};

// Recursive lock. Once destroyed, lock and unlock do nothing, so a static mutex may still be used at exit.
class dbMutex {
  public:
    dbMutex();
    ~dbMutex();
    dbMutex(const dbMutex&) = delete;
    dbMutex& operator=(const dbMutex&) = delete;

    void lock();
    void unlock();

  private:
    pthread_mutex_t cs;
    std::atomic<bool> initialized;
};

// Holds a mutex for the lifetime of the scope.
class dbCriticalSection {
  public:
    explicit dbCriticalSection(dbMutex& m) : mutex(&m) { mutex->lock(); }
    ~dbCriticalSection() { mutex->unlock(); }
    dbCriticalSection(const dbCriticalSection&) = delete;
    dbCriticalSection& operator=(const dbCriticalSection&) = delete;

  private:
    dbMutex* mutex;
};

// The 32-bit word an event or a semaphore keeps its state in: inside the object, or, for a named
// object, in a page of shared memory that every process opening the name maps.
//
// Names are shared-memory object names: "/" followed by a name with no other "/". The caller makes
// them unique (e.g. by database name). A named object outlives the processes that use it, until
// remove() deletes the name; a process that finds a stale one (left by a crash) removes it first.
class dbSyncWord {
  public:
    dbSyncWord() = default;
    ~dbSyncWord() { close(); }
    dbSyncWord(const dbSyncWord&) = delete;
    dbSyncWord& operator=(const dbSyncWord&) = delete;

    // The first open of a name creates it with the initial value; later opens attach to it and
    // wait until its creator has set it up. False when no object was obtained.
    bool open(const char* name, uint32_t kind, uint32_t initial);
    void close();
    bool isOpen() const { return word != nullptr; }
    static bool remove(const char* name);

    std::atomic<uint32_t>& value() { return *word; }
    bool isShared() const { return mapping != nullptr; }

    // Sleeps while the word holds `expected` (or until woken), up to the monotonic-clock
    // deadline (null: without limit); false when the deadline passed.
    bool waitWhile(uint32_t expected, const struct timespec* deadline);
    // Wakes up to `count` sleepers.
    void wake(int count);

  private:
    std::atomic<uint32_t>* word = nullptr;
    std::atomic<uint32_t> local{0};
    void* mapping = nullptr;
};

// Manual-reset event: once signalled it stays signalled until reset.
class dbManualEvent {
  public:
    // A null name makes a private event; for names see dbSyncWord.
    bool open(const char* name = nullptr, bool signaled = false);
    // Releases the mutex while it waits without limit for the event.
    void wait(dbMutex& mutex);
    // True when the event was signalled within msec milliseconds (dbWaitForever: without limit).
    bool timedWait(unsigned msec);
    void signal();
    void reset();
    void close();
    static bool remove(const char* name);

  private:
    dbSyncWord state;  // bit 0: signalled; bits 1-31: count of signals, so no waiter misses one
};

// Counting semaphore with a maximum count of 1,000,000.
class dbCountingSemaphore {
  public:
    // A null name makes a private semaphore; for names see dbSyncWord.
    bool open(const char* name = nullptr, unsigned initCount = 0);
    // Releases the mutex while it waits without limit for one unit.
    void wait(dbMutex& mutex);
    // True when a unit was taken within msec milliseconds (dbWaitForever: without limit).
    bool timedWait(unsigned msec);
    // Releases n units; nothing when that would pass the maximum count.
    void signal(unsigned n = 1);
    void close();
    static bool remove(const char* name);

  private:
    bool tryTake();
    dbSyncWord count;
};

// A slot in which each thread keeps its own pointer (null until the thread stores one).
template <class T>
class dbThreadContext {
  public:
    dbThreadContext() {
        if (pthread_key_create(&key, nullptr) != 0) {
            dbFatalError("index != TLS_OUT_OF_INDEXES");
        }
    }
    ~dbThreadContext() { pthread_key_delete(key); }
    dbThreadContext(const dbThreadContext&) = delete;
    dbThreadContext& operator=(const dbThreadContext&) = delete;

    T* get() { return static_cast<T*>(pthread_getspecific(key)); }
    void set(T* value) { pthread_setspecific(key, value); }

  private:
    pthread_key_t key;
};

class dbThreadPool;

// A thread of a pool. Its work items run while it holds the pool's mutex, one at a time per pool.
class dbPooledThread {
    friend class dbThreadPool;

  private:
    explicit dbPooledThread(dbThreadPool* pool);
    ~dbPooledThread();
    dbPooledThread(const dbPooledThread&) = delete;
    dbPooledThread& operator=(const dbPooledThread&) = delete;

    static void run(void* arg);
    void stop();

    dbThread thread;
    dbThreadPool* pool;
    dbPooledThread* next = nullptr;
    dbThreadProc f = nullptr;
    void* arg = nullptr;
    bool running = true;
    bool started = false;  // false when no thread could be started: work items then run in create
    dbCountingSemaphore startSem;
    dbCountingSemaphore readySem;
};

class dbThreadPool {
    friend class dbPooledThread;

  public:
    dbThreadPool() = default;
    // Stops the idle threads; a thread handed out and not joined is left alone.
    ~dbThreadPool();
    dbThreadPool(const dbThreadPool&) = delete;
    dbThreadPool& operator=(const dbThreadPool&) = delete;

    // Runs f(arg) on an idle thread, or on a new one when none is idle.
    dbPooledThread* create(dbThreadProc f, void* arg);
    // Waits until the thread's work item has ended and makes the thread idle again.
    void join(dbPooledThread* thr);

  private:
    dbPooledThread* freeThreads = nullptr;
    dbMutex mutex;
};
