/*
 * Answers HTTP requests from a background thread while the test sets the answers and reads what
 * arrived. The constructor binds and listens before it starts the thread, so a client can connect
 * as soon as the object exists. Status, body and the received requests are shared between the
 * threads under the mutex; listener and port are set before the thread starts.
 */
#include "tests/support/http_recorder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/support/test_support.h"

namespace testsupport {

HttpRecorder::HttpRecorder() {
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 8) != 0) {
        throw std::runtime_error("the recorder cannot listen");
    }
    socklen_t length = sizeof address;
    // The address was bound with port 0, so the system picked a free port; it is read back here
    // for address().
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    server = std::thread([this] { serve(); });
}

HttpRecorder::~HttpRecorder() {
    // Makes the blocked accept4 fail, which ends serve(). The descriptor is closed after the join,
    // when the thread no longer uses it.
    shutdown(listener, SHUT_RDWR);
    server.join();
    close(listener);
}

std::string HttpRecorder::address() const {
    return "http://127.0.0.1:" + std::to_string(port);
}

void HttpRecorder::answer(int newStatus, const std::string& newBody) {
    std::lock_guard<std::mutex> lock(mutex);
    status = newStatus;
    body = newBody;
}

std::vector<std::string> HttpRecorder::requests() {
    std::lock_guard<std::mutex> lock(mutex);
    return received;
}

void HttpRecorder::serve() {
    for (;;) {
        int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) return;
        std::string request;
        // npos means that the length is not known yet, so reading goes on until the blank line is
        // found. With that line at offset 120 and a Content-Length of 30 it becomes 120 + 4 + 30 =
        // 154.
        size_t wanted = std::string::npos;
        char buffer[4096];
        while (request.size() < wanted) {
            pollfd ready{connection, POLLIN, 0};
            if (poll(&ready, 1, deadlineMilliseconds) <= 0) break;  // the rest of a request must come
            ssize_t got = recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            request.append(buffer, size_t(got));
            size_t headerEnd = request.find("\r\n\r\n");
            if (wanted == std::string::npos && headerEnd != std::string::npos) {
                std::string length = header(request, "Content-Length");
                wanted = headerEnd + 4 + (length.empty() ? 0 : std::stoul(length));
            }
        }
        std::string reply;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Recorded before the reply goes out, so a client that has its answer finds its
            // request in requests(). A request cut off by the deadline is kept as far as it came.
            received.push_back(request);
            reply = "HTTP/1.1 " + std::to_string(status) + " Recorded\r\nContent-Type: text/html\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        }
        // Without MSG_NOSIGNAL a client that has already hung up would end the test process with
        // SIGPIPE.
        send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
        close(connection);
    }
}

std::string HttpRecorder::requestLine(const std::string& request) {
    return request.substr(0, request.find("\r\n"));
}

std::string HttpRecorder::header(const std::string& request, const std::string& name) {
    size_t end = request.find("\r\n\r\n");
    size_t at = request.find("\r\n" + name + ": ");
    // A match behind the blank line lies in the body and does not count.
    if (at == std::string::npos || at >= end) return "";
    at += name.size() + 4;
    return request.substr(at, request.find("\r\n", at) - at);
}

}  // namespace testsupport
