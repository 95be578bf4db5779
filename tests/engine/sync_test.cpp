#include "engine/core/sync.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/test_support.h"

namespace {

std::string uniqueName(const char* what) {
    static int serial = 0;
    std::string name = "/sudora-synctest-" + std::to_string(getpid()) + "-" + what + std::to_string(++serial);
    dbManualEvent::remove(name.c_str());
    return name;
}

bool threadExists(pid_t tid) {
    return std::filesystem::exists("/proc/self/task/" + std::to_string(tid));
}

}  // namespace

// An object whose destructor runs after that of the mutex it uses.
struct UsesMutexAtExit {
    dbMutex* mutex = nullptr;
    ~UsesMutexAtExit() {
        mutex->lock();
        mutex->lock();
        mutex->unlock();
        mutex->unlock();
    }
};

TEST(Sync, MutexIsRecursiveAndAStaticOneMayBeUsedAfterItsDestructorAtExit) {
    dbMutex m;
    m.lock();
    m.lock();
    m.unlock();
    m.unlock();
    std::thread other([&m] { dbCriticalSection cs(m); });  // free again for another thread
    other.join();

    // A static mutex is destroyed at exit before the statics made before it, which may still use it. The
    // child destroys one as exit would and uses it after, then leaves without running the destructors of
    // the other tests' statics (a pool's threads do not exist in a forked child).
    testsupport::ChildProcess child([]() -> int {
        alignas(dbMutex) unsigned char place[sizeof(dbMutex)];
        dbMutex* mutex = new (place) dbMutex;
        {
            UsesMutexAtExit user;
            user.mutex = mutex;
            mutex->~dbMutex();
        }
        _exit(0);
    });
    EXPECT_EQ(child.wait(), 0);
}

TEST(Sync, SemaphoreCountsAndTimesOut) {
    dbCountingSemaphore sem;
    ASSERT_TRUE(sem.open(nullptr, 2));
    EXPECT_TRUE(sem.timedWait(0));
    EXPECT_TRUE(sem.timedWait(0));
    EXPECT_FALSE(sem.timedWait(0));
    sem.signal(0);
    EXPECT_FALSE(sem.timedWait(0));
    sem.signal(3);
    for (int i = 0; i < 3; i++) {
        EXPECT_TRUE(sem.timedWait(0));
    }
    unsigned start = dbGetTickCount();
    EXPECT_FALSE(sem.timedWait(60));
    EXPECT_GE(dbGetTickCount() - start, 60u);

    // Signalled while this thread waits.
    const pid_t waiter = gettid();
    std::thread signaller([&sem, waiter] {
        testsupport::eventually([waiter] { return testsupport::threadSleeps(waiter); });
        sem.signal();
    });
    EXPECT_TRUE(sem.timedWait(testsupport::deadlineMilliseconds));
    signaller.join();

    dbCountingSemaphore tooMany;
    EXPECT_FALSE(tooMany.open(nullptr, 1000001));
}

TEST(Sync, EventIsManualResetAndReleasesEveryWaiterOfASignal) {
    dbManualEvent event;
    ASSERT_TRUE(event.open());
    EXPECT_FALSE(event.timedWait(0));
    unsigned start = dbGetTickCount();
    EXPECT_FALSE(event.timedWait(60));
    EXPECT_GE(dbGetTickCount() - start, 60u);
    event.signal();
    EXPECT_TRUE(event.timedWait(0));
    EXPECT_TRUE(event.timedWait(0));
    event.reset();
    EXPECT_FALSE(event.timedWait(0));

    dbManualEvent initially;
    ASSERT_TRUE(initially.open(nullptr, true));
    EXPECT_TRUE(initially.timedWait(0));

    // A waiter asleep when the event is signalled is released even if it is reset at once.
    std::atomic<pid_t> tid{0};
    std::atomic<bool> released{false};
    std::thread waiter([&] {
        tid = gettid();
        released = event.timedWait(testsupport::deadlineMilliseconds);
    });
    while (tid == 0) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(testsupport::eventually([&] { return testsupport::threadSleeps(tid); }));
    event.signal();
    event.reset();
    waiter.join();
    EXPECT_TRUE(released);
}

// In a child process, which the test ends at its deadline when a wait keeps the mutex and the two threads
// wait for each other.
TEST(Sync, WaitsReleaseTheMutexWhileWaiting) {
    testsupport::ChildProcess child([] {
        dbMutex mutex;
        dbCountingSemaphore sem;
        dbManualEvent event;
        if (!sem.open() || !event.open()) {
            return 1;
        }
        std::atomic<int> stage{0};
        std::thread waiter([&] {
            dbCriticalSection cs(mutex);
            stage = 1;
            sem.wait(mutex);
            stage = 2;
            event.wait(mutex);
            stage = 3;
        });
        while (stage != 1) {
            std::this_thread::yield();
        }
        {
            dbCriticalSection cs(mutex);  // free while the waiter waits
            sem.signal();
        }
        while (stage != 2) {
            std::this_thread::yield();
        }
        {
            dbCriticalSection cs(mutex);
            event.signal();
        }
        waiter.join();
        return stage == 3 ? 0 : 2;
    });
    EXPECT_EQ(child.wait(), 0);
}

TEST(Sync, NamedObjectsAreSharedBetweenProcesses) {
    std::string eventName = uniqueName("event");
    std::string semName = uniqueName("sem");
    dbManualEvent event;
    dbCountingSemaphore sem;
    ASSERT_TRUE(event.open(eventName.c_str()));
    ASSERT_TRUE(sem.open(semName.c_str(), 1));

    testsupport::ChildProcess child([&] {
        dbManualEvent e;
        dbCountingSemaphore s;
        if (!e.open(eventName.c_str(), true) || !s.open(semName.c_str(), 7)) {
            return 1;
        }
        if (e.timedWait(0)) {
            return 2;  // the later open must not change the state
        }
        s.signal(2);
        return e.timedWait(testsupport::deadlineMilliseconds) ? 0 : 3;
    });
    for (int i = 0; i < 3; i++) {
        EXPECT_TRUE(sem.timedWait(testsupport::deadlineMilliseconds));  // the first unit, then the child's two
    }
    EXPECT_FALSE(sem.timedWait(0));
    event.signal();
    EXPECT_EQ(child.wait(), 0);

    // An event cannot be opened on a semaphore's name; after remove the name starts afresh.
    dbManualEvent wrongKind;
    EXPECT_FALSE(wrongKind.open(semName.c_str()));
    sem.close();
    EXPECT_TRUE(dbCountingSemaphore::remove(semName.c_str()));
    ASSERT_TRUE(sem.open(semName.c_str(), 4));
    dbCountingSemaphore again;
    ASSERT_TRUE(again.open(semName.c_str()));
    for (int i = 0; i < 4; i++) {
        EXPECT_TRUE(again.timedWait(0));
    }
    EXPECT_FALSE(sem.timedWait(0));
    dbManualEvent::remove(eventName.c_str());
    dbCountingSemaphore::remove(semName.c_str());
}

TEST(Sync, UnnamedObjectsArePrivateToTheProcess) {
    dbManualEvent event;
    dbCountingSemaphore sem;
    ASSERT_TRUE(event.open());
    ASSERT_TRUE(sem.open());
    testsupport::ChildProcess child([&] {
        event.signal();
        sem.signal(5);
        return 0;
    });
    EXPECT_EQ(child.wait(), 0);
    EXPECT_FALSE(event.timedWait(100));
    EXPECT_FALSE(sem.timedWait(0));
}

TEST(Sync, AProcessKilledWhileWaitingLeavesNamedObjectsUsable) {
    std::string eventName = uniqueName("event");
    std::string semName = uniqueName("sem");
    dbManualEvent event;
    dbCountingSemaphore sem;
    ASSERT_TRUE(event.open(eventName.c_str()));
    ASSERT_TRUE(sem.open(semName.c_str()));

    for (int round = 0; round < 2; round++) {
        testsupport::ChildProcess waiter([&] {
            dbMutex m;
            dbCriticalSection cs(m);
            if (round == 0) {
                event.wait(m);
            } else {
                sem.wait(m);
            }
            return 0;
        });
        EXPECT_FALSE(waiter.waitFor(100));
        waiter.kill(SIGKILL);
        waiter.wait();
    }

    testsupport::ChildProcess next([&] {
        return event.timedWait(testsupport::deadlineMilliseconds) && sem.timedWait(testsupport::deadlineMilliseconds)
                   ? 0
                   : 1;
    });
    event.signal();
    sem.signal();
    EXPECT_EQ(next.wait(), 0);
    sem.signal();
    EXPECT_TRUE(sem.timedWait(0));
    dbManualEvent::remove(eventName.c_str());
    dbCountingSemaphore::remove(semName.c_str());
}

TEST(Sync, ThreadContextsArePerThread) {
    dbThreadContext<int> ctx;
    dbThreadContext<int> other;
    int mine = 1;
    int theirs = 2;
    EXPECT_EQ(ctx.get(), nullptr);
    ctx.set(&mine);
    int* seenBefore = &mine;
    int* seenAfter = nullptr;
    int* otherSeen = &mine;
    std::thread t([&] {
        seenBefore = ctx.get();
        ctx.set(&theirs);
        seenAfter = ctx.get();
        otherSeen = other.get();
    });
    t.join();
    EXPECT_EQ(seenBefore, nullptr);
    EXPECT_EQ(seenAfter, &theirs);
    EXPECT_EQ(otherSeen, nullptr);
    EXPECT_EQ(ctx.get(), &mine);
    EXPECT_EQ(other.get(), nullptr);
}

TEST(Sync, ThreadJoinWaitsAndDetachLetsItRunOn) {
    struct Work {
        pid_t starter = gettid();
        std::atomic<int> done{0};
        std::atomic<bool> lastTouch{false};
        dbCountingSemaphore finished;
    } work;
    ASSERT_TRUE(work.finished.open());
    auto body = [](void* p) {
        auto* w = static_cast<Work*>(p);
        // Done only once the starter waits for it.
        testsupport::eventually([w] { return testsupport::threadSleeps(w->starter); });
        w->done++;
        w->finished.signal();
        w->lastTouch = true;  // nothing of the work is used after this
    };
    dbThread thread;
    ASSERT_TRUE(thread.create(body, &work));
    thread.join();
    EXPECT_EQ(work.done, 1);
    EXPECT_TRUE(work.finished.timedWait(0));

    work.lastTouch = false;
    ASSERT_TRUE(thread.create(body, &work));
    thread.detach();
    thread.detach();
    EXPECT_TRUE(work.finished.timedWait(testsupport::deadlineMilliseconds));
    EXPECT_EQ(work.done, 2);
    // The detached thread runs on by itself; the work it uses lives until it is done with it.
    EXPECT_TRUE(testsupport::eventually([&] { return work.lastTouch.load(); }));
}

namespace {

struct PoolItem {
    std::atomic<int>* inside;
    std::atomic<int>* mostInside;
    pid_t tid = 0;
    bool ran = false;
};

// Every thread of the process but the caller sleeps in the kernel.
bool othersSleep() {
    const std::string self = std::to_string(gettid());
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        const std::string tid = task.path().filename();
        if (tid != self && !testsupport::threadSleeps(std::stoi(tid))) {
            return false;
        }
    }
    return true;
}

void poolWork(void* p) {
    auto* item = static_cast<PoolItem*>(p);
    int now = ++*item->inside;
    int seen = *item->mostInside;
    while (now > seen && !item->mostInside->compare_exchange_weak(seen, now)) {
    }
    // Inside until another item is inside too, or until every other thread sleeps (the test's in create or
    // join, another item's waiting for the pool): another item that could run at the same time is seen.
    testsupport::eventually([item] { return *item->inside > 1 || othersSleep(); });
    item->tid = gettid();
    item->ran = true;
    --*item->inside;
}

}  // namespace

TEST(Sync, PoolReusesJoinedThreadsAndStopsIdleOnesOnDestruction) {
    std::atomic<int> inside{0};
    std::atomic<int> mostInside{0};
    PoolItem a{&inside, &mostInside};
    PoolItem b{&inside, &mostInside};
    PoolItem c{&inside, &mostInside};
    {
        dbThreadPool pool;
        dbPooledThread* ta = pool.create(poolWork, &a);
        dbPooledThread* tb = pool.create(poolWork, &b);
        EXPECT_NE(ta, tb);
        pool.join(ta);
        pool.join(tb);
        EXPECT_TRUE(a.ran && b.ran);
        EXPECT_NE(a.tid, b.tid);
        EXPECT_NE(a.tid, gettid());
        EXPECT_EQ(mostInside, 1) << "two work items of one pool ran at the same time";

        dbPooledThread* tc = pool.create(poolWork, &c);
        EXPECT_EQ(tc, tb);  // the most recently joined
        pool.join(tc);
        EXPECT_EQ(c.tid, b.tid);
        EXPECT_TRUE(threadExists(a.tid) && threadExists(b.tid));  // idle, not ended
    }
    // A joined thread leaves the process's thread list a moment after the join returns.
    EXPECT_TRUE(testsupport::eventually([&] { return !threadExists(a.tid) && !threadExists(b.tid); }));
}

TEST(Sync, PoolRunsWorkInTheCallerWhenNoThreadCanStart) {
    testsupport::ChildProcess child([] {
        // Stacks larger than the address space make every thread start fail.
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, size_t(1) << 62);
        if (pthread_setattr_default_np(&attr) != 0) {
            return 1;
        }
        std::atomic<int> inside{0};
        std::atomic<int> mostInside{0};
        PoolItem item{&inside, &mostInside};
        dbThreadPool pool;
        dbPooledThread* t = pool.create(poolWork, &item);
        if (!item.ran || item.tid != gettid()) {
            return 2;
        }
        pool.join(t);
        item.ran = false;
        pool.join(pool.create(poolWork, &item));
        return item.ran ? 0 : 3;
    });
    EXPECT_EQ(child.wait(), 0);
}
