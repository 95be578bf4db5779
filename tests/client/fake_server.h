// A scripted peer on a loopback port for the counter program's tests: it reads framed requests, records
// them and answers each with what the test's handler gives. Its thread serves until it is destroyed, the
// counter program's last logout too, which the program does not wait for: a fixture declares it after
// everything its handler uses.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tables/office.h"
#include "tables/print_layout.h"
#include "tests/support/server_fixture.h"

// The bytes a record's codec writes.
template <class Record>
Bytes packed(const Record& record)
{
    WWWconnection con;
    record.pack(con);
    return Bytes(con.getReplyBuffer(), con.getReplyBuffer() + con.getReplyLength());
}

struct FakeRequest {
    int32_t command;
    Bytes body;
    // The text at the start of the body: the table or request name of commands 5 to 9.
    std::string name() const;
    // The int32 at the offset of the body.
    int32_t int32At(size_t offset) const;
};

class FakeServer {
  public:
    // The reply body for a request, or nothing for no reply.
    using Handler = std::function<std::optional<Bytes>(const FakeRequest& request)>;

    explicit FakeServer(Handler handler);
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    int port() const { return listenPort; }
    // The requests received so far, over every connection.
    std::vector<FakeRequest> requests();
    // The command codes received so far.
    std::vector<int32_t> commands();
    // Waits until the count of requests has come, up to the tests' deadline; false when it did not.
    bool awaitRequests(size_t count);
    // The connection that sends the next request is closed without an answer.
    void hangUp() { hangingUp = true; }

  private:
    // Waits until the descriptor is readable; false when the server is going away.
    bool readable(int fd);
    // Reads n bytes; false when the connection ended first or the server is going away.
    bool readAll(int fd, void* buffer, size_t n);
    void serve();
    void serveConnection(int fd);

    Handler handler;
    int listener = -1;
    int listenPort = 0;
    int stopPipe[2] = {-1, -1};
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<FakeRequest> received;
    std::atomic<bool> hangingUp{false};
    std::thread thread;
};

// A small chain behind the scripted peer: one employee with the branches it answers for the counter
// program's start-up, poll (never a new message) and logout.
class FakeChain {
  public:
    FakeChain();

    std::optional<Bytes> answer(const FakeRequest& request);

    // The employee's id, name, password and masks; branch 0 works for all branches.
    std::string id = "CLERK";
    std::string name = "Clerk";
    std::string password = "PW";
    int32_t employeeOid = 77;
    int32_t branch = 0;
    int32_t permission = 131071;
    // Branches in list order: oid, name; a branch's receipt layout has its name as the company name.
    std::vector<std::pair<int32_t, std::string>> branches;
    // The answer to every update.
    int32_t updateStatus = -1;

  private:
    std::mutex mutex;
};
