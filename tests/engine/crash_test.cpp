// Crash safety: a writer killed at random moments, also inside commit, leaves a file that opens in the
// state of a commit that returned (or of the one in flight), with consistent storage and indexes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "engine/core/database.h"
#include "tests/engine/crash_rows.h"
#include "tests/support/committed_file_check.h"
#include "tests/support/test_support.h"

namespace {

using namespace crashrows;

// Runs a writer in a child process that replays seeded transactions on one database file and
// reports over a pipe before and after each commit. The parent kills it, drains the pipe, rebuilds
// the expected rows from the seed alone and compares them with what the reopened file holds. The
// model and its transaction number pass from round to round and have to move together, because the
// next writer refuses to go on when the stored rows differ from the model it is given.
const char* const databaseName = "CrashTest";

// The writer process: stores the transactions from `next` on, forever, telling the parent about each
// commit before it starts and after it returns.
class Writer {
  public:
    enum Event : uint32_t { Opened = 'O', Committing = 'B', Committed = 'C' };

    explicit Writer(int fd) : fd(fd) {}

    // Returns only on failure: 2 when the database does not open, 3 when the stored rows differ
    // from the model. The parent tells these from a kill, which it sees as 128 + 9 = 137.
    int run(const std::string& path, uint64_t seed, Model model, uint32_t next) {
        dbDatabase& db = crashDatabase();
        if (!db.open(databaseName, path.c_str())) {
            return 2;
        }
        if (readRows(rows.oids) != model) {
            return 3;
        }
        db.commit();
        send(Opened, 0);
        for (uint32_t n = next;; n++) {
            runTransaction(model, seed, n, &rows);
            // Has to go out before the commit: if the kill then lands inside it, the parent knows
            // that this transaction may or may not be in the file.
            send(Committing, n);
            db.commit();
            send(Committed, n);
        }
    }

  private:
    // Eight bytes are far below the size up to which a pipe write is atomic, so a kill does not
    // leave half a message. _exit leaves without running destructors, so the database is not
    // closed on the way out.
    void send(Event event, uint32_t n) {
        uint32_t message[2] = {event, n};
        if (write(fd, message, sizeof message) != sizeof message) {
            _exit(4);
        }
    }

    int fd;
    RowWriter rows;
};

// The parent's end of the writer's pipe.
class EventReader {
  public:
    explicit EventReader(int fd) : fd(fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }
    ~EventReader() { close(fd); }

    // Reads until the condition holds; false at the end of the pipe or after the time-out.
    bool waitUntil(const std::function<bool()>& condition, int timeoutMs = testsupport::deadlineMilliseconds) {
        // Set once, so that messages which do not meet the condition cannot prolong the wait.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!condition()) {
            int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                               deadline - std::chrono::steady_clock::now()).count());
            if (left <= 0 || ended) {
                return false;
            }
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, left) > 0) {
                readAvailable();
            }
        }
        return true;
    }
    // After the writer died: everything it wrote.
    void drain() {
        // Blocking mode turns the loop into a plain read up to the end of the pipe. That end comes
        // only when no process holds the write end, so the writer has to be dead and the parent's
        // copy closed.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        while (!ended) {
            readAvailable();
        }
    }

    bool opened = false;
    uint32_t lastCommitting = 0;
    uint32_t lastCommitted = 0;
    int commitsStarted = 0;

  private:
    void readAvailable() {
        char chunk[4096];
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got == 0) {
            ended = true;
            return;
        }
        if (got < 0) {
            return;
        }
        pending.append(chunk, size_t(got));
        // A read may end inside a message; the rest stays in pending for the next one. With 20
        // bytes, two messages are handled and 4 bytes wait.
        while (pending.size() >= 8) {
            uint32_t message[2];
            memcpy(message, pending.data(), 8);
            pending.erase(0, 8);
            if (message[0] == Writer::Opened) {
                opened = true;
            } else if (message[0] == Writer::Committing) {
                lastCommitting = message[1];
                commitsStarted += 1;
            } else if (message[0] == Writer::Committed) {
                lastCommitted = message[1];
            }
        }
    }

    int fd;
    bool ended = false;
    std::string pending;
};

#if defined(__SANITIZE_ADDRESS__)
const int rounds = 25;
#else
const int rounds = 80;
#endif

TEST(CrashSafety, KilledWriterLeavesTheLastCommittedState) {
    testsupport::TempDir dir;
    const std::string path = dir.file("crash.ovt");
    const uint64_t seed = 20240315;
    dbDatabase& db = crashDatabase();
    ASSERT_TRUE(db.open(databaseName, path.c_str()));
    db.close();

    Model model;          // the state of transaction `state`
    uint32_t state = 0;
    std::mt19937 rng(77);
    auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
    int killedInFlight = 0, inFlightKept = 0;

    // Every round is a kill, however long the disk takes: the count, not the clock, ends the test.
    for (int round = 0; round < rounds; round++) {
        SCOPED_TRACE("round " + std::to_string(round) + ", state " + std::to_string(state));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        testsupport::ChildProcess child([&] {
            close(fds[0]);
            Writer writer(fds[1]);
            return writer.run(path, seed, model, state + 1);
        });
        // If the parent kept this end open, drain would wait forever for the end of the pipe.
        close(fds[1]);
        EventReader events(fds[0]);

        int mode = uniform(0, 9);
        if (mode == 0) {  // anywhere, open and recovery included
            std::this_thread::sleep_for(std::chrono::microseconds(uniform(0, 4000)));
        } else {
            ASSERT_TRUE(events.waitUntil([&] { return events.opened; })) << "the writer did not open";
            if (mode <= 5) {  // close to a commit
                int commits = uniform(1, 4);
                ASSERT_TRUE(events.waitUntil([&] { return events.commitsStarted >= commits; }))
                    << "the writer stopped committing";
                std::this_thread::sleep_for(std::chrono::microseconds(uniform(0, 3000)));
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(uniform(0, 10000)));
            }
        }
        child.kill(SIGKILL);
        ASSERT_EQ(child.wait(), 128 + SIGKILL) << "the writer ended by itself";
        events.drain();

        // A writer killed before its first commit returned leaves lastCommitted at 0, hence the
        // maximum. From state 12, Committing 15 after Committed 14 gives committed 14 and a
        // transaction in flight; no message gives 12 and none in flight.
        uint32_t committed = std::max(events.lastCommitted, state);
        bool inFlight = events.lastCommitting > committed;
        // Comes before the open, to see the file as the kill left it and not after recovery.
        ASSERT_EQ(CommittedFileCheck(path).run(), "");

        Model expected = model;
        for (uint32_t n = state + 1; n <= committed; n++) {
            runTransaction(expected, seed, n, nullptr);
        }
        ASSERT_TRUE(db.open(databaseName, path.c_str()));
        std::map<std::string, oid_t> oids;
        Model found = readRows(oids);
        db.commit();
        model = expected;
        state = committed;
        if (inFlight) {
            killedInFlight += 1;
            Model next = expected;
            runTransaction(next, seed, committed + 1, nullptr);
            // If the transaction changes nothing, both states are equal and it counts as not kept;
            // the next writer then runs it again with the same result.
            if (found == next && !(found == expected)) {
                model = next;
                state = committed + 1;
                inFlightKept += 1;
            }
        }
        EXPECT_TRUE(found == model) << describeDifference(model, found)
                                    << (inFlight ? " (transaction " + std::to_string(committed + 1) + " in flight)" : "");
        EXPECT_EQ(checkIndexSearches(oids, found), "");
        db.close();
        EXPECT_EQ(CommittedFileCheck(path).run(), "") << "after recovery and a clean close";
        // The next writer would start from rows already known to be wrong.
        if (HasFailure()) {
            break;
        }
    }
    EXPECT_GT(state, 1u) << "the writer never got past its first transaction";
    RecordProperty("transactions", int(state));
    RecordProperty("killedInFlight", killedInFlight);
    RecordProperty("inFlightKept", inFlightKept);
}

}  // namespace
