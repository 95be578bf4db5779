/*
 * Measures how a download fares while a crowd keeps the same server busy, and prints the results
 * as a table. For each pair of login limit and kind of stranger it starts a server in a fresh
 * folder, sets the crowd on it, then runs the tries in turn, with each try's downloads on threads
 * of their own. The crowd works through all of the tries and is finished only after the last, when
 * a closing row tells what it did.
 */
#include "bench/door_newcomer.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench/door_fetch.h"
#include "bench/door_figures.h"
#include "bench/door_server.h"
#include "bench/door_stranger.h"
#include "bench/door_wire.h"
#include "bench/temp_folder.h"

namespace {

const std::chrono::seconds strangersFirst{5};

}  // namespace

void measureNewcomerDownloads(const options& o) {
    const std::string expected = programReply(o.programBytes);
    const int count = crowdSize(o.count);
    std::printf("%s, %s, load average %s at the start; program file %.1f MB (a reply of %zu bytes), timeout %d s",
                o.program.c_str(), dateNow().c_str(), loadAverage().c_str(), double(o.programBytes) / (1 << 20),
                expected.size(), o.timeoutSeconds);
    if (o.newcomerKilobytes > 0) {
        std::printf(", the newcomer reads %d KB a second for %.0f s at the most", o.newcomerKilobytes, o.seconds);
    }
    if (o.together > 0) {
        std::printf(", %d newcomers at once from 127.0.0.1 each try", o.together);
    }
    if (o.fileLimit > 0) {
        std::printf(", the program's limit of open files %d", o.fileLimit);
    }
    std::printf("\n\n");
    std::printf("| beside | logins allowed | try | arrived whole | bytes received | seconds from the request | how it "
                "ended | notes |\n");
    std::printf("|---|---:|---:|---|---:|---:|---|---|\n");
    std::fflush(stdout);
    // Stays false for the whole run: every download is handed this flag, and nothing here raises
    // it.
    const std::atomic<bool> never{false};
    for (int logins : o.limits) {
        for (const std::string& kind : o.kinds) {
            std::fprintf(stderr, "%d logins allowed, beside %d %s...\n", logins, count, kind.c_str());
            inTempFolder("sudora-door", [&](const std::string& folder) {
                // The server comes first because the crowd needs its port; leaving the scope
                // undoes them in the reverse order.
                startedServer started(o.program, folder, logins, o.programBytes, o.programFiles);
                strangerCrowd strangers(kind, count, o.addresses, started.port, o.programBytes);
                // Waited once for each server, not before each try. With the second's pause after
                // each try, ten tries take at least 5 + 10 = 15 s besides the downloads
                // themselves.
                std::this_thread::sleep_for(strangersFirst);
                const std::string beside = crowdText(kind, count, o.addresses);
                const int atOnce = std::max(1, o.together);
                for (int i = 1; i <= o.tries; i++) {
                    downloadWay way;
                    way.server = loopback(0, 1);
                    way.port = started.port;
                    way.giveUp = std::chrono::seconds(o.timeoutSeconds);
                    // 64 KB gives 65,536 bytes a second; 0 stays 0, which means no limit on the
                    // pace.
                    way.perSecond = size_t(o.newcomerKilobytes) * 1024;
                    way.longest = std::chrono::duration<double>(o.seconds);
                    // Sized before the threads start and never grown, so each can write its own
                    // element without a lock.
                    std::vector<downloadFigures> got(static_cast<size_t>(atOnce));
                    std::vector<std::thread> counters;
                    for (int k = 0; k < atOnce; k++) {
                        // The index is captured by value because the loop goes on changing it; the
                        // rest is captured by reference, which holds as the threads are joined
                        // before any of it goes.
                        counters.emplace_back(
                            [&, k] { got[size_t(k)] = downloadProgram(way, expected, [](size_t) {}, never); });
                    }
                    for (std::thread& t : counters) {
                        t.join();
                    }
                    for (int k = 0; k < atOnce; k++) {
                        const downloadFigures& f = got[size_t(k)];
                        // With four at once, the third try's rows are 3.1 to 3.4; alone it is just
                        // 3.
                        const std::string which =
                            atOnce == 1 ? std::to_string(i) : std::to_string(i) + "." + std::to_string(k + 1);
                        // Progress goes to the error output, so a table sent to a file holds only
                        // its rows.
                        std::fprintf(stderr, "  %s, %zu bytes in %.3f s\n", f.end.c_str(), f.bytes, f.seconds);
                        std::printf("| %s | %d | %s | %s | %zu of %zu | %.3f | %s | %s |\n", beside.c_str(), logins,
                                    which.c_str(), f.whole ? "yes" : "no", f.bytes, expected.size(), f.seconds,
                                    f.end.c_str(), f.notes.c_str());
                    }
                    std::fflush(stdout);
                    std::this_thread::sleep_for(std::chrono::seconds(1));
                }
                const uint64_t connects = strangers.finish();
                std::string notes = "the strangers connected " + std::to_string(connects) + " times";
                addNote(notes, stopNote(*started.server));
                // The five columns from try to how it ended stay empty, as this row is about the
                // crowd and the server.
                std::printf("| %s | %d | | | | | | %s |\n", beside.c_str(), logins, notes.c_str());
                return 0;
            });
        }
    }
    std::printf("\nload average %s at the end\n", loadAverage().c_str());
}
