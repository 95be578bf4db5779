// A server core running in a temporary folder on a port the system chose, the server program run as a
// child process, and a protocol client that writes and reads the framing byte by byte over a plain socket.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/socket.h"
#include "server/core/server_database.h"
#include "server/shell/server_core.h"
#include "tests/support/test_support.h"

typedef std::vector<unsigned char> Bytes;

Bytes le32(int32_t value);
Bytes text(const char* s);
Bytes operator+(Bytes a, const Bytes& b);
// The login request body.
Bytes loginBody(int32_t version, int32_t terminal, const char* id, const char* password);

class ProtocolClient {
  public:
    // Attempts, 20 ms apart, that a connection makes by default: for as long as the tests wait for what
    // must come.
    static constexpr int connectAttempts = testsupport::deadlineMilliseconds / 20;
    // Connects to the loopback port, trying every 20 ms while the listener starts, for no longer than a
    // read waits; from the loopback address given (such as "127.0.0.2") when there is one.
    explicit ProtocolClient(int port, int attempts = connectAttempts, const char* from = nullptr);
    ~ProtocolClient();
    ProtocolClient(const ProtocolClient&) = delete;
    ProtocolClient& operator=(const ProtocolClient&) = delete;

    bool connected() const { return fd >= 0; }
    // The command code, then the body's length and the body when it is not empty.
    void send(int32_t code, const Bytes& body = Bytes());
    // Bytes as they are, without framing.
    void write(const std::string& bytes);
    // Exactly n bytes, or fewer when the server closed the connection or they did not all come within
    // the read deadline. After a read that ran out of time the replies are out of step with the requests:
    // every later read gives nothing at once, so that a test whose server answered otherwise than it
    // expects does not wait out the deadline again. Nor does any other client of the test: once a wait of
    // the test has run out (testsupport::aWaitRanOut), every connect, read and wait for a close gives up at
    // once.
    Bytes read(size_t n);
    // One reply: its int32 length, then the body. Empty when none came.
    Bytes reply();
    // A reply must come, however long the server's work takes on a loaded machine or under a sanitizer.
    static constexpr int readDeadlineMilliseconds = testsupport::deadlineMilliseconds;
    // True when the server closes the connection with nothing more sent (waiting for the close up to the
    // read deadline).
    bool closedWithoutReply();
    // True when nothing arrives within the milliseconds and the connection stays open.
    bool silentFor(int milliseconds);
    // True when the server has sent nothing beyond the replies read so far and keeps the connection: a
    // request sent now, a login of another program version that changes nothing, is answered next.
    bool sentNothingMore();
    void close();
    // Shuts the sending side down: the server sees the client gone while replies could still come.
    void stopSending();

  private:
    int fd = -1;
    bool outOfStep = false;
};

// A plain socket connected to the loopback port, from the loopback address given (the system's choice
// when none is), waiting for the connection up to the milliseconds; -1 when it could not connect. A connect
// given the whole deadline is one that must come, as the protocol client's are (testsupport::aWaitRanOut).
int connectToLoopback(int port, const char* source = nullptr,
                      int milliseconds = testsupport::deadlineMilliseconds);

// The network layer's second made shorter or longer while the object lives, then set back to what it
// was: the next test of the process waits real seconds again.
class SecondLength {
  public:
    explicit SecondLength(int milliseconds) : kept(socket_t::secondLength()) { socket_t::setSecondLength(milliseconds); }
    ~SecondLength() { socket_t::setSecondLength(kept); }
    SecondLength(const SecondLength&) = delete;
    SecondLength& operator=(const SecondLength&) = delete;

  private:
    int kept;
};

// Clients on threads of their own that connect to the loopback port again and again and run their
// conduct on each connected socket until it returns; they stop once the object goes.
class RepeatedClients {
  public:
    typedef std::function<void(int fd, const std::atomic<bool>& stopping)> Conduct;

    RepeatedClients(int port, int count, Conduct conduct);
    ~RepeatedClients();
    RepeatedClients(const RepeatedClients&) = delete;
    RepeatedClients& operator=(const RepeatedClients&) = delete;

    // The connections made so far.
    int connections() const { return connected; }

  private:
    std::atomic<bool> stopping{false};
    std::atomic<int> connected{0};
    std::vector<std::thread> threads;
};

// Empties every table the server keeps of its own (kept_table.h) and fills it anew from the stored
// documents, as the start fills those of a database of an earlier build: what a test stored straight into
// the database, past the commands that keep them, is in them then. Under the caller's transaction.
void fillKeptTablesAnew();

// Creates the server's database in the folder, its settings listening on the port (0: one the system
// chooses). The work, when given, runs in a transaction of the calling thread before the database is
// closed again, and the server's own tables are filled anew from what it stored (fillKeptTablesAnew).
void prepareServerFolder(const std::string& folder, int port, const std::function<void()>& work = {});
// Runs the SudoraServer program in the folder without a display, its error output going to "stderr.txt"
// there. It keeps to one instance per folder name.
std::unique_ptr<testsupport::ChildProcess> runServerProgram(const std::string& folder);
// The same, its error output going to the file `errors`; `prepare` runs in the child process first, and
// when it returns false the child ends with cannotPrepare before the program starts. `program` is the
// build's SudoraServer or a copy of it.
constexpr int cannotPrepare = 77;
std::unique_ptr<testsupport::ChildProcess> runServerProgram(const std::string& folder, const std::string& errors,
                                                            const std::function<bool()>& prepare,
                                                            const std::string& program = SUDORA_SERVER_PROGRAM);
// The port the program listens on, once it does (0 when it has not within the time).
int programPort(const testsupport::ChildProcess& program, int milliseconds = testsupport::deadlineMilliseconds);

class ServerTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A new core on the same folder (the previous one is stopped first), on ports the system chooses.
    void restart();
    // Runs in a transaction of the test thread.
    template <class F>
    void withDatabase(F work) {
        serverDatabase().lock();
        work();
        serverDatabase().commit();
    }
    // Logs in as ADMIN; the employee's oid.
    int32_t loginAdmin(ProtocolClient& client);
    // Logs in as the employee from the terminal; its oid, or the refusal's status.
    int32_t login(ProtocolClient& client, const char* id, const char* password, int32_t terminal = 1);
    int32_t adminOid();

    testsupport::TempDir dir;
    // The ports the core listens on from its start (0: none there), which the system chose.
    int port = 0;
    int webPort = 0;
    std::unique_ptr<ServerCore> core;
};

