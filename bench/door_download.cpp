#include "bench/door_download.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "bench/door_figures.h"
#include "bench/door_line.h"
#include "bench/door_server.h"
#include "bench/door_wire.h"
#include "bench/temp_folder.h"

namespace {

const std::chrono::milliseconds outageTime{3500};
const size_t slowReadBytes = 8192;                  // a second
const std::chrono::seconds nothingForTooLong{180};  // the shop gives up (the server closes after 60 s)

std::atomic<bool> stopAsked{false};
std::mutex preparing;  // the server's core prepares one folder at a time in this process

struct downloadFigures {
    bool whole = false;
    size_t bytes = 0;
    double seconds = 0;
    std::string end;
    std::string notes;
};

// Connects to the server, asks for the program and reads the reply, fast or 8 KB a second, until it is all
// there or the connection ends; onBytes hears of every count of bytes come.
downloadFigures download(in_addr_t server, int port, const std::string& expected, bool slowly,
                         const std::function<void(size_t)>& onBytes) {
    downloadFigures figures;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval second{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &second, sizeof second);
    timeval connecting{20, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &connecting, sizeof connecting);
    const auto started = benchClock::now();
    auto lastBytes = started;
    const sockaddr_in to = serverAddress(port, server);
    const std::string ask = frame(programCode);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 ||
        send(fd, ask.data(), ask.size(), MSG_NOSIGNAL) != ssize_t(ask.size())) {
        figures.end = std::string("could not ask: ") + strerror(errno);
    }
    auto nextRead = started;
    std::vector<char> buffer(65536);
    while (figures.end.empty()) {
        if (stopAsked) {
            figures.end = "stopped";
            break;
        }
        size_t most = std::min(buffer.size(), expected.size() - figures.bytes);
        int flags = 0;
        if (slowly) {
            nextRead += std::chrono::seconds(1);
            std::this_thread::sleep_until(nextRead);
            most = std::min(most, slowReadBytes);
            flags = MSG_DONTWAIT;
        }
        const ssize_t n = recv(fd, buffer.data(), most, flags);
        const auto now = benchClock::now();
        if (n > 0) {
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
            if (now - lastBytes >= nothingForTooLong) {
                figures.end = "nothing came for " + std::to_string(nothingForTooLong.count()) + " s";
            }
        } else {
            figures.end = errno == ECONNRESET ? "reset by the server" : strerror(errno);
        }
    }
    figures.seconds = std::chrono::duration<double>((figures.whole ? lastBytes : benchClock::now()) - started).count();
    close(fd);
    return figures;
}

struct downloadCase {
    std::string name;
    std::string line;
    std::string reading;
    downloadFigures figures;
};

void runCase(const options& o, downloadCase& c, int number, const std::string& expected) {
    const bool shaped = c.name != "reader";
    shopLine line(number, shaped ? o.lineKilobits : 0, o.lineQueueBytes);
    line.enterServerEnd();
    c.figures = inTempFolder("sudora-door", [&](const std::string& folder) {
        std::unique_ptr<startedServer> started;
        {
            std::lock_guard<std::mutex> one(preparing);
            started = std::make_unique<startedServer>(o.program, folder, 1, o.programBytes, o.programFiles);
        }
        line.enterShopEnd();
        std::atomic<bool> halfway{false}, over{false};
        std::thread outage;
        if (c.name == "outage") {
            outage = std::thread([&] {
                while (!halfway && !over) {
                    std::this_thread::sleep_for(ms(20));
                }
                if (halfway) {
                    std::fprintf(stderr, "%s: the line is cut for %.1f s\n", c.name.c_str(),
                                 outageTime.count() / 1000.0);
                    line.cut();
                    std::this_thread::sleep_for(outageTime);
                    line.restore();
                }
            });
        }
        auto said = benchClock::now();
        downloadFigures figures = download(line.serverAddress(), started->port, expected, !shaped, [&](size_t bytes) {
            if (bytes * 2 >= expected.size()) {
                halfway = true;
            }
            if (benchClock::now() - said >= std::chrono::minutes(1)) {
                said = benchClock::now();
                std::fprintf(stderr, "%s: %zu bytes\n", c.name.c_str(), bytes);
            }
        });
        over = true;
        if (outage.joinable()) {
            outage.join();
        }
        if (c.name == "outage" && !halfway) {
            addNote(figures.notes, "the line was never cut: the reply ended before its half");
        }
        addNote(figures.notes, stopNote(*started->server));
        std::fprintf(stderr, "%s: %s, %zu bytes in %.0f s\n", c.name.c_str(), figures.end.c_str(), figures.bytes,
                     figures.seconds);
        return figures;
    });
}

void askToStop(int) { stopAsked = true; }

}  // namespace

void measureDownloads(const options& o) {
    removeLinesLeftBehind();
    // An interrupted run ends its downloads, so that its lines and programs go with it.
    signal(SIGINT, askToStop);
    signal(SIGTERM, askToStop);
    const std::string expected = programReply(o.programBytes);
    const std::string rate = std::to_string(o.lineKilobits) + " kbit/s";
    std::vector<downloadCase> cases;
    for (const std::string& name : o.downloads) {
        if (name == "line") {
            cases.push_back({name, rate, "as it comes", {}});
        } else if (name == "outage") {
            cases.push_back({name, rate + ", cut 3.5 s at half the reply", "as it comes", {}});
        } else {
            cases.push_back({name, "unshaped", "8 KB a second", {}});
        }
    }
    std::printf("%s, %s, load average %s at the start; program file %.1f MB (a reply of %zu bytes), "
                "a shaped end's queue %d bytes\n\n",
                o.program.c_str(), dateNow().c_str(), loadAverage().c_str(), double(o.programBytes) / (1 << 20),
                expected.size(), o.lineQueueBytes);
    std::printf("| download | line | read | arrived whole | bytes received | seconds | how it ended | notes |\n");
    std::printf("|---|---|---|---|---:|---:|---|---|\n");
    std::fflush(stdout);
    std::vector<std::thread> threads;
    std::vector<std::string> failures(cases.size());
    for (size_t i = 0; i < cases.size(); i++) {
        threads.emplace_back([&, i] {
            try {
                runCase(o, cases[i], int(i) + 1, expected);
            } catch (const std::exception& e) {
                failures[i] = e.what();
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (size_t i = 0; i < cases.size(); i++) {
        const downloadFigures& f = cases[i].figures;
        if (!failures[i].empty()) {
            std::printf("| %s | %s | %s | | | | | the run failed: %s |\n", cases[i].name.c_str(), cases[i].line.c_str(),
                        cases[i].reading.c_str(), failures[i].c_str());
            continue;
        }
        std::printf("| %s | %s | %s | %s | %zu of %zu | %.0f | %s | %s |\n", cases[i].name.c_str(),
                    cases[i].line.c_str(), cases[i].reading.c_str(), f.whole ? "yes" : "no", f.bytes, expected.size(),
                    f.seconds, f.end.c_str(), f.notes.c_str());
    }
    std::printf("\nload average %s at the end\n", loadAverage().c_str());
}
