#include "bench/door_pieces.h"

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/door_burst.h"
#include "bench/door_figures.h"
#include "bench/door_repeat.h"
#include "bench/door_server.h"
#include "bench/door_wire.h"
#include "bench/temp_folder.h"

namespace {

const int burstConnections = 1030;
const ms burstAt{300};
const ms burstHold{2500};
const ms burstEvery{1000};
const int pieceCount = 4;
const ms pieceGap{500};

struct piecesFigures {
    int tries = 0;
    int loggedIn = 0;
    int refused = 0;
    int closed = 0;
    int noReply = 0;
    int couldNotConnect = 0;
    std::vector<double> answeredMs;  // from the login's last byte sent to its reply
    std::string notes;
};

// The bursts of a try: the first at burstAt after its start, then (when every second) one a second until
// the try is over. Going, it waits until the bursts are closed.
class burstSchedule {
  public:
    burstSchedule(int port, benchClock::time_point start, bool everySecond)
        : starting(start + burstAt, burstEvery, [this, port, everySecond] {
              bursts.push_back(std::make_unique<connectionBurst>(port, burstConnections, burstHold));
              return everySecond;
          }) {}
    ~burstSchedule() {
        starting.stop();
        bursts.clear();
    }

  private:
    std::vector<std::unique_ptr<connectionBurst>> bursts;
    repeatedWork starting;
};

void tryLogin(int port, const std::string& way, int timeoutSeconds, piecesFigures& figures) {
    figures.tries++;
    const auto started = benchClock::now();
    burstSchedule bursts(port, started, way == "pieces-bursts");
    const auto lastPiece = started + pieceGap * (pieceCount - 1);
    employeeLink link(port, loopback(0, 1), lastPiece + std::chrono::seconds(timeoutSeconds));
    if (!link.connected()) {
        figures.couldNotConnect++;
        std::fprintf(stderr, "  could not connect\n");
        return;
    }
    const std::string login = frame(loginCode, loginBody("ADMIN", "PAVOK"));
    outcome sent = outcome::answered;
    auto lastSent = started;
    int piecesSent = 0;
    if (way == "whole") {
        std::this_thread::sleep_until(started + burstAt);
        sent = link.send(login);
        lastSent = benchClock::now();
        piecesSent = 1;
    } else {
        const size_t piece = (login.size() + pieceCount - 1) / pieceCount;
        for (int i = 0; i < pieceCount && sent == outcome::answered; i++) {
            std::this_thread::sleep_until(started + pieceGap * i);
            sent = link.send(login.substr(size_t(i) * piece, piece));
            lastSent = benchClock::now();
            piecesSent += sent == outcome::answered ? 1 : 0;
        }
    }
    std::string reply;
    const oneLogin answer = loginAnswer(sent == outcome::answered ? link.receive(reply) : sent, reply);
    const double took = std::chrono::duration<double, std::milli>(benchClock::now() - lastSent).count();
    const char* said;
    if (answer.got == outcome::answered) {
        figures.answeredMs.push_back(took);
        if (answer.oid > 0) {
            figures.loggedIn++;
            link.send(frame(logoutCode));
            said = "logged in";
        } else {
            figures.refused++;
            said = "refused";
        }
    } else if (answer.got == outcome::closed) {
        figures.closed++;
        said = "closed without a reply";
    } else {
        figures.noReply++;
        said = "no reply";
    }
    std::fprintf(stderr, "  %s %.0f ms after the last piece sent (%d of %d sent)\n", said, took, piecesSent,
                 way == "whole" ? 1 : pieceCount);
}

piecesFigures runWay(const options& o, const std::string& way, int logins) {
    return inTempFolder("sudora-door", [&](const std::string& folder) {
        piecesFigures figures;
        startedServer started(o.program, folder, logins, o.programBytes, o.programFiles);
        for (int i = 0; i < o.tries; i++) {
            tryLogin(started.port, way, o.timeoutSeconds, figures);
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        figures.notes = stopNote(*started.server);
        return figures;
    });
}

}  // namespace

void measureLoginsInPieces(const options& o) {
    std::printf("%s, %s, load average %s at the start; timeout %d s, bursts of %d connections held %.1f s\n\n",
                o.program.c_str(), dateNow().c_str(), loadAverage().c_str(), o.timeoutSeconds, burstConnections,
                burstHold.count() / 1000.0);
    std::printf("| login | bursts | logins allowed | tries | logged in | refused | closed | no reply | could not "
                "connect | answered after the last byte (p50, max) | notes |\n");
    std::printf("|---|---|---:|---:|---:|---:|---:|---:|---:|---|---|\n");
    std::fflush(stdout);
    for (int logins : o.limits) {
        for (const std::string& way : o.pieces) {
            std::fprintf(stderr, "%d logins allowed, %s...\n", logins, way.c_str());
            const piecesFigures f = runWay(o, way, logins);
            const std::string login = way == "whole" ? "whole at 0.3 s" : "4 pieces 0.5 s apart";
            const std::string bursts = way == "pieces-bursts" ? "every second from 0.3 s" : "one at 0.3 s";
            const std::string times = f.answeredMs.empty()
                                          ? ""
                                          : timeText(percentile(f.answeredMs, 0.5), o.timeoutSeconds) + ", " +
                                                timeText(percentile(f.answeredMs, 1.0), o.timeoutSeconds);
            std::printf("| %s | %s | %d | %d | %d | %d | %d | %d | %d | %s | %s |\n", login.c_str(), bursts.c_str(),
                        logins, f.tries, f.loggedIn, f.refused, f.closed, f.noReply, f.couldNotConnect, times.c_str(),
                        f.notes.c_str());
            std::fflush(stdout);
        }
    }
    std::printf("\nload average %s at the end\n", loadAverage().c_str());
}
