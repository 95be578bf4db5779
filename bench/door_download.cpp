/*
 * Measures how one client's download of the program fares under several line conditions, and
 * prints a table. measureDownloads() turns the options into a list of cases and gives each its own
 * thread, in which runCase() builds a line, starts a server at one end and downloads from the
 * other. Progress goes to stderr while the cases run; the table rows wait until every thread is
 * joined. The signal handler and the downloads share one stop flag.
 */
#include "bench/door_download.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "bench/door_fetch.h"
#include "bench/door_figures.h"
#include "bench/door_line.h"
#include "bench/door_server.h"
#include "bench/door_wire.h"
#include "bench/temp_folder.h"

namespace {

const size_t slowReadBytes = 8192;                  // a second
const std::chrono::seconds nothingForTooLong{180};  // the shop gives up (the server closes after 60 s)

std::atomic<bool> stopAsked{false};
std::mutex preparing;  // the server's core prepares one folder at a time in this process

// The name steers runCase(), as does a round trip above 0, which selects the far line; line and
// reading are only text for the output. The figures stay at their defaults if the run throws.
struct downloadCase {
    std::string name;
    std::string line;
    std::string reading;
    double outageSeconds = 0;   // the outage case's
    int roundTripMs = 0;        // a far line's
    bool loggedIn = false;      // the far line's counter, logged in before it asks
    downloadFigures figures;
};

// Moves its own thread between the two ends of the line: the server is started while the thread is
// at the server's end, and the download is made after it has gone over to the shop's. This is why
// each case needs a thread to itself.
void runCase(const options& o, downloadCase& c, int number, const std::string& expected) {
    // Decides two things that go together: a shaped line is read at full speed, while the reader's
    // line has no rate limit (0) and is slowed by its reading instead.
    const bool shaped = c.name != "reader";
    std::unique_ptr<shopLine> farOrSlow =
        c.roundTripMs > 0
            ? std::make_unique<shopLine>(number, o.farMegabits, std::chrono::milliseconds(c.roundTripMs), farQueueBytes)
            : std::make_unique<shopLine>(number, shaped ? o.lineKilobits : 0, o.lineQueueBytes);
    const shopLine& line = *farOrSlow;
    line.enterServerEnd();
    c.figures = inTempFolder("sudora-door", [&](const std::string& folder) {
        std::unique_ptr<startedServer> started;
        {
            // Held only while the server starts, so the downloads themselves still run side by
            // side.
            std::lock_guard<std::mutex> one(preparing);
            started = std::make_unique<startedServer>(o.program, folder, 1, o.programBytes, o.programFiles);
        }
        line.enterShopEnd();
        std::atomic<bool> halfway{false}, over{false};
        std::thread outage;
        if (c.name == "outage") {
            outage = std::thread([&] {
                // Waits for whichever comes first: the download's progress callback reporting half
                // the reply, or the end of the download. Only the first leads to a cut.
                while (!halfway && !over) {
                    std::this_thread::sleep_for(ms(20));
                }
                if (halfway) {
                    std::fprintf(stderr, "%s: the line is cut for %.1f s\n", c.line.c_str(), c.outageSeconds);
                    line.cut();
                    std::this_thread::sleep_for(std::chrono::duration<double>(c.outageSeconds));
                    line.restore();
                }
            });
        }
        auto said = benchClock::now();
        downloadWay way;
        way.server = line.serverAddress();
        way.port = started->port;
        way.loggedIn = c.loggedIn;
        way.perSecond = shaped ? 0 : slowReadBytes;
        way.giveUp = nothingForTooLong;
        downloadFigures figures = downloadProgram(way, expected, [&](size_t bytes) {
            // Doubling the count avoids rounding the half down: for a reply of 1001 bytes, 500
            // gives 1000 and is too early, while 501 gives 1002 and starts the cut.
            if (bytes * 2 >= expected.size()) {
                halfway = true;
            }
            if (benchClock::now() - said >= std::chrono::minutes(1)) {
                said = benchClock::now();
                std::fprintf(stderr, "%s: %zu bytes\n", c.line.c_str(), bytes);
            }
        }, stopAsked);
        // Must be set before the join: if the reply ended before its half, this flag alone lets
        // the outage thread leave its loop.
        over = true;
        if (outage.joinable()) {
            outage.join();
        }
        if (c.name == "outage" && !halfway) {
            addNote(figures.notes, "the line was never cut: the reply ended before its half");
        }
        addNote(figures.notes, stopNote(*started->server));
        std::fprintf(stderr, "%s (%s): %s, %zu bytes in %.1f s\n", c.line.c_str(), c.reading.c_str(),
                     figures.end.c_str(), figures.bytes, figures.seconds);
        return figures;
    });
}

void askToStop(int) { stopAsked = true; }

}  // namespace

void measureDownloads(const options& o) {
    // Comes before any line is made, because the cases number their lines from 1 in each run.
    removeLinesLeftBehind();
    // An interrupted run ends its downloads, so that its lines and programs go with it.
    signal(SIGINT, askToStop);
    signal(SIGTERM, askToStop);
    const std::string expected = programReply(o.programBytes);
    const std::string rate = std::to_string(o.lineKilobits) + " kbit/s";
    std::vector<downloadCase> cases;
    for (const std::string& name : o.downloads) {
        if (name == "line") {
            cases.push_back({name, rate, "as it comes", 0, 0, false, {}});
        } else if (name == "outage") {
            for (double seconds : o.outageSeconds) {
                char cut[64];
                // %g drops needless zeros, so 3.5 reads "cut 3.5 s" and 4.0 reads "cut 4 s".
                snprintf(cut, sizeof cut, ", cut %g s at half the reply", seconds);
                cases.push_back({name, rate + cut, "as it comes", seconds, 0, false, {}});
            }
        } else if (name == "far") {
            // Each round trip gives two cases, without and with a login, so 150 and 300 ms make
            // four.
            for (int roundTrip : o.farRoundTripsMs) {
                const std::string far =
                    std::to_string(o.farMegabits) + " Mbit/s, round trip " + std::to_string(roundTrip) + " ms";
                cases.push_back({name, far, "a stranger, as it comes", 0, roundTrip, false, {}});
                cases.push_back({name, far, "a counter logged in, as it comes", 0, roundTrip, true, {}});
            }
        } else {
            cases.push_back({name, "unshaped", "8 KB a second", 0, 0, false, {}});
        }
    }
    std::printf("%s, %s, load average %s at the start; program file %.1f MB (a reply of %zu bytes), "
                "a shaped end's queue %d bytes, a far line's router's %d bytes\n\n",
                o.program.c_str(), dateNow().c_str(), loadAverage().c_str(), double(o.programBytes) / (1 << 20),
                expected.size(), o.lineQueueBytes, farQueueBytes);
    std::printf("| download | line | read | arrived whole | bytes received | seconds from the request | how it ended | "
                "notes |\n");
    std::printf("|---|---|---|---|---:|---:|---|---|\n");
    std::fflush(stdout);
    std::vector<std::thread> threads;
    // One slot for each case, as in cases: every thread writes only to its own index and neither
    // vector changes size while they run, so no lock is needed.
    std::vector<std::string> failures(cases.size());
    for (size_t i = 0; i < cases.size(); i++) {
        // The index is captured by value because the loop goes on changing it; the rest may be
        // captured by reference, as the threads are joined before it goes out of scope.
        threads.emplace_back([&, i] {
            // An exception that left the thread's function would end the whole process, and the
            // other cases with it.
            try {
                runCase(o, cases[i], int(i) + 1, expected);
            } catch (const std::exception& e) {
                failures[i] = e.what();
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    // Rows follow the order of the cases, not the order in which they finished. A failed case gets
    // a row with its message in place of figures.
    for (size_t i = 0; i < cases.size(); i++) {
        const downloadFigures& f = cases[i].figures;
        if (!failures[i].empty()) {
            std::printf("| %s | %s | %s | | | | | the run failed: %s |\n", cases[i].name.c_str(), cases[i].line.c_str(),
                        cases[i].reading.c_str(), failures[i].c_str());
            continue;
        }
        std::printf("| %s | %s | %s | %s | %zu of %zu | %.1f | %s | %s |\n", cases[i].name.c_str(),
                    cases[i].line.c_str(), cases[i].reading.c_str(), f.whole ? "yes" : "no", f.bytes, expected.size(),
                    f.seconds, f.end.c_str(), f.notes.c_str());
    }
    std::printf("\nload average %s at the end\n", loadAverage().c_str());
}
