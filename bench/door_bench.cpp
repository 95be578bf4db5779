// The server's door: how quickly an employee's login is answered while strangers who can reach the server's
// port misbehave. It runs a given SudoraServer program (so that one build of the benchmark measures any
// build of the server) in a temporary folder of its own, prepared in this process by the server's core: a
// new chain whose settings allow 1 or 8 logins and listen on a free port, the daily backup off, four more
// employees, and a SudoraClient.exe of random bytes for the program download.
//
// Each run starts the program anew (so that no lockout or session of a run before is left), logs idle
// employees in from 127.0.1.1 on, as many as the logins allowed but one and four at most (four with 8
// allowed, none with 1; they ask for their own record every 30 seconds, as the counter program polls, and
// once more at the end), starts the strangers of one kind from 127.0.0.2 on, lets them work for
// a second, and then, from 127.0.0.1, has ADMIN log in every interval for the given time, one attempt after
// the other:
//   connection A: connect, the login in one write, its reply (timed); when logged in, a get of ADMIN's own
//                 record (a reply that never comes is a request lost); the logout; then at once
//   connection B: connect, the login (timed too), the logout.
// A login refused "最多支援N個用戶同時登入." comes right after the logout on the other connection: the server
// had not yet ended that session (the logout has no reply, so the employee cannot wait for it). Each step waits at most the timeout (20 s); a login with no reply by then, or
// whose connection closed without one, is unanswered, and counts as the timeout in the percentiles.
//
// The strangers (door_stranger.h tells what each kind does), each of them all through the run, connecting
// again whenever the server closes it. Their number is the multiple times the server's connection slots
// (the logins allowed and one), or --count=N; they come from 253 addresses, or from --addresses=N (beyond 253
// from 127.16.0.1 on), or each from an address of its own (--addresses=each); --kinds= (none) leaves only the
// run without strangers.
//
// Beside the table:
//   --memory          a second table: the system's TCP memory (/proc/net/sockstat), and that of the sockets
//                     of the server's port at either end (ss), before the strangers come (the median of 5
//                     readings half a second apart) and once they have settled (the median of readings every
//                     half second in the second half of the employee's time), for each stranger;
//   --file-limit=N    the program started with a limit of N open files, soft and hard (as `ulimit -n N`);
//   --bursts=N,...    before the employee's time, a burst of N silent connections for each number (spread
//                     over --addresses as the strangers are), each held 3 s and closed, a second apart; the
//                     notes give the program's open files (the most, and at the end of the run) and how many
//                     times its output said that an accept failed.
// In place of the table (door_download.h, door_far.h, door_pieces.h, door_newcomer.h, door_states.h,
// door_together.h and door_shop.h tell what they do):
//   --download[=line,outage,reader,far]  the program's download over a shop's line of --line-kbit=64 whose
//                     ends queue --line-queue=6000 bytes, cut for each of --outage-seconds=3.5, or over a far
//                     line of --far-mbit=100 with each round trip of --far-rtt=150,300 (ms);
//   --pieces[=pieces,pieces-bursts,whole-late,whole]  ADMIN's login in pieces, late or whole, --tries=10 of
//                     each way, beside bursts, or beside strangers of each kind given by --kinds;
//   --newcomer        a newcomer's download beside strangers of each kind given by --kinds (--tries of it,
//                     read as fast as it comes, or --newcomer-kb=N a second for --seconds at the most);
//   --states          the memory of the server's port in every TCP state, and the program's open files,
//                     beside strangers of each kind given by --kinds, for --seconds;
//   --download=far --kinds=...  the far line's downloads beside strangers of each kind on the server's own
//                     loopback, --tries of each, and the send buffer of the download's socket at the server;
//   --together=K      K whole logins at once from 127.0.0.1, --tries times, beside strangers of each kind
//                     given by --kinds, or beside --bursts begun 0.3 s before them, or both (with --newcomer: K
//                     newcomers' downloads at once);
//   --shop=N          a shop's N counters behind 127.0.0.1 logging in, asking and logging out for --seconds
//                     beside strangers of each kind given by --kinds.
//   --accept-rate[=connect-close,silent]  the connections a second that the server's accept loop takes
//                     beside a bare accept loop's, from --threads=8 clients on --client-cpus=0-3 (each with
//                     --in-flight=256 connects under way, or holding --hold=256 silent ones), the accepting side
//                     on --server-cpus=4-7; --before=PATH measures a second server program beside it;
//                     --realtime, on a busy machine: the accepting side under SCHED_FIFO, the clients at nice -20.
//   --table           every honest client beside every crowd (door_table.h), on the program and on the build
//                     before (--before=PATH) side by side, each program in a network of its own (the server, the
//                     strangers and the shop in network namespaces joined by veth pairs of MTU 1500 with no
//                     segmentation offload, the shop's line --shop-mbit=50; as root), and the cells the build
//                     before held that the program lost: the programs under --file-limit=512 unless given (0: the
//                     benchmark's own), crowds of --count strangers (three times the clients that may wait outside
//                     under the limit when not given) of --kinds (the table's sixteen when not given) from each of
//                     --spreads=1,F,each (F: as many addresses as keep each under a fourth of those that may wait;
//                     Q: a quarter of the crowd, 250 at most), the rows of the crowds given by --loopback[=kinds]
//                     again on the loopback, the honest clients of --columns (all when not given), --tries of the
//                     logins and the newcomer's downloads, the shop and the readers for --cell-seconds=8,
//                     --parallel=8 programs at once; the far and the after- columns beside the crowds that take
//                     replies, or beside every one with --far-every-row; each cell run again until its verdict is
//                     stable, --confirm=4 runs more at the most (with --confirm-neither, a cell held by neither
//                     once more too).
//
// Usage: door_bench server-program [--seconds=10] [--interval=50] [--timeout=20]
//                   [--kinds=silent,stalling,...] [--multiples=2,10,100] [--count=N] [--addresses=N|each]
//                   [--limits=1,8] [--program-mb=5] [--no-baseline] [--memory] [--file-limit=N] [--bursts=N,...]
//                   [--download[=...]] [--line-kbit=64] [--line-queue=6000] [--outage-seconds=3.5,...]
//                   [--far-rtt=150,300] [--far-mbit=100] [--pieces[=...]] [--tries=10]
//                   [--newcomer] [--newcomer-kb=N] [--states] [--together=K] [--shop=N]
//                   [--accept-rate[=...]] [--threads=8] [--in-flight=256] [--hold=256] [--client-cpus=0-3]
//                   [--server-cpus=4-7] [--before=PATH] [--realtime]
//                   [--table] [--cell-seconds=8] [--parallel=8] [--spreads=1,F,each] [--columns=...] [--far-every-row]
//                   [--confirm=4] [--confirm-neither] [--loopback[=kinds]] [--shop-mbit=50]
// Prints a table in Markdown, a row per run; the progress goes to the error output.
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/door_accept.h"
#include "bench/door_burst.h"
#include "bench/door_download.h"
#include "bench/door_far.h"
#include "bench/door_figures.h"
#include "bench/door_memory.h"
#include "bench/door_newcomer.h"
#include "bench/door_options.h"
#include "bench/door_pieces.h"
#include "bench/door_repeat.h"
#include "bench/door_server.h"
#include "bench/door_shop.h"
#include "bench/door_states.h"
#include "bench/door_stranger.h"
#include "bench/door_table.h"
#include "bench/door_together.h"
#include "bench/door_wire.h"
#include "bench/temp_folder.h"

namespace {

// ---- options ----

std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> items;
    size_t from = 0;
    while (from <= text.size()) {
        size_t comma = text.find(',', from);
        if (comma == std::string::npos) {
            comma = text.size();
        }
        if (comma > from) {
            items.push_back(text.substr(from, comma - from));
        }
        from = comma + 1;
    }
    return items;
}

std::vector<int> numberList(const std::string& text) {
    std::vector<int> numbers;
    for (const std::string& item : splitList(text)) {
        numbers.push_back(std::stoi(item));
    }
    return numbers;
}

// The names of the list, all of them when it is empty or `all`; throws at a name not among them.
std::vector<std::string> chosen(const std::string& value, const std::vector<std::string>& all, const char* what) {
    if (value.empty() || value == "all") {
        return all;
    }
    std::vector<std::string> names = splitList(value);
    for (const std::string& name : names) {
        if (std::find(all.begin(), all.end(), name) == all.end()) {
            throw std::invalid_argument(std::string("no ") + what + " " + name);
        }
    }
    return names;
}

options parse(int argc, char** argv) {
    options o;
    if (argc < 2 || argv[1][0] == '-') {
        throw std::invalid_argument("the server program is missing");
    }
    char resolved[PATH_MAX];
    if (realpath(argv[1], resolved) == nullptr || access(resolved, X_OK) != 0) {
        throw std::invalid_argument(std::string("no program ") + argv[1]);
    }
    o.program = resolved;
    for (int i = 2; i < argc; i++) {
        const std::string arg = argv[i];
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : arg.substr(equals + 1);
        if (name == "--seconds") {
            o.seconds = std::stod(value);
        } else if (name == "--interval") {
            o.intervalMs = std::stoi(value);
        } else if (name == "--timeout") {
            o.timeoutSeconds = std::stoi(value);
        } else if (name == "--kinds") {
            // None at all (--kinds=): the run without strangers alone.
            o.kinds = value.empty() ? std::vector<std::string>{} : chosen(value, allKinds, "kind of stranger");
            o.kindsGiven = true;
        } else if (name == "--multiples") {
            o.multiples = numberList(value);
        } else if (name == "--count") {
            o.count = std::stoi(value);
        } else if (name == "--addresses") {
            o.addresses = value == "each" ? oneAddressEach : std::stoi(value);
        } else if (name == "--limits") {
            o.limits = numberList(value);
        } else if (name == "--program-mb") {
            o.programBytes = size_t(std::stod(value) * (1 << 20));
        } else if (name == "--no-baseline") {
            o.baseline = false;
        } else if (name == "--memory") {
            o.memory = true;
        } else if (name == "--file-limit") {
            o.fileLimit = std::stoi(value);
            o.fileLimitGiven = true;
        } else if (name == "--bursts") {
            o.bursts = numberList(value);
        } else if (name == "--download") {
            o.downloads = value.empty() ? usualDownloads : chosen(value, allDownloads, "download");
        } else if (name == "--line-kbit") {
            o.lineKilobits = std::stoi(value);
        } else if (name == "--line-queue") {
            o.lineQueueBytes = std::stoi(value);
        } else if (name == "--outage-seconds") {
            o.outageSeconds.clear();
            for (const std::string& item : splitList(value)) {
                o.outageSeconds.push_back(std::stod(item));
            }
        } else if (name == "--far-rtt") {
            o.farRoundTripsMs = numberList(value);
        } else if (name == "--far-mbit") {
            o.farMegabits = std::stoi(value);
        } else if (name == "--pieces") {
            // Alone: the ways beside bursts, or beside strangers when --kinds is given (decided below).
            o.pieces = value.empty() ? std::vector<std::string>{""} : chosen(value, allPieces, "way of logging in");
        } else if (name == "--tries") {
            o.tries = std::stoi(value);
        } else if (name == "--newcomer") {
            o.newcomer = true;
        } else if (name == "--newcomer-kb") {
            o.newcomerKilobytes = std::stoi(value);
        } else if (name == "--states") {
            o.states = true;
        } else if (name == "--together") {
            o.together = std::stoi(value);
        } else if (name == "--shop") {
            o.shopCounters = std::stoi(value);
        } else if (name == "--accept-rate") {
            o.acceptCrowds = chosen(value, allAcceptCrowds, "crowd");
        } else if (name == "--threads") {
            o.threads = std::stoi(value);
        } else if (name == "--in-flight") {
            o.inFlight = std::stoi(value);
        } else if (name == "--hold") {
            o.hold = std::stoi(value);
        } else if (name == "--client-cpus") {
            o.clientCpus = value;
        } else if (name == "--realtime") {
            o.realtime = true;
        } else if (name == "--server-cpus") {
            o.serverCpus = value;
        } else if (name == "--before") {
            char before[PATH_MAX];
            if (realpath(value.c_str(), before) == nullptr || access(before, X_OK) != 0) {
                throw std::invalid_argument("no program " + value);
            }
            o.before = before;
        } else if (name == "--table") {
            o.table = true;
        } else if (name == "--cell-seconds") {
            o.cellSeconds = std::stod(value);
        } else if (name == "--parallel") {
            o.parallel = std::stoi(value);
        } else if (name == "--spreads") {
            o.spreads.clear();
            for (const std::string& item : splitList(value)) {
                o.spreads.push_back(item == "each" ? oneAddressEach
                                    : item == "Q"  ? quarterSpread
                                    : item == "F"  ? underAFourthSpread
                                                   : std::stoi(item));
            }
        } else if (name == "--loopback") {
            o.loopbackKinds = value.empty() ? allKinds : chosen(value, allKinds, "kind of stranger");
        } else if (name == "--shop-mbit") {
            o.shopMegabits = std::stoi(value);
        } else if (name == "--columns") {
            o.columns = chosen(value, tableColumns, "column");
        } else if (name == "--far-every-row") {
            o.farEveryRow = true;
        } else if (name == "--confirm") {
            o.confirmRuns = std::stoi(value);
        } else if (name == "--confirm-neither") {
            o.confirmNeither = true;
        } else {
            throw std::invalid_argument("unknown option " + arg);
        }
    }
    for (int limit : o.limits) {
        if (limit < 1 || limit > 1000) {
            throw std::invalid_argument("logins allowed are 1 to 1000");
        }
    }
    const bool besideStrangers = o.kindsGiven && !o.kinds.empty();
    if (o.pieces == std::vector<std::string>{""}) {
        o.pieces = besideStrangers ? piecesBesideStrangers : piecesBesideBursts;
    }
    if (besideStrangers && std::find(o.pieces.begin(), o.pieces.end(), "pieces-bursts") != o.pieces.end()) {
        throw std::invalid_argument("a login beside strangers has no bursts: pieces-bursts goes without --kinds");
    }
    if ((o.newcomer || o.states) && !besideStrangers) {
        throw std::invalid_argument("--newcomer and --states measure beside strangers: give --kinds");
    }
    if ((o.addresses < 0 && o.addresses != oneAddressEach) || o.addresses > 1000000 || o.count < 0) {
        throw std::invalid_argument("--addresses is 1 to 1000000 or each, --count a number of strangers");
    }
    if (o.together < 0 || o.shopCounters < 0 || (o.together > 0 && o.shopCounters > 0)) {
        throw std::invalid_argument("--together and --shop are numbers of counters, one of them at a time");
    }
    if (o.table && !o.fileLimitGiven) {
        o.fileLimit = 512;  // the table's quick rows: a crowd of a few dozen to a few hundred fills the door
    }
    if (o.table && (o.parallel < 1 || o.cellSeconds <= 0 || o.tries < 1 || o.confirmRuns < 0 || o.shopMegabits < 1)) {
        throw std::invalid_argument("--parallel and --tries are 1 or more, --cell-seconds above 0, --confirm 0 on");
    }
    if (besideStrangers && !o.downloads.empty() && o.downloads != std::vector<std::string>{"far"}) {
        throw std::invalid_argument("a download beside strangers goes over the far line alone: --download=far");
    }
    return o;
}

// ---- a run ----

struct runFigures {
    std::vector<double> loginMs;  // every login's time, the unanswered at the timeout
    size_t unanswered = 0;        // no reply within the timeout, or the connection closed without one
    size_t closedUnanswered = 0;  // of them, closed
    size_t requests = 0;
    size_t requestsLost = 0;
    size_t refusedAtLimit = 0;
    size_t refusedOtherwise = 0;  // refused logins of another text (a locked id)
    uint64_t strangerConnects = 0;
    std::string notes;
    memoryReading memoryBefore;   // with --memory: before the strangers start
    memoryReading memorySettled;  // and once they have settled
};

class employee {
  public:
    employee(int port, const options& o, runFigures& figures) : port(port), o(o), figures(figures) {}

    // Connection A (timed login, a request when logged in, the logout) and at once connection B.
    void attempt() {
        int32_t oid = timedLogin([&](employeeLink& a, int32_t admin) {
            figures.requests++;
            std::string reply;
            const auto asked = benchClock::now();
            const outcome got = a.ask(ownRecordRequest(admin), &reply);
            if (got != outcome::answered) {
                figures.requestsLost++;
                std::fprintf(stderr, "  a request of ADMIN right after its login: %s after %.0f ms\n",
                             got == outcome::closed ? "closed without a reply" : "no reply",
                             std::chrono::duration<double, std::milli>(benchClock::now() - asked).count());
            }
            a.ask(frame(logoutCode), nullptr);
        });
        if (oid > 0) {
            timedLogin([](employeeLink& b, int32_t) { b.ask(frame(logoutCode), nullptr); });
        }
    }

  private:
    // Logs ADMIN in on a new connection, timing it, and does the work there when logged in; the oid, or 0.
    int32_t timedLogin(const std::function<void(employeeLink&, int32_t)>& work) {
        const auto started = benchClock::now();
        const auto timeout = std::chrono::seconds(o.timeoutSeconds);
        employeeLink link(port, loopback(0, 1), started + timeout);
        const oneLogin login = logIn(link, "ADMIN", "PAVOK");
        if (login.got == outcome::answered) {
            figures.loginMs.push_back(std::chrono::duration<double, std::milli>(benchClock::now() - started).count());
        } else {
            figures.loginMs.push_back(double(o.timeoutSeconds) * 1000);
            figures.unanswered++;
            figures.closedUnanswered += login.got == outcome::closed ? 1 : 0;
            return 0;
        }
        if (login.oid <= 0) {
            (login.atLimit ? figures.refusedAtLimit : figures.refusedOtherwise)++;
            return 0;
        }
        link.setDeadline(benchClock::now() + timeout);  // the steps after the login have a timeout of their own
        work(link, login.oid);
        return login.oid;
    }

    int port;
    const options& o;
    runFigures& figures;
};

// The idle employees: logged in before the strangers come, each asking for its own record every 30 seconds
// and once more at the end.
class idleEmployees {
  public:
    idleEmployees(int port, int count, const options& o) : o(o) {
        for (int i = 1; i <= count; i++) {
            const auto deadline = benchClock::now() + std::chrono::seconds(o.timeoutSeconds);
            // Their own addresses, apart from the strangers' and the measured employee's.
            auto link = std::make_unique<idleLink>(port, loopback(1, i), deadline);
            const std::string id = "CLERK" + std::to_string(i);
            const oneLogin login = logIn(*link->link, id.c_str(), idlePassword);
            if (login.got != outcome::answered || login.oid <= 0) {
                throw std::runtime_error("idle employee " + id + " could not log in");
            }
            link->oid = login.oid;
            links.push_back(std::move(link));
        }
        if (!links.empty()) {
            const auto poll = std::chrono::seconds(30);
            poller = std::make_unique<repeatedWork>(benchClock::now() + poll, poll, [this] {
                askAll();
                return true;
            });
        }
    }
    // Stops the polls; the last round of requests, and how many of all went unanswered.
    size_t finish(size_t& asked) {
        poller.reset();
        askAll();
        asked = requests;
        return lost;
    }

  private:
    struct idleLink {
        idleLink(int port, in_addr_t source, benchClock::time_point deadline)
            : link(std::make_unique<employeeLink>(port, source, deadline)) {}
        std::unique_ptr<employeeLink> link;
        int32_t oid = 0;
        bool gone = false;
    };

    void askAll() {
        for (auto& idle : links) {
            if (idle->gone) {
                continue;
            }
            requests++;
            std::string reply;
            idle->link->setDeadline(benchClock::now() + std::chrono::seconds(o.timeoutSeconds));
            const outcome got = idle->link->ask(ownRecordRequest(idle->oid), &reply);
            if (got != outcome::answered) {
                std::fprintf(stderr, "  a request of an idle employee: %s\n",
                             got == outcome::closed ? "closed without a reply" : "no reply");
                lost++;
                idle->gone = true;
            }
        }
    }

    const options& o;
    std::vector<std::unique_ptr<idleLink>> links;
    std::unique_ptr<repeatedWork> poller;
    size_t requests = 0;
    size_t lost = 0;
};

// ---- what a run watches ----

const std::chrono::milliseconds burstHold{3000};

// What a run watches while it goes, in a thread of its own: the program's open files every 100 ms (the
// most of them), and from a time on the TCP memory every half second.
class runWatch {
  public:
    runWatch(serverProgram& server, bool files) : server(server) {
        if (files) {
            start();
        }
    }

    // The TCP memory of the server's port is read from then on.
    void readMemoryFrom(int port, benchClock::time_point from) {
        {
            std::lock_guard<std::mutex> guard(mutex);
            memoryPort = port;
            nextMemory = from;
        }
        if (!watching) {
            start();
        }
    }
    // The medians of the memory read until now.
    memoryReading settledMemory() {
        std::lock_guard<std::mutex> guard(mutex);
        return readings.empty() ? memoryReading{} : medianOf(readings);
    }
    // The program's open files, the most and now, and how many times its output said that an accept failed.
    std::string filesNote() {
        watching.reset();
        const std::string log = server.log();
        size_t failures = 0;
        for (size_t at = log.find("accept failed"); at != std::string::npos; at = log.find("accept failed", at + 1)) {
            failures++;
        }
        return "files at most " + std::to_string(mostFiles) + ", " + std::to_string(server.openFiles()) +
               " at the end; 'accept failed' said " + std::to_string(failures) + " times";
    }

  private:
    void start() {
        watching = std::make_unique<repeatedWork>(benchClock::now(), ms(100), [this] {
            mostFiles = std::max(mostFiles, server.openFiles());
            std::unique_lock<std::mutex> lock(mutex);
            const auto now = benchClock::now();
            if (memoryPort != 0 && now >= nextMemory) {
                nextMemory = now + ms(500);
                lock.unlock();
                const memoryReading reading = readMemory(memoryPort);
                lock.lock();
                readings.push_back(reading);
            }
            return true;
        });
    }

    serverProgram& server;
    std::mutex mutex;
    int mostFiles = 0;
    int memoryPort = 0;
    benchClock::time_point nextMemory;
    std::vector<memoryReading> readings;
    std::unique_ptr<repeatedWork> watching;  // last, so that it goes first
};

// ---- a run and its row ----

int idleCountFor(int logins) { return std::min(clerks, logins - 1); }

// The strangers of a run: --count, or the multiple times the server's connection slots (the logins allowed
// and one).
int strangerCount(const options& o, const std::string& kind, int multiple, int logins) {
    return kind.empty() ? 0 : o.count > 0 ? o.count : multiple * (logins + 1);
}

runFigures runOnce(const options& o, const std::string& kind, int multiple, int logins) {
    return inTempFolder("sudora-door", [&](const std::string& folder) {
        runFigures figures;
        startedServer program(o.program, folder, logins, o.programBytes, o.programFiles);
        const int port = program.port;
        serverProgram& server = *program.server;
        const bool watchFiles = !o.bursts.empty() || o.fileLimit > 0;
        runWatch watch(server, watchFiles);
        idleEmployees idle(port, idleCountFor(logins), o);
        {
            // The employee's counter has logged in before, as a counter that the shop works at has.
            employeeLink before(port, loopback(0, 1), benchClock::now() + std::chrono::seconds(o.timeoutSeconds));
            if (logIn(before, "ADMIN", "PAVOK").oid <= 0) {
                throw std::runtime_error("ADMIN could not log in before the run");
            }
            before.ask(frame(logoutCode), nullptr);
        }
        if (o.memory) {
            std::vector<memoryReading> readings;
            for (int i = 0; i < 5; i++) {
                std::this_thread::sleep_for(ms(i == 0 ? 0 : 500));
                readings.push_back(readMemory(port));
            }
            figures.memoryBefore = medianOf(readings);
        }

        const int count = strangerCount(o, kind, multiple, logins);
        strangerCrowd strangers(kind, count, o.addresses, port, o.programBytes);
        if (count > 0) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        for (int connections : o.bursts) {
            connectionBurst burst(port, connections, burstHold, o.addresses);
            std::fprintf(stderr, "  a burst of %d: %d came through\n", connections, burst.finish());
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }

        employee admin(port, o, figures);
        const auto started = benchClock::now();
        const auto end = started + std::chrono::duration_cast<benchClock::duration>(std::chrono::duration<double>(o.seconds));
        if (o.memory) {
            watch.readMemoryFrom(port, started + (end - started) / 2);
        }
        for (auto next = started; benchClock::now() < end;) {
            admin.attempt();
            next = std::max(next + ms(o.intervalMs), benchClock::now());
            std::this_thread::sleep_until(next);
        }
        figures.memorySettled = watch.settledMemory();
        figures.strangerConnects = strangers.finish();
        size_t idleRequests = 0;
        figures.requestsLost += idle.finish(idleRequests);
        figures.requests += idleRequests;

        if (watchFiles) {
            figures.notes = watch.filesNote();
        }
        addNote(figures.notes, stopNote(server));
        return figures;
    });
}

void printRow(const options& o, const std::string& kind, int multiple, int logins, const runFigures& f) {
    const int count = strangerCount(o, kind, multiple, logins);
    std::string strangers = kind.empty() ? "none"
                            : o.count > 0 ? std::to_string(count)
                                          : std::to_string(multiple) + timesSign + " (" + std::to_string(count) + ")";
    if (!kind.empty() && o.addresses > 0) {
        strangers += " from " + std::to_string(std::min(o.addresses, count)) +
                     (o.addresses == 1 ? " address" : " addresses");
    }
    std::printf("| %s | %s | %d | %zu | %s | %s | %s | %zu (%zu) | %zu of %zu | %zu | %zu | %s |\n",
                kind.empty() ? "none" : kind.c_str(), strangers.c_str(), logins, f.loginMs.size(),
                timeText(percentile(f.loginMs, 0.5), o.timeoutSeconds).c_str(),
                timeText(percentile(f.loginMs, 0.99), o.timeoutSeconds).c_str(),
                timeText(percentile(f.loginMs, 1.0), o.timeoutSeconds).c_str(), f.unanswered, f.closedUnanswered,
                f.requestsLost, f.requests, f.refusedAtLimit, f.refusedOtherwise, f.notes.c_str());
    std::fflush(stdout);
}

// A row of the memory table: the TCP memory before the strangers and once they have settled, and for each.
void printMemoryRow(const options& o, const std::string& kind, int multiple, int logins, const runFigures& f) {
    const int count = strangerCount(o, kind, multiple, logins);
    const memoryReading& before = f.memoryBefore;
    const memoryReading& settled = f.memorySettled;
    auto each = [count](double change, double scale) {
        char text[32];
        snprintf(text, sizeof text, "%.1f", change / scale / count);
        return count == 0 ? std::string("") : std::string(text);
    };
    const double pages = settled.systemPages - before.systemPages;
    std::printf("| %s | %d | %d | %.0f | %.0f | %s | %s | %.0f | %s | %s |\n", kind.empty() ? "none" : kind.c_str(),
                count, logins, before.systemPages, settled.systemPages, each(pages, 1).c_str(),
                each(pages * 4, 1).c_str(), settled.serverSockets,
                each(settled.serverEndBytes - before.serverEndBytes, 1024).c_str(),
                each(settled.strangersEndBytes - before.strangersEndBytes, 1024).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    options o;
    try {
        o = parse(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr,
                     "%s\nusage: door_bench server-program [--seconds=10] [--interval=50] [--timeout=20]\n"
                     "         [--kinds=all|silent,stalling,never-reads,slow-reader,pipelining,downloads,guesses,"
                     "connect-close,\n"
                     "                  trickling,slow-1k,pipelined-guesses,pipelined-nobody,stops-at-300k,\n"
                     "                  slow-1k-once,slow-2k,chunks-0.9s,silent-stream,slow-1k-at-once,\n"
                     "                  slow-2k-at-once,chunks-7.9s,trickling-0.9s,silent-90ms]\n"
                     "         [--multiples=2,10,100] [--count=N] [--addresses=N|each] [--limits=1,8]\n"
                     "         [--program-mb=5]"
                     " [--no-baseline] [--memory] [--file-limit=N] [--bursts=N,...]\n"
                     "         [--download[=line,outage,reader,far]] [--line-kbit=64] [--line-queue=6000]\n"
                     "         [--outage-seconds=3.5,...] [--far-rtt=150,300] [--far-mbit=100]\n"
                     "         [--pieces[=pieces,pieces-bursts,whole-late,whole]] [--tries=10]\n"
                     "         [--newcomer] [--newcomer-kb=N] [--states] [--together=K] [--shop=N]\n"
                     "         [--accept-rate[=connect-close,silent]] [--threads=8] [--in-flight=256] [--hold=256]\n"
                     "         [--client-cpus=0-3] [--server-cpus=4-7] [--before=PATH] [--realtime]\n"
                     "         [--table [--before=PATH] [--file-limit=512] [--count=3 times those waiting] "
                     "[--cell-seconds=8]\n"
                     "                  [--parallel=8] [--spreads=1,F,Q,each] [--tries=10] [--kinds=the table's]\n"
                     "                  [--columns=whole,halves,shop,newcomer,far,reader-4k,reader-8k,reader-16k,\n"
                     "                             after-unread,after-paused,after-slow-line] [--far-every-row]\n"
                     "                  [--confirm=4] [--confirm-neither] [--loopback[=kinds]] [--shop-mbit=50]]\n",
                     e.what());
        return 2;
    }
    // The strangers' sockets are the benchmark's; the program keeps the limit it was started with, or the
    // one asked for.
    rlimit starting{};
    getrlimit(RLIMIT_NOFILE, &starting);
    o.programFiles = starting;
    if (o.fileLimit > 0) {
        o.programFiles.rlim_cur = o.programFiles.rlim_max = rlim_t(o.fileLimit);
    }
    rlimit raised = starting;
    raised.rlim_cur = raised.rlim_max;
    setrlimit(RLIMIT_NOFILE, &raised);
    signal(SIGPIPE, SIG_IGN);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");

    try {
        if (o.table) {
            measureTable(o);
            return 0;
        }
        if (!o.acceptCrowds.empty()) {
            measureAcceptRate(o);
            return 0;
        }
        if (!o.downloads.empty()) {
            if (o.kindsGiven && !o.kinds.empty()) {
                measureFarBesideCrowd(o);
            } else {
                measureDownloads(o);
            }
            return 0;
        }
        if (!o.pieces.empty()) {
            measureLoginsInPieces(o);
            return 0;
        }
        if (o.newcomer) {
            measureNewcomerDownloads(o);
            return 0;
        }
        if (o.states) {
            measurePortStates(o);
            return 0;
        }
        if (o.shopCounters > 0) {
            measureShop(o);
            return 0;
        }
        if (o.together > 0) {
            measureLoginsTogether(o);
            return 0;
        }
        std::printf("%s, %s, load average %s at the start; %.0f s a run, a login every %d ms, timeout %d s, "
                    "program file %.1f MB",
                    o.program.c_str(), dateNow().c_str(), loadAverage().c_str(), o.seconds, o.intervalMs,
                    o.timeoutSeconds, double(o.programBytes) / (1 << 20));
        if (o.fileLimit > 0) {
            std::printf(", the program's limit of open files %d", o.fileLimit);
        }
        for (size_t i = 0; i < o.bursts.size(); i++) {
            std::printf("%s%d", i == 0 ? ", bursts of " : ", ", o.bursts[i]);
        }
        std::printf("%s\n\n", o.bursts.empty() ? "" : " silent connections held 3 s before the employee's time");
        std::printf("| strangers | multiple (count) | logins allowed | logins | p50 | p99 | max | unanswered (closed) "
                    "| requests lost | refused at the limit | refused otherwise | notes |\n");
        std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|\n");
        std::fflush(stdout);
        struct memoryRow {
            std::string kind;
            int multiple;
            int logins;
            runFigures figures;
        };
        std::vector<memoryRow> memoryRows;
        for (int logins : o.limits) {
            std::vector<std::pair<std::string, int>> runs;
            if (o.baseline) {
                runs.push_back({"", 0});
            }
            for (const std::string& kind : o.kinds) {
                for (int multiple : o.count > 0 ? std::vector<int>{0} : o.multiples) {
                    runs.push_back({kind, multiple});
                }
            }
            for (const auto& [kind, multiple] : runs) {
                if (kind.empty()) {
                    std::fprintf(stderr, "%d logins allowed, no strangers...\n", logins);
                } else if (o.count > 0) {
                    std::fprintf(stderr, "%d logins allowed, %d %s...\n", logins, o.count, kind.c_str());
                } else {
                    std::fprintf(stderr, "%d logins allowed, %s %d%s the slots...\n", logins, kind.c_str(),
                                 multiple, timesSign);
                }
                const runFigures figures = runOnce(o, kind, multiple, logins);
                std::fprintf(stderr, "  %zu logins, the strangers connected %llu times; load average %s\n",
                             figures.loginMs.size(), static_cast<unsigned long long>(figures.strangerConnects),
                             loadAverage().c_str());
                printRow(o, kind, multiple, logins, figures);
                if (o.memory) {
                    memoryRows.push_back({kind, multiple, logins, figures});
                }
            }
        }
        if (o.memory) {
            std::printf("\n| strangers | count | logins allowed | TCP memory before (pages) | settled (pages) | "
                        "pages a stranger | KB a stranger | sockets at the server's port | its end, KB a stranger | "
                        "the strangers' end, KB a stranger |\n");
            std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
            for (const memoryRow& row : memoryRows) {
                printMemoryRow(o, row.kind, row.multiple, row.logins, row.figures);
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("\nload average %s at the end\n", loadAverage().c_str());
    return 0;
}
