#include "bench/door_states.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "bench/door_figures.h"
#include "bench/door_server.h"
#include "bench/door_sockets.h"
#include "bench/door_stranger.h"
#include "bench/door_wire.h"
#include "bench/temp_folder.h"

namespace {

struct held {
    double sockets = 0;
    double bytes = 0;
};

// One reading; the rows by name: a state, or one of the rows after the states.
typedef std::map<std::string, held> reading;

const char* const closedRow = "closed by the server (no owner)";
const char* const allRow = "all at the server's port";
const char* const strangersRow = "the strangers' ends";
const char* const orphansRow = "the system's orphans (sockstat)";
const char* const systemRow = "the system's TCP memory (sockstat)";
const char* const filesRow = "the server's open files (/proc/PID/fd)";

// The sockets of the server's port: by state (and of them those closed by the server) at the server's end
// ("sport"), or all together as the strangers' ends ("dport").
void readSockets(int port, const char* side, reading& into, bool byState) {
    for (const portSocket& s : socketsAt(port, side)) {
        if (!byState) {
            into[strangersRow].sockets++;
            into[strangersRow].bytes += s.bytes;
            continue;
        }
        into[s.state].sockets++;
        into[s.state].bytes += s.bytes;
        into[allRow].sockets++;
        into[allRow].bytes += s.bytes;
        if (!s.owned && s.state != "TIME-WAIT" && s.state != "SYN-RECV") {
            into[closedRow].sockets++;
            into[closedRow].bytes += s.bytes;
        }
    }
}

void readSockstat(reading& into) {
    into[orphansRow].sockets = systemTcpFigure("orphan");
    into[systemRow].bytes = systemTcpBytes();
}

reading readPort(int port) {
    reading now;
    readSockets(port, "sport", now, true);
    readSockets(port, "dport", now, false);
    readSockstat(now);
    return now;
}

std::string megabytes(double bytes) {
    char text[32];
    snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
    return text;
}

}  // namespace

void measurePortStates(const options& o) {
    const int count = crowdSize(o.count);
    std::printf("%s, %s, load average %s at the start; %.0f s of strangers, a reading every second", o.program.c_str(),
                dateNow().c_str(), loadAverage().c_str(), o.seconds);
    if (o.fileLimit > 0) {
        std::printf(", the program's limit of open files %d", o.fileLimit);
    }
    std::printf("\n\n");
    std::printf("| beside | logins allowed | sockets | sockets at the end | their memory at the end | sockets at the "
                "peak | memory at the peak |\n");
    std::printf("|---|---:|---|---:|---:|---:|---:|\n");
    std::fflush(stdout);
    for (int logins : o.limits) {
        for (const std::string& kind : o.kinds) {
            std::fprintf(stderr, "%d logins allowed, beside %d %s...\n", logins, count, kind.c_str());
            inTempFolder("sudora-door", [&](const std::string& folder) {
                startedServer started(o.program, folder, logins, o.programBytes, o.programFiles);
                const std::string beside = crowdText(kind, count, o.addresses);
                reading last, peak;
                {
                    strangerCrowd strangers(kind, count, o.addresses, started.port, o.programBytes);
                    const auto begun = benchClock::now();
                    const auto end = begun + std::chrono::duration_cast<benchClock::duration>(
                                                 std::chrono::duration<double>(o.seconds));
                    for (auto next = begun + std::chrono::seconds(1); next <= end; next += std::chrono::seconds(1)) {
                        std::this_thread::sleep_until(next);
                        last = readPort(started.port);
                        last[filesRow].sockets = std::max(0, started.server->openFiles());
                        for (const auto& [row, figures] : last) {
                            peak[row].sockets = std::max(peak[row].sockets, figures.sockets);
                            peak[row].bytes = std::max(peak[row].bytes, figures.bytes);
                        }
                        std::fprintf(stderr,
                                     "  %.0f s: %.0f sockets, %s at the port, %.0f closed holding %s; %.0f files\n",
                                     std::chrono::duration<double>(next - begun).count(), last[allRow].sockets,
                                     megabytes(last[allRow].bytes).c_str(), last[closedRow].sockets,
                                     megabytes(last[closedRow].bytes).c_str(), last[filesRow].sockets);
                    }
                    std::fprintf(stderr, "  the strangers connected %llu times\n",
                                 static_cast<unsigned long long>(strangers.finish()));
                }
                std::vector<std::string> rows;
                for (const auto& [row, figures] : peak) {
                    if (row != allRow && row != closedRow && row != strangersRow && row != orphansRow &&
                        row != systemRow && row != filesRow) {
                        rows.push_back(row);
                    }
                }
                for (const char* row : {allRow, closedRow, strangersRow, orphansRow, systemRow, filesRow}) {
                    rows.push_back(row);
                }
                for (const std::string& row : rows) {
                    const bool noSockets = row == systemRow;
                    const bool noBytes = row == orphansRow || row == filesRow;
                    std::printf("| %s | %d | %s | %s | %s | %s | %s |\n", beside.c_str(), logins, row.c_str(),
                                noSockets ? "" : std::to_string(int64_t(last[row].sockets)).c_str(),
                                noBytes ? "" : megabytes(last[row].bytes).c_str(),
                                noSockets ? "" : std::to_string(int64_t(peak[row].sockets)).c_str(),
                                noBytes ? "" : megabytes(peak[row].bytes).c_str());
                }
                const std::string note = stopNote(*started.server);
                if (!note.empty()) {
                    std::printf("| %s | %d | %s | | | | |\n", beside.c_str(), logins, note.c_str());
                }
                std::fflush(stdout);
                return 0;
            });
        }
    }
    std::printf("\nload average %s at the end\n", loadAverage().c_str());
}
