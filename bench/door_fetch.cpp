/*
 * Fetches the program once over a TCP connection and compares what comes with the bytes it should
 * have. The text in figures.end steers the work: login, request and reading loop go on only while
 * it is empty, so the first failure names the end and the later steps are passed over. The
 * socket's receive timeout of one second wakes a reader without a pace, so that it can look at the
 * stop flag and its limits while nothing comes.
 */
#include "bench/door_fetch.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "bench/door_wire.h"

namespace {

// Reads exactly n bytes within the seconds; false when the connection ended or nothing came in time.
bool readExactly(int fd, std::string& into, size_t n, int seconds) {
    into.resize(n);
    const auto deadline = benchClock::now() + std::chrono::seconds(seconds);
    for (size_t got = 0; got < n;) {
        // Relies on the caller's receive timeout: a silent connection gives EAGAIN each second,
        // and the deadline is then looked at. Without that timeout the call would block with no
        // limit.
        const ssize_t r = recv(fd, into.data() + got, n - got, 0);
        if (r > 0) {
            got += size_t(r);
        } else if (r == 0 || (errno != EAGAIN && errno != EINTR) || benchClock::now() > deadline) {
            return false;
        }
    }
    return true;
}

std::string endOf(int error) {
    return error == ECONNRESET ? "reset by the server" : strerror(error);
}

}  // namespace

downloadFigures downloadProgram(const downloadWay& way, const std::string& expected,
                                const std::function<void(size_t)>& onBytes, const std::atomic<bool>& stop) {
    downloadFigures figures;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval second{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &second, sizeof second);
    // Linux applies the send timeout to connect as well, so a server that does not answer costs 20
    // s here.
    timeval connecting{20, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &connecting, sizeof connecting);
    const sockaddr_in to = serverAddress(way.port, way.server);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        figures.end = std::string("could not connect: ") + strerror(errno);
    }
    if (figures.end.empty() && way.loggedIn) {
        const std::string login = frame(loginCode, loginBody("ADMIN", "PAVOK"));
        std::string length, reply;
        // A negative length is taken as 0, since the cast to size_t would make it an enormous
        // size.
        if (send(fd, login.data(), login.size(), MSG_NOSIGNAL) != ssize_t(login.size()) ||
            !readExactly(fd, length, 4, 60) || !readExactly(fd, reply, size_t(std::max(0, intAt(length, 0))), 60)) {
            figures.end = "the login got no reply";
        } else if (intAt(reply, 0) <= 0) {
            figures.end = "the login was refused";
        }
    }
    // The clock starts after connect and login, so the seconds hold the request and the reply
    // alone.
    const auto started = benchClock::now();
    auto lastBytes = started;
    const std::string ask = frame(programCode);
    if (figures.end.empty() && send(fd, ask.data(), ask.size(), MSG_NOSIGNAL) != ssize_t(ask.size())) {
        figures.end = std::string("could not ask: ") + strerror(errno);
    }
    auto nextRead = started;
    std::vector<char> buffer(65536);
    while (figures.end.empty()) {
        if (stop) {
            figures.end = "stopped";
            break;
        }
        if (way.longest.count() > 0 && benchClock::now() - started >= way.longest) {
            char still[64];
            snprintf(still, sizeof still, "still coming after %g s", way.longest.count());
            figures.end = still;
            break;
        }
        // Never more than is still missing, which keeps the comparison below inside expected.
        size_t most = std::min(buffer.size(), expected.size() - figures.bytes);
        int flags = 0;
        if (way.perSecond > 0) {
            // Counted on from the start and not from the last read, so a late read does not push
            // back those after it.
            nextRead += std::chrono::seconds(1);
            std::this_thread::sleep_until(nextRead);
            most = std::min(most, way.perSecond);
            flags = MSG_DONTWAIT;
        }
        const ssize_t n = recv(fd, buffer.data(), most, flags);
        const auto now = benchClock::now();
        if (n > 0) {
            // Only the first difference is noted; the reading goes on to its end, but the download
            // is then not whole.
            if (figures.notes.empty() && memcmp(buffer.data(), expected.data() + figures.bytes, size_t(n)) != 0) {
                figures.notes = "the bytes differ from the file's after byte " + std::to_string(figures.bytes);
            }
            figures.bytes += size_t(n);
            lastBytes = now;
            onBytes(figures.bytes);
            if (figures.bytes == expected.size()) {
                figures.whole = figures.notes.empty();
                figures.end = "all came";
            }
        } else if (n == 0) {
            figures.end = "closed by the server";
        } else if (errno == EAGAIN || errno == EINTR) {
            // lastBytes begins at the request, so a server that sends nothing at all is given up
            // as well.
            if (now - lastBytes >= way.giveUp) {
                figures.end = "nothing came for " + std::to_string(way.giveUp.count()) + " s";
            }
        } else {
            figures.end = endOf(errno);
        }
    }
    figures.seconds = std::chrono::duration<double>((figures.whole ? lastBytes : benchClock::now()) - started).count();
    close(fd);
    return figures;
}
