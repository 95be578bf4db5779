/*
 * Measures how many TCP connections a second a listening process takes, and how logins fare while
 * silent connections crowd it, and prints the results as tables. measureAcceptRate sets up the
 * network and the pinning first, since the threads and child processes started later inherit them.
 * For each row startAccepting starts the accepting side, a bareLoop or the server program, on its
 * own processors, and measureCrowd sets a clientCrowd of threads on its port. The system's
 * counters, the processor times and the clients' counts run on from before the measured time, so
 * each is read at both ends of it and the row keeps the difference. The rows run one after
 * another, and each is printed as soon as it is done.
 */
#include "bench/door_accept.h"

#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/door_figures.h"
#include "bench/door_repeat.h"
#include "bench/door_server.h"
#include "bench/door_wire.h"
#include "bench/temp_folder.h"
#include "bench/thousands.h"

namespace {

// A connect not through by then met the full listen queue: its SYN was dropped, and would be sent again only
// after a second.
const ms connectDeadline{100};
// Slept through before the first readings are taken, so what the crowd does while it builds up is
// in neither the counts nor the connect times.
const auto warmUp = std::chrono::seconds(1);
// With a wait of 20 s at most and a login begun every 100 ms, about 200 logins can be under way at
// once, each on a thread of its own.
const ms loginEvery{100};
const int loginTimeoutSeconds = 20;
const int loginsAllowed = 8;
// Taken for the soft and the hard limit of the silent rows when the options give no file limit.
const int silentFileLimit = 1024;

// ---- processors ----

struct processors {
    // Holds the same processors as the list: the set is what the affinity calls take, the list is
    // what threads are dealt out over and what busyShare sums.
    cpu_set_t set;
    std::vector<int> list;  // in order
    std::string text;       // as given, or what was used in its place
};

// The processors of a list such as 0-3 or 0,2,4-5 that this process may run on; all it may run on when none of
// them is here.
processors processorsOf(const std::string& given) {
    // This is the calling thread's affinity at this moment, so the function has to run before that
    // thread is pinned; afterwards only the pinned processors would count as allowed.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    processors p;
    CPU_ZERO(&p.set);
    std::stringstream items(given);
    for (std::string item; std::getline(items, item, ',');) {
        if (item.empty()) {
            continue;
        }
        const size_t dash = item.find('-');
        // std::stoi throws on an item that does not begin with a number, so a malformed list ends
        // the run instead of being passed over.
        const int first = std::stoi(item.substr(0, dash));
        const int last = dash == std::string::npos ? first : std::stoi(item.substr(dash + 1));
        for (int cpu = first; cpu <= last && cpu < CPU_SETSIZE; cpu++) {
            // The look at p.set keeps a processor from being listed twice: "0-3,2" gives 0, 1, 2,
            // 3. Where only 0 and 1 are allowed it gives 0, 1, while the text stays "0-3,2".
            if (cpu >= 0 && CPU_ISSET(cpu, &allowed) && !CPU_ISSET(cpu, &p.set)) {
                CPU_SET(cpu, &p.set);
                p.list.push_back(cpu);
            }
        }
    }
    p.text = given;
    // The list is never left empty as long as the process may run somewhere, which the clients
    // rely on when they take a thread's number modulo its size.
    if (p.list.empty()) {
        p.set = allowed;
        for (int cpu = 0; cpu < CPU_SETSIZE; cpu++) {
            if (CPU_ISSET(cpu, &allowed)) {
                p.list.push_back(cpu);
            }
        }
        p.text = "any (none of " + given + " here)";
    }
    return p;
}

// The calling thread from now on runs on these processors only; what it starts inherits them.
void pinThread(const cpu_set_t& set) { sched_setaffinity(0, sizeof set, &set); }

void pinThreadTo(int cpu) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    pinThread(one);
}

// A line of /proc/PID/status: "Cpus_allowed_list", ...
std::string statusLine(pid_t pid, const std::string& name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        // The colon belongs to the match: without it "Cpus_allowed" would also be found at the
        // start of the "Cpus_allowed_list" line. A process that has ended has no file to open, so
        // the loop does not run and the result is empty.
        if (line.rfind(name + ":", 0) == 0) {
            const size_t value = line.find_first_not_of(" \t", name.size() + 1);
            return value == std::string::npos ? "" : line.substr(value);
        }
    }
    return "";
}

// The processors that every thread of the process may run on, as the system lists them ("4-7"), or what
// its threads differ in.
std::string processorsOfProcess(pid_t pid) {
    // Keeps the first thread's list to compare the others with. The walk stops at the first thread
    // that differs, so at most two lists are named.
    std::string first;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream in(task.path() / "status");
        std::string allowed;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("Cpus_allowed_list:", 0) == 0) {
                // sizeof counts the closing null too, hence the 1 taken off: the search for the
                // value starts at index 18, just after the colon.
                allowed = line.substr(line.find_first_not_of(" \t", sizeof "Cpus_allowed_list:" - 1));
            }
        }
        if (first.empty()) {
            first = allowed;
        } else if (allowed != first) {
            return first + " and " + allowed + " (its threads differ)";
        }
    }
    return first;
}

// The newest child of this process that runs the program; 0 when there is none.
pid_t childRunning(const std::string& program) {
    pid_t newest = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string number = entry.path().filename().string();
        // Of the entries in /proc only the processes have names made of digits alone; the others
        // would make std::stol throw or give a wrong number.
        if (number.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const pid_t pid = pid_t(std::stol(number));
        std::error_code unreadable;
        // Only direct children count, not their children. The exe link holds the absolute path
        // with symbolic links resolved, so the program is found only when it is given in that
        // form. A link that cannot be read gives an empty path.
        if (statusLine(pid, "PPid") == std::to_string(getpid()) &&
            std::filesystem::read_symlink(entry.path() / "exe", unreadable).string() == program) {
            newest = std::max(newest, pid);
        }
    }
    return newest;
}

// The processor time of each thread of a process so far (user and system), in the system's ticks.
std::map<int, uint64_t> threadTicks(pid_t pid) {
    // Keyed by the thread's id, so that two readings can be matched thread by thread. A process
    // that is not there, such as pid 0 when no child was found, gives an empty map, and processUse
    // then reports 0%.
    std::map<int, uint64_t> ticks;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream in(task.path() / "stat");
        std::string line;
        std::getline(in, line);
        // The name stands in brackets and may itself hold spaces and brackets, so the last ')' is
        // looked for; counting fields from the start of the line would go wrong on such a name. A
        // thread that ended meanwhile gives an empty line and is skipped.
        const size_t name = line.rfind(')');  // the fields after the thread's name
        if (name == std::string::npos) {
            continue;
        }
        // Two characters on, past ") ", stands field 3, the state, which is why the count starts
        // at 3: after "7 (a b) " the first field read is "S" with i at 3, and the user and system
        // times follow at 14 and 15.
        std::istringstream fields(line.substr(name + 2));
        std::string field;
        uint64_t user = 0, system = 0;
        for (int i = 3; i <= 15 && fields >> field; i++) {
            if (i == 14) {
                user = std::stoull(field);
            } else if (i == 15) {
                system = std::stoull(field);
            }
        }
        ticks[std::stoi(task.path().filename().string())] = user + system;
    }
    return ticks;
}

// What the accepting process took of the processors between two readings: all its threads together and its
// busiest one, in per cent of one processor.
std::string processUse(const std::map<int, uint64_t>& before, const std::map<int, uint64_t>& after, double seconds) {
    const double ticksPerSecond = double(sysconf(_SC_CLK_TCK));
    uint64_t all = 0, busiest = 0;
    for (const auto& [thread, ticks] : after) {
        const auto was = before.find(thread);
        // A thread that started after the first reading counts from zero, and so does one whose
        // earlier figure is higher, which must have been another thread with the same id. The
        // check also keeps the unsigned difference from wrapping. Threads that ended before the
        // second reading are not counted.
        const uint64_t used = ticks - (was != before.end() && was->second <= ticks ? was->second : 0);
        all += used;
        busiest = std::max(busiest, used);
    }
    char text[128];
    // The total can pass 100%: at 100 ticks a second, 1500 ticks within 10 s are 1500 / 100 / 10 =
    // 1.5, printed as 150%.
    snprintf(text, sizeof text, "the accepting process used %.0f%% of a processor, its busiest thread %.0f%%",
             100.0 * double(all) / ticksPerSecond / seconds, 100.0 * double(busiest) / ticksPerSecond / seconds);
    return text;
}

// How much of the time the processors were busy, from /proc/stat: a reading for each processor.
struct processorTimes {
    // The first of a pair is the busy time, the second the whole time. Both add up since the
    // system started, so only the difference of two readings tells anything.
    std::map<int, std::pair<uint64_t, uint64_t>> busyAndAll;  // in the system's ticks
};

processorTimes readProcessorTimes() {
    processorTimes times;
    std::ifstream in("/proc/stat");
    for (std::string line; std::getline(in, line);) {
        // The fourth character must be a digit: that drops the line "cpu ", which sums up all
        // processors, and keeps "cpu0", "cpu1" and so on.
        if (line.rfind("cpu", 0) != 0 || line.size() < 4 || line[3] < '0' || line[3] > '9') {
            continue;
        }
        std::istringstream fields(line.substr(3));
        int cpu = 0;
        fields >> cpu;
        uint64_t all = 0, idle = 0;
        uint64_t value;
        // Stops after eight fields because the guest times that follow are already contained in
        // the first two and would be counted twice. For "cpu3 100 0 50 800 50 0 0 0" the whole is
        // 1000, the idle part 850 and the busy part 150.
        for (int i = 0; i < 8 && fields >> value; i++) {
            all += value;
            if (i == 3 || i == 4) {  // idle, iowait
                idle += value;
            }
        }
        times.busyAndAll[cpu] = {all - idle, all};
    }
    return times;
}

// The busy share of the processors between the readings, in per cent.
double busyShare(const processorTimes& before, const processorTimes& after, const processors& p) {
    uint64_t busy = 0, all = 0;
    // The ticks are summed before dividing, so the result is a mean over the processors: 1000 and
    // 200 busy out of 1000 each give 1200 / 2000, or 60%. One that is missing from either reading
    // is left out of both sums.
    for (int cpu : p.list) {
        const auto b = before.busyAndAll.find(cpu);
        const auto a = after.busyAndAll.find(cpu);
        if (b != before.busyAndAll.end() && a != after.busyAndAll.end()) {
            busy += a->second.first - b->second.first;
            all += a->second.second - b->second.second;
        }
    }
    return all == 0 ? 0 : 100.0 * double(busy) / double(all);
}

// ---- the system's counters ----

// The TCP counters of /proc/net/netstat and /proc/net/snmp (of the process's network), as "TcpExt.ListenDrops",
// "Tcp.OutRsts".
std::map<std::string, uint64_t> tcpCounters() {
    std::map<std::string, uint64_t> counters;
    for (const char* path : {"/proc/net/netstat", "/proc/net/snmp"}) {
        std::ifstream in(path);
        // These files come in pairs of lines, the first with the names and the second with the
        // values in the same order: "TcpExt: A B" over "TcpExt: 0 7" gives TcpExt.A = 0 and
        // TcpExt.B = 7.
        for (std::string names, values; std::getline(in, names) && std::getline(in, values);) {
            std::istringstream n(names), v(values);
            std::string group, check;
            n >> group;
            v >> check;
            // Both lines of a pair must begin with the same group; the groups of the other
            // protocols are passed over. The colon is still part of the group here and is cut off
            // below.
            if (group != check || (group != "TcpExt:" && group != "Tcp:")) {
                continue;
            }
            group.pop_back();
            std::string name;
            long long value;
            // Read as signed numbers, since Tcp's MaxConn is commonly -1.
            while (n >> name && v >> value) {
                counters[group + "." + name] = uint64_t(value);
            }
        }
    }
    return counters;
}

// A counter that this system does not list gives 0 as well, so a 0 in a table can also mean that
// there was nothing to read.
uint64_t counterChange(const std::map<std::string, uint64_t>& before, const std::map<std::string, uint64_t>& after,
                       const std::string& name) {
    const auto b = before.find(name);
    const auto a = after.find(name);
    return b == before.end() || a == after.end() || a->second < b->second ? 0 : a->second - b->second;
}

// A network of this process's own with its loopback up (as root); false when it keeps the system's.
bool ownNetwork() {
    if (unshare(CLONE_NEWNET) != 0) {
        return false;
    }
    // Made after the unshare, so that it belongs to the new network; the interface calls below act
    // on the network of the socket they are given.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    // The request was zeroed, and one byte less than the field is copied, so the name stays
    // null-terminated.
    strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    // The flags are read first and written back with one bit added, so that the interface's other
    // flags stay as they were.
    request.ifr_flags = short(request.ifr_flags | IFF_UP);
    up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    if (fd >= 0) {
        close(fd);
    }
    // Not answered with false: the process has already left the system's network, and with the
    // loopback down no client could reach a server in the new one.
    if (!up) {
        throw std::runtime_error("the loopback of the benchmark's own network did not come up");
    }
    return true;
}

// A count as the tables print it, rounded: 12,345.
std::string thousands(double value) { return withThousands(uint64_t(value + 0.5)); }

// ---- the accepting side ----

volatile sig_atomic_t bareLoopStops = 0;

// A handler may do little more than set such a flag. It is set in the forked child, whose memory
// is its own: the benchmark's copy stays 0, so the next bare loop does not start out stopped.
void stopBareLoop(int) { bareLoopStops = 1; }

// A process that listens and accepts and closes, nothing else, on processors of its own.
class bareLoop {
  public:
    // The child reports over the pipe twice: its port once it listens, read here, and its total of
    // connections when it ends, read by stop(). Both ends close on exec, so programs started later
    // do not keep them open.
    bareLoop(bool byEpoll, int queue, const cpu_set_t& cpus) {
        int pipes[2];
        if (pipe2(pipes, O_CLOEXEC) != 0) {
            throw std::runtime_error("no pipe for the bare loop");
        }
        pid = fork();
        if (pid == 0) {
            ::close(pipes[0]);
            run(pipes[1], byEpoll, queue, cpus);  // system calls alone: the benchmark may have threads
        }
        ::close(pipes[1]);
        // The write end has been closed on this side, so the child holds the only one. If it dies,
        // the read below sees the end of the pipe at once instead of waiting out its 5 s.
        report = pipes[0];
        if (pid < 0 || !readAll(&port, sizeof port, 5000) || port <= 0) {
            throw std::runtime_error("the bare loop did not listen");
        }
    }

    ~bareLoop() { stop(); }
    bareLoop(const bareLoop&) = delete;
    bareLoop& operator=(const bareLoop&) = delete;

    // Chosen by the system and filled in from the child's report.
    int port = 0;
    // Set back to -1 by stop(), which marks the loop as ended.
    pid_t pid = -1;

    // Ends the loop; the connections it accepted in all.
    uint64_t stop() {
        // Makes a second call harmless: measureBareLoop stops the loop for its total, and the
        // destructor calls this again. Without it the signal would go to a negative pid and the
        // pipe would be closed twice.
        if (pid <= 0) {
            return accepted;
        }
        kill(pid, SIGTERM);
        // A blocking accept that the signal came just before waits for one more connection.
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in to = serverAddress(port);
        // This connect only has to arrive, so its result is not looked at. It can itself be
        // accepted and add one to the total.
        connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        // A loop that does not report within 3 s is killed, so that the waitpid below cannot block
        // for good; the total then stays 0 when nothing came.
        if (!readAll(&accepted, sizeof accepted, 3000)) {
            kill(pid, SIGKILL);
        }
        ::close(fd);
        // Collects the child, which would otherwise remain as a zombie.
        waitpid(pid, nullptr, 0);
        ::close(report);
        pid = -1;
        return accepted;
    }

  private:
    [[noreturn]] static void run(int out, bool byEpoll, int queue, const cpu_set_t& cpus) {
        // The child does not outlive the thread that forked it, even when the benchmark is killed
        // and never gets to stop().
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        struct sigaction stopping {};
        stopping.sa_handler = stopBareLoop;  // no SA_RESTART: the accept or the wait ends with EINTR
        sigaction(SIGTERM, &stopping, nullptr);
        sched_setaffinity(0, sizeof cpus, &cpus);
        // Nonblocking for epoll only: the inner loop below takes connections until accept4 finds
        // none, and on a blocking listener that last call would hang there.
        const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (byEpoll ? SOCK_NONBLOCK : 0), 0);
        const int on = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in any = serverAddress(0, htonl(INADDR_ANY));  // as the server's "localhost" listens
        socklen_t length = sizeof any;
        int port = -1;
        // Bound to port 0, the listener gets a free port from the system, and getsockname tells
        // which. When a step fails the port stays -1.
        if (bind(listener, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0 && ::listen(listener, queue) == 0 &&
            getsockname(listener, reinterpret_cast<sockaddr*>(&any), &length) == 0) {
            port = ntohs(any.sin_port);
        }
        // The -1 of a failure is written too, so the benchmark learns of it straight away and not
        // only by its timeout.
        if (write(out, &port, sizeof port) != ssize_t(sizeof port) || port < 0) {
            _exit(1);
        }
        uint64_t accepted = 0;
        if (byEpoll) {
            const int poller = epoll_create1(EPOLL_CLOEXEC);
            epoll_event watched{};
            watched.events = EPOLLIN;
            epoll_ctl(poller, EPOLL_CTL_ADD, listener, &watched);
            while (bareLoopStops == 0) {
                epoll_event event;
                // The signal ends the wait with -1, and the loop then looks at the flag again.
                // Nothing is accepted without an event.
                if (epoll_wait(poller, &event, 1, -1) <= 0) {
                    continue;
                }
                // One wake-up takes everything that is queued, so the cost of the wait is shared
                // by all the connections that came in meanwhile.
                for (int fd; (fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
                    ::close(fd);
                    accepted++;
                }
            }
        } else {
            while (bareLoopStops == 0) {
                // An accept ended by the signal gives -1, is not counted, and leads back to the
                // flag.
                const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    ::close(fd);
                    accepted++;
                }
            }
        }
        [[maybe_unused]] ssize_t written = write(out, &accepted, sizeof accepted);
        // _exit and not exit: the forked copy must not run the benchmark's exit handlers or write
        // out a second time what its output buffers held at the fork.
        _exit(0);
    }

    // True only when all n bytes came within waitMs, counted over the whole call and not for each
    // read. The end of the pipe, an error or the timeout give false, and the bytes read so far
    // stay in the target.
    bool readAll(void* into, size_t n, int waitMs) {
        const auto deadline = benchClock::now() + ms(waitMs);
        for (size_t got = 0; got < n;) {
            pollfd p{report, POLLIN, 0};
            if (poll(&p, 1, millisecondsUntil(deadline)) <= 0) {
                return false;
            }
            const ssize_t r = read(report, static_cast<char*>(into) + got, n - got);
            if (r <= 0) {
                return false;
            }
            got += size_t(r);
        }
        return true;
    }

    // The read end of the pipe, open until stop().
    int report = -1;
    // The child's total, known once stop() has read it; kept so that later calls give it again.
    uint64_t accepted = 0;
};

// ---- the clients ----

enum class crowdKind { connectClose, silent };

// What one client thread counted: the figures while the crowd works, read by the benchmark's thread as they go.
struct alignas(64) clientCounts {
    // The struct is aligned to 64 bytes so that two client threads do not write to the same cache
    // line, which would slow them down and blur what is measured.
    std::atomic<uint64_t> through{0};     // connects that came through
    std::atomic<uint64_t> timedOut{0};    // not through within the deadline
    std::atomic<uint64_t> refused{0};     // failed otherwise (refused, reset in the handshake, no port)
    std::atomic<uint64_t> closedByFin{0};  // silent: the server closed it (a read gives 0)
    std::atomic<uint64_t> closedByReset{0};  // silent: the server reset it
    // Not atomic, unlike the counts, so it is not looked at until finish() has joined the thread.
    std::vector<float> connectMicroseconds;  // of those through while measured, kept by the thread itself
};

// The sums over all client threads at one moment, counted from the crowd's start; measureCrowd
// subtracts two of them.
struct crowdReading {
    uint64_t through = 0, timedOut = 0, refused = 0, closedByFin = 0, closedByReset = 0;
};

// The threads start in the constructor and work until finish() or the destructor, which goes
// through finish() too. Each writes to its own entry of counts, so the clients need no lock among
// themselves.
class clientCrowd {
  public:
    // Numbers below 1 are raised to 1. The initialisers use one another, so the members have to
    // stay declared in this order: spread is worked out from the most connections that can be open
    // at once, for example 4 threads holding 1000 each make 4000.
    clientCrowd(crowdKind kind, int port, const options& o, const processors& cpus)
        : kind(kind), port(port), threadCount(std::max(1, o.threads)), inFlight(std::max(1, o.inFlight)),
          hold(std::max(1, o.hold)),
          spread(addressSpread(o.addresses, threadCount * (kind == crowdKind::silent ? hold : inFlight))),
          counts(size_t(threadCount)) {
        for (int t = 0; t < threadCount; t++) {
            // Threads are dealt out in turn: of 6 threads on processors 0-3, threads 4 and 5 share
            // 0 and 1 with the first two.
            const int cpu = cpus.list[size_t(t) % cpus.list.size()];
            threads.emplace_back([this, t, cpu] {
                pinThreadTo(cpu);
                if (this->kind == crowdKind::silent) {
                    holdSilent(t);
                } else {
                    connectAndClose(t);
                }
            });
        }
    }

    ~clientCrowd() { finish(); }
    clientCrowd(const clientCrowd&) = delete;
    clientCrowd& operator=(const clientCrowd&) = delete;

    // The connect times are kept from now on, or no more.
    void measure(bool on) { measuring = on; }

    // May be called while the clients work. The counts are loaded one after another, so the sums
    // are not of one exact instant.
    crowdReading read() const {
        crowdReading r;
        for (const clientCounts& c : counts) {
            r.through += c.through;
            r.timedOut += c.timedOut;
            r.refused += c.refused;
            r.closedByFin += c.closedByFin;
            r.closedByReset += c.closedByReset;
        }
        return r;
    }

    // Stops the clients, closing what they hold; the connect times kept, in microseconds.
    std::vector<double> finish() {
        // The clients look at this flag once a round, and a round waits about 10 ms at most, so
        // the joins do not take long.
        over = true;
        for (std::thread& t : threads) {
            t.join();
        }
        // With the list empty, a second call, such as the destructor's, joins nothing and gives no
        // times.
        threads.clear();
        std::vector<double> times;
        for (clientCounts& c : counts) {
            times.insert(times.end(), c.connectMicroseconds.begin(), c.connectMicroseconds.end());
            c.connectMicroseconds.clear();
        }
        return times;
    }

    int addresses() const { return spread; }

  private:
    // A nonblocking connect begun from the thread's next address; its socket, or -1 when it failed at once
    // (counted).
    int beginConnect(uint64_t& nextAddress, clientCounts& c) {
        // Thread t starts at address t and goes on in steps of threadCount, so that the threads do
        // not all use the same address at once. With 4 threads and 10 addresses, thread 1 takes 1,
        // 5, 9 and then 13 % 10 = 3.
        const in_addr_t source = strangerAddress(int(nextAddress % uint64_t(spread)), spread);
        nextAddress += uint64_t(threadCount);
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            // A socket that cannot be made, for instance because the process has no file
            // descriptors left, is counted with the refused ones.
            c.refused++;
            return -1;
        }
        const int on = 1;
        // Leaves the choice of the local port to the connect. Otherwise bind would have to pick
        // one before the destination is known, and an address would run out of ports much sooner.
        setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &on, sizeof on);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = source;
        const sockaddr_in to = serverAddress(port);
        // EINPROGRESS is the usual answer of a nonblocking connect and no failure; the caller
        // learns the outcome from poll or epoll.
        if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
            (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS)) {
            ::close(fd);
            c.refused++;
            return -1;
        }
        return fd;
    }

    // Whether the time is kept depends on when the connect came through, not on when it began: one
    // begun late in the warm-up can still be among the times.
    void through(clientCounts& c, benchClock::time_point started, benchClock::time_point now) {
        c.through++;
        if (measuring) {
            c.connectMicroseconds.push_back(float(std::chrono::duration<double, std::micro>(now - started).count()));
        }
    }

    // Keeps inFlight connects under way; each closed as soon as it is through.
    void connectAndClose(int t) {
        clientCounts& c = counts[size_t(t)];
        uint64_t nextAddress = uint64_t(t);
        // poll passes over an entry with a negative descriptor, so -1 marks a free place. The
        // start time of each connect stands at the same index in began.
        std::vector<pollfd> looks(size_t(inFlight), pollfd{-1, POLLOUT, 0});
        std::vector<benchClock::time_point> began(static_cast<size_t>(inFlight));
        while (!over) {
            auto now = benchClock::now();
            // Each free place gets one try a round. One that fails stays free and is tried again
            // in the next round, after the poll.
            for (size_t i = 0; i < looks.size(); i++) {
                if (looks[i].fd < 0) {
                    looks[i].fd = beginConnect(nextAddress, c);
                    began[i] = now;
                }
            }
            // The wait ends at the earliest deadline of a connect under way, and after 10 ms at
            // the latest, so that failed places are tried again and the end of the run is noticed.
            auto soonest = now + ms(10);
            for (size_t i = 0; i < looks.size(); i++) {
                if (looks[i].fd >= 0) {
                    soonest = std::min(soonest, began[i] + connectDeadline);
                }
            }
            // Rounded down to whole milliseconds, so 3.7 ms waits for 3. A deadline that has
            // already passed gives a negative number, which poll would take as a wait without end;
            // the max below turns it into 0.
            const int wait = int(std::chrono::duration_cast<std::chrono::microseconds>(soonest - now).count() / 1000);
            poll(looks.data(), nfds_t(looks.size()), std::max(0, wait));
            now = benchClock::now();
            for (size_t i = 0; i < looks.size(); i++) {
                pollfd& p = looks[i];
                if (p.fd < 0) {
                    continue;
                }
                // Looked at before POLLOUT, because a failed connect is reported as writable as
                // well and would otherwise be counted as through.
                if ((p.revents & (POLLERR | POLLHUP)) != 0) {
                    c.refused++;
                } else if ((p.revents & POLLOUT) != 0) {
                    through(c, began[i], now);
                } else if (now - began[i] >= connectDeadline) {
                    c.timedOut++;
                } else {
                    continue;
                }
                ::close(p.fd);
                // Marks the place as free, and the next round begins a new connect in it.
                p.fd = -1;
                p.revents = 0;
            }
        }
        // Connects still under way at the end are closed without being counted.
        for (pollfd& p : looks) {
            if (p.fd >= 0) {
                ::close(p.fd);
            }
        }
    }

    // Holds up to `hold` connections that send nothing, inFlight of them connecting at most; one that the
    // server closes is connected again.
    void holdSilent(int t) {
        clientCounts& c = counts[size_t(t)];
        uint64_t nextAddress = uint64_t(t);
        // One place for a connection: free while fd is -1, then connecting, then held until the
        // server ends it.
        struct held {
            int fd = -1;
            bool connecting = false;
            benchClock::time_point began;
        };
        std::vector<held> slots(static_cast<size_t>(hold));
        std::vector<size_t> free;
        // Filled from the last index down, so that places are taken from the back starting with 0.
        // The decrement inside the condition lets the unsigned index reach 0 without wrapping.
        for (size_t i = slots.size(); i-- > 0;) {
            free.push_back(i);
        }
        // Equals the number of places whose connecting is true. Every change of that flag has to
        // change this too, or the limit of inFlight no longer holds.
        int connecting = 0;
        const int poller = epoll_create1(EPOLL_CLOEXEC);
        std::vector<epoll_event> events(256);
        // Only for a place in use: releasing one twice would put it on the free list twice, and
        // two connections would then share it.
        auto release = [&](size_t i) {
            ::close(slots[i].fd);  // closing it leaves the watch
            if (slots[i].connecting) {
                connecting--;
            }
            slots[i] = held{};
            free.push_back(i);
        };
        // What the server did to a connection held: closed it (0), reset it, or nothing yet.
        auto lookAtHeld = [&](size_t i) {
            char bytes[64];
            // A look that does not wait. At most 64 bytes are taken; if more is there, the
            // level-triggered watch reports the socket again.
            const ssize_t got = recv(slots[i].fd, bytes, sizeof bytes, MSG_DONTWAIT);
            if (got == 0) {
                c.closedByFin++;
            } else if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
                return;
            } else if (got < 0) {
                (errno == ECONNRESET ? c.closedByReset : c.refused)++;
            } else {
                return;  // the server says something; it is held on
            }
            release(i);
        };
        while (!over) {
            auto now = benchClock::now();
            // Stops at whichever limit comes first. With hold 1000 and inFlight 32, at most 32 are
            // connecting at a time until all 1000 places are taken.
            while (!free.empty() && connecting < inFlight) {
                const size_t i = free.back();
                const int fd = beginConnect(nextAddress, c);
                if (fd < 0) {
                    break;  // tried again after the wait
                }
                // Taken off the free list only now that there is a socket; after a failed start
                // the place simply stays on it.
                free.pop_back();
                slots[i] = held{fd, true, now};
                connecting++;
                epoll_event event{};
                event.events = EPOLLOUT | EPOLLIN | EPOLLRDHUP;
                // The event carries the index of the place and not the descriptor, so that the
                // handling below finds its state directly.
                event.data.u64 = i;
                epoll_ctl(poller, EPOLL_CTL_ADD, fd, &event);
            }
            // The short limit sets how late a missed deadline or the end of the run is noticed. An
            // error gives -1, and the loop over the events then does not run.
            const int count = epoll_wait(poller, events.data(), int(events.size()), 5);
            now = benchClock::now();
            for (int e = 0; e < count; e++) {
                const size_t i = size_t(events[size_t(e)].data.u64);
                const uint32_t what = events[size_t(e)].events;
                // The place was given back while this batch was being handled. New connects begin
                // only in the next round, so an index in the batch cannot mean a newer connection.
                if (slots[i].fd < 0) {
                    continue;
                }
                if (slots[i].connecting) {
                    // An event alone does not say how the connect ended: SO_ERROR gives the reason
                    // of a failure, and 0 together with EPOLLOUT means that it is through.
                    int error = 0;
                    socklen_t length = sizeof error;
                    getsockopt(slots[i].fd, SOL_SOCKET, SO_ERROR, &error, &length);
                    if (error != 0 || (what & EPOLLOUT) == 0) {
                        c.refused++;
                        release(i);
                        continue;
                    }
                    through(c, slots[i].began, now);
                    slots[i].connecting = false;
                    connecting--;
                    // EPOLLOUT has to go from the watch: an idle connected socket is writable all
                    // the time, and every wait would return at once.
                    epoll_event event{};
                    event.events = EPOLLIN | EPOLLRDHUP;
                    event.data.u64 = i;
                    epoll_ctl(poller, EPOLL_CTL_MOD, slots[i].fd, &event);
                    // When the same event also tells of data or of a close, the connection is
                    // looked at right away; otherwise there is nothing to read yet.
                    if ((what & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) == 0) {
                        continue;
                    }
                }
                lookAtHeld(i);
            }
            // Looks for connects past their deadline, for which no event comes. As release()
            // lowers the count, the scan ends once none is connecting.
            for (size_t i = 0; i < slots.size() && connecting > 0; i++) {
                if (slots[i].fd >= 0 && slots[i].connecting && now - slots[i].began >= connectDeadline) {
                    c.timedOut++;
                    release(i);
                }
            }
        }
        // The client's own closes at the end are not added to what the server closed.
        for (held& h : slots) {
            if (h.fd >= 0) {
                ::close(h.fd);
            }
        }
        ::close(poller);
    }

    const crowdKind kind;
    const int port;
    const int threadCount;
    const int inFlight;
    const int hold;
    const int spread;
    // One entry for each thread, sized once in the constructor. The threads keep references into
    // it, so it must not grow.
    std::vector<clientCounts> counts;
    std::atomic<bool> over{false};
    std::atomic<bool> measuring{false};
    std::vector<std::thread> threads;  // last, so that they start once the others are made
};

// ---- logins beside the crowd ----

struct loginFigures : loginTally {
    std::vector<double> connectMs;  // of those whose connect came through
    // Held for connectMs and for every count() into the tally, since each login runs on a thread
    // of its own.
    std::mutex guard;
};

void loginBesideCrowd(int port, loginFigures& figures) {
    // Done before the lock is taken: under it the logins would go one after another instead of
    // side by side.
    const timedLogin login = adminLoginAndOut(port, loginTimeoutSeconds);
    std::lock_guard<std::mutex> lock(figures.guard);
    if (login.connected) {
        figures.connectMs.push_back(login.connectMs);
    }
    const char* said = figures.count(login.connected, login.answer, login.wasReset, login.tookMs);
    // Anything short of an answer with a positive oid is told on the error output, apart from the
    // tables.
    if (!login.connected || login.answer.got != outcome::answered || login.answer.oid <= 0) {
        std::fprintf(stderr, "  a login: %s after %.0f ms\n", said, login.tookMs);
    }
}

// ---- a row ----

struct rowFigures {
    // The time that really passed between the readings, which the rates are divided by; slightly
    // more than the seconds asked for.
    double seconds = 0;
    crowdReading crowd;
    uint64_t listenOverflows = 0, listenDrops = 0, resetsByAccepting = 0;
    std::vector<double> connectMicroseconds;
    double serverBusy = 0, clientsBusy = 0;
    int addresses = 0;
    // Set only for the silent crowd, null otherwise. Behind a pointer because it holds a mutex,
    // which cannot be moved, while the row is returned by value.
    std::unique_ptr<loginFigures> logins;
    std::string notes;
};

// Keeps a reference to the options, which therefore have to outlive it.
struct runContext {
    const options& o;
    processors server;
    processors clients;
};

// Starts the accepting side from the calling thread, which it inherits its processors (and with --realtime
// SCHED_FIFO) from; the thread goes back to the clients' processors and the usual scheduling afterwards.
template <class Start>
auto startAccepting(const runContext& run, Start start) {
    pinThread(run.server.set);
    const sched_param first{1};
    // If the scheduling is refused, the thread is put back on the clients' processors before the
    // error goes up.
    if (run.o.realtime && sched_setscheduler(0, SCHED_FIFO, &first) != 0) {
        pinThread(run.clients.set);
        throw std::runtime_error(std::string("--realtime: no SCHED_FIFO (") + strerror(errno) + ")");
    }
    // Without this step the client threads created next would inherit SCHED_FIFO from this thread.
    // SCHED_OTHER takes no priority other than 0.
    auto back = [&run] {
        const sched_param usual{0};
        sched_setscheduler(0, SCHED_OTHER, &usual);
        pinThread(run.clients.set);
    };
    // The way back is taken whether the start succeeds or throws.
    try {
        auto started = start();
        back();
        return started;
    } catch (...) {
        back();
        throw;
    }
}

// Lets the crowd work against the port for the warm-up and the time measured; the logins (silent) go every
// 100 ms from the start of the time measured.
rowFigures measureCrowd(const runContext& run, crowdKind kind, int port, pid_t accepting) {
    rowFigures f;
    clientCrowd crowd(kind, port, run.o, run.clients);
    f.addresses = crowd.addresses();
    std::this_thread::sleep_for(warmUp);
    // The first readings are taken once the crowd is at work. The clients' counts come last here
    // and first after the measured time, so that they span it most closely.
    const auto countersBefore = tcpCounters();
    const auto timesBefore = readProcessorTimes();
    const auto ticksBefore = threadTicks(accepting);
    const crowdReading before = crowd.read();
    const auto started = benchClock::now();
    crowd.measure(true);
    const auto end = started + std::chrono::duration_cast<benchClock::duration>(
                                   std::chrono::duration<double>(run.o.seconds));
    std::vector<std::thread> logins;
    if (kind == crowdKind::silent) {
        f.logins = std::make_unique<loginFigures>();
        // Each start is reckoned from the one before it and not from when the thread woke, so
        // delays do not add up. A run of 10 s begins 100 logins, at 0, 100 and so on to 9900 ms.
        for (auto next = started; next < end; next += loginEvery) {
            std::this_thread::sleep_until(next);
            logins.emplace_back([port, &f] {
                // An exception that left the thread's function would end the whole benchmark, so
                // it is counted here as a login that never connected.
                try {
                    loginBesideCrowd(port, *f.logins);
                } catch (const std::exception& e) {
                    std::lock_guard<std::mutex> lock(f.logins->guard);
                    f.logins->count(false, oneLogin{outcome::late}, false, 0);
                    std::fprintf(stderr, "  a login: %s\n", e.what());
                }
            });
        }
    }
    std::this_thread::sleep_until(end);
    crowd.measure(false);
    const crowdReading after = crowd.read();
    const auto timesAfter = readProcessorTimes();
    const auto ticksAfter = threadTicks(accepting);
    const auto countersAfter = tcpCounters();
    // Includes the time the second readings took.
    f.seconds = std::chrono::duration<double>(benchClock::now() - started).count();
    f.notes = processUse(ticksBefore, ticksAfter, f.seconds);
    // The logins that still wait have the crowd beside them to the end.
    for (std::thread& t : logins) {
        t.join();
    }
    // Only after the logins are joined, and before f is returned: the login threads refer to f.
    f.connectMicroseconds = crowd.finish();
    // Both readings count from the crowd's start, so the difference leaves out the warm-up.
    f.crowd.through = after.through - before.through;
    f.crowd.timedOut = after.timedOut - before.timedOut;
    f.crowd.refused = after.refused - before.refused;
    f.crowd.closedByFin = after.closedByFin - before.closedByFin;
    f.crowd.closedByReset = after.closedByReset - before.closedByReset;
    f.listenOverflows = counterChange(countersBefore, countersAfter, "TcpExt.ListenOverflows");
    f.listenDrops = counterChange(countersBefore, countersAfter, "TcpExt.ListenDrops");
    // A close that resets (lingering on for no time) counts as an abort on data; one with bytes unread as an
    // abort on close. The clients never close so, nor leave bytes unread: these are the accepting side's.
    f.resetsByAccepting = counterChange(countersBefore, countersAfter, "TcpExt.TCPAbortOnData") +
                          counterChange(countersBefore, countersAfter, "TcpExt.TCPAbortOnClose");
    f.serverBusy = busyShare(timesBefore, timesAfter, run.server);
    f.clientsBusy = busyShare(timesBefore, timesAfter, run.clients);
    return f;
}

rowFigures measureBareLoop(const runContext& run, bool byEpoll, int queue) {
    // Held by pointer, since a bareLoop can be neither copied nor moved out of the function that
    // starts it.
    const std::unique_ptr<bareLoop> started =
        startAccepting(run, [&] { return std::make_unique<bareLoop>(byEpoll, queue, run.server.set); });
    bareLoop& loop = *started;
    std::fprintf(stderr, "  the bare loop (pid %d) on processors %s\n", int(loop.pid),
                 processorsOfProcess(loop.pid).c_str());
    rowFigures f = measureCrowd(run, crowdKind::connectClose, loop.port, loop.pid);
    // By now the crowd is gone. The total covers the warm-up as well, so it is usually above what
    // the row's rate comes to.
    const uint64_t accepted = loop.stop();
    addNote(f.notes, "it accepted " + thousands(double(accepted)) + " in all");
    return f;
}

rowFigures measureServer(const runContext& run, const std::string& program, crowdKind kind, const rlimit& files) {
    return inTempFolder("sudora-door", [&](const std::string& folder) {
        // The program's threads inherit the processors of the thread that starts it.
        const std::unique_ptr<startedServer> started = startAccepting(run, [&] {
            return std::make_unique<startedServer>(program, folder, loginsAllowed, run.o.programBytes, files);
        });
        serverProgram& server = *started->server;
        // Looked up by the path of the program, because the pid is needed for /proc; when it is 0,
        // the line below prints "?" and the row's processor use comes out as 0%.
        const pid_t pid = childRunning(program);
        std::fprintf(stderr, "  the server program (pid %d) on processors %s\n", int(pid),
                     pid > 0 ? processorsOfProcess(pid).c_str() : "?");
        // The highest of samples asked for every 200 ms, so a short peak between two of them can
        // be missed. The lambda writes to it, so it is read only after stop().
        int mostFiles = 0;
        repeatedWork watchFiles(benchClock::now(), ms(200), [&] {
            mostFiles = std::max(mostFiles, server.openFiles());
            return true;
        });
        rowFigures f = measureCrowd(run, kind, started->port, pid);
        watchFiles.stop();
        addNote(f.notes, "files at most " + std::to_string(mostFiles));
        addNote(f.notes, stopNote(server));
        return f;
    });
}

// ---- the tables ----

std::string perSecond(uint64_t count, double seconds) { return thousands(seconds > 0 ? double(count) / seconds : 0); }

// A connect's time: microseconds below a millisecond, else as the other tables give times.
std::string connectTime(double milliseconds) {
    char text[32];
    // The callers divide microseconds by 1000 first: a median of 843 arrives as 0.843 and is
    // printed as "0.843 ms".
    if (milliseconds < 1) {
        snprintf(text, sizeof text, "%.3f ms", milliseconds);
        return text;
    }
    return timeText(milliseconds, loginTimeoutSeconds);
}

std::string busyNote(const rowFigures& f) {
    char text[96];
    snprintf(text, sizeof text, "processors busy: the server's %.0f%%, the clients' %.0f%%", f.serverBusy,
             f.clientsBusy);
    return text;
}

void printCloseRow(const std::string& accepting, const std::string& queue, const rowFigures& f) {
    std::string notes = f.notes;
    addNote(notes, busyNote(f));
    // The nine cells have to stay in the order of the heading that measureAcceptRate prints. Timed
    // out and refused stand in brackets after their sum.
    std::printf("| %s | %s | %s | %s (%s, %s) | %s / %s | %s | %s | %s | %s |\n", accepting.c_str(), queue.c_str(),
                perSecond(f.crowd.through, f.seconds).c_str(),
                perSecond(f.crowd.timedOut + f.crowd.refused, f.seconds).c_str(),
                perSecond(f.crowd.timedOut, f.seconds).c_str(), perSecond(f.crowd.refused, f.seconds).c_str(),
                perSecond(f.listenOverflows, f.seconds).c_str(), perSecond(f.listenDrops, f.seconds).c_str(),
                perSecond(f.resetsByAccepting, f.seconds).c_str(),
                connectTime(percentile(f.connectMicroseconds, 0.5) / 1000).c_str(),
                connectTime(percentile(f.connectMicroseconds, 0.99) / 1000).c_str(), notes.c_str());
    // Shows the row at once even when the output goes to a file, so finished rows remain if a
    // later one fails.
    std::fflush(stdout);
}

void printSilentRow(const std::string& accepting, const rowFigures& f) {
    // Needs a row measured with the silent crowd; for the other kind there are no logins to point
    // to.
    const loginFigures& l = *f.logins;
    std::string notes = f.notes;
    addNote(notes, busyNote(f));
    auto times = [](const std::vector<double>& values) {
        // When no login got that far the cell says "none" instead of giving a time.
        if (values.empty()) {
            return std::string("none");
        }
        return connectTime(percentile(values, 0.5)) + ", " + connectTime(percentile(values, 0.99)) + ", " +
               connectTime(percentile(values, 1.0));
    };
    std::printf("| %s | %s | %s | %s / %s | %s / %s | %s | %d | %zu | %s | %d | %d | %d of %d | %s | %s |\n",
                accepting.c_str(), perSecond(f.crowd.through, f.seconds).c_str(),
                perSecond(f.crowd.timedOut + f.crowd.refused, f.seconds).c_str(),
                perSecond(f.crowd.closedByFin, f.seconds).c_str(), perSecond(f.crowd.closedByReset, f.seconds).c_str(),
                perSecond(f.listenOverflows, f.seconds).c_str(), perSecond(f.listenDrops, f.seconds).c_str(),
                connectTime(percentile(f.connectMicroseconds, 0.5) / 1000).c_str(), l.logins, l.connectMs.size(),
                times(l.connectMs).c_str(), l.couldNotConnect, l.reset, l.loggedIn, l.logins,
                times(l.answeredMs).c_str(), notes.c_str());
    std::fflush(stdout);
}

}  // namespace

void measureAcceptRate(const options& o) {
    // Before any thread: every thread and process started from now on shares this network.
    const bool ownNet = ownNetwork();
    // Both lists are worked out before the pinning below, while this thread may still run on
    // everything the process was given.
    const runContext run{o, processorsOf(o.serverCpus), processorsOf(o.clientCpus)};
    pinThread(run.clients.set);
    // Every thread started from now on (the clients, the logins) inherits it.
    if (o.realtime && setpriority(PRIO_PROCESS, 0, -20) != 0) {
        throw std::runtime_error(std::string("--realtime: no nice of -20 (") + strerror(errno) + ")");
    }
    // The second program is measured only when one is given, and then each table has a row for
    // both.
    std::vector<std::pair<std::string, std::string>> programs = {{"the server", o.program}};
    if (!o.before.empty()) {
        programs.push_back({"the server before", o.before});
    }
    auto asked = [&o](const char* crowd) {
        return std::find(o.acceptCrowds.begin(), o.acceptCrowds.end(), crowd) != o.acceptCrowds.end();
    };
    const bool closing = asked("connect-close");
    const bool silent = asked("silent");

    std::printf("%s, load average %s at the start; %.0f s a run after %.0f s of warm-up; %d client threads on "
                "processors %s, %d connects under way each; the accepting side on processors %s; %s%s\n\n",
                dateNow().c_str(), loadAverage().c_str(), o.seconds, std::chrono::duration<double>(warmUp).count(),
                std::max(1, o.threads), run.clients.text.c_str(), std::max(1, o.inFlight), run.server.text.c_str(),
                ownNet ? "in a network of its own"
                       : "in the system's network (not root): its counters count others' connections too",
                o.realtime ? "; the accepting side under SCHED_FIFO, the clients at nice -20" : "");
    for (const auto& [name, program] : programs) {
        std::printf("%s: %s\n", name.c_str(), program.c_str());
    }
    std::fflush(stdout);

    if (closing) {
        std::printf("\nConnect and close at once, from %d addresses:\n\n",
                    addressSpread(o.addresses, std::max(1, o.threads) * std::max(1, o.inFlight)));
        std::printf("| accepting | listen queue | connects a second | failed a second (timed out, refused) | "
                    "SYNs dropped a second (overflows / drops) | reset by the accepting side a second | connect p50 | "
                    "p99 | notes |\n");
        std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---|\n");
        std::fflush(stdout);
        for (const bool byEpoll : {false, true}) {
            // The system cuts a listen queue down to net.core.somaxconn, so the two sizes differ
            // only where that limit is above 1024.
            for (const int queue : {1024, 4096}) {
                const std::string name =
                    byEpoll ? "bare loop, epoll and nonblocking accept4" : "bare loop, blocking accept4";
                std::fprintf(stderr, "%s, a listen queue of %d...\n", name.c_str(), queue);
                printCloseRow(name, thousands(queue), measureBareLoop(run, byEpoll, queue));
            }
        }
        for (const auto& [name, program] : programs) {
            std::fprintf(stderr, "%s, connect and close...\n", name.c_str());
            printCloseRow(name, "its own",
                          measureServer(run, program, crowdKind::connectClose, o.programFiles));
        }
    }
    if (silent) {
        // A copy, so the limit set below applies to the silent rows alone; the connect-and-close
        // rows use the options' limits unchanged.
        rlimit files = o.programFiles;
        if (o.fileLimit <= 0) {
            // The hard limit is lowered together with the soft one, since a program without
            // privileges could otherwise raise its soft limit again.
            files.rlim_cur = files.rlim_max = rlim_t(silentFileLimit);
        }
        std::printf("\nSilent connections held until the server closes them, at most %d a thread, from %d addresses; "
                    "the server's limit of open files %llu; ADMIN's whole login from 127.0.0.1 every %lld ms, each "
                    "waiting %d s at most:\n\n",
                    std::max(1, o.hold), addressSpread(o.addresses, std::max(1, o.threads) * std::max(1, o.hold)),
                    static_cast<unsigned long long>(files.rlim_cur), static_cast<long long>(loginEvery.count()),
                    loginTimeoutSeconds);
        std::printf("| server | silent connects a second | failed a second | closed by the server a second (FIN / "
                    "reset) | SYNs dropped a second (overflows / drops) | their connect p50 | logins | connected | "
                    "the logins' connect (p50, p99, max) | never connected | reset | logged in | login from the "
                    "connect's start (p50, p99, max) | notes |\n");
        std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---|---:|---:|---:|---|---|\n");
        std::fflush(stdout);
        for (const auto& [name, program] : programs) {
            std::fprintf(stderr, "%s, silent connections and logins...\n", name.c_str());
            printSilentRow(name, measureServer(run, program, crowdKind::silent, files));
        }
    }
    std::printf("\nload average %s at the end\n", loadAverage().c_str());
}
