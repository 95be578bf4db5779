// The server benchmark's counter programs: logged-in connections that repeat one request for a fixed time,
// each timing its round trips; and the bare echo of the server's framing that is the floor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/net/connection.h"
#include "engine/net/socket.h"

// One request kind: what the client appends, its command code, and whether the reply is what it
// should be.
struct requestKind {
    std::string title;
    int32_t command;
    std::function<void(WWWconnection&, std::mt19937&)> append;
    std::function<bool(WWWconnection&)> replyIsGood;
    // Made before each request and not timed: an edit by the same counter program; none when empty.
    std::function<void(std::mt19937&)> editBefore = {};
};

// A counter program's connection, logged in as the administrator (the echo takes the login like any
// other request).
class benchClient {
  public:
    explicit benchClient(int port);

    // One request and its reply; false when the reply is missing or wrong.
    bool ask(const requestKind& kind, std::mt19937& random);
    // Sends the request appended to the connection: the milliseconds of its round trip and the reply's
    // first int32 (throws when no reply comes).
    std::pair<double, int32_t> timed(int32_t command);
    // The administrator's oid, as the login answered it.
    int32_t employee() const { return employeeOid; }
    // The length of the last reply.
    size_t replyLength() const { return con.getRequestLength(); }
    WWWconnection& connection() { return con; }

  private:
    std::unique_ptr<socket_t> sock;
    WWWconnection con;
    int32_t employeeOid = 0;
};

struct runResult {
    double requestsPerSecond = 0;
    double median = 0;  // round trips in milliseconds
    double p99 = 0;
    size_t failures = 0;
};

// `clients` connections each repeat the request for the given time.
runResult measure(int port, int clients, const requestKind& kind, double seconds);

// Each connection reads a request with the server's framing and answers it at once with a reply of the
// given length, nothing else done.
class echoServer {
  public:
    echoServer(int port, size_t replyLength);
    ~echoServer();

  private:
    void serve(socket_t* sock);

    size_t replyLength;
    std::unique_ptr<socket_t> listener;
    std::thread acceptor;
    std::vector<std::thread> served;
};
