/*
 * Opens a batch of TCP connections from a worker thread without waiting for any handshake, holds
 * them, then counts the established ones while closing them all, leaving the count in an atomic
 * that finish() returns after the join.
 */
#include "bench/door_burst.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "bench/door_wire.h"

connectionBurst::connectionBurst(int port, int count, std::chrono::milliseconds hold, int addresses) {
    worker = std::thread([this, port, count, hold, addresses] {
        const int spread = addressSpread(addresses, count);
        // The hold is counted from before the first socket is opened, so the time spent opening
        // them is part of it.
        const auto until = benchClock::now() + hold;
        std::vector<int> sockets;
        const sockaddr_in to = serverAddress(port);
        for (int i = 0; i < count; i++) {
            const int fd = socketFrom(strangerAddress(i, spread));
            if (fd < 0) {
                break;  // the benchmark has no file left for more
            }
            // Set before connect(), which would otherwise block on the first unanswered handshake
            // and keep the rest from opening.
            fcntl(fd, F_SETFL, O_NONBLOCK);
            connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            sockets.push_back(fd);
        }
        std::this_thread::sleep_until(until);
        int through = 0;
        for (int fd : sockets) {
            pollfd p{fd, POLLOUT, 0};
            int error = 0;
            socklen_t length = sizeof error;
            // A pending handshake isn't writable, and a refused one is writable but leaves its
            // error in SO_ERROR, so both tests are needed.
            if (poll(&p, 1, 0) > 0 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
                through++;
            }
            close(fd);
        }
        connected = through;
    });
}

connectionBurst::~connectionBurst() { finish(); }

int connectionBurst::finish() {
    // After an explicit finish() the destructor calls it again; the second call finds nothing to
    // join.
    if (worker.joinable()) {
        worker.join();
    }
    return connected;
}
