/*
 * Measures how ADMIN's login fares on a busy server when it arrives in pieces, late or at once,
 * and prints a table row for each login limit, kind of stranger and way of sending.
 * measureLoginsInPieces walks these combinations, runWay runs one of them on its own server, and
 * tryLogin makes a single connection and adds its result to the run's piecesFigures. Without a
 * kind the load is a burstSchedule that lives as long as its try and works from its own thread.
 * With one, a crowd is at work before the first try and finishes before the server is stopped.
 */
#include "bench/door_pieces.h"

#include <cstdio>
#include <memory>
#include <stdexcept>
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

const int burstConnections = 1030;
const ms burstAt{300};
const ms burstHold{2500};
const ms burstEvery{1000};
// wayText and the "beside" column spell out the piece count, the gap and the 0.3 s as fixed text,
// so a change to pieceCount, pieceGap or burstAt has to be made there too.
const int pieceCount = 4;
const ms pieceGap{500};
const std::chrono::seconds strangersFirst{3};

// The sums of one run. A try ends in exactly one of the six counters from loggedIn to
// couldNotConnect, so together they add up to tries. answeredMs holds a value for each login that
// got a reply, refused ones included.
struct piecesFigures {
    int tries = 0;
    int loggedIn = 0;
    int refused = 0;
    int closed = 0;  // closed without a reply: by a FIN
    int reset = 0;   // or by a reset
    int noReply = 0;
    int couldNotConnect = 0;
    std::vector<double> answeredMs;  // from the moment the login's last byte was due to its reply
    std::vector<double> connectMs;   // from the connect's start to its end, of the connections made
    uint64_t strangerConnects = 0;
    std::string notes;
};

// The bursts of a try: the first at burstAt after its start, then (when every second) one a second until
// the try is over. Going, it waits until the bursts are closed.
class burstSchedule {
  public:
    // The times count from the try's own start, so bursts and pieces share one zero. A try that is
    // over before 0.3 s, such as a whole login answered in 20 ms, sees no burst: the destructor
    // wakes the waiting thread and it leaves without a round.
    burstSchedule(int port, benchClock::time_point start, bool everySecond)
        : starting(start + burstAt, burstEvery, [this, port, everySecond] {
              bursts.push_back(std::make_unique<connectionBurst>(port, burstConnections, burstHold));
              // False ends the repetition after the first burst; true keeps it going until the
              // destructor stops it.
              return everySecond;
          }) {}
    // stop() joins the worker before the vector is touched, as a round still running could
    // otherwise push into bursts while it is being cleared.
    ~burstSchedule() {
        starting.stop();
        bursts.clear();
    }

  private:
    std::vector<std::unique_ptr<connectionBurst>> bursts;
    // Declared after bursts because its thread starts during construction and its work uses that
    // vector.
    repeatedWork starting;
};

void tryLogin(int port, const std::string& way, bool withBursts, int timeoutSeconds, piecesFigures& figures) {
    figures.tries++;
    const auto started = benchClock::now();
    // Declared before link, so on every return the employee's connection is destroyed first and
    // the bursts after it, all before runWay begins its pause.
    std::unique_ptr<burstSchedule> bursts;
    if (withBursts) {
        bursts = std::make_unique<burstSchedule>(port, started, way == "pieces-bursts");
    }
    const bool inPieces = way == "pieces" || way == "pieces-bursts";
    // When the last byte should go out: 3 gaps of 500 ms, so 1.5 s after the start, for the
    // pieces, 0.3 s for whole-late, and the start itself for whole. The link's deadline is this
    // plus the timeout, so with 10 s a login in pieces has until 11.5 s, its connect included.
    const auto lastDue = inPieces                ? started + pieceGap * (pieceCount - 1)
                         : way == "whole-late" ? started + burstAt
                                               : started;
    employeeLink link(port, loopback(0, 1), lastDue + std::chrono::seconds(timeoutSeconds));
    const bool connected = link.connected();
    if (connected) {
        figures.connectMs.push_back(std::chrono::duration<double, std::milli>(benchClock::now() - started).count());
    }
    if (!connected) {
        figures.couldNotConnect++;
        std::fprintf(stderr, "  could not connect\n");
        return;
    }
    const std::string login = frame(loginCode, loginBody("ADMIN", "PAVOK"));
    outcome sent = outcome::answered;
    auto lastSent = started;
    int piecesSent = 0;
    if (!inPieces) {
        std::this_thread::sleep_until(lastDue);
        sent = link.send(login);
        lastSent = benchClock::now();
        piecesSent = 1;
    } else {
        // Rounded up so that four pieces cover the whole login: 42 bytes give (42 + 3) / 4 = 11,
        // sent as 11, 11, 11 and 9. Rounding down would leave the last bytes unsent.
        const size_t piece = (login.size() + pieceCount - 1) / pieceCount;
        for (int i = 0; i < pieceCount && sent == outcome::answered; i++) {
            // Due times are fixed from the start, not from the previous send, so delays don't add
            // up. After a connect that took 1.2 s, the pieces due at 0, 0.5 and 1 s go at once and
            // the last still waits for 1.5 s.
            std::this_thread::sleep_until(started + pieceGap * i);
            sent = link.send(login.substr(size_t(i) * piece, piece));
            lastSent = benchClock::now();
            piecesSent += sent == outcome::answered ? 1 : 0;
        }
    }
    std::string reply;
    // After a failed send there is no wait for a reply; the send's own outcome is judged in its
    // place.
    const oneLogin answer = loginAnswer(sent == outcome::answered ? link.receive(reply) : sent, reply);
    // Counted from the due time and not from the actual send, so a slow connect that delays the
    // login shows up in its figure.
    const double took = std::chrono::duration<double, std::milli>(benchClock::now() - lastDue).count();
    const char* said;
    if (answer.got == outcome::answered) {
        figures.answeredMs.push_back(took);
        // A reply with an oid of zero or less is a refusal; it still counts as answered, and its
        // time is kept.
        if (answer.oid > 0) {
            figures.loggedIn++;
            link.send(frame(logoutCode));
            said = "logged in";
        } else {
            figures.refused++;
            said = "refused";
        }
    } else if (answer.got == outcome::closed && link.wasReset()) {
        figures.reset++;
        said = "reset without a reply";
    } else if (answer.got == outcome::closed) {
        figures.closed++;
        said = "closed without a reply";
    } else {
        // Whatever is neither answered nor closed, such as a deadline that ran out.
        figures.noReply++;
        said = "no reply";
    }
    // The two times differ when sending fell behind: with the last byte due at 1.5 s, sent at 1.7
    // s and answered at 1.72 s, they are 220 ms and 20 ms.
    std::fprintf(stderr, "  %s %.0f ms after its last byte was due, %.0f ms after it went (%d of %d sent)\n", said,
                 took, std::chrono::duration<double, std::milli>(benchClock::now() - lastSent).count(), piecesSent,
                 inPieces ? pieceCount : 1);
}

// The tries of a way on a program started anew, beside bursts, or beside a crowd of strangers of the kind
// (started after the employee has logged in once from its counter, as in the door's table, and given 3 s
// before the first try).
piecesFigures runWay(const options& o, const std::string& way, const std::string& kind, int logins) {
    return inTempFolder("sudora-door", [&](const std::string& folder) {
        piecesFigures figures;
        startedServer started(o.program, folder, logins, o.programBytes, o.programFiles);
        std::unique_ptr<strangerCrowd> strangers;
        // An empty kind means no crowd; the same test below gives the tries their bursts instead,
        // so a run has one or the other.
        if (!kind.empty()) {
            employeeLink before(started.port, loopback(0, 1),
                                benchClock::now() + std::chrono::seconds(o.timeoutSeconds));
            // Without this first login the run would not measure what its row says, so a failure
            // here ends the whole measurement.
            if (logIn(before, "ADMIN", "PAVOK").oid <= 0) {
                throw std::runtime_error("ADMIN could not log in before the strangers came");
            }
            before.ask(frame(logoutCode), nullptr);
            strangers = crowdAtWork(kind, o.count, o.addresses, started.port, o.programBytes, strangersFirst);
        }
        for (int i = 0; i < o.tries; i++) {
            tryLogin(started.port, way, kind.empty(), o.timeoutSeconds, figures);
            // The pause follows the last try too, so the crowd works a second longer than the
            // tries last.
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        if (strangers) {
            figures.strangerConnects = strangers->finish();
        }
        // The server is stopped here, after the crowd has finished and while the folder with its
        // log is still in use by this run.
        figures.notes = stopNote(*started.server);
        return figures;
    });
}

// Both ways in pieces get the same text; the "beside" column tells them apart. A way not named
// here is shown as whole at once, which is also how tryLogin sends it.
std::string wayText(const std::string& way) {
    return way == "pieces" || way == "pieces-bursts" ? "4 pieces 0.5 s apart"
           : way == "whole-late"                      ? "whole at 0.3 s"
                                                      : "whole at once";
}

}  // namespace

void measureLoginsInPieces(const options& o) {
    // A single empty kind stands for the bursts, so the loops below need no separate case for
    // them.
    const std::vector<std::string> kinds = o.kindsGiven && !o.kinds.empty() ? o.kinds : std::vector<std::string>{""};
    std::printf("%s, %s, load average %s at the start; timeout %d s", o.program.c_str(), dateNow().c_str(),
                loadAverage().c_str(), o.timeoutSeconds);
    if (kinds.front().empty()) {
        std::printf(", bursts of %d connections held %.1f s", burstConnections, burstHold.count() / 1000.0);
    }
    if (o.fileLimit > 0) {
        std::printf(", the program's limit of open files %d", o.fileLimit);
    }
    std::printf("\n\n| login | beside | logins allowed | tries | logged in | refused | closed | reset | no reply | "
                "could not connect | reply after the last byte was due (p50, p99, max) | the connect (p50, p99, max) | "
                "notes |\n");
    std::printf("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---|---|---|\n");
    // Flushed here and after each row, so that finished rows are already out if a later run
    // throws.
    std::fflush(stdout);
    for (int logins : o.limits) {
        for (const std::string& kind : kinds) {
            for (const std::string& way : o.pieces) {
                std::fprintf(stderr, "%d logins allowed, %s%s%s...\n", logins, way.c_str(),
                             kind.empty() ? "" : " beside ", kind.c_str());
                const piecesFigures f = runWay(o, way, kind, logins);
                const int count = crowdSize(o.count);
                const std::string beside = !kind.empty()            ? crowdText(kind, count, o.addresses)
                                           : way == "pieces-bursts" ? "bursts every second from 0.3 s"
                                                                    : "a burst at 0.3 s";
                // Without values the cell stays blank, as percentiles of nothing would have no
                // meaning; the percentile at 1.0 is the maximum.
                auto spread = [&o](const std::vector<double>& values) {
                    return values.empty() ? std::string()
                                          : timeText(percentile(values, 0.5), o.timeoutSeconds) + ", " +
                                                timeText(percentile(values, 0.99), o.timeoutSeconds) + ", " +
                                                timeText(percentile(values, 1.0), o.timeoutSeconds);
                };
                std::string notes = f.notes;
                if (!kind.empty()) {
                    addNote(notes, "the strangers connected " + std::to_string(f.strangerConnects) + " times");
                }
                std::printf("| %s | %s | %d | %d | %d | %d | %d | %d | %d | %d | %s | %s | %s |\n",
                            wayText(way).c_str(), beside.c_str(), logins, f.tries, f.loggedIn, f.refused, f.closed,
                            f.reset, f.noReply, f.couldNotConnect, spread(f.answeredMs).c_str(),
                            spread(f.connectMs).c_str(), notes.c_str());
                std::fflush(stdout);
            }
        }
    }
    std::printf("\nload average %s at the end\n", loadAverage().c_str());
}
