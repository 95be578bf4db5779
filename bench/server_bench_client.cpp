/*
 * Drives a server over loopback connections and turns the round trips into throughput and
 * percentiles. Each benchClient logs in while it is constructed, so measure has all its logins
 * done before the clock starts. One thread for each connection then repeats the request until the
 * deadline, and the samples are merged after the joins. The echoServer answers the same framing
 * without doing any work, with one thread that accepts and one for each connection.
 */
#include "bench/server_bench_client.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace {

typedef std::chrono::steady_clock benchClock;

const int32_t loginRefused = -2;

}  // namespace

// Throws on the 501st failed attempt, after 500 pauses of 10 ms: about 5 seconds plus the time the
// attempts take.
benchClient::benchClient(int port) {
    std::string address = "127.0.0.1:" + std::to_string(port);
    // The sessions of the last run's connections end a little after those close: until then the server
    // may have all its sessions and refuse the login, or all its connection slots and close the connection.
    for (int tries = 0;; tries++) {
        sock = socket_t::connectTo(address.c_str(), 2, 50, 1);
        con.setSocket(sock.get());
        con.appendInt4(170).appendInt4(1).appendString("ADMIN").appendString("PAVOK");
        const bool replied = sock->isOk() && con.sendCommand(1) && con.receiveMessage();
        if (replied && (employeeOid = con.readInt4()) != loginRefused) {
            return;
        }
        if (tries == 500) {
            throw std::runtime_error(replied ? "the login was refused" : "the login had no reply");
        }
        // The connection lets go of the socket here, because the next attempt's assignment to sock
        // destroys it.
        con.reset();
        con.setSocket(nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool benchClient::ask(const requestKind& kind, std::mt19937& random) {
    kind.append(con, random);
    return con.sendCommand(kind.command) && con.receiveMessage() && kind.replyIsGood(con);
}

std::pair<double, int32_t> benchClient::timed(int32_t command) {
    const auto sent = benchClock::now();
    if (!con.sendCommand(command) || !con.receiveMessage()) {
        throw std::runtime_error("a request was not answered");
    }
    std::chrono::duration<double, std::milli> took = benchClock::now() - sent;
    return {took.count(), con.readInt4()};
}

runResult measure(int port, int clients, const requestKind& kind, double seconds) {
    std::vector<std::unique_ptr<benchClient> > connections;
    for (int i = 0; i < clients; i++) {
        connections.push_back(std::make_unique<benchClient>(port));
    }
    // Each thread writes only to the slot of its own index, and the slots are read after the
    // joins, so they need no lock.
    std::vector<std::vector<double> > times{size_t(clients)};
    std::vector<size_t> failures(size_t(clients), 0);
    std::atomic<bool> go{false};
    auto started = benchClock::now();
    auto deadline = started + std::chrono::duration_cast<benchClock::duration>(std::chrono::duration<double>(seconds));
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; i++) {
        threads.emplace_back([&, i] {
            std::mt19937 random(uint32_t(i + 1));
            while (!go) {
                std::this_thread::yield();
            }
            // The deadline is looked at between requests only: one under way is finished and
            // counted, and elapsed, taken after the joins, covers it.
            while (benchClock::now() < deadline) {
                if (kind.editBefore) {
                    kind.editBefore(random);
                }
                auto sent = benchClock::now();
                bool good = connections[size_t(i)]->ask(kind, random);
                std::chrono::duration<double, std::milli> took = benchClock::now() - sent;
                times[size_t(i)].push_back(took.count());
                if (!good) {
                    failures[size_t(i)] += 1;
                }
            }
        });
    }
    started = benchClock::now();
    go = true;
    for (std::thread& t : threads) {
        t.join();
    }
    std::chrono::duration<double> elapsed = benchClock::now() - started;
    std::vector<double> all;
    runResult result;
    for (int i = 0; i < clients; i++) {
        all.insert(all.end(), times[size_t(i)].begin(), times[size_t(i)].end());
        result.failures += failures[size_t(i)];
    }
    if (all.empty()) {
        return result;
    }
    std::sort(all.begin(), all.end());
    result.requestsPerSecond = double(all.size()) / elapsed.count();
    // With 200 samples the median is index 100 and p99 index 198.
    result.median = all[all.size() / 2];
    result.p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    return result;
}

echoServer::echoServer(int port, size_t replyLength) : replyLength(replyLength) {
    std::string address = "localhost:" + std::to_string(port);
    listener = socket_t::openListener(address.c_str(), 2, 16);
    if (!listener->isOk()) {
        throw std::runtime_error("the echo could not listen on " + address);
    }
    acceptor = std::thread([this] {
        for (;;) {
            std::unique_ptr<socket_t> s = listener->accept();
            if (s == nullptr) {
                return;
            }
            // The lambda owns the socket for as long as serve runs.
            served.emplace_back([this, sock = std::shared_ptr<socket_t>(std::move(s))] { serve(sock.get()); });
        }
    });
}

// Cancelling makes accept return null and ends the acceptor; only after that join can served no
// longer grow while it is walked. A serve thread ends when a read or write on its connection
// fails, so the last joins wait for that.
echoServer::~echoServer() {
    listener->cancelAccept();
    acceptor.join();
    for (std::thread& t : served) {
        t.join();
    }
}

void echoServer::serve(socket_t* sock) {
    WWWconnection con;
    con.setSocket(sock);
    // The reply starts with -1, which benchClient takes as an accepted login since only -2 is a
    // refusal. The min keeps a reply shorter than 4 bytes from being overrun.
    std::vector<char> reply(replyLength, 0);
    int32_t minusOne = -1;
    memcpy(reply.data(), &minusOne, std::min(reply.size(), sizeof minusOne));
    for (;;) {
        int32_t code;
        // The command code comes raw ahead of the message, so it is taken off the socket first;
        // its value is not used.
        if (sock->read(&code, sizeof code, sizeof code, 60) != std::ptrdiff_t(sizeof code) || !con.receiveMessage()) {
            break;
        }
        con.appendBytes(reply.data(), reply.size());
        if (!con.flushMessage()) {
            break;
        }
    }
    con.setSocket(nullptr);
    sock->close();
}
