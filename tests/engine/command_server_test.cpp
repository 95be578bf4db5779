// The command server on a loopback port: the serving loop, the request-failure path, connection
// slots, and peers that send what they should not.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/database.h"
#include "engine/net/command_server.h"
#include "engine/net/connection.h"
#include "engine/net/internal/connection_queue_impl.h"
#include "engine/net/socket.h"
#include "engine/query/query.h"
#include "engine/query/work_budget.h"
#include "tests/support/test_support.h"

// The system's accept as the servers of this program call it. A test may have the next calls fail with errors
// of its choosing, the client left waiting, or run a step of its own on the accepting thread right after the
// next call that took a client, before the server has looked at it; or have the test's clients that send as they
// connect taken with their first bytes there (or their connection ended), within the test's deadline, whatever the
// pace of the test's thread: those it connects while withTheirBytes is set, known by their ports (a connection of
// another program is taken as it comes). The calls that failed for want of files are counted.
namespace systemAccept {
std::mutex mutex;
std::vector<int> failures;  // the errors of the next calls, one each
std::function<void()> afterNextClient;
std::atomic<bool> withTheirBytes{false};
std::set<uint16_t> sendingAsTheyConnect;  // the ports of those clients not taken yet
std::atomic<int> outOfFiles{0};

void reset() {
    std::lock_guard<std::mutex> guard(mutex);
    failures.clear();
    afterNextClient = nullptr;
    withTheirBytes = false;
    sendingAsTheyConnect.clear();
    outOfFiles = 0;
}
}  // namespace systemAccept

extern "C" int accept4(int fd, sockaddr* address, socklen_t* length, int flags) {
    typedef int (*acceptCall)(int, sockaddr*, socklen_t*, int);
    static const acceptCall systemCall = reinterpret_cast<acceptCall>(dlsym(RTLD_NEXT, "accept4"));
    {
        std::lock_guard<std::mutex> guard(systemAccept::mutex);
        if (!systemAccept::failures.empty()) {
            errno = systemAccept::failures.front();
            systemAccept::failures.erase(systemAccept::failures.begin());
            return -1;
        }
    }
    const int accepted = systemCall(fd, address, length, flags);
    const int error = errno;
    if (accepted < 0 && (error == EMFILE || error == ENFILE)) {
        systemAccept::outOfFiles++;
    }
    sockaddr_in peer{};
    socklen_t peerLength = sizeof peer;
    if (accepted >= 0 && getpeername(accepted, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0) {
        bool sends;
        {
            std::lock_guard<std::mutex> guard(systemAccept::mutex);
            sends = systemAccept::sendingAsTheyConnect.erase(ntohs(peer.sin_port)) > 0;
        }
        if (sends) {
            pollfd p = {accepted, POLLIN, 0};
            poll(&p, 1, testsupport::millisecondsLeft());
        }
    }
    std::function<void()> after;
    if (accepted >= 0) {
        std::lock_guard<std::mutex> guard(systemAccept::mutex);
        after = std::move(systemAccept::afterNextClient);
        systemAccept::afterNextClient = nullptr;
    }
    if (after) {
        after();
    }
    errno = error;
    return accepted;
}

// The system's epoll_wait as the accept loops of this program call it. While a test counts the waits of one
// thread (its server's accept loop), each wait is counted as it begins, what each reported as it returns, and
// the waits that reported bytes come to a client waiting outside the slots (the door's numbers above
// waitingRoom::woken).
namespace systemEpollWait {
std::mutex mutex;
std::atomic<bool> counting{false};
pthread_t counted;
std::atomic<int> begun{0};
std::vector<int> reported;  // the events of each wait that returned, in the order they returned
std::atomic<int> clientBytes{0};
std::atomic<int> lastClientBytes{0};  // the wait, by its place among those begun, that reported them last
}  // namespace systemEpollWait

extern "C" int epoll_wait(int poller, epoll_event* events, int most, int milliseconds) {
    typedef int (*waitCall)(int, epoll_event*, int, int);
    static const waitCall systemCall = reinterpret_cast<waitCall>(dlsym(RTLD_NEXT, "epoll_wait"));
    const bool counted = systemEpollWait::counting && pthread_equal(systemEpollWait::counted, pthread_self());
    const int wait = counted ? ++systemEpollWait::begun : 0;
    const int count = systemCall(poller, events, most, milliseconds);
    const int error = errno;
    if (counted) {
        bool bytes = false;
        for (int i = 0; i < count; i++) {
            bytes = bytes || (events[i].data.u64 > waitingRoom::woken && (events[i].events & EPOLLIN) != 0);
        }
        std::lock_guard<std::mutex> guard(systemEpollWait::mutex);
        systemEpollWait::reported.push_back(std::max(count, 0));
        if (bytes) {
            systemEpollWait::lastClientBytes = wait;
            systemEpollWait::clientBytes++;
        }
    }
    errno = error;
    return count;
}

namespace {

using testsupport::millisecondsLeft;
using testsupport::testDeadline;

bool eventually(const std::function<bool()>& condition) { return testsupport::eventually(condition, millisecondsLeft()); }

typedef std::vector<unsigned char> Bytes;

Bytes le32(int32_t value) {
    Bytes bytes(4);
    memcpy(bytes.data(), &value, 4);
    return bytes;
}

Bytes text(const char* s) { return Bytes(s, s + strlen(s) + 1); }

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A request of command 2 begun and stalled: its body longer than a request that waits outside the slots
// to come whole, so that it is served as it comes, in a slot.
const Bytes stalledInALongRequest = le32(2) + le32(100000) + Bytes{'s', 't'};

// What the handlers saw.
dbDatabase* serverDb;
std::mutex echoedMutex;
std::vector<std::string> echoed;  // the texts of the echoes served
std::atomic<int> sessionEnds;
std::atomic<size_t> largestRequestBuffer;
std::atomic<size_t> bufferAtStart;  // the request buffer's capacity when the last echo began

struct LoggedFailure {
    int32_t command;
    std::string firstText;
    Bytes consumed;
};
std::mutex loggedMutex;
std::vector<LoggedFailure> logged;

// 5: replies -1 and the request's first text.
bool echoCommand(WWWconnection& con) {
    serverDb->lock();
    bufferAtStart = con.getRequestCapacity();
    con.receiveMessage();
    largestRequestBuffer = std::max(largestRequestBuffer.load(), con.getRequestCapacity());
    const char* first = con.readString();
    con.appendInt4(-1).appendString(first);
    std::lock_guard<std::mutex> guard(echoedMutex);
    echoed.push_back(first);
    return true;
}

// 6: reads a text and an int32, then fails.
bool failingCommand(WWWconnection& con) {
    serverDb->lock();
    con.receiveMessage();
    con.readString();
    con.readInt4();
    throw std::runtime_error("handler failed");
}

// 7: replies, then ends the connection.
bool closingCommand(WWWconnection& con) {
    serverDb->lock();
    con.appendInt4(-1);
    return false;
}

// 1: starts a session, as a login does: the connection holds user data until the session ends.
int sessionMarker;
bool startSessionCommand(WWWconnection& con) {
    con.setUserData(&sessionMarker);
    return true;
}

// 11: the session end.
bool endSessionCommand(WWWconnection& con) {
    sessionEnds++;
    con.setUserData(nullptr);
    serverDb->lock();
    return true;
}

bool idleCommand(WWWconnection&) { return true; }

// 9: works in steps of query evaluation until the work budget stops it, then replies -2 and why.
std::mutex refusalMutex;
std::string lastRefusal;
bool endlessWorkCommand(WWWconnection& con) {
    try {
        for (;;) {
            dbChargeWork(1024);
        }
    } catch (const dbQueryRefused& refusal) {
        const dbUnboundedWork answer;  // a reply takes work too, which the spent budget would refuse
        std::lock_guard<std::mutex> guard(refusalMutex);
        lastRefusal = refusal.what();
        con.appendInt4(-2).appendString(refusal.what());
    }
    return true;
}

// 10: receives a body of at most 64 bytes and replies its length.
bool smallBodyCommand(WWWconnection& con) {
    con.setMessageLimit(64);
    con.receiveMessage();
    con.appendInt4(int32_t(con.getRequestLength()));
    return true;
}

// 8: replies -1 once the test lets it go on.
std::atomic<bool> slowStarted, slowRelease;
bool slowCommand(WWWconnection& con) {
    serverDb->lock();
    slowStarted = true;
    while (!slowRelease) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    con.appendInt4(-1);
    return true;
}

// 2: started, then once the test lets it go on or its input is shut, receives its body and, when it came,
// replies -1 and its first text after a step of work counted against the budget.
std::atomic<int> heldStarted;
bool heldCommand(WWWconnection& con) {
    heldStarted++;
    while (!slowRelease && !con.isInputShut()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (con.receiveMessage()) {
        dbChargeWork(1);
        con.appendInt4(-1).appendString(con.readString());
    }
    return true;
}

// 3: sends the test's file as the program download does, its size and then its bytes straight to the
// socket; ends the connection when the file is shorter than it was. A second of the network layer that the test
// sets in secondOnceServed applies from the moment the request is served on: what the server measured from
// before, the time to start a session, keeps the second it had.
std::string servedFile;
std::atomic<int> secondOnceServed{0};
bool fileCommand(WWWconnection& con) {
    if (const int second = secondOnceServed.exchange(0); second != 0) {
        socket_t::setSecondLength(second);
    }
    const int fd = ::open(servedFile.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    fstat(fd, &st);
    const int32_t size = int32_t(st.st_size);
    bool whole = false;
    try {
        con.sendRaw(&size, sizeof size);
        whole = con.sendFile(fd, 0, size);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    return whole;
}

// 4: a login that reads its body: the session starts, and the reply is -1 and the body's first text.
std::atomic<int> loginStarted;
bool bodyLoginCommand(WWWconnection& con) {
    loginStarted++;
    if (!con.receiveMessage()) {
        return false;
    }
    const char* first = con.readString();
    con.setUserData(&sessionMarker);
    con.appendInt4(-1).appendString(first);
    return true;
}

const QuelmCommandHandler handlers[12] = {idleCommand, startSessionCommand, heldCommand,        fileCommand,
                                          bodyLoginCommand, echoCommand,    failingCommand,     closingCommand,
                                          slowCommand, endlessWorkCommand,  smallBodyCommand,   endSessionCommand};

void logFailure(int32_t command, const WWWconnection& con) {
    const char* body = con.getRequestBuffer();
    std::lock_guard<std::mutex> guard(loggedMutex);
    logged.push_back({command, std::string(body, strnlen(body, con.getRequestLength())),
                      Bytes(body, body + con.getRequestPosition())});
}

void failToLog(int32_t, const WWWconnection&) { throw dbException(dbDatabase::FileError); }

// A counter program's end of a connection, speaking raw bytes or through a connection object.
class Client {
  public:
    // Connected at once; or, without `connectNow`, holding its socket (a file of the process) until connect().
    explicit Client(int port, bool connectNow = true) : port(port) {
        sock = std::make_unique<win_socket>(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        con.setSocket(sock.get());
        // The connection's reads wait seconds of the network layer, which some tests lengthen: none waits
        // beyond the test's deadline.
        con.setReadDeadline(testDeadline());
        if (connectNow) {
            connect();
        }
    }

    // Connects within the test's deadline: a listener whose queue is full has the system send the connect
    // again for minutes. A write waits for a server that reads nothing no longer either.
    void connect() {
        const int fd = sock->getHandle();
        if (systemAccept::withTheirBytes) {
            // Bound first, so that the accept knows it by its port.
            sockaddr_in local{};
            socklen_t length = sizeof local;
            getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
            if (local.sin_port == 0) {
                local.sin_family = AF_INET;
                local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0) << strerror(errno);
                length = sizeof local;
                getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
            }
            std::lock_guard<std::mutex> guard(systemAccept::mutex);
            systemAccept::sendingAsTheyConnect.insert(ntohs(local.sin_port));
        }
        EXPECT_TRUE(testsupport::connectWithin(fd, port, millisecondsLeft())) << strerror(errno);
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        const int ms = std::max(millisecondsLeft(), 1);
        const timeval limit{ms / 1000, ms % 1000 * 1000};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    }

    void send(const Bytes& bytes) { EXPECT_TRUE(sock->write(bytes.data(), bytes.size())); }
    void shutdownSending() { ::shutdown(sock->getHandle(), SHUT_WR); }

    // The server closed the connection within the time, sending nothing; with 0, whether it has by now.
    bool closedWithin(int milliseconds = millisecondsLeft()) {
        pollfd p = {sock->getHandle(), POLLIN, 0};
        if (poll(&p, 1, milliseconds) != 1) {
            return false;
        }
        char byte;
        return ::recv(sock->getHandle(), &byte, 1, 0) <= 0;
    }
    // The server ended the connection within the time, sending nothing more, as a connection ends: the end of
    // the stream, not a reset.
    bool endedWithin(int milliseconds = millisecondsLeft()) {
        pollfd p = {sock->getHandle(), POLLIN, 0};
        if (poll(&p, 1, milliseconds) != 1) {
            return false;
        }
        char byte;
        return ::recv(sock->getHandle(), &byte, 1, 0) == 0;
    }
    // Nothing arrives within the time.
    bool quietFor(int milliseconds) {
        pollfd p = {sock->getHandle(), POLLIN, 0};
        return poll(&p, 1, milliseconds) == 0;
    }
    // Sends command 5 with the text and reads the echo.
    std::string echo(const char* what) {
        const std::string echoed = echoUnlessGone(what);
        EXPECT_NE(echoed, "(not sent)");
        return echoed;
    }
    // The same, "(not sent)" when the connection is gone already.
    std::string echoUnlessGone(const char* what) {
        con.appendString(what);
        if (!con.sendCommand(5)) {
            return "(not sent)";
        }
        if (!receive() || con.readInt4() != -1) {
            return "(no reply)";
        }
        return con.readString();
    }
    // Reads a reply once its first bytes (or the close) have come, within the test's deadline: the connection's own
    // reads wait whole seconds of the network layer, which some tests shorten and others stretch far beyond the
    // deadline. A reply that has not come by then reads as the end of the connection.
    bool receive() {
        pollfd p = {sock->getHandle(), POLLIN, 0};
        if (poll(&p, 1, millisecondsLeft()) != 1) {
            ::shutdown(sock->getHandle(), SHUT_RD);
        }
        return con.receiveMessage();
    }

    int port;
    std::unique_ptr<socket_t> sock;
    WWWconnection con;
};

// Exactly n bytes from the socket, each wait for them within the test's deadline; false when they did not
// all come.
bool receiveExactly(int fd, void* data, size_t n) {
    for (size_t got = 0; got < n;) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, millisecondsLeft()) != 1) {
            return false;
        }
        const ssize_t bytes = ::recv(fd, static_cast<char*>(data) + got, n - got, 0);
        if (bytes <= 0) {
            return false;
        }
        got += size_t(bytes);
    }
    return true;
}

// The process may open no more than this many files while the object lives (its soft limit), then as many
// as before.
class FileLimit {
  public:
    explicit FileLimit(rlim_t files) {
        getrlimit(RLIMIT_NOFILE, &kept);
        rlimit lowered = kept;
        lowered.rlim_cur = std::min(files, kept.rlim_cur);
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~FileLimit() { setrlimit(RLIMIT_NOFILE, &kept); }
    FileLimit(const FileLimit&) = delete;
    FileLimit& operator=(const FileLimit&) = delete;

  private:
    rlimit kept{};
};

// The soft limit of open files under which the process may open exactly `files` more than it has open now.
rlim_t limitLeaving(int files) {
    std::set<int> open;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        open.insert(std::stoi(entry.path().filename().string()));
    }
    // The folder's own descriptor, open while it was read, is not.
    std::erase_if(open, [](int fd) { return fcntl(fd, F_GETFD) < 0; });
    int limit = 0;
    for (int free = 0; free < files; limit++) {
        free += open.count(limit) == 0 ? 1 : 0;
    }
    return rlim_t(limit);
}

// The files this process has open.
int openFiles() {
    int files = -1;  // the folder's own, open while it is read
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        files++;
    }
    return files;
}

// When each client's connection was seen closed by the server, counted from the moment (a close is seen no
// earlier than it came); the longest duration for one not closed within the deadline.
std::vector<std::chrono::steady_clock::duration> closesSeen(const std::vector<Client*>& clients,
                                                            std::chrono::steady_clock::time_point start) {
    typedef std::chrono::steady_clock Clock;
    const Clock::time_point deadline = testDeadline();
    std::vector<Clock::duration> seen(clients.size(), Clock::duration::max());
    std::vector<bool> open(clients.size(), true);
    for (size_t left = clients.size(); left > 0 && Clock::now() < deadline;) {
        std::vector<pollfd> waiting;
        for (size_t i = 0; i < clients.size(); i++) {
            waiting.push_back({open[i] ? clients[i]->sock->getHandle() : -1, POLLIN, 0});
        }
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        poll(waiting.data(), waiting.size(), int(std::max<long long>(wait.count(), 0)));
        for (size_t i = 0; i < clients.size(); i++) {
            if (!open[i] || waiting[i].revents == 0) {
                continue;
            }
            char byte;
            const ssize_t got = ::recv(waiting[i].fd, &byte, 1, MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
                seen[i] = Clock::now() - start;
                open[i] = false;
                left--;
            }
        }
    }
    return seen;
}

// Waits, within the test's deadline, until the server has closed one of the clients (which are sent nothing
// else); which of them it has closed by then.
std::vector<bool> closedOnceOneIs(const std::vector<Client*>& clients) {
    std::vector<bool> closed(clients.size(), false);
    testsupport::eventually(
        [&] {
            for (size_t i = 0; i < clients.size(); i++) {
                closed[i] = closed[i] || clients[i]->closedWithin(0);
            }
            return std::count(closed.begin(), closed.end(), true) > 0;
        },
        millisecondsLeft());
    return closed;
}

class CommandServerTest : public ::testing::Test {
  protected:
    // A second of the network layer lasts ten real ones: no wait of the server or of a client's connection
    // (the 60-second command wait, the 180-second reads and transfers) runs out within a test's deadline, so
    // that a close a test sees is the one it looks for. The tests of those waits shorten the second.
    static constexpr int secondMs = 10000;

    void SetUp() override {
        testsupport::beginTestDeadline();
        socket_t::setSecondLength(secondMs);
        sessionEnds = 0;
        largestRequestBuffer = 0;
        bufferAtStart = 0;
        lastRefusal.clear();
        slowStarted = slowRelease = false;
        heldStarted = 0;
        loginStarted = 0;
        logged.clear();
        echoed.clear();
        serverDb = &db;
        ASSERT_TRUE(db.open("CommandServerTest", dir.file("server.kor").c_str()));
    }

    void TearDown() override {
        slowRelease = true;  // a slot held by the slow command comes back, however the test ended
        stopServer();
        systemAccept::reset();
        server.reset();
        db.close();
        socket_t::setSecondLength(1000);
    }

    void startServer(int maxClient = 1, int commandWait = 60, int sessionStartWait = -1, int64_t workBudget = 0,
                     bool roomForNewClients = false) {
        server = std::make_unique<QuelmServerApi>(&db, 12, handlers);
        server->setCommandWait(commandWait);
        server->setSessionStartWait(sessionStartWait);
        server->setWorkBudget(workBudget);
        server->setRoomForNewClients(roomForNewClients);
        server->setCodesWithoutBody({0, 1, 3, 7, 8, 9, 11});
        server->setFailureLog(logFailure);
        ASSERT_TRUE(server->open("localhost:0", socketTcpKind, listenQueue));
        port = server->boundPort();
        ASSERT_NE(port, 0);
        manager = std::make_unique<QuelmQueueManager>(*server, db, maxClient + 1, maxClient + 1);
        manager->roomChosen = roomChosen;
        manager->senderRoundBegins = senderRoundBegins;
        if (raisedBuffers > 0) {
            manager->raisedBuffers = raisedBuffers;
        }
        listener = std::thread([this] { manager->start(); });
    }

    // A request of a client of its own, answered and its connection ended: the server has looked at every byte
    // that came from the test's clients before it connected (a client whose request is to come is watched for
    // its bytes, and the request is served in a later look than the one that took it).
    void serverHasSeenWhatCame() {
        Client after(port);
        after.send(le32(7));
        ASSERT_TRUE(after.receive());
        ASSERT_EQ(after.con.readInt4(), -1);
        ASSERT_TRUE(after.closedWithin());
    }

    // Returns once no thread of the server runs any more.
    void stopServer() {
        if (manager != nullptr) {
            manager->stop();
            listener.join();
            manager.reset();
        }
    }

    testsupport::TempDir dir;
    dbDatabase db;
    // The queue's hook at the moment it has chosen a connection to shut down for room; set before the
    // server starts.
    std::function<void(WWWconnection&)> roomChosen;
    // The queue's hook at the start of each round of the thread that sends the rest of replies, and the budget of
    // its raised buffers (0: the server's own); set before the server starts.
    std::function<void()> senderRoundBegins;
    int64_t raisedBuffers = 0;
    // The listen queue of the server's socket; set before it starts.
    int listenQueue = 5;
    int port = 0;
    std::unique_ptr<QuelmServerApi> server;
    std::unique_ptr<QuelmQueueManager> manager;
    std::thread listener;
};

TEST_F(CommandServerTest, ServesUntilAHandlerEndsTheConnection) {
    startServer();
    Client client(port);
    EXPECT_EQ(client.echo("Customer"), "Customer");
    EXPECT_EQ(client.echo(""), "");
    // A command without a body and without a reply: nothing comes back, the connection stays.
    client.send(le32(0));
    EXPECT_EQ(client.echo("SO"), "SO");
    EXPECT_EQ(sessionEnds, 0);

    // The reply of a handler that ends the connection still goes out first.
    client.send(le32(7));
    EXPECT_TRUE(client.receive());
    EXPECT_EQ(client.con.readInt4(), -1);
    EXPECT_TRUE(client.closedWithin());
    EXPECT_TRUE(eventually([] { return sessionEnds == 1; }));
}

// Closed once the command wait has passed, not before: here it lasts 0.6 s. How late the close comes
// proves nothing on a loaded machine.
TEST_F(CommandServerTest, SilentClientIsClosedAfterTheCommandWait) {
    const int second = 10;
    socket_t::setSecondLength(second);
    startServer();
    auto start = std::chrono::steady_clock::now();
    Client client(port);
    EXPECT_TRUE(client.closedWithin());
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(60 * second - 50));
    EXPECT_TRUE(eventually([] { return sessionEnds == 1; }));
    stopServer();
    EXPECT_EQ(sessionEnds, 1);
}

// The command wait, of ten minutes here, cannot be what closes them.
TEST_F(CommandServerTest, CodesOutsideTheTableCloseWithoutReply) {
    startServer();
    const int32_t codes[] = {12, -1, INT32_MAX, INT32_MIN};
    int ended = 0;
    for (int32_t code : codes) {
        SCOPED_TRACE(code);
        Client client(port);
        client.send(le32(code) + le32(4) + le32(-1));
        EXPECT_TRUE(client.closedWithin());
        ended++;
        ASSERT_TRUE(eventually([&] { return sessionEnds == ended; }));
    }
    Client after(port);
    EXPECT_EQ(after.echo("still"), "still");
}

TEST_F(CommandServerTest, HandlerFailureIsLoggedAndTheClientSeesTheServerGone) {
    startServer();
    {
        Client client(port);
        EXPECT_EQ(client.echo("first"), "first");
        client.con.appendString("SO").appendInt4(7).appendString("unread");
        EXPECT_TRUE(client.con.sendCommand(6));
        EXPECT_FALSE(client.receive());
        EXPECT_EQ(client.con.readInt4(), -2);
        EXPECT_STREQ(client.con.readString(), "Server disconnected.");
    }
    ASSERT_TRUE(eventually([] { return sessionEnds == 1; }));
    {
        std::lock_guard<std::mutex> guard(loggedMutex);
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].command, 6);
        EXPECT_EQ(logged[0].firstText, "SO");
        EXPECT_EQ(logged[0].consumed, text("SO") + le32(7));
    }

    // A failure log that fails itself still ends only that connection.
    server->setFailureLog(failToLog);
    {
        Client client(port);
        client.con.appendString("PO").appendInt4(1);
        EXPECT_TRUE(client.con.sendCommand(6));
        EXPECT_FALSE(client.receive());
    }
    EXPECT_TRUE(eventually([] { return sessionEnds == 2; }));
    Client after(port);
    EXPECT_EQ(after.echo("still"), "still");
}

TEST_F(CommandServerTest, TwoSlotsServeTwoClientsAndAThirdWaits) {
    startServer(1, -1);
    auto first = std::make_unique<Client>(port);
    Client second(port);
    EXPECT_EQ(first->echo("a"), "a");
    EXPECT_EQ(second.echo("b"), "b");

    // The third is connected by the system's listen queue but not served while both slots are busy.
    Client third(port);
    third.con.appendString("c");
    EXPECT_TRUE(third.con.sendCommand(5));
    EXPECT_TRUE(third.quietFor(300));
    first.reset();
    ASSERT_TRUE(third.receive());
    EXPECT_EQ(third.con.readInt4(), -1);
    EXPECT_STREQ(third.con.readString(), "c");
    EXPECT_EQ(second.echo("b2"), "b2");
}

TEST_F(CommandServerTest, HostileInputEndsOnlyItsOwnConnection) {
    std::mt19937 random(20240611);
    Bytes noise(64);
    for (auto& b : noise) {
        b = (unsigned char)random();
    }
    const struct {
        const char* what;
        Bytes sent;
        bool closeAfter;  // false: the peer stays connected and silent
    } cases[] = {
        {"length word 2^31-1", le32(5) + le32(INT32_MAX) + Bytes(100, 'x'), false},
        {"negative length word", le32(5) + le32(-8) + Bytes(8, 'x'), false},
        {"body shorter than its length", le32(5) + le32(1000) + Bytes(10, 'x'), true},
        {"dropped in the middle of a piece", le32(5) + le32(200000) + Bytes(30000, 'x'), true},
        {"random bytes", noise, true},
    };
    startServer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int endsBefore = sessionEnds;
        {
            Client client(port);
            client.send(c.sent);
            if (c.closeAfter) {
                client.shutdownSending();
            }
            // Refused without waiting for the rest: the server's waits for it (the 60-second command wait,
            // the 180-second transfer wait) last ten minutes and more here.
            EXPECT_TRUE(client.closedWithin());
        }
        {
            Client other(port);
            EXPECT_EQ(other.echo("served"), "served");
        }
        // Each of the two connections ended its session once.
        EXPECT_TRUE(eventually([&] { return sessionEnds == endsBefore + 2; }));
        EXPECT_LT(largestRequestBuffer.load(), size_t(1) << 20);
    }
    std::lock_guard<std::mutex> guard(loggedMutex);
    EXPECT_TRUE(logged.empty());
}

TEST_F(CommandServerTest, AcceptRecoversWhenOutOfDescriptors) {
    startServer();
    int client = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(client, 0);

    testsupport::ErrorOutput errors;
    rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    rlimit lowered = limit;
    lowered.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 1024);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    std::vector<int> filler;
    for (int fd; (fd = dup(client)) >= 0;) {
        filler.push_back(fd);
    }
    // The server cannot take the connection while no descriptor is free.
    ASSERT_TRUE(testsupport::connectWithin(client, port, millisecondsLeft()));
    const std::string refused = "WWWapi::connect: accept failed: Too many open files";
    bool said = eventually([&] { return errors.text().find(refused) != std::string::npos; });
    for (int fd : filler) {
        ::close(fd);
    }
    setrlimit(RLIMIT_NOFILE, &limit);
    Bytes request = le32(5) + le32(3) + text("ok");
    ASSERT_EQ(::send(client, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
    Bytes reply(4 + 4 + 3);
    size_t got = 0;
    pollfd p = {client, POLLIN, 0};
    while (got < reply.size() && poll(&p, 1, millisecondsLeft()) == 1) {
        ssize_t n = ::recv(client, reply.data() + got, reply.size() - got, 0);
        if (n <= 0) {
            break;
        }
        got += size_t(n);
    }
    EXPECT_EQ(reply, le32(7) + le32(-1) + text("ok"));
    EXPECT_TRUE(said) << errors.text();
    ::close(client);
}

TEST_F(CommandServerTest, StopEndsIdleSessionsAndLetsTheCommandInProgressFinish) {
    startServer(2, -1);  // connections wait for their next command without limit
    Client idle(port);
    EXPECT_EQ(idle.echo("waiting"), "waiting");
    Client busy(port);
    busy.send(le32(8));
    ASSERT_TRUE(eventually([] { return slowStarted.load(); }));

    manager->stop();
    // The command in progress holds the lock that the idle session's end waits for.
    slowRelease = true;
    ASSERT_TRUE(busy.receive());
    EXPECT_EQ(busy.con.readInt4(), -1);
    EXPECT_TRUE(busy.closedWithin());
    EXPECT_TRUE(idle.closedWithin());
    EXPECT_TRUE(eventually([] { return sessionEnds == 2; }));
    listener.join();
    manager.reset();  // every worker has ended
}


// Ten seconds to start a session, of half a second each here, and no command wait: a silent connection,
// and one whose commands come without a session, are closed once the time has passed and not before; a
// started session waits for its commands as long as ever. The closes can only be the limit's.
TEST_F(CommandServerTest, ConnectionsThatStartNoSessionInTimeAreClosed) {
    startServer(4, -1, 10);
    // The member starts its session under the fixture's long second: no busy machine delays its login past
    // the time.
    Client member(port);
    member.send(le32(1));
    EXPECT_EQ(member.echo("member"), "member");
    // The others' time, read as each is served, lasts five real seconds.
    const int second = 500;
    socket_t::setSecondLength(second);
    const auto start = std::chrono::steady_clock::now();
    Client silent(port);
    Client busy(port);
    // Commands without a session do not keep the connection past the limit: echoed until it is closed.
    bool busyClosed = false;
    std::chrono::steady_clock::duration busyOpen{};
    std::thread commands([&] {
        const auto until = testDeadline();
        while (!busyClosed && std::chrono::steady_clock::now() < until) {
            busyClosed = busy.echoUnlessGone("still here") != "still here";
        }
        busyOpen = std::chrono::steady_clock::now() - start;
    });
    const auto silentOpen = closesSeen({&silent}, start)[0];
    commands.join();
    EXPECT_TRUE(busyClosed);
    const auto limit = std::chrono::milliseconds(10 * second - 50);
    EXPECT_GE(busyOpen, limit);
    EXPECT_GE(silentOpen, limit);
    EXPECT_NE(silentOpen, std::chrono::steady_clock::duration::max()) << "never closed";
    EXPECT_TRUE(member.quietFor(300));
    EXPECT_EQ(member.echo("member"), "member");
}

TEST_F(CommandServerTest, AHandlersMessageLimitClosesALongerRequestBeforeItsBody) {
    startServer();
    Client client(port);
    client.send(le32(10) + le32(64) + Bytes(64, 'x'));
    ASSERT_TRUE(client.receive());
    EXPECT_EQ(client.con.readInt4(), 64);
    // The length word alone ends the connection: the body is not waited for.
    client.send(le32(10) + le32(65));
    EXPECT_TRUE(client.closedWithin());
    // The limit was the handler's: the next connection's messages may be long again.
    Client other(port);
    EXPECT_EQ(other.echo(std::string(100000, 'y').c_str()), std::string(100000, 'y'));
    // Buffers that grew for a long message are given back once it is done with.
    EXPECT_EQ(other.echo("short"), "short");
    EXPECT_EQ(bufferAtStart.load(), WWWconnection::initialBufferSize);
}

TEST_F(CommandServerTest, EvaluationStopsAtTheWorkBudgetOrOnceTheClientHasGone) {
    startServer(1, 60, -1, int64_t(1) << 24);
    {
        Client client(port);
        client.send(le32(9));
        ASSERT_TRUE(client.receive());
        EXPECT_EQ(client.con.readInt4(), -2);
        EXPECT_STREQ(client.con.readString(), "The condition takes too much work");
        // The next command has a budget of its own.
        client.send(le32(9));
        ASSERT_TRUE(client.receive());
        EXPECT_EQ(client.con.readInt4(), -2);
    }
    TearDown();
    SetUp();
    startServer(1, 60, -1, int64_t(1) << 60);
    {
        Client client(port);
        client.send(le32(9));
        client.shutdownSending();
        ASSERT_TRUE(client.receive());
        EXPECT_EQ(client.con.readInt4(), -2);
        EXPECT_STREQ(client.con.readString(), "The request is no longer wanted");
        EXPECT_TRUE(client.closedWithin());
    }
}

// Clients without a session go back outside the slots once they are answered: more of them than there are
// slots are served again and again beside a session. Those in the middle of a short request wait outside
// until it has come whole. One in the middle of a long request, served as it comes, holds a slot until a
// client whose request comes needs it; then it is closed, its request unanswered.
TEST_F(CommandServerTest, ClientsWithoutASessionHoldNoSlotBetweenTheirRequests) {
    startServer(1, -1, -1, 0, true);  // two slots
    Client member(port);
    member.send(le32(1));
    EXPECT_EQ(member.echo("member"), "member");
    std::vector<std::unique_ptr<Client>> answered;
    for (int i = 0; i < 4; i++) {
        answered.push_back(std::make_unique<Client>(port));
        EXPECT_EQ(answered.back()->echo("first"), "first");
    }
    for (auto& client : answered) {
        EXPECT_EQ(client->echo("again"), "again");
    }
    // Clients stalled in a short request wait outside until it is whole: they hold no slot.
    std::vector<std::unique_ptr<Client>> shortStalled;
    for (int i = 0; i < 3; i++) {
        shortStalled.push_back(std::make_unique<Client>(port));
        shortStalled.back()->send(le32(5) + le32(6) + Bytes{'s', 'h'});
    }
    Client stalled(port);
    stalled.send(stalledInALongRequest);
    ASSERT_TRUE(eventually([] { return heldStarted == 1; }));
    Client newcomer(port);
    EXPECT_EQ(newcomer.echo("new"), "new");
    EXPECT_TRUE(stalled.closedWithin());
    EXPECT_EQ(member.echo("still"), "still");
    for (auto& client : answered) {
        EXPECT_EQ(client->echo("after"), "after");
    }
    for (auto& client : shortStalled) {
        client->send(Bytes{'o', 'r', 't', 0});
        ASSERT_TRUE(client->receive());
        EXPECT_EQ(client->con.readInt4(), -1);
        EXPECT_STREQ(client->con.readString(), "short");
    }
}

// A short request whose last byte comes after a pause, once the server has looked at the rest, is served: the
// last byte wakes the server as every one before it did. With a code without a body, and with a body.
TEST_F(CommandServerTest, AShortRequestWhoseLastByteComesAfterAPauseIsServed) {
    startServer(1, -1, -1, 0, true);  // two slots
    const struct {
        const char* what;
        Bytes request;
        Bytes reply;
    } cases[] = {
        {"a code without a body", le32(7), le32(4) + le32(-1)},
        {"a body", le32(5) + le32(6) + text("short"), le32(10) + le32(-1) + text("short")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Client client(port);
        client.send(Bytes(c.request.begin(), c.request.end() - 1));
        ASSERT_NO_FATAL_FAILURE(serverHasSeenWhatCame());
        client.send(Bytes(c.request.end() - 1, c.request.end()));
        Bytes reply(c.reply.size());
        ASSERT_TRUE(receiveExactly(client.sock->getHandle(), reply.data(), reply.size()));
        EXPECT_EQ(reply, c.reply);
    }
}

// Clients that send nothing wait outside the slots: a client whose request comes is served while they
// stay open, and they are closed once their time to begin has passed, none before.
TEST_F(CommandServerTest, ClientsThatSendNothingHoldNoSlotAndAreClosedInTime) {
    const int second = 200;  // their time is two seconds
    socket_t::setSecondLength(second);
    startServer(0, -1, -1, 0, true);  // one slot
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<Client>> silent;
    std::vector<Client*> watched;
    for (int i = 0; i < 5; i++) {
        silent.push_back(std::make_unique<Client>(port));
        watched.push_back(silent.back().get());
    }
    // The talking one, taken after them, has the fixture's long second to begin, read as it is taken: no busy
    // machine delays its request past it.
    ASSERT_TRUE(eventually([&] { return testsupport::acceptQueueOf(port) == 0; }));
    {
        std::lock_guard<std::mutex> guard(systemAccept::mutex);
        systemAccept::afterNextClient = [] { socket_t::setSecondLength(secondMs); };
    }
    Client talking(port);
    EXPECT_EQ(talking.echo("a"), "a");
    for (const auto& open : closesSeen(watched, start)) {
        EXPECT_GE(open, std::chrono::milliseconds(secondsToBegin * second - 50));
        EXPECT_NE(open, std::chrono::steady_clock::duration::max()) << "never closed";
    }
    EXPECT_EQ(talking.echo("b"), "b");
}

// A request that came whole keeps its slot until it is answered, even while its handler has read no more
// than its code: a client whose request comes makes room with a connection in the middle of a request,
// although the one with the whole request came first. Had that one been shut down for the room, its work
// would have been refused as no longer wanted and its connection closed without a reply.
TEST_F(CommandServerTest, ARequestThatCameWholeKeepsItsSlotUntilItIsAnswered) {
    startServer(1, -1, -1, int64_t(1) << 60, true);  // two slots
    Client whole(port);
    whole.send(le32(2) + le32(5) + text("held"));
    ASSERT_TRUE(eventually([] { return heldStarted == 1; }));
    Client stalled(port);
    stalled.send(stalledInALongRequest);
    ASSERT_TRUE(eventually([] { return heldStarted == 2; }));

    Client newcomer(port);
    EXPECT_EQ(newcomer.echo("new"), "new");
    slowRelease = true;
    ASSERT_TRUE(whole.receive());
    EXPECT_EQ(whole.con.readInt4(), -1);
    EXPECT_STREQ(whole.con.readString(), "held");
    EXPECT_TRUE(stalled.closedWithin());
    std::lock_guard<std::mutex> guard(loggedMutex);
    EXPECT_TRUE(logged.empty());
}

// The server's end of a loopback connection as the system's socket diagnostics tell it, asked for by its addresses
// and ports: a question about one socket, answered at one moment. (A listing of the system's sockets, read in pieces
// as /proc/net/tcp is, may miss a socket while other programs' sockets come and go beside it.)
struct ServerEnd {
    int state = 0;          // as the system numbers them (TCP_ESTABLISHED...); 0: the system has no such socket
    long queued = -1;       // bytes sent and not yet acknowledged, or not yet sent
    long received = -1;     // bytes come and not yet read
    long sendBuffer = -1;   // its send buffer and the memory its queued bytes take, when asked for
    long queuedMemory = -1;
};

ServerEnd serverEndOf(int serverPort, const Client& client, bool memory = false) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    getsockname(client.sock->getHandle(), reinterpret_cast<sockaddr*>(&local), &length);
    ServerEnd end;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } ask{};
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.header.nlmsg_flags = NLM_F_REQUEST;
    ask.request.sdiag_family = AF_INET;
    ask.request.sdiag_protocol = IPPROTO_TCP;
    ask.request.idiag_states = ~0u;
    ask.request.idiag_ext = memory ? 1 << (INET_DIAG_SKMEMINFO - 1) : 0;
    ask.request.id.idiag_sport = htons(uint16_t(serverPort));
    ask.request.id.idiag_src[0] = htonl(INADDR_LOOPBACK);
    ask.request.id.idiag_dport = local.sin_port;
    ask.request.id.idiag_dst[0] = local.sin_addr.s_addr;
    ask.request.id.idiag_cookie[0] = ask.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    const int diag = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    std::vector<char> buffer(8192);
    pollfd p = {diag, POLLIN, 0};
    const ssize_t got = diag >= 0 && ::send(diag, &ask, sizeof ask, 0) == ssize_t(sizeof ask) &&
                                poll(&p, 1, millisecondsLeft()) == 1
                            ? ::recv(diag, buffer.data(), buffer.size(), 0)
                            : -1;
    ::close(diag);
    const auto* header = reinterpret_cast<const nlmsghdr*>(buffer.data());
    if (got <= 0 || !NLMSG_OK(header, uint32_t(got)) || header->nlmsg_type != SOCK_DIAG_BY_FAMILY) {
        return end;  // none (an error answer), or no answer
    }
    const auto* socket = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
    // With no connection of these ports the system answers with the listener of the server's.
    if (socket->idiag_state == TCP_LISTEN || socket->id.idiag_dport != local.sin_port) {
        return end;
    }
    end.state = socket->idiag_state;
    end.queued = long(socket->idiag_wqueue);
    end.received = long(socket->idiag_rqueue);
    int attributes = int(header->nlmsg_len - NLMSG_LENGTH(sizeof *socket));
    for (auto* attribute = reinterpret_cast<const rtattr*>(socket + 1); RTA_OK(attribute, attributes);
         attribute = RTA_NEXT(attribute, attributes)) {
        if (attribute->rta_type == INET_DIAG_SKMEMINFO) {
            const auto* figures = static_cast<const uint32_t*>(RTA_DATA(attribute));
            end.sendBuffer = figures[SK_MEMINFO_SNDBUF];
            end.queuedMemory = figures[SK_MEMINFO_WMEM_QUEUED];
        }
    }
    return end;
}

// Its state as the system lists it: "01" while it is established; empty when there is no such socket.
std::string serverEndState(int serverPort, const Client& client) {
    const int state = serverEndOf(serverPort, client).state;
    char text[16] = "";
    if (state != 0) {
        snprintf(text, sizeof text, "%02X", unsigned(state));
    }
    return text;
}

// Which of the clients' connections the server holds established: a close of the server shows there at once,
// before its client may see it.
std::vector<bool> establishedAtTheServer(int serverPort, const std::vector<Client*>& clients) {
    std::vector<bool> established;
    for (const Client* client : clients) {
        established.push_back(serverEndOf(serverPort, *client).state == TCP_ESTABLISHED);
    }
    return established;
}

// A reply longer than what the sockets hold between the two ends (the server's send buffer and the client's
// receive buffer, some megabytes on the loopback).
class LongReplyTest : public CommandServerTest {
  protected:
    void SetUp() override {
        CommandServerTest::SetUp();
        secondOnceServed = 0;
        servedFile = dir.file("program.bin");
        content.resize(size_t(16) << 20);
        for (size_t i = 0; i < content.size(); i++) {
            content[i] = (unsigned char)(i * 7 + i / 65536);
        }
        std::ofstream(servedFile, std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
    }

    // The reply to command 3, but for the bytes read already, read at the pace given: a piece, then a pause.
    Bytes readFile(Client& client, size_t piece, int pauseMilliseconds, size_t readAlready = 0) {
        Bytes got;
        const size_t whole = 4 + content.size() - readAlready;
        std::vector<unsigned char> buffer(piece);
        pollfd p = {client.sock->getHandle(), POLLIN, 0};
        while (got.size() < whole && poll(&p, 1, millisecondsLeft()) == 1) {
            const ssize_t n = ::recv(p.fd, buffer.data(), std::min(piece, whole - got.size()), 0);
            if (n <= 0) {
                break;
            }
            got.insert(got.end(), buffer.begin(), buffer.begin() + n);
            if (pauseMilliseconds > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMilliseconds));
            }
        }
        return got;
    }

    // Sends command 3; the pauses in taking its reply count from now.
    void askForTheFile(Client& client) {
        client.send(le32(3));
        lastTaken = std::chrono::steady_clock::now();
        longestPause = {};
    }
    // Reads the reply until `got` holds n bytes of it, a piece at a time; false when the connection ended first.
    // Notes the longest time between two pieces taken: the test's own pauses, and whatever a busy machine holds
    // it beyond them.
    bool takeUpTo(Client& client, Bytes& got, size_t n, size_t piece = size_t(1) << 20) {
        while (got.size() < n) {
            const size_t before = got.size();
            got.resize(std::min(n, before + piece));
            if (!receiveExactly(client.sock->getHandle(), got.data() + before, got.size() - before)) {
                got.resize(before);
                return false;
            }
            const auto now = std::chrono::steady_clock::now();
            longestPause = std::max(longestPause, now - lastTaken);
            lastTaken = now;
        }
        return true;
    }
    // The test took nothing of its reply for half the time that the server waits for a client that takes
    // nothing (secondsToTakeReply of the second now): a busy machine held it, and the server may rightly have
    // let the client go. Then a reply cut short tells nothing.
    bool heldBeyondItsPauses() const {
        return longestPause >= std::chrono::milliseconds(int64_t(secondsToTakeReply) * socket_t::secondLength() / 2);
    }
    // Takes the rest of the reply and checks that it came whole; skips the test instead when a busy machine held
    // it beyond its pauses (heldBeyondItsPauses) and the reply was cut short.
    void expectTheRestWhole(Client& client, Bytes& got) {
        const Bytes whole = le32(int32_t(content.size())) + content;
        takeUpTo(client, got, whole.size());
        if (got != whole && heldBeyondItsPauses()) {
            GTEST_SKIP() << heldFor();
        }
        EXPECT_TRUE(got == whole) << got.size();
    }
    // Takes the reply as fast as it comes until the server raises the client's send buffer, with the file's last
    // megabytes left (or once `got` holds `most` bytes); false when no raise showed by then. The socket fills first
    // (the client reads nothing until the server's end holds a stranger's buffer), so that the client is seen taking
    // what it gets however slowly the server sends.
    bool takeUntilRaised(Client& client, Bytes& got, size_t most = SIZE_MAX);
    std::string heldFor() const {
        return "a busy machine held the test for " +
               std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(longestPause).count()) +
               " ms without taking anything of its reply";
    }

    Bytes content;
    std::chrono::steady_clock::time_point lastTaken;
    std::chrono::steady_clock::duration longestPause{};
};

// Clients that ask for a file and never read it hold no slot and no worker: with every slot but theirs taken
// by a session, a newcomer is answered, and a client that reads slowly gets the file whole. A write that
// waited for them would wait ten minutes here (a second lasts ten).
TEST_F(LongReplyTest, AReplyThatItsClientDoesNotReadHoldsNoSlot) {
    startServer(1, -1, -1, 0, true);  // two slots
    Client member(port);
    member.send(le32(1));
    EXPECT_EQ(member.echo("member"), "member");
    std::vector<std::unique_ptr<Client>> neverReading;
    for (int i = 0; i < 4; i++) {
        neverReading.push_back(std::make_unique<Client>(port));
        neverReading.back()->send(le32(3));
    }
    Client newcomer(port);
    EXPECT_EQ(newcomer.echo("new"), "new");
    EXPECT_EQ(member.echo("still"), "still");
    Client slow(port);
    slow.send(le32(3));
    EXPECT_TRUE(readFile(slow, 1 << 20, 20) == le32(int32_t(content.size())) + content);
    EXPECT_EQ(slow.echo("after"), "after");
    for (auto& client : neverReading) {
        EXPECT_EQ(serverEndState(port, *client), "01");
    }
}

// A client that takes nothing of its reply for a minute (of seconds of 100 ms here) is closed; one that takes
// it is not.
TEST_F(LongReplyTest, AClientThatTakesNothingOfItsReplyIsClosed) {
    socket_t::setSecondLength(100);
    startServer(1, -1, -1, 0, true);
    Client neverReading(port);
    neverReading.send(le32(3));
    EXPECT_TRUE(eventually([&] { return serverEndState(port, neverReading) != "01"; }));
    // What it reads now ends before the file does.
    EXPECT_LT(readFile(neverReading, 1 << 20, 0).size(), 4 + content.size());
}

// A client that reads slowly, a piece a second, takes far less in a few seconds than the socket needs to have
// room again (a third of its buffer): it is taking its reply all the while, and gets it whole.
TEST_F(LongReplyTest, AClientThatReadsSlowlyGetsItsReplyWhole) {
    startServer(1, -1, -1, 0, true);
    Client slow(port);
    // Taken under the fixture's long second: its time to begin cannot pass before its request comes.
    ASSERT_NO_FATAL_FAILURE(serverHasSeenWhatCame());
    // Real seconds: a minute without progress lasts one. A test held for half of it proves nothing (below).
    socket_t::setSecondLength(1000);
    askForTheFile(slow);
    Bytes got;
    for (int i = 0; i < 8; i++) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (!takeUpTo(slow, got, size_t(i + 1) << 16)) {
            break;
        }
    }
    expectTheRestWhole(slow, got);
}

// A client that takes nothing for seconds at a time, as on a slow or lossy line, is taking its reply all the
// same: it gets it whole. Here a second of the network layer lasts a fifth of one, and the client stops
// reading for ten of them twice, longer than the five that a reply once waited.
TEST_F(LongReplyTest, AClientWhoseLineStallsForSecondsGetsItsReplyWhole) {
    startServer(1, -1, -1, 0, true);
    Client slow(port);
    // Taken under the fixture's long second: its time to begin cannot pass before its request comes.
    ASSERT_NO_FATAL_FAILURE(serverHasSeenWhatCame());
    // A minute without progress lasts twelve real seconds. A test held for half of it proves nothing (below).
    socket_t::setSecondLength(200);
    askForTheFile(slow);
    Bytes got;
    bool taking = takeUpTo(slow, got, size_t(256) << 10);
    for (int stall = 0; stall < 2 && taking; stall++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        taking = takeUpTo(slow, got, got.size() + (size_t(64) << 10));
    }
    expectTheRestWhole(slow, got);
}

// A reply's minute of patience counts from the client's last progress, not from the moment it came: a client
// that takes a piece every six seconds (of 100 ms here) for longer than a minute gets its reply whole.
TEST_F(LongReplyTest, AClientThatKeepsTakingItsReplyForMoreThanAMinuteGetsItWhole) {
    startServer(1, -1, -1, 0, true);
    Client slow(port);
    // Taken under the fixture's long second: its time to begin cannot pass before its request comes.
    ASSERT_NO_FATAL_FAILURE(serverHasSeenWhatCame());
    // A minute lasts six real seconds: the test takes longer. One held for half of it proves nothing (below).
    socket_t::setSecondLength(100);
    askForTheFile(slow);
    Bytes got;
    for (int i = 0; i * 6 <= secondsToTakeReply; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        if (!takeUpTo(slow, got, size_t(i + 1) << 16)) {
            break;
        }
    }
    expectTheRestWhole(slow, got);
}

// The bytes waiting in the server's socket of a loopback connection; -1 when there is no such socket.
long serverEndQueue(int serverPort, const Client& client) { return serverEndOf(serverPort, client).queued; }

// The bytes that came to the server's socket of a loopback connection and wait to be read; -1 when there is no
// such socket.
long serverEndReceived(int serverPort, const Client& client) { return serverEndOf(serverPort, client).received; }

// What a client without a session holds in the system while it does not read its reply is the small buffer of
// its socket; a session's socket holds the larger one.
TEST_F(LongReplyTest, AStrangersSocketHoldsLittleOfItsReplyAndASessionsMore) {
    startServer(1, -1, -1, 0, true);
    const long strangersBuffer = 2 * QuelmServerApi::strangerSendBuffer;  // as the system doubles it
    Client stranger(port);
    stranger.send(le32(3));
    ASSERT_TRUE(eventually([&] { return serverEndQueue(port, stranger) > 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The system lets a queue pass its buffer by the last segment it took (up to 64 KB on this link).
    EXPECT_LE(serverEndQueue(port, stranger), strangersBuffer + 65536);
    Client member(port);
    member.send(le32(1));
    member.send(le32(3));
    EXPECT_TRUE(eventually([&] { return serverEndQueue(port, member) > 4 * strangersBuffer; }));
}

// When more clients take replies than the process has files for, those that take nothing go first: a client
// reading its reply, a piece now and then, pausing while others that never read come, keeps it and gets it whole.
TEST_F(LongReplyTest, AtTheLimitClientsThatTakeNothingGoBeforeOneThatReads) {
    const FileLimit limit(rlim_t(filesBesideClients + 1));
    ASSERT_EQ(clientsWaitingOutside(), fewestClientsWaiting);
    startServer(1, -1, -1, 0, true);
    Client reading(port);
    // Taken under the fixture's long second: its time to begin cannot pass before its request comes.
    ASSERT_NO_FATAL_FAILURE(serverHasSeenWhatCame());
    // Real seconds: the reader's pauses of one and a half show it taking its reply after its socket filled, and
    // a minute without progress lasts one. A test held for half of it proves nothing (below).
    socket_t::setSecondLength(1000);
    askForTheFile(reading);
    Bytes got;
    bool taking = true;
    auto takeAPiece = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        taking = taking && takeUpTo(reading, got, got.size() + (size_t(64) << 10));
    };
    for (int i = 0; i < 2; i++) {
        takeAPiece();
    }
    // The others are taken with their requests: none goes as silent while the test connects the next.
    systemAccept::withTheirBytes = true;
    std::vector<std::unique_ptr<Client>> neverReading;
    for (int i = 0; i < clientsTakingReplies() + 4; i++) {
        neverReading.push_back(std::make_unique<Client>(port));
        neverReading.back()->send(le32(3));
    }
    // The reader goes on taking a piece now and then while they are judged: its progress is its own, however late
    // the server's looks at it come, where one whose pieces all fell in its first seconds looks like those that
    // take nothing.
    auto gone = [&] {
        return std::count_if(neverReading.begin(), neverReading.end(),
                             [&](const auto& client) { return serverEndState(port, *client) != "01"; });
    };
    while (gone() < 5 && millisecondsLeft() > 0) {
        takeAPiece();
    }
    EXPECT_GE(gone(), 5);
    expectTheRestWhole(reading, got);
}

// Clients that send request after request without reading the replies take turns with a newcomer: each is
// answered no more than once before it, and none holds a slot while its replies wait.
TEST_F(CommandServerTest, ClientsSendingRequestsWithoutReadingTakeTurnsWithANewcomer) {
    startServer(1, -1, -1, 0, true);  // two slots
    Client member(port);
    member.send(le32(1));
    EXPECT_EQ(member.echo("member"), "member");
    const std::string long_(60000, 'p');
    const Bytes request = le32(5) + le32(int32_t(long_.size() + 1)) + text(long_.c_str());
    std::vector<std::unique_ptr<Client>> pipelining;
    for (int i = 0; i < 3; i++) {
        pipelining.push_back(std::make_unique<Client>(port));
        // As many requests as the socket takes, replies that the buffers between the two ends cannot hold.
        for (int n = 0; n < 400; n++) {
            if (::send(pipelining.back()->sock->getHandle(), request.data(), request.size(), MSG_DONTWAIT | MSG_NOSIGNAL) !=
                ssize_t(request.size())) {
                break;
            }
        }
    }
    Client newcomer(port);
    EXPECT_EQ(newcomer.echo("new"), "new");
    EXPECT_EQ(member.echo("still"), "still");
}

// Clients that send short requests one after the other without reading, whose replies the sockets take at
// once, take turns with a newcomer too: each is served about once (give or take those under way when the
// newcomer's request went) between the newcomer's request and its own.
TEST_F(CommandServerTest, ClientsSendingShortRequestsWithoutReadingTakeTurnsWithANewcomer) {
    startServer(1, -1, -1, 0, true);  // two slots
    Client member(port);
    member.send(le32(1));
    EXPECT_EQ(member.echo("member"), "member");
    const int requests = 4000;
    const char* names[] = {"p0", "p1", "p2"};
    std::vector<std::unique_ptr<Client>> pipelining;
    for (const char* name : names) {
        pipelining.push_back(std::make_unique<Client>(port));
        const Bytes request = le32(5) + le32(3) + text(name);
        Bytes all;
        for (int n = 0; n < requests; n++) {
            all.insert(all.end(), request.begin(), request.end());
        }
        ASSERT_EQ(::send(pipelining.back()->sock->getHandle(), all.data(), all.size(), MSG_NOSIGNAL), ssize_t(all.size()));
    }
    auto served = [](const char* name) {
        std::lock_guard<std::mutex> guard(echoedMutex);
        return std::count(echoed.begin(), echoed.end(), name);
    };
    ASSERT_TRUE(eventually([&] {
        return std::all_of(std::begin(names), std::end(names), [&](const char* name) { return served(name) >= 10; });
    }));
    Client newcomer(port);
    ASSERT_TRUE(eventually([&] { return testsupport::acceptQueueOf(port) == 0; }));
    // Counted from once its request has gone (or from its reply, when that came first): however long a busy machine
    // holds the test before it sends, the others served meanwhile do not count.
    auto echoesSoFar = [] {
        std::lock_guard<std::mutex> guard(echoedMutex);
        return echoed.size();
    };
    const size_t before = echoesSoFar();
    newcomer.con.appendString("new");
    ASSERT_TRUE(newcomer.con.sendCommand(5));
    const size_t sentAt = echoesSoFar();
    ASSERT_TRUE(newcomer.receive());
    EXPECT_EQ(newcomer.con.readInt4(), -1);
    EXPECT_STREQ(newcomer.con.readString(), "new");
    std::lock_guard<std::mutex> guard(echoedMutex);
    const auto newcomers = std::find(echoed.begin() + ptrdiff_t(before), echoed.end(), "new");
    ASSERT_NE(newcomers, echoed.end());
    const auto from = std::min(echoed.begin() + ptrdiff_t(sentAt), newcomers);
    for (const char* name : names) {
        EXPECT_LE(std::count(from, newcomers, name), 2) << name;
    }
    // They were still sending: the newcomer came in the middle of them.
    EXPECT_LT(std::count(echoed.begin(), newcomers, "p0"), requests);
}

// Both slots of a server of two taken: the member's by its session, the busy one's by the slow command, which
// holds it until the test lets it go on.
void takeBothSlots(Client& member, Client& busy) {
    member.send(le32(1));
    EXPECT_EQ(member.echo("member"), "member");
    busy.send(le32(8));
    ASSERT_TRUE(eventually([] { return slowStarted.load(); }));
}

// Clients that go while their whole requests wait for a slot are dropped with them: nobody would read the
// replies, and those after them are served without waiting for them.
TEST_F(CommandServerTest, AClientThatGoesWhileItsRequestWaitsIsDroppedWithIt) {
    startServer(1, -1, -1, 0, true);  // two slots
    Client member(port);
    Client busy(port);
    ASSERT_NO_FATAL_FAILURE(takeBothSlots(member, busy));
    // Both slots are taken: their requests wait outside.
    for (int i = 0; i < 5; i++) {
        Client gone(port);
        gone.send(le32(5) + le32(5) + text("gone"));
        gone.shutdownSending();
    }
    slowRelease = true;
    ASSERT_TRUE(busy.receive());
    EXPECT_EQ(busy.con.readInt4(), -1);
    Client newcomer(port);
    EXPECT_EQ(newcomer.echo("new"), "new");
    std::lock_guard<std::mutex> guard(echoedMutex);
    EXPECT_EQ(std::count(echoed.begin(), echoed.end(), "gone"), 0);
}

// A client that goes while its whole request waits for a slot, every slot busy, is closed at once: its end of
// the connection is not left half closed until a slot comes free.
TEST_F(CommandServerTest, AClientThatGoesWhileEverySlotIsBusyIsClosedAtOnce) {
    startServer(1, -1, -1, 0, true);  // two slots
    Client member(port);
    Client busy(port);
    ASSERT_NO_FATAL_FAILURE(takeBothSlots(member, busy));
    Client gone(port);
    gone.send(le32(5) + le32(5) + text("gone"));
    gone.shutdownSending();
    EXPECT_TRUE(eventually([&] { return serverEndState(port, gone).empty(); })) << serverEndState(port, gone);
    slowRelease = true;
    ASSERT_TRUE(busy.receive());
    EXPECT_EQ(busy.con.readInt4(), -1);
    EXPECT_EQ(member.echo("still"), "still");
}

// Under a low limit of open files few clients may wait outside. As each new one comes beyond them, the one
// that came first goes; but a login whose bytes keep coming, in pieces, stays whatever the moment it came:
// the silent ones go before it.
TEST_F(CommandServerTest, AtTheLimitOfClientsWaitingTheFirstGoButALoginThatKeepsComingStays) {
    const FileLimit limit(rlim_t(filesBesideClients + 1));
    ASSERT_EQ(clientsWaitingOutside(), fewestClientsWaiting);
    listenQueue = 128;
    startServer(1, -1, -1, 0, true);
    const Bytes login = le32(4) + le32(6) + text("login");
    Client arriving(port);
    arriving.send(Bytes(login.begin(), login.begin() + 4));
    std::vector<std::unique_ptr<Client>> silent;
    auto connectSilent = [&](int n) {
        for (int i = 0; i < n; i++) {
            silent.push_back(std::make_unique<Client>(port));
        }
        ASSERT_TRUE(eventually([&] { return testsupport::acceptQueueOf(port) == 0; }));
    };
    ASSERT_NO_FATAL_FAILURE(connectSilent(fewestClientsWaiting + 4));
    arriving.send(Bytes(login.begin() + 4, login.begin() + 9));
    ASSERT_NO_FATAL_FAILURE(connectSilent(fewestClientsWaiting + 4));
    arriving.send(Bytes(login.begin() + 9, login.end()));
    ASSERT_TRUE(arriving.receive());
    EXPECT_EQ(arriving.con.readInt4(), -1);
    EXPECT_STREQ(arriving.con.readString(), "login");
    // As many again: every earlier one goes for them.
    const size_t earlier = silent.size();
    ASSERT_NO_FATAL_FAILURE(connectSilent(fewestClientsWaiting));
    for (size_t i = 0; i < earlier; i++) {
        EXPECT_TRUE(silent[i]->closedWithin()) << "silent client " << i;
    }
    for (size_t i = earlier; i < silent.size(); i++) {
        EXPECT_TRUE(silent[i]->quietFor(100)) << "silent client " << i;
    }
    EXPECT_EQ(arriving.echo("member"), "member");
}

// The waits of a server's accept loop, counted while the object lives (the stand-in for epoll_wait above). The
// loop wakes by itself at least every 100 ms: a test counts its waits, not the time they take.
class AcceptLoopWaits {
  public:
    explicit AcceptLoopWaits(std::thread& loop) {
        std::lock_guard<std::mutex> guard(systemEpollWait::mutex);
        systemEpollWait::counted = loop.native_handle();
        systemEpollWait::begun = 0;
        systemEpollWait::reported.clear();
        systemEpollWait::clientBytes = 0;
        systemEpollWait::lastClientBytes = 0;
        systemEpollWait::counting = true;
    }
    ~AcceptLoopWaits() { systemEpollWait::counting = false; }
    AcceptLoopWaits(const AcceptLoopWaits&) = delete;
    AcceptLoopWaits& operator=(const AcceptLoopWaits&) = delete;

    // Returns once the loop has begun a second wait since the call: what had happened to its sockets before
    // the call, a wait begun since has reported, and the loop has dealt with it.
    bool lookedAgain() {
        const int since = systemEpollWait::begun;
        return eventually([&] { return systemEpollWait::begun >= since + 2; });
    }
    // The waits that have returned.
    size_t returned() {
        std::lock_guard<std::mutex> guard(systemEpollWait::mutex);
        return systemEpollWait::reported.size();
    }
    // Of the `count` waits that return from the first-th on, those that reported something, once they have
    // all returned.
    int reportingOf(size_t first, size_t count) {
        EXPECT_TRUE(eventually([&] { return returned() >= first + count; }));
        std::lock_guard<std::mutex> guard(systemEpollWait::mutex);
        const auto from = systemEpollWait::reported.begin() + ptrdiff_t(std::min(first, systemEpollWait::reported.size()));
        const auto to = systemEpollWait::reported.begin() + ptrdiff_t(std::min(first + count, systemEpollWait::reported.size()));
        return int(std::count_if(from, to, [](int events) { return events > 0; }));
    }
    // The waits that reported bytes come to a client waiting outside.
    int clientBytes() const { return systemEpollWait::clientBytes; }
    // Returns once the loop has begun a wait after the last that reported bytes come to a client: it has dealt
    // with them.
    bool dealtWithClientBytes() {
        return eventually([] { return systemEpollWait::begun > systemEpollWait::lastClientBytes; });
    }
};

// At the limit of clients waiting, of those whose bytes came and stopped the one whose last byte is oldest goes
// first: not the one that came before it, whose bytes came again since, nor any that came after.
TEST_F(CommandServerTest, AtTheLimitTheClientWhoseLastByteIsOldestGoesFirst) {
    const FileLimit limit(rlim_t(filesBesideClients + 1));
    ASSERT_EQ(clientsWaitingOutside(), fewestClientsWaiting);
    listenQueue = 128;
    startServer(1, -1, -1, 0, true);
    const Bytes begun = le32(5) + le32(6) + Bytes{'s', 'h'};  // a short request, begun
    Client again(port);
    again.send(begun);
    ASSERT_NO_FATAL_FAILURE(serverHasSeenWhatCame());
    Client stalled(port);
    stalled.send(begun);
    ASSERT_NO_FATAL_FAILURE(serverHasSeenWhatCame());
    again.send(Bytes{'o'});
    ASSERT_NO_FATAL_FAILURE(serverHasSeenWhatCame());
    std::vector<std::unique_ptr<Client>> later;
    std::vector<Client*> waiting = {&again, &stalled};
    AcceptLoopWaits waits(listener);
    for (int i = 0; i < fewestClientsWaiting - 2; i++) {
        later.push_back(std::make_unique<Client>(port));
        later.back()->send(begun);
        waiting.push_back(later.back().get());
    }
    ASSERT_TRUE(eventually([&] { return testsupport::acceptQueueOf(port) == 0; }));
    ASSERT_TRUE(waits.lookedAgain());
    // The room is full: one more client, whose bytes are there before the server looks at it, comes beyond it,
    // and one goes. (What the step on the accepting thread uses, it owns: it may run after
    // this body has ended.)
    const auto newcomer = std::make_shared<Client>(port, false);
    const int serverPort = port;
    {
        std::lock_guard<std::mutex> guard(systemAccept::mutex);
        systemAccept::afterNextClient = [newcomer, serverPort, size = long(begun.size())] {
            EXPECT_TRUE(testsupport::eventually([&] { return serverEndReceived(serverPort, *newcomer) >= size; },
                                                millisecondsLeft()));
        };
    }
    newcomer->connect();
    newcomer->send(begun);
    waiting.push_back(newcomer.get());
    const std::vector<bool> closed = closedOnceOneIs(waiting);
    EXPECT_TRUE(closed[1]) << "the one whose last byte is oldest";
    EXPECT_FALSE(closed[0]) << "the one whose bytes came again";
    for (size_t i = 2; i < waiting.size(); i++) {
        EXPECT_FALSE(closed[i]) << "client " << i;
    }
    again.send(Bytes{'r', 't', 0});
    ASSERT_TRUE(again.receive());
    EXPECT_EQ(again.con.readInt4(), -1);
    EXPECT_STREQ(again.con.readString(), "short");
}

// A client that seems silent is looked at before it goes for another: one whose bytes came while the server
// took a newcomer, since it last looked, stays, and the next silent one goes in its place.
TEST_F(CommandServerTest, AClientWhoseBytesCameWhileANewcomerWasTakenDoesNotGoAsSilent) {
    const FileLimit limit(rlim_t(filesBesideClients + 1));
    ASSERT_EQ(clientsWaitingOutside(), fewestClientsWaiting);
    listenQueue = 128;
    startServer(1, -1, -1, 0, true);
    // What the step on the accepting thread uses, it owns: it may run after this body has ended.
    const auto first = std::make_shared<Client>(port);
    std::vector<std::unique_ptr<Client>> silent;
    std::vector<Client*> waiting = {first.get()};
    for (int i = 0; i < fewestClientsWaiting - 1; i++) {
        silent.push_back(std::make_unique<Client>(port));
        waiting.push_back(silent.back().get());
    }
    ASSERT_TRUE(eventually([&] { return testsupport::acceptQueueOf(port) == 0; }));
    // Past their time to begin: the first to go is the first that came.
    std::this_thread::sleep_for(2 * firstRequestTime());
    const int serverPort = port;
    {
        std::lock_guard<std::mutex> guard(systemAccept::mutex);
        systemAccept::afterNextClient = [first, serverPort] {
            first->send(le32(5) + le32(6) + Bytes{'s', 'h'});
            EXPECT_TRUE(testsupport::eventually([&] { return serverEndReceived(serverPort, *first) > 0; },
                                                millisecondsLeft()));
        };
    }
    // The newcomer comes beyond the room: the next client goes.
    Client newcomer(port);
    waiting.push_back(&newcomer);
    const std::vector<bool> closed = closedOnceOneIs(waiting);
    EXPECT_FALSE(closed[0]) << "the one whose bytes came";
    EXPECT_TRUE(closed[1]) << "the next that came, silent";
    first->send(Bytes{'o', 'r', 't', 0});
    ASSERT_TRUE(first->receive());
    EXPECT_EQ(first->con.readInt4(), -1);
    EXPECT_STREQ(first->con.readString(), "short");
}

// A listener whose process has no file left for the next client closes waiting ones and goes on: with the
// files of the process all but taken, hundreds of strangers connect and stay silent, and a newcomer's
// request, behind them in the listen queue, is answered. The clients run in a process of their own, whose
// files are not the server's.
TEST_F(CommandServerTest, AListenerOutOfFilesClosesWaitingClientsAndGoesOn) {
    listenQueue = 128;
    startServer(1, -1, -1, 0, true);
    {
        // The server has counted, under the limit it started with, the clients that may wait.
        Client first(port);
        EXPECT_EQ(first.echo("first"), "first");
    }
    const FileLimit limit(rlim_t(openFiles() + 24));
    const int serverPort = port;
    testsupport::ChildProcess clients([serverPort] {
        rlimit files{};
        getrlimit(RLIMIT_NOFILE, &files);
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, 4096);
        setrlimit(RLIMIT_NOFILE, &files);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(serverPort));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < 300; i++) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
        const int newcomer = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(newcomer, reinterpret_cast<sockaddr*>(&to), sizeof to);
        pollfd p = {newcomer, POLLOUT, 0};
        if (::poll(&p, 1, millisecondsLeft()) != 1) {
            return 2;
        }
        const unsigned char request[] = {5, 0, 0, 0, 4, 0, 0, 0, 'n', 'e', 'w', 0};
        if (::send(newcomer, request, sizeof request, MSG_NOSIGNAL) != ssize_t(sizeof request)) {
            return 3;
        }
        const unsigned char expected[] = {8, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 'n', 'e', 'w', 0};
        unsigned char reply[sizeof expected];
        size_t got = 0;
        p = {newcomer, POLLIN, 0};
        while (got < sizeof reply && ::poll(&p, 1, millisecondsLeft()) == 1) {
            const ssize_t n = ::recv(newcomer, reply + got, sizeof reply - got, 0);
            if (n <= 0) {
                return 4;
            }
            got += size_t(n);
        }
        return got == sizeof reply && memcmp(reply, expected, sizeof reply) == 0 ? 0 : 5;
    });
    ASSERT_TRUE(clients.waitFor(millisecondsLeft()));
    EXPECT_EQ(clients.wait(), 0);
}

// A server of room for new clients out of files: a crowd of clients comes while the process has files for them
// and none for one more, and then the test's newcomer. The server has first counted, under the limit it started
// with, the clients that may wait. (The first client waits with the others, and goes before them: the server
// has taken it in, and holds its file, before the crowd comes and the files run short.)
struct OutOfFiles {
    OutOfFiles(int port, int crowd) : first(port), newcomer(port, false) {
        EXPECT_TRUE(eventually([port] { return testsupport::acceptQueueOf(port) == 0; }));
        for (int i = 0; i < crowd; i++) {
            waiting.push_back(std::make_unique<Client>(port, false));
            watched.push_back(waiting.back().get());
        }
    }
    // The crowd connects, the server takes them all and finds no file for one more (the test opens no file
    // meanwhile), and the newcomer connects; then what the test does while the files are short.
    void crowdComes(const std::function<void()>& meanwhile) {
        const FileLimit limit(limitLeaving(int(waiting.size())));
        for (auto& client : waiting) {
            client->connect();
        }
        ASSERT_TRUE(eventually([] { return systemAccept::outOfFiles > 0; }));
        meanwhile();
    }

    Client first;
    std::vector<std::unique_ptr<Client>> waiting;
    std::vector<Client*> watched;
    Client newcomer;
};

// Out of files with many clients waiting, the server keeps an eighth fewer waiting from then on: before it
// takes the next client, those that go first go, an eighth of them at least, and it takes the newcomer with
// the files they leave. Ten seconds after the last such failure as many may wait as before. The clients'
// sockets are made before the files run short. The server remembers the failure for ten seconds of the network
// layer, read where it is used: ten of the test's long seconds while the fewer are looked at, however busy the
// machine, and then ten real ones; the clients that come after them have a long second to begin again, so that
// none goes for its time while the test counts them.
TEST_F(CommandServerTest, OutOfFilesAnEighthFewerWaitUntilTenSecondsHavePassed) {
    listenQueue = 128;
    startServer(1, -1, -1, 0, true);
    const int crowd = 40;
    ASSERT_GT(clientsWaitingOutside(), crowd + 8);
    OutOfFiles files(port, crowd);
    std::vector<Client*>& watched = files.watched;
    Client& newcomer = files.newcomer;
    ASSERT_NO_FATAL_FAILURE(files.crowdComes([&] {
        newcomer.connect();
        EXPECT_EQ(newcomer.echo("new"), "new");
    }));
    // The files are there again: the last failure came before.
    const auto filesAgain = std::chrono::steady_clock::now();
    // The first client waited with the crowd, and came first.
    std::vector<Client*> waited = {&files.first};
    waited.insert(waited.end(), watched.begin(), watched.end());
    const std::vector<bool> open = establishedAtTheServer(port, waited);
    const int gone = int(std::count(open.begin(), open.end(), false));
    EXPECT_GE(gone, int(waited.size()) / 8);
    // Those that went are those that came first.
    EXPECT_EQ(std::find(open.begin(), open.end(), true) - open.begin(), gone);
    // The failure's ten seconds run out in real seconds, and the accept loop looks again after them. (The crowd's
    // time to begin was set as each came, under the long second.) Those of the crowd that stay are counted then:
    // the room for the newcomer was made once the crowd was no longer too young to go.
    socket_t::setSecondLength(1000);
    std::this_thread::sleep_until(filesAgain + outOfFilesSeconds * std::chrono::milliseconds(1000) +
                                  std::chrono::milliseconds(100));
    {
        AcceptLoopWaits waits(listener);
        ASSERT_TRUE(waits.lookedAgain());
    }
    socket_t::setSecondLength(secondMs);
    const std::vector<bool> stay = establishedAtTheServer(port, watched);
    const int stayed = int(std::count(stay.begin(), stay.end(), true));
    // Clients come one after another: more wait than may after the failure, and none goes for them. Had the server
    // kept the fewer, as many of the crowd would have gone.
    const int more = 4;
    std::vector<std::unique_ptr<Client>> after;
    std::vector<Client*> counted = watched;
    for (int i = 0; i < more; i++) {
        after.push_back(std::make_unique<Client>(port));
        counted.push_back(after.back().get());
        ASSERT_TRUE(eventually([&] { return testsupport::acceptQueueOf(port) == 0; }));
    }
    AcceptLoopWaits waits(listener);
    ASSERT_TRUE(waits.lookedAgain());
    const std::vector<bool> waiting = establishedAtTheServer(port, counted);
    EXPECT_EQ(std::count(waiting.begin(), waiting.end(), true), stayed + more);
}

// Out of files with fewer clients waiting than the fewest that may always wait, none of them goes for it: the
// newcomer waits for a file, and is taken once files come free.
TEST_F(CommandServerTest, OutOfFilesTheFewestThatMayWaitStay) {
    listenQueue = 128;
    startServer(1, -1, -1, 0, true);
    const int crowd = fewestClientsWaiting - 6;
    OutOfFiles files(port, crowd);
    std::vector<Client*>& watched = files.watched;
    // The first client waits with them and would go first.
    watched.push_back(&files.first);
    Client& newcomer = files.newcomer;
    ASSERT_NO_FATAL_FAILURE(files.crowdComes([&] {
        systemAccept::outOfFiles = 0;
        newcomer.connect();
        // Refused a file for the newcomer, and again after the pause that follows, when the server would have
        // made room.
        bool anyClosed = false;
        ASSERT_TRUE(eventually([&] {
            for (Client* client : watched) {
                anyClosed = anyClosed || client->closedWithin(0);
            }
            return anyClosed || systemAccept::outOfFiles >= 2;
        }));
        EXPECT_FALSE(anyClosed);
    }));
    EXPECT_EQ(newcomer.echo("new"), "new");
    for (Client* client : watched) {
        EXPECT_FALSE(client->closedWithin(0));
    }
}

// The moment a login is answered while the queue makes room: the connection chosen to make room is in the
// middle of a login when it is chosen, and its login is answered before it would be shut down. It keeps
// its session and is served on; the next connection in the middle of a request makes the room instead.
TEST_F(CommandServerTest, ALoginAnsweredWhileRoomIsMadeKeepsItsConnection) {
    // The hook runs on the accept loop, which goes on after this body when a wait of the test runs out: what
    // it uses, it owns.
    struct Moment {
        Bytes body;
        std::atomic<int> chosen{0};
        std::mutex mutex;
        std::shared_ptr<Client> answering;  // taken by the hook
    };
    const auto moment = std::make_shared<Moment>();
    // A login of a body long enough to be served as it comes: the first of its pieces begun.
    moment->body = text("login");
    moment->body.resize(WWWconnection::pieceSize + 1000, 'x');
    const Bytes& body = moment->body;
    const size_t sentFirst = 100;
    roomChosen = [moment, sentFirst](WWWconnection&) {
        std::shared_ptr<Client> first;
        {
            std::lock_guard<std::mutex> guard(moment->mutex);
            first = std::move(moment->answering);
        }
        moment->chosen++;
        if (first != nullptr) {
            // The rest of the first piece, the last piece, each acknowledged, and the login's answer.
            const Bytes& body = moment->body;
            char ack = 0;
            first->send(Bytes(body.begin() + sentFirst, body.begin() + WWWconnection::pieceSize));
            ASSERT_TRUE(receiveExactly(first->sock->getHandle(), &ack, 1));
            first->send(Bytes(body.begin() + WWWconnection::pieceSize, body.end()));
            ASSERT_TRUE(receiveExactly(first->sock->getHandle(), &ack, 1));
            ASSERT_TRUE(first->receive());
            EXPECT_EQ(first->con.readInt4(), -1);
            EXPECT_STREQ(first->con.readString(), "login");
        }
    };
    startServer(1, -1, -1, 0, true);  // two slots
    const auto first = std::make_shared<Client>(port);
    first->send(le32(4) + le32(int32_t(body.size())) + Bytes(body.begin(), body.begin() + sentFirst));
    ASSERT_TRUE(eventually([] { return loginStarted == 1; }));
    Client second(port);
    second.send(stalledInALongRequest);
    ASSERT_TRUE(eventually([] { return heldStarted == 1; }));
    // Both slots taken: the first is older, in the middle of its login.
    {
        std::lock_guard<std::mutex> guard(moment->mutex);
        moment->answering = first;
    }
    Client newcomer(port);
    EXPECT_EQ(newcomer.echo("new"), "new");
    EXPECT_GE(moment->chosen.load(), 2);
    EXPECT_TRUE(second.closedWithin());
    EXPECT_EQ(first->echo("member"), "member");
    EXPECT_EQ(sessionEnds, 1);  // the second's
}

// An accepted socket whose first read of a request can be held after its first byte.
class HeldSocket : public socket_t {
  public:
    explicit HeldSocket(std::unique_ptr<socket_t> inner) : inner(std::move(inner)) { state = stateOpen; }
    bool readString(char* buffer, std::size_t bufferSize, int timeout) override {
        return inner->readString(buffer, bufferSize, timeout);
    }
    bool writeString(const char* text) override { return inner->writeString(text); }
    std::ptrdiff_t read(void* buffer, std::size_t minSize, std::size_t maxSize, int timeout) override {
        if (holdAfterFirstByte.exchange(false)) {
            const std::ptrdiff_t first = inner->read(buffer, 1, 1, timeout);
            if (first != 1) {
                return first;
            }
            heldAt = true;
            while (!released) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            const std::ptrdiff_t rest =
                inner->read(static_cast<char*>(buffer) + 1, minSize - 1, maxSize - 1, timeout);
            return rest < 0 ? rest : rest + 1;
        }
        return inner->read(buffer, minSize, maxSize, timeout);
    }
    bool write(const void* buffer, std::size_t size) override { return inner->write(buffer, size); }
    bool isOk() const override { return inner->isOk(); }
    void getErrorText(char* buffer, std::size_t bufferSize) const override { inner->getErrorText(buffer, bufferSize); }
    std::unique_ptr<socket_t> accept() override { return inner->accept(); }
    std::unique_ptr<socket_t> acceptWaiting(int& error) override { return inner->acceptWaiting(error); }
    bool cancelAccept() override { return inner->cancelAccept(); }
    bool shutdown() override { return inner->shutdown(); }
    bool close() override { return inner->close(); }
    std::string getPeerName() override { return inner->getPeerName(); }
    int getHandle() const override { return inner->getHandle(); }

    static std::atomic<bool> heldAt, released;
    std::atomic<bool> holdAfterFirstByte{false};

  private:
    std::unique_ptr<socket_t> inner;
};
std::atomic<bool> HeldSocket::heldAt{false};
std::atomic<bool> HeldSocket::released{false};

// A command server of a test's own kind, set up as the fixture's own with room for new clients, served by a
// queue of two slots from start() until it goes, however the test ends.
template <class Server>
struct ServedBy {
    explicit ServedBy(dbDatabase& db) : server(&db, 12, handlers), queue(server, db, 2, 2) {
        server.setCommandWait(-1);
        server.setRoomForNewClients(true);
        server.setCodesWithoutBody({0, 1, 3, 7, 8, 9, 11});
    }
    bool start() {
        if (!server.open("localhost:0", socketTcpKind, 5)) {
            return false;
        }
        accepting = std::thread([this] { queue.start(); });
        return true;
    }
    ~ServedBy() {
        queue.stop();
        if (accepting.joinable()) {
            accepting.join();
        }
    }

    Server server;
    connectionQueue<Server, readyOrder::lastAcceptedFirst> queue;
    std::thread accepting;
};

// A command server whose first client's first read is held after its first byte.
class HoldingServer : public QuelmServerApi {
  public:
    using QuelmServerApi::QuelmServerApi;
    std::unique_ptr<socket_t> acceptWaiting(acceptOutcome& outcome) {
        std::unique_ptr<socket_t> client = QuelmServerApi::acceptWaiting(outcome);
        if (client == nullptr) {
            return client;
        }
        auto held = std::make_unique<HeldSocket>(std::move(client));
        held->holdAfterFirstByte = accepted++ == 0;
        return held;
    }

  private:
    int accepted = 0;
};

// A request that came whole is marked so before any of it is taken: while its reading is held after the first
// byte of its code, it is not taken for one in the middle of a request, and a newcomer makes room with the one
// that is, although the whole one came first. The held one is answered and served on.
TEST_F(CommandServerTest, ARequestIsMarkedWholeBeforeItsFirstByteIsTaken) {
    HeldSocket::heldAt = HeldSocket::released = false;
    ServedBy<HoldingServer> serving(db);
    ASSERT_TRUE(serving.start());
    HoldingServer& holding = serving.server;
    // The held read lets go before the queue stops, however the test ends.
    struct Release {
        ~Release() { HeldSocket::released = true; }
    } release;
    Client whole(holding.boundPort());
    whole.send(le32(5) + le32(5) + text("held"));
    ASSERT_TRUE(eventually([] { return HeldSocket::heldAt.load(); }));
    // Past the time a connection has to begin its request: the held one is the older that might go.
    std::this_thread::sleep_for(2 * firstRequestTime());
    Client stalled(holding.boundPort());
    stalled.send(stalledInALongRequest);
    ASSERT_TRUE(eventually([] { return heldStarted == 1; }));
    Client newcomer(holding.boundPort());
    EXPECT_EQ(newcomer.echo("new"), "new");
    EXPECT_TRUE(stalled.closedWithin());
    HeldSocket::released = true;
    ASSERT_TRUE(whole.receive());
    EXPECT_EQ(whole.con.readInt4(), -1);
    EXPECT_STREQ(whole.con.readString(), "held");
    EXPECT_EQ(whole.echo("again"), "again");
}

// An accept that fails for another reason than want of files (a firewall's refusal, a connection aborted
// before it was taken) costs the listener a moment, not its life: the client that waits is taken on a later
// try and answered, and so is the next.
TEST_F(CommandServerTest, AFailedAcceptIsTriedAgain) {
    startServer(1, -1, -1, 0, true);
    for (const int error : {EPERM, ECONNABORTED, EPROTO, ENOBUFS}) {
        SCOPED_TRACE(strerrordesc_np(error));
        {
            std::lock_guard<std::mutex> guard(systemAccept::mutex);
            systemAccept::failures = {error};
        }
        Client client(port);
        EXPECT_EQ(client.echo("again"), "again");
    }
    Client next(port);
    EXPECT_EQ(next.echo("next"), "next");
}

// ---- strangers of one address beside the clients of another ----

// A connection to the server's port from the loopback address (127.0.0.x), made within the test's deadline;
// -1 when none came.
int connectFrom(const char* source, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source, &from.sin_addr);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        !testsupport::connectWithin(fd, port, millisecondsLeft())) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The connection was reset by the server within the test's deadline: what came before is read, then the
// reset, where a close that waits for the peer would end the stream.
bool resetWithin(int fd) {
    char buffer[65536];
    for (;;) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, millisecondsLeft()) != 1) {
            return false;
        }
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            return got < 0 && errno == ECONNRESET;
        }
    }
}

// The client's end of its connection is established: the server has not ended it, whatever its socket holds unread.
bool established(const Client& client) {
    tcp_info info{};
    socklen_t length = sizeof info;
    return getsockopt(client.sock->getHandle(), IPPROTO_TCP, TCP_INFO, &info, &length) == 0 &&
           info.tcpi_state == TCP_ESTABLISHED;
}

// Strangers of one address, each in the middle of a short request that it sends a byte at a time, one every
// 20 ms, for as long as the object lives; its own thread sends them, and it closes their sockets when it goes.
class Tricklers {
  public:
    Tricklers(const char* source, int port) : source(source), port(port), sending([this] { trickle(); }) {}
    ~Tricklers() {
        over = true;
        sending.join();
        for (int fd : fds) {
            ::close(fd);
        }
    }
    Tricklers(const Tricklers&) = delete;
    Tricklers& operator=(const Tricklers&) = delete;

    // n more, each beginning its request (an echo of 16,000 bytes) as it connects.
    void add(int n) {
        const Bytes head = le32(5) + le32(16000);
        for (int i = 0; i < n; i++) {
            const int fd = connectFrom(source, port);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::send(fd, head.data(), head.size(), MSG_NOSIGNAL), ssize_t(head.size()));
            std::lock_guard<std::mutex> guard(mutex);
            fds.push_back(fd);
        }
    }
    // How many the server has closed so far.
    int closed() {
        std::lock_guard<std::mutex> guard(mutex);
        int count = 0;
        for (int fd : fds) {
            pollfd p = {fd, POLLIN | POLLRDHUP, 0};
            count += poll(&p, 1, 0) == 1 ? 1 : 0;
        }
        return count;
    }

  private:
    void trickle() {
        while (!over) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::lock_guard<std::mutex> guard(mutex);
            for (int fd : fds) {
                ::send(fd, "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            }
        }
    }

    const char* const source;
    const int port;
    std::mutex mutex;
    std::vector<int> fds;
    std::atomic<bool> over{false};
    std::thread sending;
};

// Under a low limit of open files few clients may wait outside, and strangers of one address trickling their
// requests come beyond them again and again. An employee's logins from another address are not pushed out
// for them, whatever they look like meanwhile: one in pieces, whose last byte is older than every
// trickler's, and one whose connection stays silent for a while before its login comes whole; the room is
// made with the tricklers.
TEST_F(CommandServerTest, StrangersOfOneAddressPushOutNoLoginOfAnother) {
    const FileLimit limit(rlim_t(filesBesideClients + 1));
    ASSERT_EQ(clientsWaitingOutside(), fewestClientsWaiting);
    listenQueue = 128;
    startServer(1, -1, -1, 0, true);
    const Bytes login = le32(4) + le32(6) + text("login");
    Client inPieces(port);
    inPieces.send(Bytes(login.begin(), login.begin() + 4));
    Client late(port);
    Tricklers tricklers("127.0.0.2", port);
    for (int round = 0; round < 3; round++) {
        // Past the time a connection has to begin: the silent login is no longer young.
        std::this_thread::sleep_for(2 * firstRequestTime());
        ASSERT_NO_FATAL_FAILURE(tricklers.add(fewestClientsWaiting));
        ASSERT_TRUE(eventually([&] { return testsupport::acceptQueueOf(port) == 0; }));
    }
    EXPECT_TRUE(eventually([&] { return tricklers.closed() >= 2 * fewestClientsWaiting; }));
    inPieces.send(Bytes(login.begin() + 4, login.end()));
    late.send(login);
    for (Client* employee : {&inPieces, &late}) {
        ASSERT_TRUE(employee->receive());
        EXPECT_EQ(employee->con.readInt4(), -1);
        EXPECT_STREQ(employee->con.readString(), "login");
        EXPECT_EQ(employee->echo("member"), "member");
    }
}

// Readers of one address that take a reply slowly, as many as may take replies and more coming, keep no
// newcomer of another address from its reply: they go for each other, and the newcomer, who has taken
// nothing yet when they come, gets the file whole.
TEST_F(LongReplyTest, SlowReadersOfOneAddressKeepNoNewcomerOfAnotherFromItsReply) {
    const FileLimit limit(rlim_t(filesBesideClients + 1));
    ASSERT_EQ(clientsWaitingOutside(), fewestClientsWaiting);
    listenQueue = 128;
    startServer(1, -1, -1, 0, true);
    struct SlowReaders {
        ~SlowReaders() {
            over = true;
            if (reading.joinable()) {
                reading.join();
            }
            for (int fd : fds) {
                ::close(fd);
            }
        }
        std::mutex mutex;
        std::vector<int> fds;
        std::atomic<bool> over{false};
        std::thread reading;
    } readers;
    readers.reading = std::thread([&readers] {
        std::vector<char> piece(4096);
        while (!readers.over) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::lock_guard<std::mutex> guard(readers.mutex);
            for (int fd : readers.fds) {
                ::recv(fd, piece.data(), piece.size(), MSG_DONTWAIT);
            }
        }
    });
    auto addReaders = [&](int n) {
        const Bytes ask = le32(3);
        for (int i = 0; i < n; i++) {
            const int fd = connectFrom("127.0.0.2", port);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::send(fd, ask.data(), ask.size(), MSG_NOSIGNAL), ssize_t(ask.size()));
            std::lock_guard<std::mutex> guard(readers.mutex);
            readers.fds.push_back(fd);
        }
    };
    // The clients come under the fixture's long second: no time to begin or to take a reply passes on a busy
    // machine. For a moment a second lasts 100 ms: each reader has filled its socket and taken some of its
    // reply since, for seconds of the network layer.
    ASSERT_NO_FATAL_FAILURE(addReaders(clientsTakingReplies()));
    socket_t::setSecondLength(100);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    socket_t::setSecondLength(secondMs);
    Client newcomer(port);
    newcomer.send(le32(3));
    ASSERT_TRUE(eventually([&] { return serverEndQueue(port, newcomer) > 0; }));
    ASSERT_NO_FATAL_FAILURE(addReaders(4));
    EXPECT_TRUE(readFile(newcomer, 1 << 20, 0) == le32(int32_t(content.size())) + content);
}

// A download that outlasts the time a stranger has to start a session arrives whole: the last of it, queued in
// the server's sockets when the file has gone out while the client stopped reading, is the client's, and the
// connection ends once it has taken it, as a connection ends: a reset would lose what its system holds unread.
TEST_F(LongReplyTest, ADownloadThatOutlastsTheTimeToStartASessionArrivesWhole) {
    startServer(1, -1, 10, 0, true);
    Client slow(port);
    const int small = 16384;
    setsockopt(slow.sock->getHandle(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    // Taken under the fixture's long second: its time to begin cannot pass before its request comes.
    ASSERT_NO_FATAL_FAILURE(serverHasSeenWhatCame());
    // Half a second to start a session, set as the request is served; from then on a second of ten again, so
    // that the minute the server waits for a client that takes nothing of its reply passes on no busy machine.
    socket_t::setSecondLength(50);
    secondOnceServed = secondMs;
    slow.send(le32(3));
    const Bytes whole = le32(int32_t(content.size())) + content;
    Bytes got(whole.size() - 65536);
    const int fd = slow.sock->getHandle();
    ASSERT_TRUE(receiveExactly(fd, got.data(), 4));
    // The request was served before its first byte came: its time to start a session is over by then.
    const auto sessionTimeOver = std::chrono::steady_clock::now() + 10 * std::chrono::milliseconds(50);
    ASSERT_TRUE(receiveExactly(fd, got.data() + 4, got.size() - 4));
    // The client stops reading until the rest of the file has gone out into the sockets, and its time to start
    // a session has passed; a server that let the connection go before the client took the rest would have
    // done so within the second that follows.
    const long left = long(whole.size() - got.size());
    EXPECT_TRUE(eventually([&] {
        int unread = 0;
        return ioctl(fd, FIONREAD, &unread) == 0 && serverEndQueue(port, slow) + unread == left;
    }));
    const auto now = std::chrono::steady_clock::now();
    std::this_thread::sleep_until(std::max(sessionTimeOver, now) + std::chrono::seconds(1));
    const Bytes rest = readFile(slow, size_t(small), 0, got.size());
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_TRUE(got == whole) << got.size();
    EXPECT_TRUE(slow.endedWithin());
}

// A socket of the server as the system's socket diagnostics tell it: its send buffer and the memory of the bytes
// queued to send; -1 when there is no such socket.
struct SocketMemory {
    long sendBuffer = -1;
    long queued = -1;
};

// The server's end of the client's loopback connection.
SocketMemory serverEndMemory(int serverPort, const Client& client) {
    const ServerEnd end = serverEndOf(serverPort, client, true);
    return {end.sendBuffer, end.queuedMemory};
}

// A stranger that takes its reply as fast as its line lets has its socket's send buffer raised beyond a
// stranger's, so that a far line's round trip does not hold it back, and back once the reply has gone; one
// that never reads keeps a stranger's, and holds no more.
bool LongReplyTest::takeUntilRaised(Client& client, Bytes& got, size_t most) {
    const long strangers = 2 * QuelmServerApi::strangerSendBuffer;  // as the system doubles it
    if (!eventually([&] { return serverEndQueue(port, client) >= QuelmServerApi::strangerSendBuffer; })) {
        return false;
    }
    while (serverEndMemory(port, client).sendBuffer <= strangers && got.size() + (size_t(8) << 20) < content.size() &&
           got.size() < most) {
        if (!takeUpTo(client, got, got.size() + (size_t(256) << 10), size_t(256) << 10)) {
            return false;
        }
    }
    return serverEndMemory(port, client).sendBuffer > strangers;
}

TEST_F(LongReplyTest, AReplyTakenAsFastAsTheLineLetsHasItsBufferRaisedAndOneNeverReadNot) {
    startServer(1, -1, -1, 0, true);
    const long strangers = 2 * QuelmServerApi::strangerSendBuffer;  // as the system doubles it
    Client neverReading(port);
    neverReading.send(le32(3));
    Client reading(port);
    askForTheFile(reading);
    // Its socket fills before it reads, so that it is seen taking what it gets however slowly the server sends.
    Bytes got;
    ASSERT_TRUE(takeUntilRaised(reading, got));
    EXPECT_LE(serverEndMemory(port, reading).sendBuffer, 2L * largestReplyBuffer);
    const Bytes rest = readFile(reading, 1 << 20, 0, got.size());
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_TRUE(got == le32(int32_t(content.size())) + content) << got.size();
    EXPECT_TRUE(eventually([&] { return serverEndMemory(port, reading).sendBuffer == strangers; }));
    EXPECT_EQ(reading.echo("after"), "after");
    const SocketMemory held = serverEndMemory(port, neverReading);
    EXPECT_EQ(held.sendBuffer, strangers);
    // The system lets a queue pass its buffer by the last segment it took (up to 64 KB on this link).
    EXPECT_LE(held.queued, strangers + 65536);
}

// What the server closes outside its slots it resets, so that the system keeps nothing of it: a client that
// never began its request, one that went in the middle of it, one closed for room and one that took nothing
// of its reply. Each sees the reset, and the server's end is gone at once, not left behind with what it held.
TEST_F(LongReplyTest, WhatTheServerClosesOutsideItsSlotsItResets) {
    const FileLimit limit(rlim_t(filesBesideClients + 1));
    ASSERT_EQ(clientsWaitingOutside(), fewestClientsWaiting);
    listenQueue = 128;
    startServer(1, -1, -1, 0, true);
    // The clients that send come under the fixture's long second, read as each is taken: no busy machine
    // delays their bytes past their time to begin.
    Client gone(port);
    gone.send(le32(5) + le32(100) + text("gone"));
    gone.shutdownSending();
    Client neverReading(port);
    neverReading.send(le32(3));
    ASSERT_TRUE(eventually([&] { return serverEndQueue(port, neverReading) > 0; }));
    socket_t::setSecondLength(100);  // from now on a second to begin, six to take nothing of a reply
    Client silent(port);
    const struct {
        const char* what;
        Client* client;
    } cases[] = {{"silent past its time to begin", &silent}, {"gone in the middle of a request", &gone},
                 {"taking nothing of its reply", &neverReading}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(eventually([&] { return serverEndState(port, *c.client) != "01"; }));
        EXPECT_EQ(serverEndState(port, *c.client), "");
        EXPECT_TRUE(resetWithin(c.client->sock->getHandle()));
    }
    // For room: the silent ones that came first go for those that come after them.
    std::vector<std::unique_ptr<Client>> crowd;
    for (int i = 0; i < fewestClientsWaiting; i++) {
        crowd.push_back(std::make_unique<Client>(port));
    }
    ASSERT_TRUE(eventually([&] { return testsupport::acceptQueueOf(port) == 0; }));
    std::this_thread::sleep_for(2 * firstRequestTime());
    // The newcomer is taken under the long second again.
    {
        std::lock_guard<std::mutex> guard(systemAccept::mutex);
        systemAccept::afterNextClient = [] { socket_t::setSecondLength(secondMs); };
    }
    Client newcomer(port);
    ASSERT_TRUE(eventually([&] { return serverEndState(port, *crowd[0]) != "01"; }));
    EXPECT_EQ(serverEndState(port, *crowd[0]), "");
    EXPECT_TRUE(resetWithin(crowd[0]->sock->getHandle()));
    EXPECT_EQ(newcomer.echo("new"), "new");
}

// ---- what a client does before its address ----

// A client of the loopback address given (127.x.y.z), connected within the test's deadline.
std::unique_ptr<Client> clientFrom(const std::string& source, int port) {
    auto client = std::make_unique<Client>(port, false);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    EXPECT_EQ(::bind(client->sock->getHandle(), reinterpret_cast<sockaddr*>(&from), sizeof from), 0) << source;
    client->connect();
    return client;
}

// The address of the n-th stranger of a crowd whose strangers have one address each.
std::string strangersAddress(int n) { return "127.0.1." + std::to_string(n + 1); }

// Strangers one an address that ask for the program with a receive buffer of 4 KB, and a thread that reads
// them; at the end the thread stops and their connections close.
struct SlowCrowd {
    ~SlowCrowd() {
        over = true;
        if (reading.joinable()) {
            reading.join();
        }
        for (int fd : fds) {
            ::close(fd);
        }
    }
    std::vector<int> fds;
    std::atomic<bool> over{false};
    std::atomic<int> closed{0};
    std::thread reading;
};

// The stranger numbered i asks for the program from its own address, with a receive buffer of 4 KB; -1 when it
// could not connect.
int askForTheProgramFrom(int i, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int small = 4096;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, strangersAddress(i).c_str(), &from.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        !testsupport::connectWithin(fd, port, millisecondsLeft())) {
        ::close(fd);
        return -1;
    }
    const Bytes request = le32(3);
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    return fd;
}

// A shop's counters behind one router log in at once, while silent strangers of one address each come, all in
// the listen queue together: the server takes them in one round, every slot busy meanwhile, so that the logins
// wait outside while the strangers make room. Every login is answered: a whole request not yet answered never
// goes for room, whatever its address holds, and the strangers go for each other.
TEST_F(CommandServerTest, AShopsLoginsTakenInOneRoundWithSilentStrangersOneAnAddressAreAllAnswered) {
    const FileLimit limit(rlim_t(filesBesideClients + 1));
    ASSERT_EQ(clientsWaitingOutside(), fewestClientsWaiting);
    listenQueue = 128;
    const int counters = 4;
    startServer(counters, -1, -1, 0, true);  // a slot for each login, and one more
    // Every slot held by a request that came whole, until the test lets them go on.
    std::vector<std::unique_ptr<Client>> holding;
    for (int i = 0; i <= counters; i++) {
        holding.push_back(std::make_unique<Client>(port));
        holding.back()->send(le32(2) + le32(5) + text("held"));
    }
    ASSERT_TRUE(eventually([&] { return heldStarted == counters + 1; }));
    // The accept loop is held after its first client until every other has connected. (What the step on the
    // accepting thread uses, it owns: it may run after this body has ended.)
    const auto allThere = std::make_shared<std::atomic<bool>>(false);
    {
        std::lock_guard<std::mutex> guard(systemAccept::mutex);
        systemAccept::afterNextClient = [allThere] {
            testsupport::eventually([&] { return allThere->load(); }, millisecondsLeft());
        };
    }
    std::vector<std::unique_ptr<Client>> strangers;
    strangers.push_back(clientFrom(strangersAddress(0), port));
    std::vector<std::unique_ptr<Client>> shop;
    const Bytes login = le32(4) + le32(6) + text("login");
    for (int i = 0; i < counters; i++) {
        shop.push_back(clientFrom("127.0.0.2", port));
        shop.back()->send(login);
    }
    for (int i = 1; i < 2 * fewestClientsWaiting; i++) {
        strangers.push_back(clientFrom(strangersAddress(i), port));
    }
    *allThere = true;
    // Every client has been taken, those beyond the most making room as they came, before a slot comes back.
    ASSERT_TRUE(eventually([&] { return testsupport::acceptQueueOf(port) == 0; }));
    slowRelease = true;
    for (auto& held : holding) {
        ASSERT_TRUE(held->receive());
        EXPECT_EQ(held->con.readInt4(), -1);
    }
    for (auto& counter : shop) {
        ASSERT_TRUE(counter->receive());
        EXPECT_EQ(counter->con.readInt4(), -1);
        EXPECT_STREQ(counter->con.readString(), "login");
    }
    for (auto& counter : shop) {
        EXPECT_EQ(counter->echo("member"), "member");
    }
    ASSERT_TRUE(eventually([&] { return testsupport::acceptQueueOf(port) == 0; }));
    std::vector<Client*> crowd;
    for (auto& stranger : strangers) {
        crowd.push_back(stranger.get());
    }
    const std::vector<bool> open = establishedAtTheServer(port, crowd);
    EXPECT_LE(std::count(open.begin(), open.end(), true), fewestClientsWaiting + fewestClientsWaiting / 4);
}

// A client whose request came whole as it was accepted goes to a free slot before the accept loop takes the
// next client of its round: the step on the accepting thread, at the next accept, sees the request begun.
TEST_F(CommandServerTest, ARequestThatCameGoesToAFreeSlotBeforeTheNextClientOfTheRoundIsAccepted) {
    startServer(1, -1, -1, 0, true);
    const auto first = std::make_shared<Client>(port, false);
    const Bytes held = le32(2) + le32(5) + text("held");
    const auto begunAtTheNext = std::make_shared<std::atomic<int>>(-1);
    {
        // (What the steps on the accepting thread use, they own: they may run after this body has ended.)
        std::lock_guard<std::mutex> guard(systemAccept::mutex);
        systemAccept::afterNextClient = [first, port = port, size = long(held.size()), begunAtTheNext] {
            // The first client's request has come, and the next client waits in the listen queue.
            EXPECT_TRUE(testsupport::eventually(
                [&] { return serverEndReceived(port, *first) >= size && testsupport::acceptQueueOf(port) == 1; },
                millisecondsLeft()));
            std::lock_guard<std::mutex> guard(systemAccept::mutex);
            systemAccept::afterNextClient = [begunAtTheNext] {
                *begunAtTheNext =
                    testsupport::eventually([] { return heldStarted == 1; }, millisecondsLeft()) ? 1 : 0;
            };
        };
    }
    first->connect();
    first->send(held);
    Client next(port);
    ASSERT_TRUE(eventually([&] { return begunAtTheNext->load() >= 0; }));
    EXPECT_EQ(begunAtTheNext->load(), 1);
    slowRelease = true;
    ASSERT_TRUE(first->receive());
    EXPECT_EQ(first->con.readInt4(), -1);
    EXPECT_EQ(next.echo("next"), "next");
}

// An employee's whole login waits for a slot while strangers of one address each come with whole requests of
// their own (guesses sent without reading the answers): none of those is answered yet, so none goes for room,
// and the server takes no more newcomers until a slot takes one. The login is answered first, and every
// request that the server took is answered in its turn.
TEST_F(CommandServerTest, AWholeLoginWaitingForASlotBesideWholeRequestsOneAnAddressIsAnswered) {
    const FileLimit limit(rlim_t(filesBesideClients + 1));
    ASSERT_EQ(clientsWaitingOutside(), fewestClientsWaiting);
    listenQueue = 128;
    startServer(1, -1, -1, 0, true);  // two slots
    Client member(port);
    Client busy(port);
    ASSERT_NO_FATAL_FAILURE(takeBothSlots(member, busy));
    const auto employee = clientFrom("127.0.0.2", port);
    employee->send(le32(5) + le32(6) + text("login"));
    ASSERT_TRUE(eventually([&] { return testsupport::acceptQueueOf(port) == 0; }));
    // Each is taken with its guesses: none is silent when the room fills.
    systemAccept::withTheirBytes = true;
    std::vector<std::unique_ptr<Client>> guessing;
    for (int i = 0; i < fewestClientsWaiting + 4; i++) {
        guessing.push_back(clientFrom(strangersAddress(i), port));
        const Bytes guess = le32(5) + le32(6) + text("guess");
        guessing.back()->send(guess + guess + guess);
    }
    // The room is full of whole requests: the last ones wait in the listen queue.
    const int outside = int(guessing.size()) - (fewestClientsWaiting - 1);
    ASSERT_TRUE(eventually([&] { return testsupport::acceptQueueOf(port) <= outside; }));
    EXPECT_EQ(serverEndState(port, *employee), "01");
    EXPECT_EQ(testsupport::acceptQueueOf(port), outside);
    size_t echoedBefore;
    {
        std::lock_guard<std::mutex> guard(echoedMutex);
        echoedBefore = echoed.size();
    }
    slowRelease = true;
    ASSERT_TRUE(busy.receive());
    EXPECT_EQ(busy.con.readInt4(), -1);
    ASSERT_TRUE(employee->receive());
    EXPECT_EQ(employee->con.readInt4(), -1);
    EXPECT_STREQ(employee->con.readString(), "login");
    {
        std::lock_guard<std::mutex> guard(echoedMutex);
        ASSERT_GT(echoed.size(), echoedBefore);
        EXPECT_EQ(echoed[echoedBefore], "login");
    }
    for (auto& stranger : guessing) {
        ASSERT_TRUE(stranger->receive());
        EXPECT_EQ(stranger->con.readInt4(), -1);
        EXPECT_STREQ(stranger->con.readString(), "guess");
    }
}

// Strangers of one address each that take the program slowly, below what a line of 16 kbit/s carries, as many
// as may take replies: a newcomer that reads as fast as its line lets, and a shop's counters asking at once
// from one address, get it whole, and so do more newcomers than the fourth more that may take replies while
// newcomers are judged; the slow readers go for them, judged by their pace over their last seconds, while the
// newcomers are not judged in their first seconds.
TEST_F(LongReplyTest, SlowReadersOneAnAddressKeepNoNewcomerFromItsReply) {
    const FileLimit limit(rlim_t(filesBesideClients + 1));
    ASSERT_EQ(clientsWaitingOutside(), fewestClientsWaiting);
    socket_t::setSecondLength(1000);  // the pace is judged over real seconds, a minute to take nothing
    listenQueue = 128;
    // Each client is taken with its request: none has a tenth of a second to send it, which a busy machine may
    // take from the test between its connect and its request.
    systemAccept::withTheirBytes = true;
    // The moments the sender's rounds began: the readers' paces are looked at in them, a second apart at the most
    // often. Rounds a second and a half apart have each looked at every reader once more, however long a busy
    // machine held the sender between them.
    struct Rounds {
        std::mutex mutex;
        std::vector<std::chrono::steady_clock::time_point> begun;
    };
    const auto rounds = std::make_shared<Rounds>();
    senderRoundBegins = [rounds] {
        std::lock_guard<std::mutex> guard(rounds->mutex);
        rounds->begun.push_back(std::chrono::steady_clock::now());
    };
    auto roundsApartSince = [&rounds](std::chrono::steady_clock::time_point since) {
        std::lock_guard<std::mutex> guard(rounds->mutex);
        int apart = 0;
        for (const auto round : rounds->begun) {
            if (round >= since) {
                apart++;
                since = round + std::chrono::milliseconds(1500);
            }
        }
        return apart;
    };
    const struct {
        const char* what;
        int newcomers;
    } cases[] = {{"a newcomer", 1},
                 {"a shop's counters at once", 4},
                 {"more newcomers than a fourth more than the most beside the readers", clientsTakingReplies() / 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startServer(1, -1, -1, 0, true);
        struct SlowReaders {
            ~SlowReaders() {
                over = true;
                if (reading.joinable()) {
                    reading.join();
                }
            }
            std::vector<std::unique_ptr<Client>> clients;
            std::atomic<bool> over{false};
            std::thread reading;
        } readers;
        for (int i = 0; i < clientsTakingReplies(); i++) {
            auto reader = std::make_unique<Client>(port, false);
            const int small = 4096;
            setsockopt(reader->sock->getHandle(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
            sockaddr_in from{};
            from.sin_family = AF_INET;
            inet_pton(AF_INET, strangersAddress(i).c_str(), &from.sin_addr);
            ASSERT_EQ(::bind(reader->sock->getHandle(), reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
            reader->connect();
            reader->send(le32(3));
            readers.clients.push_back(std::move(reader));
        }
        // Half a kilobyte a second each.
        readers.reading = std::thread([&readers] {
            std::vector<char> piece(512);
            while (!readers.over) {
                for (auto& reader : readers.clients) {
                    ::recv(reader->sock->getHandle(), piece.data(), piece.size(), MSG_DONTWAIT);
                }
                for (int i = 0; i < 20 && !readers.over; i++) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
            }
        });
        // Judged: once their replies have been handed over, looked at past their first seconds and the seconds
        // their pace is measured over.
        ASSERT_TRUE(eventually([&] {
            return std::all_of(readers.clients.begin(), readers.clients.end(),
                               [&](const auto& reader) { return serverEndQueue(port, *reader) != 0; });
        }));
        const auto handedOver = std::chrono::steady_clock::now();
        ASSERT_TRUE(eventually([&] {
            return roundsApartSince(handedOver) > replyPace::firstSeconds + replyPace::measuredSeconds + 1;
        }));
        const auto asked = std::chrono::steady_clock::now();
        // As many of one address as a fourth of the places: more would make a crowd, whose excess goes first.
        const int ofAnAddress = std::max(clientsTakingReplies() / 4, 1);
        std::vector<std::unique_ptr<Client>> newcomers;
        for (int i = 0; i < c.newcomers; i++) {
            newcomers.push_back(clientFrom("127.0.0." + std::to_string(2 + i / ofAnAddress), port));
            newcomers.back()->send(le32(3));
        }
        // Each newcomer's reply has filled its socket (or the server let it go): they all take replies at once.
        for (auto& newcomer : newcomers) {
            ASSERT_TRUE(eventually([&] { return serverEndQueue(port, *newcomer) != 0; }));
        }
        // A newcomer left unread past its first seconds and those measured is rightly judged to take nothing:
        // when a busy machine held the test that long, a reply cut short tells nothing.
        const auto judgedFrom = std::chrono::seconds(replyPace::firstSeconds + replyPace::measuredSeconds - 1);
        for (auto& newcomer : newcomers) {
            const Bytes got = readFile(*newcomer, 1 << 20, 0);
            const auto held = std::chrono::steady_clock::now() - asked;
            if (got != le32(int32_t(content.size())) + content && held >= judgedFrom) {
                GTEST_SKIP() << "a busy machine held the newcomers "
                             << std::chrono::duration_cast<std::chrono::milliseconds>(held).count()
                             << " ms before the last was read";
            }
            EXPECT_TRUE(got == le32(int32_t(content.size())) + content) << got.size();
        }
        readers.over = true;
        readers.reading.join();
        stopServer();
    }
}

// A stranger whose buffer was raised while it took its reply as fast as the line let, and that then stops
// taking, gives the raise back: its socket holds a stranger's from then on. It gets the rest whole when it
// takes it again.
TEST_F(LongReplyTest, AClientThatStopsTakingGivesItsRaisedBufferBack) {
    socket_t::setSecondLength(1000);
    startServer(1, -1, -1, 0, true);
    const long strangers = 2 * QuelmServerApi::strangerSendBuffer;  // as the system doubles it
    Client reading(port);
    askForTheFile(reading);
    const Bytes whole = le32(int32_t(content.size())) + content;
    Bytes got;
    ASSERT_TRUE(takeUntilRaised(reading, got));
    EXPECT_TRUE(eventually([&] { return serverEndMemory(port, reading).sendBuffer == strangers; }));
    const Bytes rest = readFile(reading, 1 << 20, 0, got.size());
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_TRUE(got == whole) << got.size();
}

// ---- the door's orders, its watch and its allowances ----

// A client that connects and sends the bytes, taken by the server with them there: the step on the accepting
// thread waits until they have come before the server looks at the client. Returned once the accept loop has
// taken it in. (What the step uses, it owns: it may run after the test has ended.)
std::shared_ptr<Client> takenWith(int port, const Bytes& bytes, AcceptLoopWaits& waits) {
    const auto client = std::make_shared<Client>(port, false);
    const auto taken = std::make_shared<std::atomic<bool>>(false);
    {
        std::lock_guard<std::mutex> guard(systemAccept::mutex);
        systemAccept::afterNextClient = [client, port, size = long(bytes.size()), taken] {
            EXPECT_TRUE(testsupport::eventually([&] { return serverEndReceived(port, *client) >= size; },
                                                millisecondsLeft()));
            *taken = true;
        };
    }
    client->connect();
    client->send(bytes);
    EXPECT_TRUE(eventually([&] { return taken->load(); }));
    EXPECT_TRUE(waits.lookedAgain());
    return client;
}

// A client of the loopback address `source` (127.0.0.x), connected, and returned once the server has accepted it.
std::unique_ptr<Client> acceptedFrom(const char* source, int port) {
    auto client = clientFrom(source, port);
    EXPECT_TRUE(eventually(
        [&] { return serverEndState(port, *client) == "01" && testsupport::acceptQueueOf(port) == 0; }));
    return client;
}

// Under a low limit of open files, silent clients of two addresses wait, as many of each, and a newcomer of a
// third comes beyond them: of the two addresses, the one whose first client came first loses it, and no other
// goes. A second lasts long enough that no silent client runs out of its time to begin within the test's
// deadline; room is made once the first is no longer too young to go.
TEST_F(CommandServerTest, OfTwoAddressesHoldingAsManyTheOneWhoseFirstCameFirstLosesIt) {
    const FileLimit limit(rlim_t(filesBesideClients + 1));
    ASSERT_EQ(clientsWaitingOutside(), fewestClientsWaiting);
    socket_t::setSecondLength(testsupport::deadlineMilliseconds / secondsToBegin);
    listenQueue = 128;
    startServer(1, -1, -1, 0, true);
    // The first of one address, then the other's, then the rest of the first's.
    std::vector<std::unique_ptr<Client>> clients;
    clients.push_back(acceptedFrom("127.0.0.2", port));
    for (int i = 0; i < fewestClientsWaiting / 2; i++) {
        clients.push_back(acceptedFrom("127.0.0.3", port));
    }
    for (int i = 1; i < fewestClientsWaiting / 2; i++) {
        clients.push_back(acceptedFrom("127.0.0.2", port));
    }
    Client newcomer(port);
    std::vector<Client*> waiting;
    for (auto& client : clients) {
        waiting.push_back(client.get());
    }
    waiting.push_back(&newcomer);
    const std::vector<bool> closed = closedOnceOneIs(waiting);
    EXPECT_TRUE(closed[0]) << "the first of the address whose first came first";
    EXPECT_FALSE(closed[1]) << "the first of the other address";
    EXPECT_EQ(std::count(closed.begin(), closed.end(), true), 1);
}

// A whole request goes to a slot that comes back before a begun one that is served as it comes, although the
// begun one came first; that one then takes the next slot, and keeps it: nobody needs room. Had it gone first,
// it would have been shut down for the whole one.
TEST_F(CommandServerTest, AWholeRequestIsServedBeforeABegunOneWhichThenKeepsItsSlot) {
    startServer(1, -1, -1, 0, true);  // two slots
    AcceptLoopWaits waits(listener);
    Client member(port);
    Client busy(port);
    ASSERT_NO_FATAL_FAILURE(takeBothSlots(member, busy));
    const auto begun = takenWith(port, stalledInALongRequest, waits);
    const auto whole = takenWith(port, le32(5) + le32(6) + text("whole"), waits);
    slowRelease = true;
    ASSERT_TRUE(busy.receive());
    EXPECT_EQ(busy.con.readInt4(), -1);
    ASSERT_TRUE(whole->receive());
    EXPECT_EQ(whole->con.readInt4(), -1);
    EXPECT_STREQ(whole->con.readString(), "whole");
    ASSERT_EQ(serverEndState(port, *begun), "01") << "shut down for the whole one";
    EXPECT_TRUE(eventually([] { return heldStarted == 1; }));
    EXPECT_EQ(serverEndState(port, *begun), "01");
    EXPECT_FALSE(begun->closedWithin(0));
}

// A client whose request has come whole and waits for a slot, every slot busy, is no longer watched for its
// bytes: the accept loop sleeps until something else happens, where a watch for bytes that are there would
// wake it at once again and again.
TEST_F(CommandServerTest, AWholeRequestWaitingForABusySlotLetsTheAcceptLoopSleep) {
    startServer(1, -1, -1, 0, true);  // two slots
    AcceptLoopWaits waits(listener);
    Client waiting(port);
    // Answered once, it waits outside for its next request, watched for its bytes.
    EXPECT_EQ(waiting.echo("first"), "first");
    Client member(port);
    Client busy(port);
    ASSERT_NO_FATAL_FAILURE(takeBothSlots(member, busy));
    const Bytes request = le32(5) + le32(5) + text("next");
    waiting.send(request);
    ASSERT_TRUE(eventually([&] { return serverEndReceived(port, waiting) >= long(request.size()); }));
    // One of the next two waits reports the bytes; of the ten after them, nearly none reports anything.
    const size_t first = waits.returned() + 2;
    EXPECT_LE(waits.reportingOf(first, 10), 2);
    slowRelease = true;
    ASSERT_TRUE(busy.receive());
    EXPECT_EQ(busy.con.readInt4(), -1);
    ASSERT_TRUE(waiting.receive());
    EXPECT_EQ(waiting.con.readInt4(), -1);
    EXPECT_STREQ(waiting.con.readString(), "next");
}

// The send buffer of a stranger taking a reply, raised when its socket runs dry, is raised only once the client
// has taken more than a reader holds unread: not after less, whatever the pace. The stranger holds the server's
// end of a loopback connection whose client takes everything sent.
TEST_F(CommandServerTest, AStrangersSendBufferIsRaisedOnlyOnceItHasTakenMoreThanAReaderHoldsUnread) {
    const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof at;
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(listening, 1), 0);
    ASSERT_EQ(getsockname(listening, reinterpret_cast<sockaddr*>(&at), &length), 0);
    Client reader(ntohs(at.sin_port));
    outsideClient stranger;
    stranger.socket = std::make_unique<win_socket>(::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC));
    ::close(listening);
    const int fd = stranger.socket->getHandle();
    ASSERT_GE(fd, 0);
    const int buffer = QuelmServerApi::strangerSendBuffer;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    stranger.sendBuffer = buffer;
    stranger.filled = true;  // its reply has filled its socket
    uint64_t sent = 0;
    // The bytes go out and the reader takes them all; true once they are acknowledged, nothing left unsent.
    auto taken = [&](size_t n) {
        const std::vector<char> bytes(n, 'r');
        std::vector<char> got(65536);
        size_t written = 0;
        size_t read = 0;
        while (read < n) {
            if (written < n) {
                const ssize_t w = ::send(fd, bytes.data() + written, n - written, MSG_DONTWAIT | MSG_NOSIGNAL);
                written += size_t(std::max<ssize_t>(w, 0));
            }
            pollfd p = {reader.sock->getHandle(), POLLIN, 0};
            const ssize_t r = poll(&p, 1, millisecondsLeft()) == 1 ? ::recv(p.fd, got.data(), got.size(), 0) : -1;
            if (r <= 0) {
                return false;
            }
            read += size_t(r);
        }
        sent += n;
        return eventually([&] {
            const socketSending sending = sendingOf(fd);
            return sending.acknowledged >= sent && sending.unsent == 0;
        });
    };
    const struct {
        const char* what;
        size_t more;
        bool raised;
    } cases[] = {
        {"half of what a reader holds unread", size_t(replyBufferRaisedAfter / 2), false},
        {"more than a reader holds unread", size_t(replyBufferRaisedAfter), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(taken(c.more));
        EXPECT_EQ(wantsRaise(stranger), c.raised);
    }
}

// Under a low limit of open files, while the client that would go first is too young to go, a fourth more than
// the most may wait: that many silent clients connect, all of them young (a tenth of a second lasts the test's
// whole deadline here), and the server takes them all from the listen queue and closes none.
TEST_F(CommandServerTest, WhileTheFirstIsYoungAFourthMoreThanTheMostWaitAndNoneGoes) {
    const FileLimit limit(rlim_t(filesBesideClients + 1));
    ASSERT_EQ(clientsWaitingOutside(), fewestClientsWaiting);
    socket_t::setSecondLength(10 * testsupport::deadlineMilliseconds);
    listenQueue = 128;
    startServer(1, -1, -1, 0, true);
    AcceptLoopWaits waits(listener);
    std::vector<std::unique_ptr<Client>> silent;
    std::vector<Client*> all;
    for (int i = 0; i < fewestClientsWaiting + fewestClientsWaiting / 4; i++) {
        silent.push_back(std::make_unique<Client>(port));
        all.push_back(silent.back().get());
    }
    // Each has reached the server, which lists its end, or has seen it closed.
    ASSERT_TRUE(eventually([&] {
        return std::all_of(all.begin(), all.end(),
                           [&](Client* client) { return !serverEndState(port, *client).empty() || client->closedWithin(0); });
    }));
    ASSERT_TRUE(waits.lookedAgain());
    EXPECT_EQ(testsupport::acceptQueueOf(port), 0);
    const std::vector<bool> open = establishedAtTheServer(port, all);
    EXPECT_EQ(std::count(open.begin(), open.end(), true), int(all.size()));
}

// A client handed back after a newcomer's whole request came waits for it: both slots busy, a newcomer's
// request waits, then a client whose download went out from outside the slots takes all of it and is handed
// back with its next request there. The slot that comes back serves the newcomer first.
TEST_F(LongReplyTest, AClientHandedBackAfterANewcomerCameIsServedAfterIt) {
    startServer(1, -1, -1, 0, true);  // two slots
    AcceptLoopWaits waits(listener);
    Client downloading(port);
    downloading.send(le32(3) + le32(5) + le32(7) + text("second"));
    ASSERT_TRUE(eventually([&] { return serverEndQueue(port, downloading) > 0; }));
    Client member(port);
    Client busy(port);
    ASSERT_NO_FATAL_FAILURE(takeBothSlots(member, busy));
    const auto newcomer = takenWith(port, le32(5) + le32(4) + text("new"), waits);
    const int seen = waits.clientBytes();
    EXPECT_TRUE(readFile(downloading, 1 << 20, 0) == le32(int32_t(content.size())) + content);
    // Handed back, its next request is seen: the only bytes of a client outside that the loop is watching for.
    ASSERT_TRUE(eventually([&] { return waits.clientBytes() > seen; }));
    ASSERT_TRUE(waits.dealtWithClientBytes());
    slowRelease = true;
    ASSERT_TRUE(busy.receive());
    EXPECT_EQ(busy.con.readInt4(), -1);
    ASSERT_TRUE(newcomer->receive());
    EXPECT_EQ(newcomer->con.readInt4(), -1);
    EXPECT_STREQ(newcomer->con.readString(), "new");
    ASSERT_TRUE(downloading.receive());
    EXPECT_EQ(downloading.con.readInt4(), -1);
    EXPECT_STREQ(downloading.con.readString(), "second");
    std::lock_guard<std::mutex> guard(echoedMutex);
    const auto newcomers = std::find(echoed.begin(), echoed.end(), "new");
    EXPECT_LT(newcomers - echoed.begin(), std::find(echoed.begin(), echoed.end(), "second") - echoed.begin());
}

// ---- one rule for room, replies ranked as they are handed over, raises that wait ----

// Strangers of one address that were answered once each and have sent their next request without reading the
// answer wait outside beside an employee's login that comes in pieces, every slot busy; a newcomer's whole
// request comes beyond the most. The address that holds the most of those that may go loses one of them, whatever
// they do: the login in pieces, alone at its address, stays and is answered.
TEST_F(CommandServerTest, ALoginInPiecesBesidePipelinersOfOneAddressIsAnswered) {
    const FileLimit limit(rlim_t(filesBesideClients + 1));
    ASSERT_EQ(clientsWaitingOutside(), fewestClientsWaiting);
    listenQueue = 128;
    startServer(1, -1, -1, 0, true);  // two slots
    const Bytes guess = le32(5) + le32(6) + text("guess");
    std::vector<std::unique_ptr<Client>> pipelining;
    for (int i = 0; i < fewestClientsWaiting - 1; i++) {
        pipelining.push_back(clientFrom("127.0.0.2", port));
        EXPECT_EQ(pipelining.back()->echo("guess"), "guess");
    }
    Client member(port);
    Client busy(port);
    ASSERT_NO_FATAL_FAILURE(takeBothSlots(member, busy));
    // The clients that come from now on send as they connect, and are taken with their bytes: none is silent for a
    // moment that a busy machine stretches. (Not the busy one, which sends once the member is answered.)
    systemAccept::withTheirBytes = true;
    for (auto& stranger : pipelining) {
        stranger->send(guess);
    }
    const Bytes login = le32(4) + le32(6) + text("login");
    Client inPieces(port);
    inPieces.send(Bytes(login.begin(), login.begin() + 4));
    ASSERT_TRUE(eventually([&] { return serverEndReceived(port, inPieces) == 4; }));
    // Beyond the most: whole requests of strangers one an address, which never go themselves.
    std::vector<std::unique_ptr<Client>> newcomers;
    for (int i = 0; i < 3; i++) {
        newcomers.push_back(clientFrom(strangersAddress(i), port));
        newcomers.back()->send(guess);
    }
    ASSERT_TRUE(eventually([&] { return testsupport::acceptQueueOf(port) == 0; }));
    std::vector<Client*> strangers;
    for (auto& stranger : pipelining) {
        strangers.push_back(stranger.get());
    }
    const std::vector<bool> closed = closedOnceOneIs(strangers);
    EXPECT_GE(std::count(closed.begin(), closed.end(), true), 1);
    EXPECT_FALSE(inPieces.closedWithin(0));
    inPieces.send(Bytes(login.begin() + 4, login.end()));
    slowRelease = true;
    ASSERT_TRUE(inPieces.receive());
    EXPECT_EQ(inPieces.con.readInt4(), -1);
    EXPECT_STREQ(inPieces.con.readString(), "login");
    EXPECT_EQ(inPieces.echo("member"), "member");
}

// Strangers that were answered once and have sent their next request whole wait beside strangers in the middle of
// a request, every slot busy, and a newcomer comes beyond the most. Of the clients that may go, an address's are
// counted together whatever they do: the address of two answered and two stalled clients holds more than the
// one of three stalled, and loses one. Within it, the one whose bytes came and stopped goes before those answered.
TEST_F(CommandServerTest, AnAddressLosesItsStalledClientBeforeItsAnsweredOnesForHoldingTheMost) {
    const FileLimit limit(rlim_t(filesBesideClients + 1));
    ASSERT_EQ(clientsWaitingOutside(), fewestClientsWaiting);
    listenQueue = 128;
    startServer(1, -1, -1, 0, true);  // two slots
    AcceptLoopWaits waits(listener);
    const Bytes guess = le32(5) + le32(6) + text("guess");
    const Bytes begun = le32(5) + le32(6) + Bytes{'s', 'h'};  // a short request, begun
    std::vector<std::unique_ptr<Client>> answered;
    for (int i = 0; i < 2; i++) {
        answered.push_back(clientFrom("127.0.0.2", port));
        EXPECT_EQ(answered.back()->echo("guess"), "guess");
    }
    // Of the stalled ones, the first is of the address that holds the answered ones.
    std::vector<std::unique_ptr<Client>> stalled;
    for (const char* source : {"127.0.0.2", "127.0.0.3", "127.0.0.3", "127.0.0.3", "127.0.0.2"}) {
        stalled.push_back(clientFrom(source, port));
        stalled.back()->send(begun);
        ASSERT_NO_FATAL_FAILURE(serverHasSeenWhatCame());
    }
    Client member(port);
    Client busy(port);
    ASSERT_NO_FATAL_FAILURE(takeBothSlots(member, busy));
    // The clients that come from now on send as they connect, and are taken with their bytes: none is silent for a
    // moment that a busy machine stretches. (Not the busy one, which sends once the member is answered.)
    systemAccept::withTheirBytes = true;
    for (auto& client : answered) {
        client->send(guess);
        ASSERT_TRUE(eventually([&] { return serverEndReceived(port, *client) == long(guess.size()); }));
    }
    ASSERT_TRUE(waits.lookedAgain());
    // Whole requests of strangers one an address fill the room, which never go themselves; then one beyond.
    std::vector<std::unique_ptr<Client>> kept;
    for (int i = 0; i < fewestClientsWaiting - 7 + 1; i++) {
        kept.push_back(clientFrom(strangersAddress(i), port));
        kept.back()->send(guess);
        ASSERT_TRUE(eventually([&] { return testsupport::acceptQueueOf(port) == 0; }));
    }
    std::vector<Client*> mayGo = {answered[0].get(), answered[1].get()};
    for (auto& client : stalled) {
        mayGo.push_back(client.get());
    }
    const std::vector<bool> closed = closedOnceOneIs(mayGo);
    EXPECT_TRUE(closed[2]) << "the first stalled one of the address that holds the most";
    EXPECT_EQ(std::count(closed.begin(), closed.end(), true), 1);
}

// An address whose whole requests, not yet answered, make it a crowd loses its one client that may go before an
// address that holds more of those but is no crowd: silent clients of two addresses wait past their time to be
// judged, one of the first and three of the other, every slot busy; then four whole requests of the first and
// strangers' one an address fill the room, and one comes beyond it.
TEST_F(CommandServerTest, ACrowdLosesItsClientThatMayGoBeforeAnAddressHoldingMoreOfThose) {
    const FileLimit limit(rlim_t(filesBesideClients + 1));
    ASSERT_EQ(clientsWaitingOutside(), fewestClientsWaiting);
    listenQueue = 128;
    startServer(1, -1, -1, 0, true);  // two slots
    std::vector<std::unique_ptr<Client>> silent;
    for (const char* source : {"127.0.0.2", "127.0.0.3", "127.0.0.3", "127.0.0.3"}) {
        silent.push_back(acceptedFrom(source, port));
    }
    std::this_thread::sleep_for(2 * firstRequestTime());
    Client member(port);
    Client busy(port);
    ASSERT_NO_FATAL_FAILURE(takeBothSlots(member, busy));
    // The others send as they connect, and are taken with their bytes: none is silent for a moment that a busy
    // machine stretches.
    systemAccept::withTheirBytes = true;
    const Bytes guess = le32(5) + le32(6) + text("guess");
    std::vector<std::unique_ptr<Client>> kept;
    for (int i = 0; i < int(youngKept(fewestClientsWaiting)); i++) {
        kept.push_back(clientFrom("127.0.0.2", port));
        kept.back()->send(guess);
    }
    for (int i = int(silent.size() + kept.size()); i <= fewestClientsWaiting; i++) {
        kept.push_back(clientFrom(strangersAddress(i), port));
        kept.back()->send(guess);
        ASSERT_TRUE(eventually([&] { return testsupport::acceptQueueOf(port) == 0; }));
    }
    std::vector<Client*> mayGo;
    for (auto& client : silent) {
        mayGo.push_back(client.get());
    }
    const std::vector<bool> closed = closedOnceOneIs(mayGo);
    EXPECT_TRUE(closed[0]) << "the crowd's";
    EXPECT_EQ(std::count(closed.begin(), closed.end(), true), 1);
}

// A newcomer of a crowd is turned away rather than push out a client of an address that holds few: silent clients
// of one address wait past their time to be judged, every slot busy, and another address's whole requests fill
// the room; its next one is reset, and the silent ones stay.
TEST_F(CommandServerTest, ACrowdsNewcomerIsTurnedAwayRatherThanPushOutAnothersClient) {
    const FileLimit limit(rlim_t(filesBesideClients + 1));
    ASSERT_EQ(clientsWaitingOutside(), fewestClientsWaiting);
    listenQueue = 128;
    startServer(1, -1, -1, 0, true);  // two slots
    AcceptLoopWaits waits(listener);
    std::vector<std::unique_ptr<Client>> silent;
    for (int i = 0; i < 3; i++) {
        silent.push_back(acceptedFrom("127.0.0.3", port));
    }
    std::this_thread::sleep_for(2 * firstRequestTime());
    Client member(port);
    Client busy(port);
    ASSERT_NO_FATAL_FAILURE(takeBothSlots(member, busy));
    // The others send as they connect, and are taken with their bytes: none is silent for a moment that a busy
    // machine stretches.
    systemAccept::withTheirBytes = true;
    const Bytes guess = le32(5) + le32(6) + text("guess");
    std::vector<std::unique_ptr<Client>> crowd;
    for (int i = int(silent.size()); i < fewestClientsWaiting; i++) {
        crowd.push_back(clientFrom("127.0.0.2", port));
        crowd.back()->send(guess);
        ASSERT_TRUE(eventually([&] { return testsupport::acceptQueueOf(port) == 0; }));
    }
    // Reset as it is taken, perhaps before its connect has returned.
    const int newcomer = connectFrom("127.0.0.2", port);
    if (newcomer >= 0) {
        ::send(newcomer, guess.data(), guess.size(), MSG_NOSIGNAL);
    }
    ASSERT_TRUE(eventually([&] { return testsupport::acceptQueueOf(port) == 0; }));
    ASSERT_TRUE(waits.lookedAgain());
    for (auto& client : silent) {
        EXPECT_FALSE(client->closedWithin(0));
    }
    if (newcomer >= 0) {
        pollfd p = {newcomer, POLLIN, 0};
        EXPECT_EQ(poll(&p, 1, 0), 1) << "the newcomer, turned away";
        ::close(newcomer);
    }
}

// Both slots are busy and strangers' whole requests, none answered yet, fill the room: from one address, or
// spread over addresses that each hold a few. A login in pieces of another address waits beside them and more
// strangers come: none of them pushes the login out (before a slot takes one of theirs they wait in the listen
// queue, or go themselves), and once its bytes have come and a slot is free, it is answered. (The network's
// second lasts the test: the login's bytes stay fresh.)
class LoginInPiecesTest : public CommandServerTest {
  protected:
    void answeredBesideWholeRequestsOf(int addresses);
};

void LoginInPiecesTest::answeredBesideWholeRequestsOf(int addresses) {
    const FileLimit limit(rlim_t(filesBesideClients + 1));
    ASSERT_EQ(clientsWaitingOutside(), fewestClientsWaiting);
    socket_t::setSecondLength(10 * testsupport::deadlineMilliseconds);
    listenQueue = 128;
    startServer(1, -1, -1, 0, true);  // two slots
    const auto strangerFrom = [addresses](int i) {
        return addresses == 1 ? std::string("127.0.0.2") : "127.0.2." + std::to_string(i % addresses + 1);
    };
    const Bytes guess = le32(5) + le32(5) + text("guess");
    Client member(port);
    Client busy(port);
    ASSERT_NO_FATAL_FAILURE(takeBothSlots(member, busy));
    std::vector<std::unique_ptr<Client>> strangers;
    for (int i = 0; i < fewestClientsWaiting - 2; i++) {
        strangers.push_back(clientFrom(strangerFrom(i), port));
        strangers.back()->send(guess);
    }
    ASSERT_TRUE(eventually([&] { return testsupport::acceptQueueOf(port) == 0; }));
    const Bytes login = le32(4) + le32(6) + text("login");
    Client inPieces(port);
    inPieces.send(Bytes(login.begin(), login.begin() + 4));
    ASSERT_TRUE(eventually([&] { return serverEndReceived(port, inPieces) == 4; }));
    ASSERT_TRUE(eventually([&] { return testsupport::acceptQueueOf(port) == 0; }));
    // More than the most and the fourth more that may wait beyond it: were they all taken, the login would go
    // for the last of them.
    for (int i = 0; i < fewestClientsWaiting / 4 + 2; i++) {
        strangers.push_back(clientFrom(strangerFrom(int(strangers.size())), port));
        strangers.back()->send(guess);
    }
    // The accept loop's chance to take them in: a second at most, whatever it does with them.
    testsupport::eventually([&] { return testsupport::acceptQueueOf(port) == 0; }, 1000);
    EXPECT_FALSE(inPieces.closedWithin(0));
    inPieces.send(Bytes(login.begin() + 4, login.end()));
    slowRelease = true;
    ASSERT_TRUE(inPieces.receive());
    EXPECT_EQ(inPieces.con.readInt4(), -1);
    EXPECT_STREQ(inPieces.con.readString(), "login");
}

TEST_F(LoginInPiecesTest, BesideWholeRequestsOfOneAddressIsAnswered) { answeredBesideWholeRequestsOf(1); }

TEST_F(LoginInPiecesTest, BesideWholeRequestsOfAddressesThatHoldAFewIsAnswered) { answeredBesideWholeRequestsOf(5); }

// A whole login accepted before its bytes came waits, silent for a moment, beside strangers one an address that
// are in the middle of their requests, and more such strangers come beyond the most and the fourth more: the
// strangers go for each other, and the login, whose bytes then come, is answered. (A tenth of a second of the
// network layer lasts the test's deadline: the login stays too young to be judged silent.)
TEST_F(CommandServerTest, AWholeLoginAcceptedBeforeItsBytesCameIsNotClosedAsASilentClient) {
    const FileLimit limit(rlim_t(filesBesideClients + 1));
    ASSERT_EQ(clientsWaitingOutside(), fewestClientsWaiting);
    socket_t::setSecondLength(10 * testsupport::deadlineMilliseconds);
    listenQueue = 128;
    startServer(1, -1, -1, 0, true);
    const Bytes begun = le32(5) + le32(16000) + text("begun");
    std::vector<int> strangers;
    auto strangersCome = [&](int from, int n) {
        for (int i = from; i < from + n; i++) {
            const int fd = connectFrom(strangersAddress(i).c_str(), port);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::send(fd, begun.data(), begun.size(), MSG_NOSIGNAL), ssize_t(begun.size()));
            strangers.push_back(fd);
            // Its bytes seen before the next comes: none but the login is silent.
            ASSERT_TRUE(eventually([&] { return testsupport::acceptQueueOf(port) == 0; }));
        }
    };
    ASSERT_NO_FATAL_FAILURE(strangersCome(0, fewestClientsWaiting - 1));
    Client login(port);
    ASSERT_TRUE(eventually([&] { return testsupport::acceptQueueOf(port) == 0; }));
    ASSERT_NO_FATAL_FAILURE(strangersCome(fewestClientsWaiting, fewestClientsWaiting));
    int closed = 0;
    for (int fd : strangers) {
        pollfd p = {fd, POLLIN | POLLRDHUP, 0};
        closed += poll(&p, 1, 0) == 1 ? 1 : 0;
    }
    EXPECT_GE(closed, 1);
    EXPECT_FALSE(login.closedWithin(0));
    login.send(le32(4) + le32(6) + text("login"));
    ASSERT_TRUE(login.receive());
    EXPECT_EQ(login.con.readInt4(), -1);
    EXPECT_STREQ(login.con.readString(), "login");
    for (int fd : strangers) {
        ::close(fd);
    }
}

// Strangers that ask for the file, each from an address of its own, never read and hold the thread that sends
// the rest of replies for a moment: more replies are handed over meanwhile than may take replies, a newcomer's
// among them. Every reply handed over is ranked with the others: the newcomer is not closed for arriving in the
// burst and gets its reply whole, and of the newcomers beyond the fourth more the newest go.
TEST_F(LongReplyTest, ANewcomerAmongABurstOfRepliesHandedToTheSenderIsRankedNotReset) {
    const FileLimit limit(rlim_t(filesBesideClients + 1));
    ASSERT_EQ(clientsWaitingOutside(), fewestClientsWaiting);
    listenQueue = 128;
    // The sender is held until the test lets it go, or its deadline has passed, or the test has ended however it
    // ended: the server can stop.
    const auto held = std::make_shared<std::atomic<bool>>(true);
    senderRoundBegins = [held] {
        while (*held && millisecondsLeft() > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    struct LetGo {
        std::shared_ptr<std::atomic<bool>> held;
        ~LetGo() { *held = false; }
    } letGo{held};
    // One slot: each reply is handed over before the next request is served, in the order they were asked, whatever
    // the pace of the workers.
    startServer(0, -1, -1, 0, true);
    const int most = clientsTakingReplies();
    const int mostWhileJudged = most + most / 4;
    std::vector<std::unique_ptr<Client>> before;
    std::vector<std::unique_ptr<Client>> after;
    // Served before the next asks: the reply's size has come, the file waits for the sender.
    auto served = [](Client& client) {
        int32_t size = 0;
        pollfd p = {client.sock->getHandle(), POLLIN, 0};
        return poll(&p, 1, millisecondsLeft()) == 1 &&
               ::recv(p.fd, &size, sizeof size, MSG_PEEK | MSG_WAITALL) == ssize_t(sizeof size);
    };
    auto askFrom = [&](std::vector<std::unique_ptr<Client>>& crowd, int first, int n) {
        for (int i = first; i < first + n; i++) {
            crowd.push_back(clientFrom(strangersAddress(i), port));
            crowd.back()->send(le32(3));
            ASSERT_TRUE(served(*crowd.back()));
        }
    };
    ASSERT_NO_FATAL_FAILURE(askFrom(before, 0, mostWhileJudged / 2));
    Client newcomer(port);
    newcomer.send(le32(3));
    ASSERT_TRUE(served(newcomer));
    const int beyond = 2;
    ASSERT_NO_FATAL_FAILURE(askFrom(after, mostWhileJudged / 2, mostWhileJudged - mostWhileJudged / 2 - 1 + beyond));
    *held = false;
    const Bytes whole = le32(int32_t(content.size())) + content;
    EXPECT_TRUE(readFile(newcomer, 1 << 20, 0) == whole);
    // The newest newcomers went, the first stayed: a newest one's stream ends with a reset, not with its reply
    // whole (which it would take at once, were it kept).
    auto resetBeforeItsReply = [&whole](int fd) {
        std::vector<char> buffer(65536);
        for (size_t got = 0; got < whole.size();) {
            pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, millisecondsLeft()) != 1) {
                return false;
            }
            const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
            if (n <= 0) {
                return n < 0 && errno == ECONNRESET;
            }
            got += size_t(n);
        }
        return false;
    };
    for (int i = 0; i < beyond; i++) {
        EXPECT_TRUE(resetBeforeItsReply(after[after.size() - 1 - size_t(i)]->sock->getHandle())) << "newest " << i;
    }
    for (auto& first : before) {
        EXPECT_FALSE(first->closedWithin(0));
    }
}

// Strangers one an address take the file slowly (1 KB a second with a small receive buffer), more of them than
// may take replies, and connect again whenever the server closes them; once they have been judged and closed, an
// employee's reader of 8 KB a second from another address asks for it. The reconnecting strangers start with
// what their addresses' last readers were closed for, so they go before the reader, which is served on at its
// pace and then takes the rest whole. (A second of the network layer lasts half a real one.)
TEST_F(LongReplyTest, AReaderOf8KBASecondBesideReconnectingSlowStrangersIsServed) {
    const FileLimit limit(rlim_t(filesBesideClients + 1));
    ASSERT_EQ(clientsWaitingOutside(), fewestClientsWaiting);
    const int second = 500;
    socket_t::setSecondLength(second);
    listenQueue = 128;
    startServer(1, -1, -1, 0, true);
    const int crowd = clientsTakingReplies() + clientsTakingReplies() / 4 + 8;
    SlowCrowd strangers;
    auto ask = [port = port](int i) { return askForTheProgramFrom(i, port); };
    for (int i = 0; i < crowd; i++) {
        strangers.fds.push_back(ask(i));
    }
    strangers.reading = std::thread([&strangers, ask, second] {
        std::vector<char> piece(1024);
        while (!strangers.over) {
            for (size_t i = 0; i < strangers.fds.size() && !strangers.over; i++) {
                const ssize_t got = strangers.fds[i] < 0 ? 0 : ::recv(strangers.fds[i], piece.data(), piece.size(), MSG_DONTWAIT);
                if (strangers.fds[i] < 0 || got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                    ::close(strangers.fds[i]);
                    strangers.fds[i] = ask(int(i));  // again, from its address
                    strangers.closed++;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(second));
        }
    });
    // Judged, and closed for their pace.
    std::this_thread::sleep_for(std::chrono::milliseconds((replyPace::firstSeconds + replyPace::measuredSeconds + 2) * second));
    const int closedBefore = strangers.closed;
    ASSERT_TRUE(eventually([&] { return strangers.closed > closedBefore; }));
    // The reader's request is at the server's end before the server looks at the reader: the step on the accepting
    // thread, at the next client taken (the reader or a stranger before it), waits for it. Taken silent, the reader
    // would rightly go once its twentieth of a second to begin had passed, for the strangers that come again whole.
    // (What the step uses, it owns: it may run after this body has ended.)
    const auto reader = std::make_shared<Client>(port, false);
    {
        std::lock_guard<std::mutex> guard(systemAccept::mutex);
        systemAccept::afterNextClient = [reader, serverPort = port] {
            testsupport::eventually([&] { return serverEndReceived(serverPort, *reader) >= 4; }, millisecondsLeft());
        };
    }
    reader->connect();
    askForTheFile(*reader);
    Bytes got;
    const size_t piece = 8192;
    // Served on: its connection is open, whatever its socket holds unread.
    bool served = true;
    for (int i = 0; i < replyPace::firstSeconds + replyPace::lastSeconds && served; i++) {
        served = takeUpTo(*reader, got, got.size() + piece, piece) && established(*reader);
        std::this_thread::sleep_for(std::chrono::milliseconds(second));
    }
    if (!served && heldBeyondItsPauses()) {
        GTEST_SKIP() << heldFor();
    }
    EXPECT_TRUE(served) << "reset after " << got.size() << " bytes";
    expectTheRestWhole(*reader, got);
}

// The raised buffers have room for two: two strangers' downloads taken as fast as they come are raised, and
// then pause for a few seconds, as a far shop's line or its reader may. A third download that would be raised
// waits for room: neither pausing reader is closed for it, and both then take their replies whole. (The pauses
// count in real seconds.)
TEST_F(LongReplyTest, ARaisedReaderThatPausesIsNotClosedForAnothersRaise) {
    socket_t::setSecondLength(1000);
    raisedBuffers = 2 * (largestReplyBuffer - QuelmServerApi::strangerSendBuffer);
    startServer(1, -1, -1, 0, true);
    Client first(port);
    Client second(port);
    std::vector<Bytes> got(2);
    std::vector<Client*> pausing = {&first, &second};
    for (size_t i = 0; i < pausing.size(); i++) {
        askForTheFile(*pausing[i]);
        ASSERT_TRUE(takeUntilRaised(*pausing[i], got[i]));
    }
    const auto pausedAt = std::chrono::steady_clock::now();
    // Past the second after which the build before let a stopped reader's raise go to another.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // The third fills its socket before it reads on, as the pausing readers did, and then takes a megabyte: it wants
    // its raise whatever the pace of the server's sender beside the test's reader.
    Client third(port);
    askForTheFile(third);
    Bytes thirds;
    takeUntilRaised(third, thirds, size_t(1) << 20);
    const auto paused = std::chrono::steady_clock::now() - pausedAt;
    for (size_t i = 0; i < pausing.size(); i++) {
        lastTaken = pausedAt;
        longestPause = paused;
        SCOPED_TRACE(i);
        // A pause the machine stretched to a pace's last seconds rightly lets the reader go.
        if (paused >= std::chrono::seconds(replyPace::lastSeconds - 1)) {
            GTEST_SKIP() << "a busy machine held the pause for "
                         << std::chrono::duration_cast<std::chrono::milliseconds>(paused).count() << " ms";
        }
        expectTheRestWhole(*pausing[i], got[i]);
    }
}

// The raised buffers have room for two, and both raised readers stop taking their replies, one some seconds
// before the other, whichever came first. Once both have taken nothing for a pace's last seconds, a third download
// that would be raised closes the one that stopped longest for its raise, and only that one. (Real seconds: a raise
// on the loopback is given back after two, and the test must see it first.)
TEST_F(LongReplyTest, OfTheRaisedReadersThatStoppedTheOneThatStoppedLongestGoesForAnothersRaise) {
    const int second = 1000;
    socket_t::setSecondLength(second);
    raisedBuffers = 2 * (largestReplyBuffer - QuelmServerApi::strangerSendBuffer);
    const struct {
        const char* what;
        int stopsFirst;
    } orders[] = {{"the one that came first stops first", 0}, {"the one that came last stops first", 1}};
    for (const auto& order : orders) {
        SCOPED_TRACE(order.what);
        // The rounds of the thread that sends the rest of replies, counted as each begins.
        const auto rounds = std::make_shared<std::atomic<int>>(0);
        senderRoundBegins = [rounds] { (*rounds)++; };
        startServer(1, -1, -1, 0, true);
        // What has come to the reader's socket, unread.
        auto unread = [](const Client& reader) {
            int bytes = -1;
            ioctl(reader.sock->getHandle(), FIONREAD, &bytes);
            return bytes;
        };
        // A reader stops for good: its socket takes no more (its receive buffer set below what it holds, the system
        // drops what else comes, unacknowledged); the server, its raise given back for its pace, sends it nothing
        // more (its end holds far more than a stranger's buffer); and neither end changes over two rounds of the
        // sender after that. The moment it was seen so, and what each end held then.
        const long strangers = 2 * QuelmServerApi::strangerSendBuffer;  // as the system doubles it
        struct Stopped {
            std::chrono::steady_clock::time_point at;
            int unread = -1;
            long queued = -1;
        };
        auto stop = [&](const Client& reader) {
            const int least = 1;
            setsockopt(reader.sock->getHandle(), SOL_SOCKET, SO_RCVBUF, &least, sizeof least);
            EXPECT_TRUE(eventually([&] { return serverEndMemory(port, reader).sendBuffer == strangers; }));
            Stopped stopped;
            EXPECT_TRUE(eventually([&] {
                const int came = unread(reader);
                const long queued = serverEndQueue(port, reader);
                const int since = *rounds;
                if (!testsupport::eventually([&] { return *rounds >= since + 2; }, millisecondsLeft())) {
                    return false;
                }
                stopped = {std::chrono::steady_clock::now(), unread(reader), serverEndQueue(port, reader)};
                return stopped.unread == came && stopped.queued == queued;
            }));
            return stopped;
        };
        // Both are raised, one after the other. Their sockets hold a set 256 KB (twice that as the system doubles
        // it): one the system sizes itself grows as the reply comes, read or not. A raise that a busy machine kept
        // the test from seeing for the two seconds after which the server gives it back on the loopback gives no
        // verdict.
        std::vector<std::unique_ptr<Client>> readers;
        std::vector<Bytes> got(2);
        for (int i = 0; i < 2; i++) {
            readers.push_back(std::make_unique<Client>(port, false));
            const int held = 256 << 10;
            setsockopt(readers.back()->sock->getHandle(), SOL_SOCKET, SO_RCVBUF, &held, sizeof held);
            readers.back()->connect();
            askForTheFile(*readers.back());
            if (!takeUntilRaised(*readers.back(), got[i])) {
                ASSERT_TRUE(established(*readers.back())) << "reader " << i << " was closed after " << got[i].size()
                                                          << " bytes";
                GTEST_SKIP() << "reader " << i << "'s raise was not seen before its last megabytes (a busy machine "
                             << "held the test past the two seconds after which it is given back)";
            }
        }
        // One stops; the other takes a little now and then for two seconds more, then stops too.
        const int first = order.stopsFirst;
        const int later = 1 - first;
        Stopped stopped[2];
        stopped[first] = stop(*readers[first]);
        const auto stoppedFirst = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - stoppedFirst < std::chrono::milliseconds(2 * second)) {
            ASSERT_TRUE(takeUpTo(*readers[later], got[later], got[later].size() + (size_t(64) << 10),
                                 size_t(64) << 10));
            std::this_thread::sleep_for(std::chrono::milliseconds(second / 4));
        }
        stopped[later] = stop(*readers[later]);
        std::this_thread::sleep_until(stopped[later].at +
                                      std::chrono::milliseconds((replyPace::lastSeconds + 1) * second));
        // The first's ends as it stopped: the system took no more of its reply, and the server wrote no more of it
        // into its socket. (The server counts what it writes into a reader's socket as the reader's progress: a
        // busy machine's system may take a last piece of a reply into a full socket seconds later, which makes the
        // first look as if it stopped last.)
        const long firstQueued = serverEndQueue(port, *readers[first]);
        if (unread(*readers[first]) != stopped[first].unread || firstQueued != stopped[first].queued) {
            GTEST_SKIP() << "the first reader's ends changed after it stopped (" << stopped[first].unread
                         << " bytes unread and " << stopped[first].queued << " queued at the server then, "
                         << unread(*readers[first]) << " and " << firstQueued
                         << " now): which stopped longest is not the test's to say";
        }
        // The third fills its socket before it reads on, as the stopped readers did: it wants its raise whatever the
        // pace of the server's sender beside the test's reader, and only a stopped reader's going makes room for it.
        // (Raised, it may give the raise back before a busy machine lets the test see it: the test looks at which
        // stopped reader went.)
        Client third(port);
        askForTheFile(third);
        Bytes thirds;
        takeUntilRaised(third, thirds);
        ASSERT_TRUE(established(third)) << "the third download was closed after " << thirds.size() << " bytes";
        const std::vector<bool> open = establishedAtTheServer(port, {readers[0].get(), readers[1].get()});
        if (open[0] && open[1]) {
            GTEST_SKIP() << "the third download took all but its last megabytes without a raise: the server's sender "
                            "did not see a raised reader that had taken nothing for a pace's last seconds (a busy "
                            "machine)";
        }
        // The one that stopped later is still connected, whatever its socket holds unread; the first's stream ends
        // with a reset (not waited for when the wrong one went).
        EXPECT_TRUE(open[later]) << "the one that stopped later went";
        if (open[later]) {
            EXPECT_FALSE(open[first]);
            EXPECT_TRUE(resetWithin(readers[first]->sock->getHandle()));
        }
        readers.clear();
        stopServer();
        senderRoundBegins = nullptr;
    }
}

// The socket's connection was reset (or closed), whatever its receive buffer still holds unread.
bool connectionEnded(int fd) {
    tcp_info info{};
    socklen_t length = sizeof info;
    return getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 || info.tcpi_state == TCP_CLOSE;
}

// A counter's download that read nothing was closed for its pace. A download of the same address that comes
// later, beside as many strangers' downloads as may take replies, none of which reads, is judged by what it does,
// not by its address's past: read as fast as it comes, it comes whole. (A second lasts a tenth: the minute that
// closes a reader that takes nothing lasts six.)
TEST_F(LongReplyTest, ADownloadFromAnAddressWhoseLastReaderWasClosedForItsPaceIsJudgedByItsOwn) {
    const FileLimit limit(rlim_t(filesBesideClients + 1));
    ASSERT_EQ(clientsWaitingOutside(), fewestClientsWaiting);
    socket_t::setSecondLength(100);
    startServer(1, -1, -1, 0, true);
    const std::string shop = "127.0.0.2";
    auto stuck = clientFrom(shop, port);
    stuck->send(le32(3));
    ASSERT_TRUE(eventually([&] { return connectionEnded(stuck->sock->getHandle()); }));
    std::vector<std::unique_ptr<Client>> strangers;
    for (int i = 0; i < clientsTakingReplies(); i++) {
        strangers.push_back(clientFrom(strangersAddress(i), port));
        strangers.back()->send(le32(3));
    }
    for (auto& stranger : strangers) {
        ASSERT_TRUE(eventually([&] { return serverEndQueue(port, *stranger) != 0; }));
    }
    auto download = clientFrom(shop, port);
    askForTheFile(*download);
    Bytes got;
    expectTheRestWhole(*download, got);
}

// The raised buffers have room for one. A stranger's download, raised while it took its reply as fast as it
// came, then takes a chunk just under every pace's last seconds, so that it never stops for them: a faster reader
// that wants a raise gets it, and the stranger, which holds the raised buffers while its pace does not need
// them, goes for it. (The stranger's socket holds 512 KB, so that what it has read shows at the server as its
// chunk is taken: 128 KB, two of the loopback's segments.)
TEST_F(LongReplyTest, AFastReadersRaiseIsGivenAtTheCostOfARaisedReaderTakingAChunkNowAndThen) {
    const int second = 1000;  // a chunk every 7.9 s
    socket_t::setSecondLength(second);
    raisedBuffers = largestReplyBuffer - QuelmServerApi::strangerSendBuffer;
    startServer(1, -1, -1, 0, true);
    Client chunks(port, false);
    const int holds = 256 << 10;
    setsockopt(chunks.sock->getHandle(), SOL_SOCKET, SO_RCVBUF, &holds, sizeof holds);
    chunks.connect();
    askForTheFile(chunks);
    Bytes got;
    ASSERT_TRUE(takeUntilRaised(chunks, got));
    std::atomic<bool> over{false};
    std::atomic<bool> ended{false};
    std::thread taking([&] {
        const auto every = std::chrono::milliseconds(replyPace::lastSeconds * second - second / 10);
        std::vector<char> chunk(128 << 10);
        for (auto next = std::chrono::steady_clock::now() + every; !over; next += every) {
            while (!over && std::chrono::steady_clock::now() < next) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            size_t taken = 0;
            while (!over && taken < chunk.size()) {
                const ssize_t n = ::recv(chunks.sock->getHandle(), chunk.data(), chunk.size() - taken, MSG_DONTWAIT);
                if (n > 0) {
                    taken += size_t(n);
                } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK) ||
                           connectionEnded(chunks.sock->getHandle())) {
                    ended = true;
                    return;
                }
            }
        }
    });
    // Its pace over a pace's last seconds has shown.
    std::this_thread::sleep_for(std::chrono::milliseconds((replyPace::lastSeconds + 2) * second));
    Client fast(port);
    askForTheFile(fast);
    Bytes fasts;
    const bool raised = takeUntilRaised(fast, fasts);
    EXPECT_TRUE(raised);
    if (raised) {
        EXPECT_TRUE(eventually([&] { return ended.load(); }));
    }
    over = true;
    taking.join();
}

// The raised buffers have room for two, and three downloads read as fast as they come want a raise at once:
// two are raised, never the third while both hold theirs, and each comes whole.
TEST_F(LongReplyTest, TheRaisedBuffersNeverTakeMoreThanTheirBudget) {
    socket_t::setSecondLength(1000);
    raisedBuffers = 2 * (largestReplyBuffer - QuelmServerApi::strangerSendBuffer);
    startServer(1, -1, -1, 0, true);
    const long strangers = 2 * QuelmServerApi::strangerSendBuffer;  // as the system doubles it
    std::vector<std::unique_ptr<Client>> readers;
    for (int i = 0; i < 3; i++) {
        readers.push_back(std::make_unique<Client>(port));
        readers.back()->send(le32(3));
    }
    // Each is read only once its end at the server holds a stranger's buffer, as it does once its request is
    // answered (it may hold the system's own before).
    for (auto& reader : readers) {
        ASSERT_TRUE(eventually([&] { return serverEndMemory(port, *reader).sendBuffer == strangers; }));
    }
    std::vector<Bytes> got(readers.size());
    std::atomic<int> reading{int(readers.size())};
    std::vector<std::thread> threads;
    for (size_t i = 0; i < readers.size(); i++) {
        threads.emplace_back([&, i] {
            got[i] = readFile(*readers[i], 256 << 10, 0);
            reading--;
        });
    }
    // The ends are looked at one after the other: a reader counts as raised when two looks in a row found it so.
    // A raise is never given twice to a reply, so it was raised all the time between them, and readers so found in
    // the same two rounds of looks were raised together at some moment.
    int mostRaised = 0;
    std::vector<bool> raisedBefore(readers.size(), false);
    while (reading > 0) {
        int raised = 0;
        for (size_t i = 0; i < readers.size(); i++) {
            const bool raisedNow = serverEndMemory(port, *readers[i]).sendBuffer > strangers;
            raised += raisedNow && raisedBefore[i] ? 1 : 0;
            raisedBefore[i] = raisedNow;
        }
        mostRaised = std::max(mostRaised, raised);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_LE(mostRaised, 2);
    for (const Bytes& reply : got) {
        EXPECT_TRUE(reply == le32(int32_t(content.size())) + content) << reply.size();
    }
}

// Strangers one an address, more than may take replies and a fourth more, read their downloads at 1 KB a second
// and connect again as soon as they are reset, as a stranger's loop does: a newcomer's download, read as fast as
// it comes, comes whole each time, the newcomers of the addresses whose readers keep being closed going first.
TEST_F(LongReplyTest, ANewcomerBesideReadersThatConnectAgainAtOnceIsServed) {
    const FileLimit limit(rlim_t(filesBesideClients + 1));
    ASSERT_EQ(clientsWaitingOutside(), fewestClientsWaiting);
    const int second = 500;
    socket_t::setSecondLength(second);
    listenQueue = 128;
    startServer(1, -1, -1, 0, true);
    const int crowd = clientsTakingReplies() * 3 / 2;
    SlowCrowd strangers;
    auto ask = [port = port](int i) { return askForTheProgramFrom(i, port); };
    for (int i = 0; i < crowd; i++) {
        strangers.fds.push_back(ask(i));
    }
    // A kilobyte each a second (of the network), looked at every 50 ms for a reset.
    strangers.reading = std::thread([&strangers, ask, second] {
        std::vector<char> piece(1024);
        auto nextPiece = std::chrono::steady_clock::now();
        while (!strangers.over) {
            const bool pieceDue = std::chrono::steady_clock::now() >= nextPiece;
            if (pieceDue) {
                nextPiece += std::chrono::milliseconds(second);
            }
            for (size_t i = 0; i < strangers.fds.size() && !strangers.over; i++) {
                if (strangers.fds[i] >= 0 && !connectionEnded(strangers.fds[i])) {
                    if (pieceDue) {
                        ::recv(strangers.fds[i], piece.data(), piece.size(), MSG_DONTWAIT);
                    }
                    continue;
                }
                ::close(strangers.fds[i]);
                strangers.fds[i] = ask(int(i));  // again at once, from its address
                strangers.closed++;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    // Each closed and come again, some as newcomers beyond those that may take replies.
    ASSERT_TRUE(eventually([&] { return strangers.closed >= 2 * crowd; }));
    for (int i = 0; i < 10; i++) {
        SCOPED_TRACE(i);
        auto newcomer = clientFrom("127.0.0.2", port);
        askForTheFile(*newcomer);
        Bytes got;
        expectTheRestWhole(*newcomer, got);
    }
}

// A reply's pace, looked at once a second: a newcomer is not judged in its first seconds, whatever it took
// while its end and the buffers between filled; then what it took over its last seconds ranks it, a reader of a
// line of 16 kbit/s (2 KB a second) above one of 1 KB a second. A reader whose socket holds much acknowledges
// what it reads in bursts seconds apart: its pace runs from just before its latest burst. One that has taken
// nothing since its first seconds took at most what it took in all its time, less as its time goes on, and
// ranks on its own.
TEST(ReplyPaceTest, ReadersRankByWhatTheyTookOverTheirLastSecondsLeavingTheirFirstOut) {
    typedef std::chrono::steady_clock Clock;
    const std::chrono::milliseconds second(1000);
    const int looks = replyPace::firstSeconds + replyPace::lastSeconds + 12;
    const struct {
        const char* what;
        uint64_t first;      // taken in its first seconds
        uint64_t perSecond;  // then
        int burstEvery;      // seconds between the bursts in which it is acknowledged (1: steady)
        uint64_t least, most;  // what its pace may be judged (a burst within its last seconds counts whole)
    } readers[] = {{"1 KB a second", 65536, 1024, 1, 1024, 1024},
                   {"2 KB a second", 65536, 2048, 1, 2048, 2048},
                   {"64 KB a second", 65536, 65536, 1, 65536, 65536},
                   {"8 KB a second, acknowledged 128 KB at a time", 131072, 8192, 16, 4096, 16384},
                   {"nothing after its first seconds", 262144, 0, 1, 1, 262144 * 2 / (looks - 1)}};
    for (const auto& reader : readers) {
        SCOPED_TRACE(reader.what);
        replyPace pace;
        const Clock::time_point start = Clock::now();
        uint64_t acknowledged = 0;
        uint64_t read = 0;
        for (int look = 0; look < looks; look++) {
            const Clock::time_point now = start + look * second;
            EXPECT_TRUE(pace.due(now));
            pace.look(now, second, acknowledged);
            EXPECT_EQ(pace.judged(), look >= replyPace::firstSeconds + replyPace::measuredSeconds) << look;
            if (!pace.judged()) {
                EXPECT_EQ(paceRank(pace, second), paceRank(replyPace(), second));
            }
            if (look < replyPace::firstSeconds) {
                acknowledged += reader.first;
            } else {
                read += reader.perSecond;
                if ((look - replyPace::firstSeconds + 1) % reader.burstEvery == 0) {
                    acknowledged += read;
                    read = 0;
                }
            }
        }
        EXPECT_FALSE(pace.due(start + (looks - 1) * second + second / 2));
        EXPECT_GE(pace.bytesPerSecond(second), reader.least);
        EXPECT_LE(pace.bytesPerSecond(second), reader.most);
    }
    // Ranks: by the pace, each doubling a rank higher; a newcomer between the slow and the others.
    auto steady = [&](uint64_t perSecond) {
        replyPace pace;
        const Clock::time_point start = Clock::now();
        for (int look = 0; look < looks; look++) {
            pace.look(start + look * second, second, uint64_t(look) * perSecond);
        }
        return paceRank(pace, second);
    };
    EXPECT_LT(steady(1024), paceRank(replyPace(), second));
    EXPECT_LT(paceRank(replyPace(), second), steady(2048));
    EXPECT_LT(steady(2048), steady(8192));
    // One that has acknowledged nothing since its first seconds (a reader whose socket holds much, or one that
    // never reads) ranks above those slower than a slow line, below a newcomer.
    EXPECT_LT(steady(1024), steady(0));
    EXPECT_LT(steady(0), paceRank(replyPace(), second));
}

// The clients that may take the rest of a reply outside the slots at once are twice those that may wait, and both
// are the figures the security notes and the door's benchmark give: at most 1,024 wait and 2,048 take replies
// under the limit of open files that the server program sets itself, fewer under a lower limit, and never fewer
// than 16 and 32. (The figures are written out here: a count worked out as the server works it would pass a fault.)
TEST(RepliesOutsideTheSlotsTest, AsManyTakeRepliesAsTheNotesGiveAtEachLimitOfOpenFiles) {
    const struct {
        const char* what;
        rlim_t files;
        int waiting;
        int takingReplies;
    } cases[] = {
        {"a limit that leaves no file for clients", rlim_t(filesBesideClients + 1), 16, 32},
        {"the door benchmark's limit of 512", 512, 42, 84},
        {"a login shell's limit of 1,024", 1024, 128, 256},
        {"a limit of 8,192, beyond the server program's own", 8192, 1024, 2048},
    };
    rlimit kept{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &kept), 0);
    struct Restore {
        rlimit kept;
        ~Restore() { setrlimit(RLIMIT_NOFILE, &kept); }
    } restore{kept};
    std::string beyondTheHardLimit;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (kept.rlim_max != RLIM_INFINITY && c.files > kept.rlim_max) {
            beyondTheHardLimit += std::string(beyondTheHardLimit.empty() ? "" : ", ") + c.what;
            continue;
        }
        rlimit files = kept;
        files.rlim_cur = c.files;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &files), 0);
        EXPECT_EQ(clientsWaitingOutside(), c.waiting);
        EXPECT_EQ(clientsTakingReplies(), c.takingReplies);
    }
    if (!beyondTheHardLimit.empty()) {
        GTEST_SKIP() << "the hard limit of open files (" << kept.rlim_max << ") does not let the process set "
                     << beyondTheHardLimit;
    }
}

// The room of replies taken outside the slots, driven by the test's own clock, without a server's thread: newcomers
// beyond the fourth more than the most that may take replies go by what they took so far, the slowest first, and
// one just handed over, which has shown nothing yet, last. Three newcomers are looked at twice, a second of the
// network layer apart, while one takes nothing, one takes 256 KB and one 1 MB; then a fourth is handed over, one
// beyond, and the one that took nothing goes.
TEST(ReplyRoomTest, NewcomersBeyondTheFourthMoreGoTheSlowestSoFarFirstAndOneJustHandedOverLast) {
    typedef std::chrono::steady_clock Clock;
    testsupport::beginTestDeadline();
    const std::chrono::milliseconds second(1000);
    const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof at;
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(listening, 8), 0);
    ASSERT_EQ(getsockname(listening, reinterpret_cast<sockaddr*>(&at), &length), 0);
    // A reader's end, whose socket holds little (the one that takes nothing, the least), and the room's end of its
    // connection with a reply of 4 MB to take, handed over at the moment given.
    struct Reader {
        int fd = -1;        // the reader's end
        int serverFd = -1;  // the room's end, closed once the room lets it go
        size_t taken = 0;
        ~Reader() { ::close(fd); }
    };
    std::vector<Reader> readers(4);
    auto handOver = [&](Reader& reader, uint64_t address, Clock::time_point moment) {
        reader.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int small = address == 1 ? 4096 : 65536;
        setsockopt(reader.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        EXPECT_TRUE(testsupport::connectWithin(reader.fd, ntohs(at.sin_port), millisecondsLeft()));
        outsideClient client;
        reader.serverFd = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        const int buffer = QuelmServerApi::strangerSendBuffer;
        setsockopt(reader.serverFd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
        client.socket = std::make_unique<win_socket>(reader.serverFd);
        client.address = address;
        client.served = true;
        client.accepted = client.turn = client.lastProgress = client.handedOver = moment;
        const std::string reply(size_t(4) << 20, 'r');
        client.state.tail.addBytes(reply.data(), reply.size());
        return client;
    };
    // Takes what has come, as long as the reader has taken less than it wants by now.
    auto take = [](Reader& reader, size_t wanted) {
        std::vector<char> piece(65536);
        while (reader.taken < wanted) {
            const ssize_t got = ::recv(reader.fd, piece.data(), std::min(piece.size(), wanted - reader.taken), MSG_DONTWAIT);
            if (got <= 0) {
                break;
            }
            reader.taken += size_t(got);
        }
    };
    const size_t most = 2;
    const size_t mostWhileJudged = most + youngKept(most);
    replyRoom room(0);
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::vector<outsideClient> done;
    auto round = [&](Clock::time_point now) {
        room.waitForReaders(wake, 0);
        room.sendWhatTheyTake(now, second, std::chrono::seconds(1), done);
    };
    Reader& nothing = readers[0];
    Reader& some = readers[1];
    Reader& much = readers[2];
    Reader& newest = readers[3];
    const Clock::time_point start = Clock::now();
    std::vector<outsideClient> arrived;
    for (size_t i = 0; i < 3; i++) {
        arrived.push_back(handOver(readers[i], i + 1, start));
    }
    room.takeIn(arrived, start, second);
    room.makeRoom(most, mostWhileJudged, second, start);
    round(start);  // their first look
    // Within the second, the room sends what their sockets take, and two of them take it.
    const size_t someWanted = size_t(256) << 10;
    const size_t muchWanted = size_t(1) << 20;
    for (int rounds = 0; (some.taken < someWanted || much.taken < muchWanted) && millisecondsLeft() > 0; rounds++) {
        take(some, someWanted);
        take(much, muchWanted);
        round(start + second / 2);
        if (rounds > 1000) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ASSERT_EQ(much.taken, muchWanted);
    round(start + second);  // their second look
    arrived.push_back(handOver(newest, 4, start + second));
    room.takeIn(arrived, start + second, second);
    room.makeRoom(most, mostWhileJudged, second, start + second);
    std::vector<bool> open;
    for (const Reader& reader : readers) {
        open.push_back(fcntl(reader.serverFd, F_GETFD) >= 0);
    }
    EXPECT_EQ(open, (std::vector<bool>{false, true, true, true}))
        << "the one that took nothing, 256 KB, 1 MB, the one just handed over";
    if (!open[0]) {
        EXPECT_TRUE(resetWithin(nothing.fd)) << "the one that took nothing, reset";
    }
    ::close(wake);
    ::close(listening);
}

// The room of replies driven by the test's own clock, its network second a millisecond: a reader that takes its
// reply as fast as it comes is raised, and keeps its raise while what it takes a second is well above what a
// stranger's buffer carries at its round trip (its room's end holds the least buffer the system gives, and the
// reader takes 2 MB a second); once it takes nothing for two seconds it gives the raise back, its socket holding
// a stranger's again.
TEST(ReplyRoomTest, AFastReaderKeepsItsRaiseUntilItsPaceNoLongerNeedsIt) {
    typedef std::chrono::steady_clock Clock;
    testsupport::beginTestDeadline();
    const std::chrono::milliseconds second(1);
    const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof at;
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(listening, 8), 0);
    ASSERT_EQ(getsockname(listening, reinterpret_cast<sockaddr*>(&at), &length), 0);
    const int reader = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_TRUE(testsupport::connectWithin(reader, ntohs(at.sin_port), millisecondsLeft()));
    const int serverFd = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(serverFd, 0);
    const int least = 1;  // the system gives its least
    setsockopt(serverFd, SOL_SOCKET, SO_SNDBUF, &least, sizeof least);
    auto sendBuffer = [&] {
        int bytes = 0;
        socklen_t size = sizeof bytes;
        getsockopt(serverFd, SOL_SOCKET, SO_SNDBUF, &bytes, &size);
        return bytes;
    };
    const int strangers = sendBuffer();
    const Clock::time_point start = Clock::now();
    {
        outsideClient client;
        client.socket = std::make_unique<win_socket>(serverFd);
        client.address = 1;
        client.served = true;
        client.accepted = client.turn = client.lastProgress = client.handedOver = start;
        const std::string reply(size_t(48) << 20, 'r');
        client.state.tail.addBytes(reply.data(), reply.size());
        std::vector<outsideClient> arrived;
        arrived.push_back(std::move(client));
        replyRoom room(int64_t(4) << 20);
        room.takeIn(arrived, start, second);
        const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        std::vector<outsideClient> done;
        // A second of the network: the room sends, and the reader takes, until it has taken so much more.
        size_t taken = 0;
        std::vector<char> piece(size_t(1) << 20);
        auto aSecond = [&](int n, size_t bytes) {
            const Clock::time_point now = start + n * second;
            const size_t wanted = taken + bytes;
            do {
                room.waitForReaders(wake, 0);
                room.sendWhatTheyTake(now, second, std::chrono::seconds(1), done);
                while (taken < wanted) {
                    const ssize_t got = ::recv(reader, piece.data(), std::min(piece.size(), wanted - taken), MSG_DONTWAIT);
                    if (got <= 0) {
                        break;
                    }
                    taken += size_t(got);
                }
            } while (taken < wanted && millisecondsLeft() > 0);
            room.waitForReaders(wake, 0);
            room.sendWhatTheyTake(now, second, std::chrono::seconds(1), done);
        };
        const size_t perSecond = size_t(2) << 20;
        int n = 0;
        for (; n < 3 && sendBuffer() == strangers; n++) {
            aSecond(n, perSecond);
        }
        ASSERT_GT(sendBuffer(), strangers) << "not raised in its first seconds at 2 MB a second";
        // What a stranger's buffer carries a second at the round trip the system measures now, which a busy
        // machine makes longer, not shorter.
        tcp_info info{};
        socklen_t infoLength = sizeof info;
        getsockopt(serverFd, IPPROTO_TCP, TCP_INFO, &info, &infoLength);
        const double carried = double(strangers / 2) * 1000.0 / double(std::max(info.tcpi_rtt, 1u));
        if (double(perSecond) < 2 * carried) {
            GTEST_SKIP() << "the loopback's round trip of " << info.tcpi_rtt << " us lets a stranger's buffer carry "
                         << carried << " bytes a millisecond, near the reader's pace";
        }
        for (const int raisedFrom = n; n < raisedFrom + 6; n++) {
            aSecond(n, perSecond);
            EXPECT_GT(sendBuffer(), strangers) << "at its " << n - raisedFrom + 1 << "th second raised, taking 2 MB";
        }
        for (const int pausedFrom = n; n < pausedFrom + 4; n++) {
            aSecond(n, 0);
        }
        EXPECT_EQ(sendBuffer(), strangers) << "four seconds after it stopped taking";
        ::close(wake);
    }
    ::close(reader);
    ::close(listening);
}

}  // namespace
