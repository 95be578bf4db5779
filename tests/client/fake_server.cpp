/*
 * Runs a loopback server on its own thread and supplies canned answers for a small chain of
 * branches. The constructor opens the port and starts the thread, which takes one connection at a
 * time, reads a request, records it and passes it to the handler, whose reply goes back with its
 * length in front. The test's thread shares the recorded requests through a mutex and can wait for
 * them to arrive. Every wait for a socket also watches a pipe, which the destructor uses to end
 * the thread.
 */
#include "tests/client/fake_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

// Commands that carry no body.
bool withoutBody(int32_t command) { return command == 0 || command == 2 || command == 11; }

}  // namespace

// Stops at the first zero byte; a body without one is taken whole.
std::string FakeRequest::name() const
{
    auto end = std::find(body.begin(), body.end(), 0);
    return std::string(body.begin(), end);
}

// Gives 0 when fewer than 4 bytes remain at the offset. The copy avoids a misaligned read, since
// the offset follows a name of varying length.
int32_t FakeRequest::int32At(size_t offset) const
{
    int32_t value = 0;
    if (offset + 4 <= body.size())
        memcpy(&value, body.data() + offset, 4);
    return value;
}

FakeServer::FakeServer(Handler handler) : handler(std::move(handler))
{
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0 here, so the system picks a free one and getsockname has to read it
    // back.
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    listenPort = ntohs(address.sin_port);
    listen(listener, 5);
    if (pipe2(stopPipe, O_CLOEXEC) != 0)
        stopPipe[0] = stopPipe[1] = -1;
    // Started last, because the thread uses the listener and the pipe at once.
    thread = std::thread([this] { serve(); });
}

FakeServer::~FakeServer()
{
    char byte = 1;
    // The byte is never read, so the pipe stays readable and every later wait fails too, which
    // ends both the request loop and the accept loop. The descriptors are closed only after the
    // join, when the thread no longer uses them.
    if (write(stopPipe[1], &byte, 1) != 1)
        shutdown(listener, SHUT_RDWR);
    thread.join();
    close(listener);
    close(stopPipe[0]);
    close(stopPipe[1]);
}

bool FakeServer::readable(int fd)
{
    pollfd waiting[2] = {{fd, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
    // Stopping wins when both descriptors are ready. There is no timeout.
    return poll(waiting, 2, -1) > 0 && waiting[1].revents == 0;
}

bool FakeServer::readAll(int fd, void* buffer, size_t n)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (n > 0) {
        // One recv may return only part of the bytes, hence the loop. A request for 0 bytes
        // succeeds without waiting, as for an empty body.
        ssize_t got = readable(fd) ? recv(fd, bytes, n, 0) : 0;
        if (got <= 0)
            return false;
        bytes += got;
        n -= size_t(got);
    }
    return true;
}

std::vector<FakeRequest> FakeServer::requests()
{
    std::lock_guard<std::mutex> guard(mutex);
    return received;
}

bool FakeServer::awaitRequests(size_t count)
{
    std::unique_lock<std::mutex> lock(mutex);
    // The condition is also checked before waiting, so requests that came before the call count.
    return arrived.wait_for(lock, std::chrono::milliseconds(testsupport::deadlineMilliseconds),
                            [&] { return received.size() >= count; });
}

std::vector<int32_t> FakeServer::commands()
{
    std::vector<int32_t> codes;
    for (const FakeRequest& request : requests())
        codes.push_back(request.command);
    return codes;
}

void FakeServer::serve()
{
    while (readable(listener)) {
        int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        // The next connection is accepted only once this one has ended.
        serveConnection(fd);
        close(fd);
    }
}

void FakeServer::serveConnection(int fd)
{
    while (readable(fd)) {
        FakeRequest request{0, {}};
        if (!readAll(fd, &request.command, 4))
            return;
        if (!withoutBody(request.command)) {
            int32_t length = 0;
            if (!readAll(fd, &length, 4) || length < 0)
                return;
            request.body.resize(size_t(length));
            if (!readAll(fd, request.body.data(), request.body.size()))
                return;
        }
        {
            // The lock is released before the handler runs, so a handler may itself call
            // requests() without a deadlock.
            std::lock_guard<std::mutex> guard(mutex);
            received.push_back(request);
        }
        arrived.notify_all();
        // The exchange clears the flag, so one hangUp() drops one connection. The request has
        // already been recorded.
        if (hangingUp.exchange(false))
            return;
        std::optional<Bytes> reply = handler(request);
        if (!reply)
            continue;
        Bytes message = le32(int32_t(reply->size())) + *reply;
        // MSG_NOSIGNAL keeps a client that has already left from ending the test process with
        // SIGPIPE.
        send(fd, message.data(), message.size(), MSG_NOSIGNAL);
    }
}

FakeChain::FakeChain() = default;

std::optional<Bytes> FakeChain::answer(const FakeRequest& request)
{
    std::lock_guard<std::mutex> guard(mutex);
    Employee employee;
    employee.id = id.c_str();
    employee.name = name.c_str();
    employee.password = password.c_str();
    employee.email = employee.telephone = employee.remark = "";
    employee.branch = dbReference<Branch>(oid_t(branch));
    employee.permission = permission;
    employee.insertPermission = employee.updatePermission = employee.deletePermission = 131071;
    employee.hdsn = 0;
    employee.productCost = true;
    employee.version = 0;
    std::string table = request.name();
    // The key follows the name and its closing zero: for "Branch" it is read at offset 7.
    int32_t key = request.int32At(table.size() + 1);
    switch (request.command) {
    case 1:
        return le32(employeeOid) + packed(employee);
    case 5:
        if (table == "Employee")
            return le32(-1) + packed(employee);
        if (table == "EmpMsgCheck")
            return le32(0);
        if (table == "Branch" || table == "ReceiptSetup") {
            // Layout keys are derived from the branch: branch 3 refers to layout 1003, and a
            // request for layout 1003 finds branch 3 again. A key that matches nothing falls
            // through to -2, while a found record is preceded by -1.
            for (const auto& [oid, branchName] : branches) {
                if (table == "Branch" && oid == key) {
                    Branch record{};
                    record.name = branchName.c_str();
                    record.id = "";
                    record.oid = oid;
                    record.soSetup = dbReference<ReceiptSetup>(oid_t(oid + 1000));
                    record.wBranch = oid + 500;
                    return le32(-1) + packed(record);
                }
                if (table == "ReceiptSetup" && oid + 1000 == key) {
                    ReceiptSetup layout{};
                    layout.chinese = branchName.c_str();
                    return le32(-1) + packed(layout);
                }
            }
        }
        if (table == "SystemOption")
            return le32(-1) + packed(SystemOption{});
        return le32(-2);
    case 7:
        return le32(updateStatus);
    case 9:
        if (table == "Branch") {
            // A list starts with its row count, which must match the rows appended.
            Bytes rows = le32(int32_t(branches.size()));
            for (const auto& [oid, branchName] : branches)
                rows = rows + le32(oid) + text("B") + text(branchName.c_str()) + text("0.00");
            return rows;
        }
        return le32(0);
    default:
        // Other commands get no reply, and the connection stays open for the next request.
        return std::nullopt;
    }
}
