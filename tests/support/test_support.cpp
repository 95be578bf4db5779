#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include "platform/wall_clock.h"

namespace testsupport {

TempDir::TempDir(const std::string& base) {
    std::string pattern = (base.empty() ? std::filesystem::temp_directory_path().string() : base) + "/sudora-test-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    dir = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

ChildProcess::ChildProcess(std::function<int()> body) {
    const pid_t parent = getpid();
    child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        // A group of its own, which the test ends whole; and the end of the test process, crashed or
        // killed, ends the child (a parent that is already gone is checked after the request).
        setpgid(0, 0);
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) {
            _exit(1);
        }
        int rc = 1;
        try {
            rc = body();
        } catch (...) {
            rc = 99;
        }
        _exit(rc);
    }
    setpgid(child, child);  // before the child runs as well, so that the group exists for the destructor
}

ChildProcess::~ChildProcess() {
    if (child > 0 && status < 0) {
        // The child and whatever it started in its group (while the child is not reaped, its pid names
        // no one else's group).
        ::kill(-child, SIGKILL);
        wait();
    }
}

static int decode(int raw) {
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return -1;
}

int ChildProcess::wait() {
    if (!waitFor() && ::kill(child, 0) == 0) {
        // Still running at the deadline: ended with its group, so that no test waits for it for ever.
        ::kill(-child, SIGKILL);
    }
    if (status >= 0) return decode(status);
    int raw = 0;
    while (waitpid(child, &raw, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    status = raw;
    return decode(status);
}

bool ChildProcess::waitFor(int milliseconds) {
    if (status >= 0) return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        int raw = 0;
        pid_t got = waitpid(child, &raw, WNOHANG);
        if (got == child) {
            status = raw;
            return true;
        }
        if (got < 0 && errno != EINTR) {
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        struct timespec pause = {0, 5 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

void ChildProcess::kill(int signal) {
    if (child > 0 && status < 0) ::kill(child, signal);
}

namespace {

// The inode numbers of the sockets that the process has open.
std::set<std::string> socketsOf(const std::string& process) {
    std::set<std::string> sockets;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + process + "/fd", error)) {
        std::error_code linkError;
        std::string target = std::filesystem::read_symlink(entry.path(), linkError).string();
        if (target.rfind("socket:[", 0) == 0) {
            sockets.insert(target.substr(8, target.size() - 9));
        }
    }
    return sockets;
}

}  // namespace

namespace {

// Each listening TCP socket of the system: its port, the connections waiting in its queue for their accept
// and its inode; the walk ends when the visit answers true.
void forEachListener(const std::function<bool(int port, int waiting, const std::string& inode)>& visit) {
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            // A listener's receive queue is the number of connections not yet accepted.
            if (state == "0A" && visit(std::stoi(local.substr(local.rfind(':') + 1), nullptr, 16),
                                       std::stoi(queues.substr(queues.find(':') + 1), nullptr, 16), inode)) {
                return;
            }
        }
    }
}

}  // namespace

namespace {

// The ports that the process's own listeners listen on, each given to the visit until it answers true.
// A child holds this process's listeners from the fork until its exec closes them (or after it, for
// those not closed on exec): they are not its own.
void forEachListeningPortOf(int pid, const std::function<bool(int port)>& visit) {
    std::set<std::string> sockets = socketsOf(std::to_string(pid));
    for (const std::string& ours : socketsOf("self")) {
        sockets.erase(ours);
    }
    forEachListener([&](int port, int, const std::string& inode) { return sockets.count(inode) != 0 && visit(port); });
}

}  // namespace

int listeningPortOf(int pid) {
    int found = 0;
    forEachListeningPortOf(pid, [&](int port) {
        found = port;
        return true;
    });
    return found;
}

bool listensOn(int pid, int port) {
    bool found = false;
    forEachListeningPortOf(pid, [&](int listening) { return found = listening == port; });
    return found;
}

int acceptQueueOf(int port) {
    int found = -1;
    forEachListener([&](int listening, int waiting, const std::string&) {
        found = listening == port ? waiting : -1;
        return found >= 0;
    });
    return found;
}

bool connectWithin(int fd, int port, int milliseconds) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        return false;
    }
    int error = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        error = errno;
    }
    if (error == EINPROGRESS || error == EINTR) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p = {fd, POLLOUT, 0};
            const int ready = poll(&p, 1, int(std::max<int64_t>(left.count(), 0)));
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if (ready <= 0) {
                error = ETIMEDOUT;
                break;
            }
            socklen_t length = sizeof error;
            if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
                error = errno;
            }
            break;
        }
    }
    fcntl(fd, F_SETFL, flags);
    errno = error;
    return error == 0;
}

namespace {

// A socket bound, without address reuse, to a port of the loopback interface that the system chooses; its
// port.
int boundLoopbackSocket(int& fd) {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        close(fd);
        throw std::runtime_error("no free port");
    }
    return ntohs(addr.sin_port);
}

}  // namespace

ClosedPort::ClosedPort() : port(boundLoopbackSocket(fd)) {}

ClosedPort::~ClosedPort() { close(fd); }

bool withAPortNotTaken(const std::function<bool(int port)>& portTaken, int tries) {
    for (int i = 0; i < tries; i++) {
        int fd = -1;
        const int port = boundLoopbackSocket(fd);
        close(fd);  // for the program to bind
        if (!portTaken(port)) {
            return true;
        }
    }
    return false;
}

namespace {
std::chrono::steady_clock::time_point deadlineOfTheTest;
}

void beginTestDeadline() {
    deadlineOfTheTest = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMilliseconds);
}

std::chrono::steady_clock::time_point testDeadline() { return deadlineOfTheTest; }

int millisecondsLeft() {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadlineOfTheTest - std::chrono::steady_clock::now());
    return int(std::max<int64_t>(left.count(), 0));
}

namespace {
std::atomic<bool> waitRanOut{false};
}

bool aWaitRanOut() { return waitRanOut; }

void noteThatAWaitRanOut() { waitRanOut = true; }

void clearWaitsRanOut() { waitRanOut = false; }

bool eventually(const std::function<bool()>& condition, int milliseconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) {
            return true;
        }
        struct timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    return condition();
}

ErrorOutput::ErrorOutput() {
    fflush(stderr);
    saved = dup(2);
    int file = open(dir.file("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(file, 2);
    close(file);
    reader = open(dir.file("stderr").c_str(), O_RDONLY | O_CLOEXEC);
}

ErrorOutput::~ErrorOutput() {
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(reader);
}

std::string ErrorOutput::text() const {
    // Through the descriptor opened at the start: a test may have no other one left.
    std::string bytes;
    char buffer[4096];
    ssize_t got;
    while ((got = pread(reader, buffer, sizeof buffer, off_t(bytes.size()))) > 0) {
        bytes.append(buffer, size_t(got));
    }
    return bytes;
}

bool threadSleeps(int tid) {
    std::string stat = readFileBytes("/proc/self/task/" + std::to_string(tid) + "/stat");
    size_t close = stat.rfind(')');  // the state follows the name in brackets
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S';
}

Channel::Channel() {
    if (pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
}

Channel::~Channel() {
    ::close(fds[0]);
    ::close(fds[1]);
}

void Channel::send(char c) {
    while (::write(fds[1], &c, 1) != 1) {
        if (errno != EINTR) {
            throw std::runtime_error("channel write failed");
        }
    }
}

char Channel::receive(int milliseconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p = {fds[0], POLLIN, 0};
        const int ready = poll(&p, 1, int(std::max<long long>(left.count(), 0)));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        char c = 0;
        return ready == 1 && ::read(fds[0], &c, 1) == 1 ? c : 0;
    }
}

std::string readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

void writeFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

void runInAProcessOfItsOwn() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    const std::string program = std::filesystem::read_symlink("/proc/self/exe");
    int status = 0;
    const std::string output = commandOutput("'" + program + "' '--gtest_filter=" + name + "' 2>&1", &status);
    EXPECT_TRUE(status == 0 && output.find("[  PASSED  ] 1 test.") != std::string::npos)
        << name << " alone in a process of its own:\n" << output;
}

std::string commandOutput(const std::string& command, int* status) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        if (status != nullptr) {
            *status = -1;
        }
        return output;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, n);
    }
    int rc = pclose(pipe);
    if (status != nullptr) {
        *status = rc;
    }
    return output;
}

ZoneScope::ZoneScope(const char* zone) {
    const char* current = getenv("TZ");
    hadZone = current != nullptr;
    savedZone = hadZone ? current : "";
    setenv("TZ", zone, 1);
    tzset();
}

ZoneScope::~ZoneScope() {
    if (hadZone) {
        setenv("TZ", savedZone.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

namespace {

// The moment of the programs' clock, in a file of memory that this process and the programs it starts
// share: its descriptor stays open across their exec.
int64_t* clockMoment = nullptr;

time_t clockMomentNow() { return time_t(std::atomic_ref<int64_t>(*clockMoment).load(std::memory_order_relaxed)); }
void setClockMoment(time_t moment) { std::atomic_ref<int64_t>(*clockMoment).store(moment, std::memory_order_relaxed); }

}  // namespace

void startTheClock() {
    const int created = memfd_create("clock", 0);
    // Far above the descriptors that tests and children set up themselves.
    const int fd = created < 0 ? -1 : fcntl(created, F_DUPFD, 200);
    close(created);
    if (fd < 0 || ftruncate(fd, sizeof(int64_t)) != 0) {
        throw std::runtime_error("no clock file");
    }
    void* mapped = mmap(nullptr, sizeof(int64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
        throw std::runtime_error("no clock file");
    }
    clockMoment = static_cast<int64_t*>(mapped);
    setClockToTheTestsDay();
    setenv(wallClockVariable, ("/proc/self/fd/" + std::to_string(fd)).c_str(), 1);
}

void setClock(int year, int month, int day, int hour, int minute, int second) {
    struct tm parts = {};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    parts.tm_isdst = -1;
    setClockMoment(mktime(&parts));
}

void moveClock(int seconds) { setClockMoment(clockMomentNow() + seconds); }

void setClockToTheTestsDay() { setClock(2026, 3, 18, 0, 30, 0); }

}  // namespace testsupport
