/*
 * Takes clients from one listening socket, either by blocking or by polling, and hands them to
 * connection slots. The blocking path loops until a client comes, pausing after failures, and then
 * fills the slot; the polling path makes one attempt and leaves any pause to its caller. Both end
 * on the shared cancel flag or on a listener without a descriptor, and a new open clears that
 * flag.
 */
#include "engine/net/listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>

#include <cerrno>
#include <cstdio>

#include "engine/net/connection.h"
#include "engine/net/socket.h"

namespace {

// Pause before accepting again after a failure the system recovers from (out of descriptors).
const timespec acceptRetryPause = {1, 0};

}  // namespace

connectionListener::~connectionListener() { close(); }

bool connectionListener::open(const char* addr, int socketKind, int listenQueueSize) {
    close();
    address = addr;
    socket = socket_t::openListener(address.c_str(), socketKind, listenQueueSize);
    cancelled = false;
    if (!socket->isOk()) {
        char text[64];
        socket->getErrorText(text, sizeof text);
        fprintf(stderr, "WWWapi::open: create socket failed: %s\n", text);
        return false;
    }
    return true;
}

int connectionListener::port() const {
    if (socket == nullptr || socket->getHandle() < 0) {
        return 0;
    }
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    if (getsockname(socket->getHandle(), reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        return 0;
    }
    return ntohs(bound.sin_port);
}

int connectionListener::handle() const { return socket != nullptr ? socket->getHandle() : -1; }

bool connectionListener::connect(WWWconnection& slot) {
    // The slot lets go of its previous client before the wait, which may last long; attach clears
    // it again because it can be called by itself.
    slot.reset();
    slot.closeSocket();
    std::unique_ptr<socket_t> client = accept();
    if (client == nullptr) {
        return false;
    }
    attach(slot, std::move(client));
    return true;
}

std::unique_ptr<socket_t> connectionListener::accept() {
    while (socket != nullptr) {
        std::unique_ptr<socket_t> accepted = socket->accept();
        if (accepted != nullptr) {
            return accepted;
        }
        if (cancelled) {
            return nullptr;
        }
        char text[64];
        socket->getErrorText(text, sizeof text);
        fprintf(stderr, "WWWapi::connect: accept failed: %s\n", text);
        // A listener that is still open failed for want of resources: try again after a while.
        if (socket->getHandle() < 0) {
            return nullptr;
        }
        nanosleep(&acceptRetryPause, nullptr);
        // A cancel may have come during the pause, so it is looked for before another accept.
        if (cancelled) {
            return nullptr;
        }
    }
    return nullptr;
}

std::unique_ptr<socket_t> connectionListener::acceptWaiting(acceptOutcome& outcome) {
    if (socket == nullptr || cancelled) {
        outcome = acceptOutcome::listenerGone;
        return nullptr;
    }
    int error = 0;
    std::unique_ptr<socket_t> accepted = socket->acceptWaiting(error);
    if (accepted != nullptr) {
        outcome = acceptOutcome::accepted;
        return accepted;
    }
    // Tested before the error number, so that an accept ended by a cancel is not reported as a
    // failure.
    if (cancelled || socket->getHandle() < 0) {
        outcome = acceptOutcome::listenerGone;
        return nullptr;
    }
    if (error == EAGAIN) {
        outcome = acceptOutcome::noneWaiting;
        return nullptr;
    }
    outcome = error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM ? acceptOutcome::outOfFiles
                                                                                        : acceptOutcome::failed;
    const auto now = std::chrono::steady_clock::now();
    // The time moves only when a line is printed: of failures at 0, 0.4 and 1.1 seconds, the first
    // and third are said.
    if (now - failureSaid >= std::chrono::seconds(1)) {
        char text[64];
        socket->getErrorText(text, sizeof text);
        fprintf(stderr, "WWWapi::connect: accept failed: %s\n", text);
        failureSaid = now;
    }
    return nullptr;
}

void connectionListener::attach(WWWconnection& slot, std::unique_ptr<socket_t> client) {
    // A worker writes to it from now on: a peer that does not read cannot hold it for ever, and what was sent
    // goes out when it closes.
    client->prepareForWorker();
    slot.reset();
    slot.closeSocket();
    // Ownership leaves the unique_ptr here, so nothing in this method deletes the socket
    // afterwards.
    slot.setSocket(client.release());
    slot.setAddress(address.c_str());
}

void connectionListener::cancel() {
    // Set before the accept is woken: its thread then finds the flag and returns, instead of
    // printing an error and pausing.
    cancelled = true;
    if (socket != nullptr) {
        socket->cancelAccept();
    }
}

// Destroys the socket object, so no thread may still be inside an accept; cancel only wakes one.
void connectionListener::close() {
    socket.reset();
    address.clear();
}
