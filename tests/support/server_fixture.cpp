/*
 * Gives the server tests both ends of a conversation: a server, run as a core inside the test
 * process or as a child program, and plain sockets that speak its framing to it. Byte helpers
 * build request bodies, the client frames and sends them, and replies are read back by their
 * length prefix. Waits for what must come are measured against a deadline fixed at their start and
 * share one mark for the whole test: the first to run out sets it, and later ones then give up at
 * once. A folder is prepared by a short-lived core, which is gone again before a server program is
 * started there.
 */
#include "tests/support/server_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "engine/query/typed_cursor.h"
#include "server/shell/data_upgrades.h"
#include "tables/office.h"
#include "tables/setup.h"

namespace {

// What is left of the time until the deadline, in whole milliseconds; 0 once it has passed, or once another
// wait of the test has run out.
int millisecondsUntil(std::chrono::steady_clock::time_point deadline) {
    using std::chrono::steady_clock;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now());
    // The cast above drops fractions, so less than a whole millisecond left already counts as run
    // out.
    return left.count() > 0 && !testsupport::aWaitRanOut() ? int(left.count()) : 0;
}

}  // namespace

Bytes le32(int32_t value) {
    Bytes bytes(4);
    memcpy(bytes.data(), &value, 4);
    return bytes;
}

// The terminating zero goes along as the end mark: "ab" gives three bytes, and an empty string
// gives a single zero byte.
Bytes text(const char* s) { return Bytes(s, s + strlen(s) + 1); }

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Two five-letter texts make a body of 4 + 4 + 6 + 6 = 20 bytes.
Bytes loginBody(int32_t version, int32_t terminal, const char* id, const char* password) {
    return le32(version) + le32(terminal) + text(id) + text(password);
}

ProtocolClient::ProtocolClient(int port, int attempts, const char* from) {
    sockaddr_in source{};
    source.sin_family = AF_INET;
    if (from != nullptr) {
        // The source port stays 0, so the system picks one and several clients can share the
        // address.
        inet_pton(AF_INET, from, &source.sin_addr);
    }
    // The attempts and each connect wait no longer than a read does.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(readDeadlineMilliseconds);
    for (int attempt = 0; attempt < attempts && millisecondsUntil(deadline) > 0; attempt++) {
        // Each attempt takes a new socket, because one whose connect failed can't be relied on for
        // another.
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool bound = from == nullptr || bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) == 0;
        if (bound && testsupport::connectWithin(fd, port, millisecondsUntil(deadline))) {
            return;
        }
        ::close(fd);
        fd = -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Attempts used up before the deadline leave no mark: a test that expects a refusal can pass a
    // small count without cutting short its later waits.
    if (millisecondsUntil(deadline) == 0) {
        testsupport::noteThatAWaitRanOut();
    }
}

ProtocolClient::~ProtocolClient() { close(); }

void ProtocolClient::close() {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

void ProtocolClient::stopSending() {
    if (fd >= 0) {
        ::shutdown(fd, SHUT_WR);
    }
}

void ProtocolClient::send(int32_t code, const Bytes& body) {
    // Without a body the message is the four bytes of the code alone, with no zero length after
    // it; a body of 20 bytes makes a message of 28.
    Bytes message = le32(code);
    if (!body.empty()) {
        message = message + le32(int32_t(body.size())) + body;
    }
    // MSG_NOSIGNAL turns a send to a closed connection into a failed assertion instead of a signal
    // that would end the test process. The assertion leaves only this function, and the caller
    // runs on.
    ASSERT_EQ(::send(fd, message.data(), message.size(), MSG_NOSIGNAL), ssize_t(message.size()));
}

void ProtocolClient::write(const std::string& bytes) {
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
}

Bytes ProtocolClient::read(size_t n) {
    Bytes bytes;
    if (fd < 0) {
        return bytes;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(readDeadlineMilliseconds);
    while (bytes.size() < n && !outOfStep) {
        const int left = millisecondsUntil(deadline);
        pollfd p{fd, POLLIN, 0};
        const int ready = left > 0 ? poll(&p, 1, left) : 0;
        // A signal only repeats the loop; the time left is computed again from the same deadline,
        // so interruptions don't lengthen the wait.
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            outOfStep = true;
            testsupport::noteThatAWaitRanOut();
            break;
        }
        unsigned char buffer[65536];
        // Asks for no more than is still missing, so that the start of a following reply stays in
        // the socket for the next read.
        ssize_t got = recv(fd, buffer, std::min(sizeof buffer, n - bytes.size()), 0);
        // A close or a socket error ends the read with what has come so far, but doesn't put the
        // client out of step as a timeout does.
        if (got <= 0) {
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return bytes;
}

// The bytes 04 00 00 00 FD FF FF FF give a body of four bytes that holds -3. A reply of length 0
// and a missing reply both come back empty.
Bytes ProtocolClient::reply() {
    Bytes length = read(4);
    if (length.size() < 4) {
        return Bytes();
    }
    int32_t n;
    memcpy(&n, length.data(), 4);
    return read(size_t(n));
}

bool ProtocolClient::closedWithoutReply() {
    if (fd < 0) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(readDeadlineMilliseconds);
    pollfd p{fd, POLLIN, 0};
    int ready;
    while ((ready = poll(&p, 1, millisecondsUntil(deadline))) < 0 && errno == EINTR) {
    }
    if (ready <= 0) {
        testsupport::noteThatAWaitRanOut();
        return false;
    }
    // Unread request bytes make the server's close a reset.
    unsigned char byte;
    ssize_t got = recv(fd, &byte, 1, 0);
    // A byte received means that the server did send something, and the answer is then false; that
    // byte is consumed.
    return got == 0 || (got < 0 && errno == ECONNRESET);
}

bool ProtocolClient::silentFor(int milliseconds) {
    pollfd p{fd, POLLIN, 0};
    // A close by the server also makes the socket readable, so it ends the silence just as data
    // does.
    return poll(&p, 1, milliseconds) == 0;
}

bool ProtocolClient::sentNothingMore() {
    send(1, loginBody(169, 1, "", ""));
    // Replies come in order, so anything sent earlier would be read here in place of the -3. The
    // refusal is consumed, which leaves the client in step for the next request.
    return reply() == le32(-3);
}

int connectToLoopback(int port, const char* source, int milliseconds) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    // A wait shorter than the deadline may fail as part of a test, so it neither sets the shared
    // mark nor is cut short by it.
    const bool mustCome = milliseconds >= testsupport::deadlineMilliseconds;
    if ((source != nullptr && (inet_pton(AF_INET, source, &from.sin_addr) != 1 ||
                               bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0)) ||
        !testsupport::connectWithin(fd, port, mustCome && testsupport::aWaitRanOut() ? 0 : milliseconds)) {
        if (mustCome && errno == ETIMEDOUT) {
            testsupport::noteThatAWaitRanOut();
        }
        ::close(fd);
        return -1;
    }
    return fd;
}

RepeatedClients::RepeatedClients(int port, int count, Conduct conduct) {
    for (int i = 0; i < count; i++) {
        threads.emplace_back([this, port, conduct] {
            while (!stopping) {
                // A connect that a full listen queue holds is given up after a while and tried again, so
                // that the clients stop soon once asked.
                int fd = connectToLoopback(port, nullptr, 1000);
                if (fd >= 0) {
                    connected++;
                    // The conduct must leave the socket open, since it is closed here, and must
                    // return once stopping is set, or the destructor waits for it forever.
                    conduct(fd, stopping);
                    ::close(fd);
                }
            }
        });
    }
}

RepeatedClients::~RepeatedClients() {
    // The flag has to be set before the joins, as the threads loop until they see it. They use
    // this object's members, so all must have ended before it goes.
    stopping = true;
    for (std::thread& thread : threads) {
        thread.join();
    }
}

void fillKeptTablesAnew() {
    emptyEveryKeptTable();
    fillKeptTables();
}

void prepareServerFolder(const std::string& folder, int port, const std::function<void()>& work) {
    ServerCore core(folder, ServerCore::anyFreePort);
    ASSERT_TRUE(core.start()) << core.failureMessage();
    serverDatabase().lock();
    dbCursor<ServerSetup> setups(dbCursorForUpdate);
    setups.selectAll();
    // Changes only the stored setting; the core running here keeps the free port it was started
    // on.
    setups->port = port;
    setups.update();
    if (work) {
        work();
        // Filled before the commit, so the work and the tables derived from it are stored in one
        // transaction.
        fillKeptTablesAnew();
    }
    serverDatabase().commit();
}

std::unique_ptr<testsupport::ChildProcess> runServerProgram(const std::string& folder) {
    return runServerProgram(folder, folder + "/stderr.txt", [] { return true; });
}

std::unique_ptr<testsupport::ChildProcess> runServerProgram(const std::string& folder, const std::string& errors,
                                                            const std::function<bool()>& prepare,
                                                            const std::string& program) {
    return std::make_unique<testsupport::ChildProcess>([folder, errors, prepare, program] {
        int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Redirected before the preparation runs, so that its error output reaches the file too.
        dup2(err, 2);
        if (!prepare()) {
            return cannotPrepare;
        }
        // Entered only after the preparation, which therefore still runs in the working directory
        // of the test.
        if (chdir(folder.c_str()) != 0) {
            return 2;
        }
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        // Returns only when the program could not be started, so an exit status of 3 means that,
        // and 2 a folder that could not be entered. A copy under another file name still gets the
        // same first argument.
        execl(program.c_str(), "SudoraServer", static_cast<char*>(nullptr));
        return 3;
    });
}

int programPort(const testsupport::ChildProcess& program, int milliseconds) {
    int port = 0;
    testsupport::eventually([&] { return (port = testsupport::listeningPortOf(program.pid())) != 0; }, milliseconds);
    return port;
}

void ServerTest::SetUp() {
    // A second of the network layer lasts ten real ones: a client's time to begin and to log in last a hundred,
    // which no busy machine takes from a test between its connect and its login. The tests of those times
    // shorten the second.
    socket_t::setSecondLength(10000);
    restart();
}

void ServerTest::TearDown() {
    // The core goes first, so that it never runs with the shorter second while it still has
    // clients.
    core.reset();
    socket_t::setSecondLength(1000);
}

void ServerTest::restart() {
    // The old core must be gone before the new one opens the same folder; the assignment below
    // alone would build the new one first. Ports change with each restart, so clients have to
    // connect anew with the updated numbers.
    core.reset();
    // Every start listens on a port the system chooses, and so does the web server, which runs while the
    // stored web port is not 0: a port given up at the stop could be another process's by now.
    core = std::make_unique<ServerCore>(dir.path(), ServerCore::anyFreePort, ServerCore::anyFreePort);
    ASSERT_TRUE(core->start()) << core->failureMessage();
    port = core->listeningPort();
    webPort = core->webListeningPort();
}

int32_t ServerTest::adminOid() {
    int32_t oid = 0;
    // Takes and commits a transaction of its own, so it belongs outside the work given to
    // withDatabase.
    withDatabase([&oid] {
        dbCursor<Employee> employees;
        employees.selectByCondition("id='ADMIN'");
        oid = int32_t(employees.currentReference().getOid());
    });
    return oid;
}

int32_t ServerTest::loginAdmin(ProtocolClient& client) { return login(client, "ADMIN", "PAVOK"); }

int32_t ServerTest::login(ProtocolClient& client, const char* id, const char* password, int32_t terminal) {
    // Version 170 is the one sent for a real login; sentNothingMore sends 169 to be refused with
    // -3.
    client.send(1, loginBody(170, terminal, id, password));
    Bytes reply = client.reply();
    // Stays 0 when no full status came, which sets a lost connection apart from a refusal such as
    // -3.
    int32_t oid = 0;
    if (reply.size() >= 4) {
        memcpy(&oid, reply.data(), 4);
    }
    return oid;
}
