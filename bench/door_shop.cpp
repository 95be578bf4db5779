/*
 * Measures a shop whose counters log in, ask for a few records and log out, round after round,
 * from one address while strangers may be connecting to the same server. measureShop prints a row
 * for each login limit and kind; runKind starts the server, lets one login through, brings on the
 * crowd and runs a thread of counterRounds per counter. The threads share one shopFigures, guarded
 * by a mutex that runKind owns. They are joined before the crowd finishes, and the server is
 * stopped last.
 */
#include "bench/door_shop.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/door_figures.h"
#include "bench/door_server.h"
#include "bench/door_stranger.h"
#include "bench/door_wire.h"
#include "bench/temp_folder.h"

namespace {

const std::chrono::seconds strangersFirst{3};
const int requestsEachLogin = 5;
const ms requestGap{200};
const ms againAfter{100};  // a login that did not log in

// Adds the requests after a login to the tally of logins. requests includes the lost ones: a round
// that loses its third request adds 3 to requests and 1 to requestsLost.
struct shopFigures : loginTally {
    int requests = 0;
    int requestsLost = 0;
    uint64_t strangerConnects = 0;
    std::string notes;
};

// A counter's rounds until the end; what each came to is counted into the figures.
void counterRounds(int port, int counter, benchClock::time_point end, int timeoutSeconds, shopFigures& figures,
                   std::mutex& guard) {
    const auto timeout = std::chrono::seconds(timeoutSeconds);
    // The end is checked between rounds, so a round begun just before it still runs to its finish,
    // with all its requests and their timeouts.
    while (benchClock::now() < end) {
        const auto started = benchClock::now();
        // One deadline covers the connect and the login together.
        employeeLink link(port, loopback(0, 1), started + timeout);
        const bool connected = link.connected();
        // Without a connection there is no answer to judge, so a late one fills the place; count()
        // is told separately that the connect failed.
        const oneLogin answer = connected ? logIn(link, "ADMIN", "PAVOK") : oneLogin{outcome::late};
        const double took = std::chrono::duration<double, std::milli>(benchClock::now() - started).count();
        const char* said;
        {
            // The lock covers the counting alone, so that one counter's printing or pause doesn't
            // hold up the others.
            std::lock_guard<std::mutex> lock(guard);
            said = figures.count(connected, answer, link.wasReset(), took);
        }
        // A refusal is an answer, so it is counted but not printed here, though it does lead to
        // the pause below.
        if (!connected || answer.got != outcome::answered) {
            std::fprintf(stderr, "  counter %d: its login: %s after %.0f ms\n", counter, said, took);
        }
        if (!connected || answer.got != outcome::answered || answer.oid <= 0) {
            // Keeps a counter that is turned away from trying again in a tight loop. The link
            // lives until the end of this pass, so its connection stays open during the pause.
            std::this_thread::sleep_for(againAfter);
            continue;
        }
        for (int i = 0; i < requestsEachLogin; i++) {
            if (i > 0) {
                std::this_thread::sleep_for(requestGap);
            }
            std::string reply;
            // Set anew for each request, as the deadline from the login would otherwise run on
            // through the pauses and cut later requests short.
            link.setDeadline(benchClock::now() + timeout);
            const outcome got = link.ask(ownRecordRequest(answer.oid), &reply);
            // Taken after the reply has come and released at the end of the pass, before the next
            // pause, so no counter waits for another's network or sleep.
            std::lock_guard<std::mutex> lock(guard);
            figures.requests++;
            if (got != outcome::answered) {
                figures.requestsLost++;
                std::fprintf(stderr, "  counter %d: a request %s\n", counter,
                             got == outcome::late ? "had no reply"
                             : link.wasReset()   ? "was reset"
                                                 : "was closed without a reply");
                // The remaining requests of the round are neither sent nor counted.
                break;
            }
        }
        // Sent after a lost request too; its result is not looked at, and the next round starts on
        // a new connection without a pause.
        link.send(frame(logoutCode));
    }
}

shopFigures runKind(const options& o, const std::string& kind, int logins) {
    return inTempFolder("sudora-door", [&](const std::string& folder) {
        shopFigures figures;
        startedServer started(o.program, folder, logins, o.programBytes, o.programFiles);
        // The shop's address logs in before any stranger comes, so the crowd meets a server that
        // has already served it.
        logInOnceBefore(started.port, o.timeoutSeconds);
        const auto strangers =
            crowdAtWork(kind, o.count, o.addresses, started.port, o.programBytes, strangersFirst);
        // Taken once the crowd is at work, so its head start is not part of the measured time. The
        // seconds may have a fraction, and the clock's own unit needs the explicit cast.
        const auto end = benchClock::now() + std::chrono::duration_cast<benchClock::duration>(
                                                 std::chrono::duration<double>(o.seconds));
        std::mutex guard;
        std::vector<std::thread> counters;
        for (int k = 0; k < o.shopCounters; k++) {
            // k is copied because the loop changes it while the thread runs. The rest is taken by
            // reference and stays valid, as the threads are joined before this function returns.
            counters.emplace_back(
                [&, k] { counterRounds(started.port, k + 1, end, o.timeoutSeconds, figures, guard); });
        }
        for (std::thread& t : counters) {
            t.join();
        }
        // With no crowd there is nothing to finish, and the row gets no note about strangers.
        if (strangers) {
            figures.strangerConnects = strangers->finish();
            addNote(figures.notes, "the strangers connected " + std::to_string(figures.strangerConnects) + " times");
        }
        addNote(figures.notes, stopNote(*started.server));
        return figures;
    });
}

}  // namespace

void measureShop(const options& o) {
    // Without a kind a single empty one is used, which gives one row for each login limit.
    const std::vector<std::string> kinds = o.kindsGiven && !o.kinds.empty() ? o.kinds : std::vector<std::string>{""};
    std::printf("%s, %s, load average %s at the start; a shop of %d counters behind 127.0.0.1 for %.0f s, each round "
                "a login, %d requests %d ms apart and the logout; timeout %d s",
                o.program.c_str(), dateNow().c_str(), loadAverage().c_str(), o.shopCounters, o.seconds,
                requestsEachLogin, int(requestGap.count()), o.timeoutSeconds);
    if (o.fileLimit > 0) {
        std::printf(", the program's limit of open files %d", o.fileLimit);
    }
    std::printf("\n\n| beside | logins allowed | logins | logged in | refused at the limit | refused otherwise | "
                "closed | reset | no reply | could not connect | requests lost | login p50, p99, max | notes |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|---|\n");
    std::fflush(stdout);
    for (int logins : o.limits) {
        for (const std::string& kind : kinds) {
            const std::string beside = crowdText(kind, crowdSize(o.count), o.addresses);
            std::fprintf(stderr, "%d logins allowed, a shop of %d beside %s...\n", logins, o.shopCounters,
                         beside.c_str());
            const shopFigures f = runKind(o, kind, logins);
            // Blank when no login was answered, since there is nothing to take percentiles of.
            const std::string times =
                f.answeredMs.empty() ? std::string()
                                     : timeText(percentile(f.answeredMs, 0.5), o.timeoutSeconds) + ", " +
                                           timeText(percentile(f.answeredMs, 0.99), o.timeoutSeconds) + ", " +
                                           timeText(percentile(f.answeredMs, 1.0), o.timeoutSeconds);
            // logins is the limit the server was given, f.logins the number of logins the counters
            // tried.
            std::printf("| %s | %d | %d | %d | %d | %d | %d | %d | %d | %d | %d of %d | %s | %s |\n", beside.c_str(),
                        logins, f.logins, f.loggedIn, f.refusedAtLimit, f.refusedOtherwise, f.closed, f.reset,
                        f.noReply, f.couldNotConnect, f.requestsLost, f.requests, times.c_str(), f.notes.c_str());
            // Rows already printed are kept if a later run throws.
            std::fflush(stdout);
        }
    }
    std::printf("\nload average %s at the end\n", loadAverage().c_str());
}
