/*
 * Speaks the server's protocol from the client's side over non-blocking TCP sockets, so that a
 * bench can time a login against a deadline. Requests are built as byte strings and sent through a
 * link, which reads a reply as a 4-byte length and that many bytes. One deadline holds for the
 * link's whole life, and once the link has failed, later sends and receives return closed at once.
 * A login's reply is then turned into an answer, which the tally sorts into one outcome.
 */
#include "bench/door_wire.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <stdexcept>

void putInt(std::string& out, int32_t value) { out.append(reinterpret_cast<const char*>(&value), 4); }

// Fewer than four bytes from that place give 0, so an answer too short for a number does not count
// as logged in. Copied, as the place need not be aligned.
int32_t intAt(const std::string& bytes, size_t at) {
    int32_t value = 0;
    if (bytes.size() >= at + 4) {
        memcpy(&value, bytes.data() + at, 4);
    }
    return value;
}

// An empty body leaves out the length as well: a logout is 4 bytes in all, while a body of 20
// bytes makes 28.
std::string frame(int32_t code, const std::string& body) {
    std::string out;
    putInt(out, code);
    if (!body.empty()) {
        putInt(out, int32_t(body.size()));
        out += body;
    }
    return out;
}

std::string loginBody(const char* id, const char* password, int32_t version) {
    std::string body;
    putInt(body, version);
    putInt(body, 1);  // the terminal
    body.append(id, strlen(id) + 1);
    body.append(password, strlen(password) + 1);
    return body;
}

std::string ownRecordRequest(int32_t oid) {
    std::string body("Employee", sizeof "Employee");
    putInt(body, oid);
    return frame(getCode, body);
}

in_addr_t loopback(int third, int fourth) { return htonl((127u << 24) | (unsigned(third) << 8) | unsigned(fourth)); }

// Capped by the count and at least 1: for 1,100 strangers, 0 gives 253 addresses and 10 gives 10;
// for 40 strangers, 0 gives 40.
int addressSpread(int addresses, int count) {
    const int spread = addresses == oneAddressEach ? count : addresses > 0 ? addresses : 253;
    return std::max(1, std::min(spread, count));
}

in_addr_t strangerAddress(int index, int spread) {
    const int at = index % std::max(1, spread);
    if (at < 253) {
        return loopback(0, 2 + at);
    }
    const unsigned beyond = unsigned(at - 253);
    const unsigned block = beyond / 254;  // a block of 256 addresses, 127.16.0.x on
    return htonl((127u << 24) | ((16u + block / 256) << 16) | ((block % 256) << 8) | (1u + beyond % 254));
}

sockaddr_in serverAddress(int port, in_addr_t host) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = host;
    return address;
}

int socketFrom(in_addr_t source) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    int on = 1;
    // Leaves the source port for connect to choose; reserved at bind, ports would run out sooner
    // with many sockets on one address.
    setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &on, sizeof on);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = source;
    if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A deadline gone by gives 0, so poll looks once and returns; a negative number would make it wait
// without end.
int millisecondsUntil(benchClock::time_point deadline) {
    auto left = std::chrono::duration_cast<ms>(deadline - benchClock::now()).count();
    return int(std::clamp<int64_t>(left, 0, INT_MAX));
}

employeeLink::employeeLink(int port, in_addr_t source, benchClock::time_point deadline, in_addr_t server)
    : deadline(deadline) {
    fd = socketFrom(source);
    if (fd < 0) {
        throw std::runtime_error("no socket for an employee");
    }
    fcntl(fd, F_SETFL, O_NONBLOCK);
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in to = serverAddress(port, server);
    // A non-blocking connect normally reports EINPROGRESS, and connected() learns how it ended.
    // Another error is kept as a failure, not thrown.
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
        failed = true;
    }
}

employeeLink::~employeeLink() { close(fd); }

bool employeeLink::connected() {
    if (failed || !waitFor(POLLOUT)) {
        return false;
    }
    // Writable means that the connect has ended, not that it succeeded; the socket's pending error
    // tells which.
    int error = 0;
    socklen_t length = sizeof error;
    return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

outcome employeeLink::ask(const std::string& request, std::string* reply) {
    const outcome sent = send(request);
    if (sent != outcome::answered || reply == nullptr) {
        return sent;
    }
    return receive(*reply);
}

outcome employeeLink::send(const std::string& bytes) {
    if (failed) {
        return outcome::closed;
    }
    for (size_t sent = 0; sent < bytes.size();) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE,
        // which by default would end the whole bench.
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == ENOTCONN)) {
            if (!waitFor(POLLOUT)) {
                return failed ? outcome::closed : outcome::late;
            }
        } else if (n < 0 && errno != EINTR) {
            fail(errno);
            return outcome::closed;
        }
    }
    return outcome::answered;
}

outcome employeeLink::receive(std::string& reply) {
    if (failed) {
        return outcome::closed;
    }
    std::string length;
    outcome got = read(length, 4);
    if (got != outcome::answered) {
        return got;
    }
    const int32_t n = intAt(length, 0);
    // Checked before read() makes room for n bytes. Zero passes and gives an empty reply; more
    // than 64 MB counts as closed.
    if (n < 0 || n > (64 << 20)) {
        return outcome::closed;
    }
    return read(reply, size_t(n));
}

bool employeeLink::waitFor(short events) {
    for (;;) {
        pollfd p{fd, events, 0};
        int ready = poll(&p, 1, millisecondsUntil(deadline));
        if (ready > 0) {
            // A hang-up with data still readable is let through, so that recv can take what came
            // before the close. Reading SO_ERROR clears it, so fail() has to keep it.
            if ((p.revents & (POLLERR | POLLHUP)) != 0 && (p.revents & POLLIN) == 0) {
                int error = 0;
                socklen_t length = sizeof error;
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
                fail(error);
                return false;
            }
            return true;
        }
        if (ready == 0 || errno != EINTR) {
            return false;
        }
    }
}

outcome employeeLink::read(std::string& into, size_t n) {
    into.resize(n);
    for (size_t got = 0; got < n;) {
        ssize_t r = recv(fd, into.data() + got, n - got, 0);
        if (r > 0) {
            got += size_t(r);
        } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
            // An orderly end of the stream passes 0, so it is not counted as a reset.
            fail(r == 0 ? 0 : errno);
            return outcome::closed;
        } else if (!waitFor(POLLIN)) {
            return failed ? outcome::closed : outcome::late;
        }
    }
    return outcome::answered;
}

void employeeLink::fail(int error) {
    failed = true;
    reset = reset || error == ECONNRESET;
}

oneLogin loginAnswer(outcome got, const std::string& reply) {
    oneLogin login;
    login.got = got;
    if (got == outcome::answered) {
        login.oid = intAt(reply, 0);
        // Text follows the number from byte 4 on; a negative number counts as the limit's refusal
        // if that text begins with these words.
        login.atLimit = login.oid < 0 && reply.size() > 4 && reply.compare(4, strlen("最多支援"), "最多支援") == 0;
    }
    return login;
}

timedLogin adminLoginAndOut(int port, int timeoutSeconds) {
    timedLogin login;
    const auto started = benchClock::now();
    employeeLink link(port, loopback(0, 1), started + std::chrono::seconds(timeoutSeconds));
    login.connected = link.connected();
    login.connectMs = std::chrono::duration<double, std::milli>(benchClock::now() - started).count();
    if (login.connected) {
        login.answer = logIn(link, "ADMIN", "PAVOK");
    }
    // Taken before the logout, so the time runs from the connect's start to the reply.
    login.tookMs = std::chrono::duration<double, std::milli>(benchClock::now() - started).count();
    if (login.connected && login.answer.got == outcome::answered && login.answer.oid > 0) {
        link.send(frame(logoutCode));
    }
    login.wasReset = link.wasReset();
    return login;
}

oneLogin logIn(employeeLink& link, const char* id, const char* password) {
    std::string reply;
    const outcome got = link.ask(frame(loginCode, loginBody(id, password)), &reply);
    return loginAnswer(got, reply);
}

void logInOnceBefore(int port, int timeoutSeconds, in_addr_t source, in_addr_t server) {
    employeeLink before(port, source, benchClock::now() + std::chrono::seconds(timeoutSeconds), server);
    if (logIn(before, "ADMIN", "PAVOK").oid <= 0) {
        throw std::runtime_error("ADMIN could not log in before the strangers came");
    }
    // Without a place for a reply, ask() returns once the logout is sent, and the link closes as
    // the function ends.
    before.ask(frame(logoutCode), nullptr);
}

// Raises one outcome besides the number of logins, so the outcomes add up to it. Refusals are
// answers too, and their times join those of the logged in; a failed connect or a missing reply
// leaves no time. Threads that share a tally need a lock around this.
const char* loginTally::count(bool connected, const oneLogin& answer, bool wasReset, double took) {
    logins++;
    if (!connected) {
        couldNotConnect++;
        return "could not connect";
    }
    if (answer.got == outcome::answered) {
        answeredMs.push_back(took);
        if (answer.oid > 0) {
            loggedIn++;
            return "logged in";
        }
        (answer.atLimit ? refusedAtLimit : refusedOtherwise)++;
        return answer.atLimit ? "refused at the limit" : "refused";
    }
    if (answer.got == outcome::closed) {
        closedMs.push_back(took);
        (wasReset ? reset : closed)++;
        return wasReset ? "reset without a reply" : "closed without a reply";
    }
    noReply++;
    return "no reply";
}
