/*
 * Measures how a freshly started server answers several logins begun at one moment, and prints a
 * table row for each pairing of a login limit and a crowd kind. For each pair a run starts the
 * server, proves that ADMIN can log in, sets the crowd to work and makes its tries. Each login has
 * a thread of its own and adds its outcome to figures shared under a mutex; the row is printed
 * once those threads are joined and the watch on open files is stopped.
 */
#include "bench/door_together.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/door_burst.h"
#include "bench/door_figures.h"
#include "bench/door_repeat.h"
#include "bench/door_server.h"
#include "bench/door_stranger.h"
#include "bench/door_wire.h"
#include "bench/temp_folder.h"

namespace {

const std::chrono::seconds strangersFirst{3};
// Longer than the 0.3 s after which the logins begin, so the burst is still held when they
// connect; a login that waits some 2.7 s or more can outlast it.
const ms burstHold{3000};
const ms loginsAfterBurst{300};

struct togetherFigures : loginTally {
    int mostFiles = 0;
    uint64_t strangerConnects = 0;
    std::string notes;
};

// One login from 127.0.0.1 begun at `at`; its outcome counted into the figures.
void loginBesideOthers(int port, benchClock::time_point at, int timeoutSeconds, togetherFigures& figures,
                       std::mutex& guard) {
    // Threads start one after another, so waiting for a shared moment brings their connects
    // together. With no bursts that moment has already passed and the thread goes on at once.
    std::this_thread::sleep_until(at);
    const timedLogin login = adminLoginAndOut(port, timeoutSeconds);
    const char* said;
    {
        // The lock covers the counting and not the login, or the logins would run one by one. The
        // text returned is a literal, so it can be printed after the lock is released.
        std::lock_guard<std::mutex> lock(guard);
        said = figures.count(login.connected, login.answer, login.wasReset, login.tookMs);
    }
    std::fprintf(stderr, "  %s after %.0f ms\n", said, login.tookMs);
}

togetherFigures runKind(const options& o, const std::string& kind, int logins) {
    return inTempFolder("sudora-door", [&](const std::string& folder) {
        togetherFigures figures;
        startedServer started(o.program, folder, logins, o.programBytes, o.programFiles);
        serverProgram& server = *started.server;
        // Declared after the figures and the server that its function refers to, so it is
        // destroyed before them. It samples, so a peak between two looks is missed.
        repeatedWork watchFiles(benchClock::now(), ms(100), [&] {
            figures.mostFiles = std::max(figures.mostFiles, server.openFiles());
            return true;
        });
        logInOnceBefore(started.port, o.timeoutSeconds);
        const auto strangers =
            crowdAtWork(kind, o.count, o.addresses, started.port, o.programBytes, strangersFirst);
        std::mutex guard;
        for (int i = 0; i < o.tries; i++) {
            std::vector<std::unique_ptr<connectionBurst>> bursts;
            for (int connections : o.bursts) {
                bursts.push_back(std::make_unique<connectionBurst>(started.port, connections, burstHold, o.addresses));
            }
            const auto at = benchClock::now() + (bursts.empty() ? ms(0) : loginsAfterBurst);
            std::vector<std::thread> counters;
            for (int k = 0; k < o.together; k++) {
                counters.emplace_back([&] { loginBesideOthers(started.port, at, o.timeoutSeconds, figures, guard); });
            }
            for (std::thread& t : counters) {
                t.join();
            }
            // Finished after the joins, so that this loop closes no burst while a login still
            // waits for its reply.
            for (size_t b = 0; b < bursts.size(); b++) {
                std::fprintf(stderr, "  a burst of %d: %d came through\n", o.bursts[b], bursts[b]->finish());
            }
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        if (strangers) {
            figures.strangerConnects = strangers->finish();
            addNote(figures.notes, "the strangers connected " + std::to_string(figures.strangerConnects) + " times");
        }
        // The watch writes the peak without the mutex, so it is stopped before the peak is read;
        // stopping it after the strangers have finished keeps their files in the count.
        watchFiles.stop();
        const std::string log = server.log();
        size_t failures = 0;
        for (size_t at = log.find("accept failed"); at != std::string::npos; at = log.find("accept failed", at + 1)) {
            failures++;
        }
        addNote(figures.notes, "files at most " + std::to_string(figures.mostFiles) + "; 'accept failed' said " +
                                   std::to_string(failures) + " times");
        addNote(figures.notes, stopNote(server));
        return figures;
    });
}

}  // namespace

void measureLoginsTogether(const options& o) {
    // An empty kind means no crowd, so without kinds there is still one run for each limit, alone
    // or beside bursts.
    const std::vector<std::string> kinds = o.kindsGiven && !o.kinds.empty() ? o.kinds : std::vector<std::string>{""};
    std::printf("%s, %s, load average %s at the start; %d logins at once from 127.0.0.1, %d times; timeout %d s",
                o.program.c_str(), dateNow().c_str(), loadAverage().c_str(), o.together, o.tries, o.timeoutSeconds);
    for (size_t i = 0; i < o.bursts.size(); i++) {
        std::printf("%s%d", i == 0 ? "; each time 0.3 s after a burst of " : " and ", o.bursts[i]);
    }
    if (!o.bursts.empty()) {
        // The largest burst decides, as the number of connections caps the spread: with addresses
        // at 0, bursts of 100 and 600 print 253, though the smaller uses 100 at the most.
        std::printf(" silent connections from %d addresses held %.0f s",
                    addressSpread(o.addresses, *std::max_element(o.bursts.begin(), o.bursts.end())),
                    burstHold.count() / 1000.0);
    }
    if (o.fileLimit > 0) {
        std::printf(", the program's limit of open files %d", o.fileLimit);
    }
    std::printf("\n\n| beside | logins allowed | logins | logged in | refused at the limit | refused otherwise | "
                "closed | reset | no reply | could not connect | reply from the connect's start (p50, p99, max) | "
                "closed without a reply after (p50, max) | notes |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|---|---|\n");
    std::fflush(stdout);
    auto spread = [&o](const std::vector<double>& values, bool p99) {
        if (values.empty()) {
            return std::string();
        }
        std::string text = timeText(percentile(values, 0.5), o.timeoutSeconds);
        if (p99) {
            text += ", " + timeText(percentile(values, 0.99), o.timeoutSeconds);
        }
        return text + ", " + timeText(percentile(values, 1.0), o.timeoutSeconds);
    };
    for (int logins : o.limits) {
        for (const std::string& kind : kinds) {
            const int count = crowdSize(o.count);
            std::string beside = kind.empty() ? "" : crowdText(kind, count, o.addresses);
            if (!o.bursts.empty()) {
                beside += (beside.empty() ? "" : ", ") + std::string("bursts");
            }
            std::fprintf(stderr, "%d logins allowed, %d logins at once beside %s...\n", logins, o.together,
                         beside.empty() ? "nothing" : beside.c_str());
            const togetherFigures f = runKind(o, kind, logins);
            std::printf("| %s | %d | %d | %d | %d | %d | %d | %d | %d | %d | %s | %s | %s |\n",
                        beside.empty() ? "none" : beside.c_str(), logins, f.logins, f.loggedIn, f.refusedAtLimit,
                        f.refusedOtherwise, f.closed, f.reset, f.noReply, f.couldNotConnect,
                        spread(f.answeredMs, true).c_str(), spread(f.closedMs, false).c_str(), f.notes.c_str());
            // Flushed so that the finished rows stand even if a later run throws.
            std::fflush(stdout);
        }
    }
    std::printf("\nload average %s at the end\n", loadAverage().c_str());
}
