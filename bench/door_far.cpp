/*
 * Measures downloads over a long, fast line while a crowd of strangers occupies the same server,
 * and records what the server's port holds in memory meanwhile. measureFarBesideCrowd() goes
 * through the combinations of login limit, kind of crowd and round trip one at a time, each in a
 * thread that runs runLine(). That thread stays at the server's end and samples the sockets with
 * watchPort(), while a second thread downloads from the shop's end. An atomic flag set by the
 * downloading thread ends the sampling, and the results are read only after it is joined.
 */
#include "bench/door_far.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/door_fetch.h"
#include "bench/door_figures.h"
#include "bench/door_line.h"
#include "bench/door_server.h"
#include "bench/door_sockets.h"
#include "bench/door_stranger.h"
#include "bench/door_wire.h"
#include "bench/temp_folder.h"

namespace {

// The head start the crowd gets before the first download.
const std::chrono::seconds strangersFirst{5};
const ms readingEvery{200};

std::atomic<bool> stopAsked{false};

void askToStop(int) { stopAsked = true; }

// What the server's port showed during one download.
struct portWatch {
    double firstBuffer = 0;  // the download's socket's send buffer at the first reading that found it
    double mostBuffer = 0;
    double grewAfter = -1;  // the seconds from the request until its buffer was first above the first; -1: never
    std::map<double, int> strangersBuffers;  // the strangers' established sockets by send buffer, at the last reading
    double mostPortBytes = 0;
    int mostSockets = 0;
    double mostSystemBytes = 0;  // the system's TCP memory
};

// Whole units of 1024 bytes, the rest cut off: 2559 bytes read "2 KB".
std::string kilobytes(double bytes) { return std::to_string(int64_t(bytes / 1024)) + " KB"; }

// Counts in millions of bytes, unlike kilobytes() above and the program file's size in the
// heading, which use powers of two.
std::string megabytes(double bytes) {
    char text[32];
    snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
    return text;
}

// Walks the map backwards to put the largest buffer first: 3 sockets at 87040 bytes and 250 at
// 2626560 give "250 at 2565 KB, 3 at 85 KB". An empty map gives an empty text.
std::string buffersText(const std::map<double, int>& buffers) {
    std::string text;
    for (auto it = buffers.rbegin(); it != buffers.rend(); ++it) {
        text += (text.empty() ? "" : ", ") + std::to_string(it->second) + " at " + kilobytes(it->first);
    }
    return text;
}

// Reads the port until the download is over; in the calling thread's network, the server's.
void watchPort(int port, const std::string& shopPeer, benchClock::time_point asked, const std::atomic<bool>& over,
               portWatch& watch) {
    while (!over) {
        const std::vector<portSocket> sockets = socketsAt(port, "sport");
        double bytes = 0;
        std::map<double, int> buffers;
        for (const portSocket& s : sockets) {
            bytes += s.bytes;
            if (s.peer.rfind(shopPeer, 0) == 0) {
                // Zero stands for "not found yet". The reading that sets this can't count as
                // growth below, since the buffer then equals the first.
                if (watch.firstBuffer == 0) {
                    watch.firstBuffer = s.sendBuffer;
                }
                watch.mostBuffer = std::max(watch.mostBuffer, s.sendBuffer);
                if (watch.grewAfter < 0 && s.sendBuffer > watch.firstBuffer) {
                    watch.grewAfter = std::chrono::duration<double>(benchClock::now() - asked).count();
                }
            } else if (s.state == "ESTAB" || s.state == "ESTABLISHED") {
                buffers[s.sendBuffer]++;
            }
        }
        // A reading without established strangers leaves the previous one in place, so the table
        // shows the last reading that had some.
        if (!buffers.empty()) {
            watch.strangersBuffers = buffers;
        }
        watch.mostPortBytes = std::max(watch.mostPortBytes, bytes);
        watch.mostSockets = std::max(watch.mostSockets, int(sockets.size()));
        watch.mostSystemBytes = std::max(watch.mostSystemBytes, systemTcpBytes());
        // The pause starts after a reading is done, so readings are 200 ms apart plus the time one
        // takes. It is slept in steps of 20 ms so that the end of the download is noticed soon.
        const auto next = benchClock::now() + readingEvery;
        while (!over && benchClock::now() < next) {
            std::this_thread::sleep_for(ms(20));
        }
    }
}

// The downloads over the line of the round trip beside the crowd, a row each.
void runLine(const options& o, int number, int roundTripMs, const std::string& kind, int logins,
             const std::string& expected) {
    const shopLine line(number, o.farMegabits, ms(roundTripMs), farQueueBytes);
    // The calling thread stays at this end for the whole run: the server is started here, and
    // watchPort() must read the sockets of this network. Only the shop's thread goes to the other
    // end.
    line.enterServerEnd();
    const std::string lineText =
        std::to_string(o.farMegabits) + " Mbit/s, round trip " + std::to_string(roundTripMs) + " ms";
    const int count = crowdSize(o.count);
    const std::string beside = crowdText(kind, count, o.addresses);
    inTempFolder("sudora-door", [&](const std::string& folder) {
        startedServer started(o.program, folder, logins, o.programBytes, o.programFiles);
        // The callback gives the crowd the way into the server's network, on whose loopback it
        // reaches the port.
        strangerCrowd strangers(kind, count, o.addresses, started.port, o.programBytes,
                                [&line] { line.enterServerEnd(); });
        std::this_thread::sleep_for(strangersFirst);
        const std::string shopPeer = "10.201." + std::to_string(number) + ".2:";
        // Each try makes two downloads, a stranger's and then a logged-in counter's, so 3 tries
        // give 6 rows.
        for (int i = 1; i <= o.tries && !stopAsked; i++) {
            for (const bool loggedIn : {false, true}) {
                downloadWay way;
                way.server = line.serverAddress();
                way.port = started.port;
                way.loggedIn = loggedIn;
                way.giveUp = std::chrono::seconds(o.timeoutSeconds);
                std::atomic<bool> over{false};
                downloadFigures f;
                portWatch watch;
                // The clock for grewAfter starts before the shop's thread does, so the figure
                // includes that thread's start.
                const auto asked = benchClock::now();
                std::string failure;
                std::thread shop([&] {
                    // The failure is kept as text so that over is set in either case and
                    // watchPort() returns. It is thrown again only after the join, since
                    // destroying a joinable thread would end the process.
                    try {
                        line.enterShopEnd();
                        f = downloadProgram(way, expected, [](size_t) {}, stopAsked);
                    } catch (const std::exception& e) {
                        failure = e.what();
                    }
                    over = true;
                });
                watchPort(started.port, shopPeer, asked, over, watch);
                shop.join();
                if (!failure.empty()) {
                    // Gives up the remaining tries on this line; measureFarBesideCrowd() prints
                    // the message as a row and goes on to the next combination.
                    throw std::runtime_error(failure);
                }
                std::fprintf(stderr, "  %s, %s: %s, %zu bytes in %.1f s; its send buffer %s to %s\n",
                             lineText.c_str(), loggedIn ? "logged in" : "no login", f.end.c_str(), f.bytes,
                             f.seconds, kilobytes(watch.firstBuffer).c_str(), kilobytes(watch.mostBuffer).c_str());
                char grew[32];
                // Also formats the -1 that means no growth, but the row then shows "never"
                // instead.
                snprintf(grew, sizeof grew, "%.1f s", watch.grewAfter);
                std::printf("| %s | %s | %s | %d | %s | %.1f | %s | %s, %s | %s | %s | %s, %d sockets | %s | %s |\n",
                            lineText.c_str(), beside.c_str(),
                            loggedIn ? "a counter logged in" : "a stranger (no login)", i, f.whole ? "yes" : "no",
                            f.seconds, f.end.c_str(), kilobytes(watch.firstBuffer).c_str(),
                            kilobytes(watch.mostBuffer).c_str(), watch.grewAfter < 0 ? "never" : grew,
                            buffersText(watch.strangersBuffers).c_str(), megabytes(watch.mostPortBytes).c_str(),
                            watch.mostSockets, megabytes(watch.mostSystemBytes).c_str(), f.notes.c_str());
                std::fflush(stdout);
                std::this_thread::sleep_for(std::chrono::seconds(1));
            }
        }
        // The closing row belongs to the line as a whole, so the download's columns stay empty.
        // The crowd is finished before the server's stop note is taken.
        std::string notes = "the strangers connected " + std::to_string(strangers.finish()) + " times";
        addNote(notes, stopNote(*started.server));
        std::printf("| %s | %s | | | | | | | | | | | %s |\n", lineText.c_str(), beside.c_str(), notes.c_str());
        return 0;
    });
}

}  // namespace

void measureFarBesideCrowd(const options& o) {
    removeLinesLeftBehind();
    // An interrupted run ends its downloads, so that its lines and programs go with it.
    signal(SIGINT, askToStop);
    signal(SIGTERM, askToStop);
    const std::string expected = programReply(o.programBytes);
    std::printf("%s, %s, load average %s at the start; program file %.1f MB (a reply of %zu bytes), a far line's "
                "router's queue %d bytes, the strangers on the loopback of the server's network\n\n",
                o.program.c_str(), dateNow().c_str(), loadAverage().c_str(), double(o.programBytes) / (1 << 20),
                expected.size(), farQueueBytes);
    std::printf("| line | beside | download | try | arrived whole | seconds from the request | how it ended | its "
                "send buffer at the server (first, most) | grew after | the strangers' send buffers (established, "
                "at the last reading) | the port's memory at the most | the system's TCP memory at the most | "
                "notes |\n");
    std::printf("|---|---|---|---:|---|---:|---|---|---|---|---|---|---|\n");
    std::fflush(stdout);
    int number = 1;
    // With 2 limits, 3 kinds and 2 round trips this makes 12 runs on lines numbered 1 to 12.
    for (int logins : o.limits) {
        for (const std::string& kind : o.kinds) {
            for (int roundTrip : o.farRoundTripsMs) {
                std::fprintf(stderr, "%d logins allowed, round trip %d ms, beside %s...\n", logins, roundTrip,
                             kind.c_str());
                // The line's namespaces are entered by a thread of their own, which ends with them.
                std::string failure;
                std::thread case_([&] {
                    try {
                        runLine(o, number, roundTrip, kind, logins, expected);
                    } catch (const std::exception& e) {
                        failure = e.what();
                    }
                });
                // Joined at once, so that no run shares the machine with another's crowd, and so
                // that failure can be read without a lock.
                case_.join();
                // Counts up after a failed run too, so no two runs use the same line number.
                number++;
                if (!failure.empty()) {
                    std::printf("| round trip %d ms | %s | | | | | | | | | | | the run failed: %s |\n", roundTrip,
                                kind.c_str(), failure.c_str());
                }
            }
        }
    }
    std::printf("\nload average %s at the end\n", loadAverage().c_str());
}
