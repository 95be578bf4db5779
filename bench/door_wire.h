// The door benchmark's side of the wire: requests framed as the counter program frames them, sockets from
// the loopback addresses of the employee and the strangers, and the employee's connection, whose every step
// waits until a deadline at most.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

typedef std::chrono::steady_clock benchClock;
typedef std::chrono::milliseconds ms;

const int32_t protocolVersion = 170;
const int32_t loginCode = 1, getCode = 5, listCode = 9, logoutCode = 11, programCode = 0, backupCode = 2;

void putInt(std::string& out, int32_t value);
// The int32 at the offset, 0 when the bytes end before it.
int32_t intAt(const std::string& bytes, size_t at);

// A request as the counter program frames it: the code, and the length and body when there is a body.
std::string frame(int32_t code, const std::string& body = "");
std::string loginBody(const char* id, const char* password, int32_t version = protocolVersion);
// A get of the employee's own record.
std::string ownRecordRequest(int32_t oid);

// 127.third.fourth; all of 127/8 reaches the loopback on Linux.
in_addr_t loopback(int third, int fourth);
// --addresses=each: every stranger of a crowd, and every connection of a burst, from an address of its own.
const int oneAddressEach = -1;
// The addresses that `count` strangers (or a burst's connections) are spread over: the given number
// (oneAddressEach: as many as they are; 0: 253), no more than they are.
int addressSpread(int addresses, int count);
// The address of the index-th of them, in turn over `spread` addresses: 127.0.0.2 to 127.0.0.254 for the
// first 253, then from 127.16.0.1 on, 254 of every 256 (no .0 and no .255), so that the employee's 127.0.0.1
// and the idle employees' 127.0.1.x are never among them.
in_addr_t strangerAddress(int index, int spread);
// The server's port at the host (by default the loopback's 127.0.0.1).
sockaddr_in serverAddress(int port, in_addr_t host = loopback(0, 1));
// A socket bound to the source address (any port, chosen at the connect); -1 when none could be made.
int socketFrom(in_addr_t source);
int millisecondsUntil(benchClock::time_point deadline);

enum class outcome { answered, closed, late };

// A non-blocking connection of an employee to the server (on the loopback unless another address is given).
class employeeLink {
  public:
    employeeLink(int port, in_addr_t source, benchClock::time_point deadline, in_addr_t server = loopback(0, 1));
    ~employeeLink();
    employeeLink(const employeeLink&) = delete;
    employeeLink& operator=(const employeeLink&) = delete;

    // The steps from now on wait until then at most.
    void setDeadline(benchClock::time_point at) { deadline = at; }
    // Whether the connect has come through (waiting for it until the deadline at most).
    bool connected();
    // Sends the bytes and reads the reply's body; a request without a reply (the logout) sends only.
    outcome ask(const std::string& request, std::string* reply);
    outcome send(const std::string& bytes);
    // The next reply's body.
    outcome receive(std::string& reply);
    // Whether the connection ended in a reset (the server closed it without waiting for its peer).
    bool wasReset() const { return reset; }

  private:
    // Marks the connection failed, and reset when the error says so.
    void fail(int error);
    bool waitFor(short events);
    outcome read(std::string& into, size_t n);

    int fd;
    benchClock::time_point deadline;
    bool failed = false;
    bool reset = false;
};

struct oneLogin {
    outcome got;
    int32_t oid = 0;  // the employee's oid when logged in, else the refusal's status
    bool atLimit = false;
};

oneLogin logIn(employeeLink& link, const char* id, const char* password);

// What the logins of a run came to, counted one at a time.
struct loginTally {
    int logins = 0;
    int loggedIn = 0;
    int refusedAtLimit = 0;
    int refusedOtherwise = 0;
    int closed = 0;  // closed without a reply: by a FIN
    int reset = 0;   // or by a reset
    int noReply = 0;
    int couldNotConnect = 0;
    std::vector<double> answeredMs;  // from the connect's start to the reply
    std::vector<double> closedMs;    // from the connect's start to the close, of those closed without a reply

    // Counts a login that connected or not, its answer, whether its connection was reset, and the milliseconds
    // it took; what it came to, as the runs' progress lines say it.
    const char* count(bool connected, const oneLogin& answer, bool wasReset, double took);
};
// The login's reply as it came, when an answer came.
oneLogin loginAnswer(outcome got, const std::string& reply);

// ADMIN's whole login from 127.0.0.1 on a connection of its own, as the counter program sends it, and the logout
// when it logged in: whether it connected, the milliseconds to the connect and to the reply (from before the
// connect), the answer and whether the connection was reset.
struct timedLogin {
    bool connected = false;
    double connectMs = 0;
    oneLogin answer{outcome::late};
    double tookMs = 0;
    bool wasReset = false;
};
timedLogin adminLoginAndOut(int port, int timeoutSeconds);

// ADMIN logs in once from 127.0.0.1 (or the address given, to the server's given) and out again, as a counter
// that a shop works at has before; throws when it cannot.
void logInOnceBefore(int port, int timeoutSeconds, in_addr_t source = loopback(0, 1),
                     in_addr_t server = loopback(0, 1));
