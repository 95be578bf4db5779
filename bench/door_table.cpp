#include "bench/door_table.h"

#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/door_figures.h"
#include "bench/door_line.h"
#include "bench/door_server.h"
#include "bench/door_sockets.h"
#include "bench/door_stranger.h"
#include "bench/door_wire.h"
#include "bench/temp_folder.h"

namespace {

const int tableLogins = 8;  // the shop's counters log in together
const std::chrono::seconds crowdFirst{3};
const std::chrono::seconds stepTimeout{5};  // each step of an honest login
const ms triesApart{100};
const ms halvesApart{250};
const int shopCounters = 8;
const int shopRequests = 5;
const ms shopRequestGap{200};
const ms shopAgainAfter{100};
const size_t farPauseAfter = size_t(2) << 20;
const ms farPause{1300};
const std::chrono::seconds farLongest{60};
const std::chrono::seconds nothingFor{10};  // a download read as fast as it comes gives up when nothing came
const ms farReadingEvery{200};
// A send buffer at the server (ss's tb, twice SO_SNDBUF) beyond a stranger's 128 KB: raised.
const double raisedBuffer = 512 * 1024;
// A reader served gave at least this much of its pace over its last seconds.
const double servedShare = 0.75;
const std::chrono::seconds paceOver{2};

std::string sizeText(size_t bytes) {
    char text[32];
    if (bytes < 1024) {
        snprintf(text, sizeof text, "%zu B", bytes);
    } else if (bytes < (size_t(1) << 20)) {
        snprintf(text, sizeof text, "%zu KB", bytes / 1024);
    } else {
        snprintf(text, sizeof text, "%.1f MB", double(bytes) / (1 << 20));
    }
    return text;
}

std::string secondsText(double seconds) {
    char text[32];
    snprintf(text, sizeof text, seconds < 10 ? "%.1f s" : "%.0f s", seconds);
    return text;
}

double secondsSince(benchClock::time_point from) {
    return std::chrono::duration<double>(benchClock::now() - from).count();
}

// What an honest client came to: a few characters, and whether it held.
struct cell {
    std::string text;
    bool held = false;
};

// ---- logins ----

// "10/10", or "7/10 (3 reset)": logged in of the logins, and what the others came to.
cell loginsCell(const loginTally& t, int requestsLost = 0) {
    std::string others;
    auto add = [&others](int n, const char* what) {
        if (n > 0) {
            others += (others.empty() ? "" : ", ") + std::to_string(n) + " " + what;
        }
    };
    add(t.reset, "reset");
    add(t.closed, "closed");
    add(t.noReply, "no reply");
    add(t.couldNotConnect, "no connect");
    add(t.refusedAtLimit, "at the limit");
    add(t.refusedOtherwise, "refused");
    add(requestsLost, "requests lost");
    cell c;
    c.text = std::to_string(t.loggedIn) + "/" + std::to_string(t.logins) + (others.empty() ? "" : " (" + others + ")");
    c.held = t.logins > 0 && t.loggedIn == t.logins && requestsLost == 0;
    return c;
}

double millisecondsSince(benchClock::time_point from) {
    return std::chrono::duration<double, std::milli>(benchClock::now() - from).count();
}

// ADMIN's login in one write, and the logout, `tries` times.
cell wholeLogins(int port, int tries) {
    loginTally t;
    for (int i = 0; i < tries; i++) {
        const auto started = benchClock::now();
        employeeLink link(port, loopback(0, 1), started + stepTimeout);
        const bool connected = link.connected();
        const oneLogin answer = connected ? logIn(link, "ADMIN", "PAVOK") : oneLogin{outcome::late};
        if (answer.got == outcome::answered && answer.oid > 0) {
            link.send(frame(logoutCode));
        }
        t.count(connected, answer, link.wasReset(), millisecondsSince(started));
        std::this_thread::sleep_for(triesApart);
    }
    return loginsCell(t);
}

// The login in two halves, the second halvesApart after the first went with the connect.
cell loginsInHalves(int port, int tries) {
    const std::string login = frame(loginCode, loginBody("ADMIN", "PAVOK"));
    const size_t half = login.size() / 2;
    loginTally t;
    for (int i = 0; i < tries; i++) {
        const auto started = benchClock::now();
        employeeLink link(port, loopback(0, 1), started + halvesApart + stepTimeout);
        const bool connected = link.connected();
        oneLogin answer{outcome::late};
        if (connected) {
            const auto first = benchClock::now();
            outcome sent = link.send(login.substr(0, half));
            if (sent == outcome::answered) {
                std::this_thread::sleep_until(first + halvesApart);
                sent = link.send(login.substr(half));
            }
            std::string reply;
            answer = loginAnswer(sent == outcome::answered ? link.receive(reply) : sent, reply);
        }
        if (answer.got == outcome::answered && answer.oid > 0) {
            link.send(frame(logoutCode));
        }
        t.count(connected, answer, link.wasReset(), millisecondsSince(started));
        std::this_thread::sleep_for(triesApart);
    }
    return loginsCell(t);
}

// A shop's counters behind 127.0.0.1 going round for the seconds: a login, gets of ADMIN's own record, the
// logout, again on a new connection; a login that did not log in is tried again a moment later.
cell shopRounds(int port, double seconds) {
    loginTally t;
    int requestsLost = 0;
    std::mutex guard;
    const auto end = benchClock::now() + std::chrono::duration_cast<benchClock::duration>(
                                             std::chrono::duration<double>(seconds));
    std::vector<std::thread> counters;
    for (int k = 0; k < shopCounters; k++) {
        counters.emplace_back([&] {
            while (benchClock::now() < end) {
                const auto started = benchClock::now();
                employeeLink link(port, loopback(0, 1), started + stepTimeout);
                const bool connected = link.connected();
                const oneLogin answer = connected ? logIn(link, "ADMIN", "PAVOK") : oneLogin{outcome::late};
                {
                    std::lock_guard<std::mutex> lock(guard);
                    t.count(connected, answer, link.wasReset(), millisecondsSince(started));
                }
                if (!connected || answer.got != outcome::answered || answer.oid <= 0) {
                    std::this_thread::sleep_for(shopAgainAfter);
                    continue;
                }
                for (int i = 0; i < shopRequests; i++) {
                    if (i > 0) {
                        std::this_thread::sleep_for(shopRequestGap);
                    }
                    std::string reply;
                    link.setDeadline(benchClock::now() + stepTimeout);
                    if (link.ask(ownRecordRequest(answer.oid), &reply) != outcome::answered) {
                        std::lock_guard<std::mutex> lock(guard);
                        requestsLost++;
                        break;
                    }
                }
                link.send(frame(logoutCode));
            }
        });
    }
    for (std::thread& counter : counters) {
        counter.join();
    }
    return loginsCell(t, requestsLost);
}

// ---- downloads ----

// How a reply is read: as fast as it comes, or at a pace; with one pause after some bytes; for a time at most.
struct replyWay {
    in_addr_t server = 0;
    int port = 0;
    size_t perSecond = 0;  // 0: as fast as it comes
    size_t pauseAfter = 0;  // 0: no pause
    ms pause{0};
    std::chrono::duration<double> longest{0};  // 0: until it ends
    std::atomic<int>* phase = nullptr;         // set to 1 as the pause begins, 2 as it ends
};

struct replyRead {
    size_t bytes = 0;  // that reached the reader: read, and still in its socket when the connection ended
    bool whole = false;
    std::string end;      // whole, reset, closed, time up, nothing came, ...
    double seconds = 0;   // from the request to the end (to the last byte when whole)
    size_t lastBytes = 0;  // read over the last paceOver
};

// The socket's TCP state (TCP_CLOSE once a reset came, whatever its receive buffer still holds); -1 unknown.
int tcpState(int fd) {
    tcp_info info{};
    socklen_t length = sizeof info;
    return getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 ? int(info.tcpi_state) : -1;
}

size_t unreadBytes(int fd) {
    int n = 0;
    return ioctl(fd, FIONREAD, &n) == 0 && n > 0 ? size_t(n) : 0;
}

// Asks for the program (command 0, no login) and reads the reply the way given, checking every byte.
replyRead readReply(const replyWay& way, const std::string& expected) {
    replyRead r;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        r.end = "no socket";
        return r;
    }
    timeval connecting{int(stepTimeout.count()), 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &connecting, sizeof connecting);
    const sockaddr_in to = serverAddress(way.port, way.server);
    const std::string ask = frame(programCode);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        r.end = "no connect";
        close(fd);
        return r;
    }
    const auto asked = benchClock::now();
    if (send(fd, ask.data(), ask.size(), MSG_NOSIGNAL) != ssize_t(ask.size())) {
        r.end = "could not ask";
        close(fd);
        return r;
    }
    auto lastCame = asked;
    std::vector<std::pair<benchClock::time_point, size_t>> readings{{asked, 0}};
    std::vector<char> buffer(65536);
    bool paused = false;
    while (r.end.empty()) {
        const auto now = benchClock::now();
        if (way.longest.count() > 0 && now - asked >= way.longest) {
            r.end = "time up";
            break;
        }
        if (way.pauseAfter > 0 && !paused && r.bytes >= way.pauseAfter) {
            paused = true;
            if (way.phase != nullptr) {
                *way.phase = 1;
            }
            const auto until = benchClock::now() + way.pause;
            while (benchClock::now() < until && tcpState(fd) != TCP_CLOSE) {
                std::this_thread::sleep_for(std::min<benchClock::duration>(ms(50), until - benchClock::now()));
            }
            if (way.phase != nullptr) {
                *way.phase = 2;
            }
            lastCame = benchClock::now();
        }
        size_t most = std::min(buffer.size(), expected.size() - r.bytes);
        if (way.perSecond > 0) {
            const double due = double(way.perSecond) * std::chrono::duration<double>(now - asked).count();
            most = std::min(most, due > double(r.bytes) ? size_t(due - double(r.bytes)) : size_t(0));
        }
        if (most > 0) {
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, way.perSecond > 0 ? 0 : 100);
            const ssize_t n = recv(fd, buffer.data(), most, MSG_DONTWAIT);
            if (n > 0) {
                if (memcmp(buffer.data(), expected.data() + r.bytes, size_t(n)) != 0) {
                    r.end = "bytes differ after " + sizeText(r.bytes);
                    break;
                }
                r.bytes += size_t(n);
                lastCame = benchClock::now();
                if (r.bytes == expected.size()) {
                    r.whole = true;
                    r.end = "whole";
                }
            } else if (n == 0) {
                r.end = "closed";
            } else if (errno != EAGAIN && errno != EINTR) {
                r.end = errno == ECONNRESET ? "reset" : strerror(errno);
            }
        }
        if (!r.end.empty()) {
            break;
        }
        // A reset or a close shows here at once; a read would see it only once the socket has been drained.
        const int state = tcpState(fd);
        if (state == TCP_CLOSE) {
            r.end = "reset";
        } else if (state == TCP_CLOSE_WAIT && way.perSecond > 0) {
            r.end = "closed";
        } else if (way.perSecond == 0 && benchClock::now() - lastCame >= nothingFor) {
            r.end = "nothing came for " + std::to_string(nothingFor.count()) + " s";
        }
        if (r.end.empty() && (most == 0 || way.perSecond > 0)) {
            std::this_thread::sleep_for(ms(way.perSecond > 0 ? 100 : 10));
        }
        if (benchClock::now() - readings.back().first >= ms(100)) {
            readings.emplace_back(benchClock::now(), r.bytes);
        }
    }
    const auto ended = benchClock::now();
    if (!r.whole && r.end != "time up") {
        r.bytes += unreadBytes(fd);
    }
    r.seconds = std::chrono::duration<double>((r.whole ? lastCame : ended) - asked).count();
    for (auto it = readings.rbegin(); it != readings.rend(); ++it) {
        if (ended - it->first >= paceOver) {
            r.lastBytes = r.bytes - std::min(r.bytes, it->second);
            break;
        }
    }
    close(fd);
    return r;
}

// "reset at 21 B", "closed at 1.0 MB", "reset 12 KB before its end", "reset once all had come" (what had come
// was in the reader's socket, which a reader that loses what it holds unread at a reset loses), "no connect".
std::string endText(const replyRead& r, size_t replyBytes) {
    if (r.end != "reset" && r.end != "closed") {
        return r.end;
    }
    if (r.bytes >= replyBytes) {
        return r.end + " once all had come";
    }
    return r.end + (replyBytes - r.bytes < (size_t(1) << 20) && r.bytes >= (size_t(1) << 20)
                        ? " " + sizeText(replyBytes - r.bytes) + " before its end"
                        : " at " + sizeText(r.bytes));
}

// The newcomer's downloads: "10/10", or "8/10 (reset at 21 B, reset at 1.0 MB)".
cell newcomerDownloads(int port, int tries, const std::string& expected) {
    replyWay way;
    way.server = loopback(0, 1);
    way.port = port;
    int whole = 0;
    std::vector<std::string> others;
    for (int i = 0; i < tries; i++) {
        const replyRead r = readReply(way, expected);
        if (r.whole) {
            whole++;
        } else if (std::find(others.begin(), others.end(), endText(r, expected.size())) == others.end()) {
            others.push_back(endText(r, expected.size()));
        }
        std::this_thread::sleep_for(triesApart);
    }
    cell c;
    c.text = std::to_string(whole) + "/" + std::to_string(tries);
    for (size_t i = 0; i < others.size() && i < 2; i++) {
        c.text += (i == 0 ? " (" : ", ") + others[i];
    }
    c.text += others.empty() ? "" : others.size() > 2 ? ", ...)" : ")";
    c.held = whole == tries;
    return c;
}

// A reader at a pace for the seconds: "served", or how it ended.
cell pacedReader(int port, size_t perSecond, double seconds, const std::string& expected) {
    replyWay way;
    way.server = loopback(0, 1);
    way.port = port;
    way.perSecond = perSecond;
    way.longest = std::chrono::duration<double>(seconds);
    const replyRead r = readReply(way, expected);
    cell c;
    if (r.end == "time up") {
        const double paced = double(perSecond) * std::chrono::duration<double>(paceOver).count();
        c.held = double(r.lastBytes) >= servedShare * paced;
        c.text = c.held ? "served"
                        : "slowed to " + sizeText(r.lastBytes / size_t(paceOver.count())) + "/s";
    } else if (r.whole) {
        c.held = true;
        c.text = "whole";
    } else {
        c.text = (r.end == "reset" || r.end == "closed" ? r.end + " after " + sizeText(r.bytes) : r.end) + ", " +
                 secondsText(r.seconds);
    }
    return c;
}

// ---- the far line ----

// The download's send buffer at the server before its pause and after it (ss's tb, the most of each).
struct farWatch {
    double before = 0;
    double after = 0;
};

// A stranger's download over the line, paused once; the server's port watched meanwhile from the calling
// thread, which is in the server's network.
cell farDownload(const shopLine& line, int lineNumber, int port, const std::string& expected) {
    std::atomic<int> phase{0};
    std::atomic<bool> over{false};
    replyRead r;
    std::string failure;
    replyWay way;
    way.server = line.serverAddress();
    way.port = port;
    way.pauseAfter = farPauseAfter;
    way.pause = farPause;
    way.longest = farLongest;
    way.phase = &phase;
    std::thread shop([&] {
        try {
            line.enterShopEnd();
            r = readReply(way, expected);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        over = true;
    });
    const std::string shopPeer = "10.201." + std::to_string(lineNumber) + ".2:";
    farWatch watch;
    while (!over) {
        const int now = phase;
        for (const portSocket& s : socketsAt(port, "sport")) {
            if (s.peer.rfind(shopPeer, 0) == 0) {
                double& most = now < 2 ? watch.before : watch.after;
                most = std::max(most, s.sendBuffer);
            }
        }
        const auto next = benchClock::now() + farReadingEvery;
        while (!over && benchClock::now() < next) {
            std::this_thread::sleep_for(ms(20));
        }
    }
    shop.join();
    if (!failure.empty()) {
        throw std::runtime_error(failure);
    }
    const bool raisedBefore = watch.before > raisedBuffer;
    const bool raisedAfter = watch.after > raisedBuffer;
    const bool paused = phase == 2;
    std::string raised = !raisedBefore && !raisedAfter ? "not raised"
                         : !paused || (raisedBefore && raisedAfter) ? "raised"
                         : raisedBefore                             ? "raised till the pause"
                                                                    : "raised after the pause";
    cell c;
    c.text = (r.whole ? "whole" : endText(r, expected.size())) + ", " + secondsText(r.seconds) + ", " + raised;
    c.held = r.whole && (raisedBefore || raisedAfter);
    return c;
}

// ---- the table's work ----

struct tableRow {
    std::string kind;
    int addresses;  // as --addresses takes them: oneAddressEach for one an address
};

// One program started for a row's crowd, and the columns of a group measured on it.
struct tableJob {
    int program = 0;  // 0: the program measured, 1: the build before
    size_t row = 0;
    int run = 0;      // 0: the table's; from 1 on, the runs again of a group that the programs held differently
    std::vector<std::string> columns;
    std::map<std::string, cell> cells;
    std::string notes;
    double seconds = 0;
};

struct tablePlan {
    const options* o = nullptr;
    int count = 0;
    std::string expected;  // the program's reply
    std::vector<tableRow> rows;
    std::vector<std::string> columns;
    std::vector<tableJob> jobs;
};

// Preparing a folder (the server's core is one to a process) and starting a program on a port free a moment ago
// go one at a time.
std::mutex startingServers;
std::atomic<int> linesMade{0};

std::string rowText(const tablePlan& plan, const tableRow& row) {
    const int spread = addressSpread(row.addresses, plan.count);
    return row.addresses == oneAddressEach ? "one an address"
           : spread == 1                   ? "1 address"
                                           : std::to_string(spread) + " addresses";
}

void runColumns(const tablePlan& plan, tableJob& job, int port, const shopLine* line, int lineNumber) {
    const options& o = *plan.o;
    for (const std::string& column : job.columns) {
        cell c;
        if (column == "whole") {
            c = wholeLogins(port, o.tries);
        } else if (column == "halves") {
            c = loginsInHalves(port, o.tries);
        } else if (column == "shop") {
            c = shopRounds(port, o.cellSeconds);
        } else if (column == "newcomer") {
            c = newcomerDownloads(port, o.tries, plan.expected);
        } else if (column == "far") {
            c = farDownload(*line, lineNumber, port, plan.expected);
        } else {
            const size_t kilobytes = size_t(std::stoi(column.substr(column.find('-') + 1)));
            c = pacedReader(port, kilobytes * 1024, o.cellSeconds, plan.expected);
        }
        job.cells[column] = c;
    }
}

void runJob(const tablePlan& plan, tableJob& job) {
    const options& o = *plan.o;
    const tableRow& row = plan.rows[job.row];
    const std::string& program = job.program == 0 ? o.program : o.before;
    const bool far = job.columns == std::vector<std::string>{"far"};
    std::unique_ptr<shopLine> line;
    const int lineNumber = far ? 1 + linesMade++ % 250 : 0;
    if (far) {
        line = std::make_unique<shopLine>(lineNumber, o.farMegabits, ms(o.farRoundTripsMs.front()), farQueueBytes);
        line->enterServerEnd();
    }
    const auto started = benchClock::now();
    inTempFolder("sudora-door", [&](const std::string& folder) {
        std::unique_ptr<startedServer> server;
        {
            std::lock_guard<std::mutex> lock(startingServers);
            server = std::make_unique<startedServer>(program, folder, tableLogins, o.programBytes, o.programFiles);
        }
        logInOnceBefore(server->port, int(stepTimeout.count()));
        std::function<void()> inEachThread;
        if (line) {
            inEachThread = [&line] { line->enterServerEnd(); };
        }
        strangerCrowd crowd(row.kind, plan.count, row.addresses, server->port, o.programBytes, inEachThread);
        std::this_thread::sleep_for(crowdFirst);
        runColumns(plan, job, server->port, line.get(), lineNumber);
        job.notes = "the strangers connected " + std::to_string(crowd.finish()) + " times";
        addNote(job.notes, stopNote(*server->server));
        return 0;
    });
    job.seconds = secondsSince(started);
}

std::string columnTitle(const std::string& column, const options& o) {
    const std::string tries = std::to_string(o.tries);
    const std::string cellSeconds = secondsText(o.cellSeconds);
    if (column == "whole") {
        return "whole login, " + tries + " tries";
    } else if (column == "halves") {
        return "login in halves 0.25 s apart, " + tries + " tries";
    } else if (column == "shop") {
        return "shop of 8 for " + cellSeconds + ": logged in (requests lost)";
    } else if (column == "newcomer") {
        return "newcomer's download, " + tries + " tries";
    } else if (column == "far") {
        return "far download paused 1.3 s after 2 MB: seconds, send buffer";
    }
    const std::string kilobytes = column.substr(column.find('-') + 1);
    return "reader at " + kilobytes.substr(0, kilobytes.size() - 1) + " KB/s for " + cellSeconds;
}

// What a program's cell came to in every run of it: the table's first.
std::vector<const cell*> runsOf(const tablePlan& plan, int program, size_t row, const std::string& column) {
    std::vector<std::pair<int, const cell*>> runs;
    for (const tableJob& job : plan.jobs) {
        if (job.program == program && job.row == row && job.cells.count(column) > 0) {
            runs.emplace_back(job.run, &job.cells.at(column));
        }
    }
    std::sort(runs.begin(), runs.end());
    std::vector<const cell*> cells;
    for (const auto& run : runs) {
        cells.push_back(run.second);
    }
    return cells;
}

int heldIn(const std::vector<const cell*>& runs) {
    return int(std::count_if(runs.begin(), runs.end(), [](const cell* c) { return c->held; }));
}

// Held in most of its runs.
bool heldMostly(const std::vector<const cell*>& runs) { return !runs.empty() && 2 * heldIn(runs) > int(runs.size()); }

double heldShare(const std::vector<const cell*>& runs) {
    return runs.empty() ? 0 : double(heldIn(runs)) / double(runs.size());
}

// Whether the two programs held the cell differently in most of its runs.
bool heldApart(const tablePlan& plan, size_t row, const std::string& column) {
    const std::vector<const cell*> now = runsOf(plan, 0, row, column);
    const std::vector<const cell*> before = runsOf(plan, 1, row, column);
    return !now.empty() && !before.empty() && heldMostly(now) != heldMostly(before);
}

// Whether the build before held the cell in most of its runs and the program did not.
bool lostMostly(const tablePlan& plan, size_t row, const std::string& column) {
    return heldApart(plan, row, column) && heldMostly(runsOf(plan, 1, row, column));
}

std::string tally(const std::vector<const cell*>& runs) {
    return "held in " + std::to_string(heldIn(runs)) + " of " + std::to_string(runs.size());
}

void printTable(const tablePlan& plan, int program) {
    const options& o = *plan.o;
    std::printf("\n%s\n\n| crowd | from |", program == 0 ? o.program.c_str() : o.before.c_str());
    for (const std::string& column : plan.columns) {
        std::printf(" %s |", columnTitle(column, o).c_str());
    }
    std::printf("\n|---|---|");
    for (size_t i = 0; i < plan.columns.size(); i++) {
        std::printf("---|");
    }
    std::printf("\n");
    for (size_t r = 0; r < plan.rows.size(); r++) {
        std::printf("| %s | %s |", plan.rows[r].kind.c_str(), rowText(plan, plan.rows[r]).c_str());
        for (const std::string& column : plan.columns) {
            const std::vector<const cell*> runs = runsOf(plan, program, r, column);
            std::string text = runs.empty() ? "" : runs.front()->text;
            if (runs.size() > 1) {
                text += " [" + tally(runs) + "]";
            }
            std::printf(" %s |", text.c_str());
        }
        std::printf("\n");
    }
}

// A cell's words without its figures: "whole, . s, raised till the pause".
std::string wordsOf(const std::string& text) {
    std::string words;
    for (char c : text) {
        if (c < '0' || c > '9') {
            words += c;
        }
    }
    return words;
}

// Whether the two programs' first runs of the cell were held differently.
bool heldDifferently(const tablePlan& plan, size_t row, const std::string& column) {
    const std::vector<const cell*> now = runsOf(plan, 0, row, column);
    const std::vector<const cell*> before = runsOf(plan, 1, row, column);
    return !now.empty() && !before.empty() && now.front()->held != before.front()->held;
}

// The cells the two programs held differently, in most of their runs and in half of them at least: the lost
// ones first and loudly; then those whose runs went either way, and those both held in other words (a far
// download raised only till its pause).
void printDifferences(const tablePlan& plan) {
    std::vector<std::string> lost, gained, unsteady, otherwise;
    int lostByBoth = 0;
    for (size_t r = 0; r < plan.rows.size(); r++) {
        for (const std::string& column : plan.columns) {
            const std::vector<const cell*> now = runsOf(plan, 0, r, column);
            const std::vector<const cell*> before = runsOf(plan, 1, r, column);
            if (now.empty() || before.empty()) {
                continue;
            }
            const std::string where = plan.rows[r].kind + " from " + rowText(plan, plan.rows[r]) + ", " + column;
            std::string texts = " before, " + now.front()->text + " now";
            if (now.size() > 1 || before.size() > 1) {
                texts = " before (" + tally(before) + "), " + now.front()->text + " now (" + tally(now) + ")";
            }
            const std::string line = where + ": " + before.front()->text + texts;
            const bool apart = heldApart(plan, r, column) && std::abs(heldShare(before) - heldShare(now)) >= 0.5;
            if (apart && heldMostly(before)) {
                lost.push_back(line);
            } else if (apart) {
                gained.push_back(line);
            } else if (heldDifferently(plan, r, column) || heldApart(plan, r, column)) {
                unsteady.push_back(line);
            } else if (!heldMostly(before)) {
                lostByBoth++;
            } else if (wordsOf(before.front()->text) != wordsOf(now.front()->text)) {
                otherwise.push_back(line);
            }
        }
    }
    auto list = [](const std::vector<std::string>& lines, const char* one, const char* more) {
        std::printf("\n%zu %s%s\n", lines.size(), lines.size() == 1 ? one : more, lines.empty() ? "." : ":");
        for (const std::string& line : lines) {
            std::printf("- %s\n", line.c_str());
        }
    };
    std::printf("\n");
    if (lost.empty()) {
        std::printf("No cell that the build before held is lost.\n");
    } else {
        std::printf("**LOST: %zu %s that the build before held:**\n\n", lost.size(),
                    lost.size() == 1 ? "cell" : "cells");
        for (const std::string& line : lost) {
            std::printf("- **LOST** %s\n", line.c_str());
        }
    }
    list(gained, "cell held now that the build before did not", "cells held now that the build before did not");
    list(unsteady, "cell that went either way (not counted as lost or gained)",
         "cells that went either way (not counted as lost or gained)");
    list(otherwise, "cell held by both, in other words", "cells held by both, in other words");
    std::printf("\n%d %s held by neither.\n", lostByBoth, lostByBoth == 1 ? "cell" : "cells");
}

// Runs the jobs from `first` on, --parallel at once; the progress goes to the error output.
void runJobs(tablePlan& plan, size_t first, benchClock::time_point started) {
    const options& o = *plan.o;
    std::atomic<size_t> next{first};
    std::atomic<size_t> done{first};
    std::mutex printing;
    std::vector<std::thread> workers;
    for (int w = 0; w < std::max(1, o.parallel); w++) {
        workers.emplace_back([&] {
            for (size_t i; (i = next++) < plan.jobs.size();) {
                tableJob& job = plan.jobs[i];
                // A thread of its own for each, as a far line's namespaces are entered by the thread that uses them.
                std::thread one([&] {
                    try {
                        runJob(plan, job);
                    } catch (const std::exception& e) {
                        for (const std::string& column : job.columns) {
                            job.cells[column] = cell{"failed", false};
                        }
                        job.notes = e.what();
                    }
                });
                one.join();
                std::lock_guard<std::mutex> lock(printing);
                std::string cells;
                for (const std::string& column : job.columns) {
                    cells += (cells.empty() ? "" : "; ") + column + " " + job.cells[column].text;
                }
                const std::string run = job.run == 0 ? "" : ", again (" + std::to_string(job.run) + ")";
                std::fprintf(stderr, "[%zu/%zu, %.0f s] %s, %s from %s%s: %s (%.0f s; %s; load average %s)\n", ++done,
                             plan.jobs.size(), secondsSince(started), job.program == 0 ? "the program" : "before",
                             plan.rows[job.row].kind.c_str(), rowText(plan, plan.rows[job.row]).c_str(), run.c_str(),
                             cells.c_str(), job.seconds, job.notes.c_str(), loadAverage().c_str());
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
}

}  // namespace

int clientsWaitingUnder(rlim_t files) {
    const rlim_t left = files > 256 ? (files - 256) / 6 : 0;
    return int(std::clamp<rlim_t>(left, 16, 1024));
}

void measureTable(const options& o) {
    tablePlan plan;
    plan.o = &o;
    // The program raises its soft limit to its hard one.
    const int waiting = clientsWaitingUnder(o.programFiles.rlim_max);
    plan.count = o.count > 0 ? o.count : 3 * waiting;
    plan.expected = programReply(o.programBytes);
    plan.columns = o.columns.empty() ? tableColumns : o.columns;
    std::vector<int> spreads = o.spreads;
    if (spreads.empty()) {
        // A quarter of the crowd up to 250: about 4 strangers an address, as 1,100 over 250 are.
        spreads = {1, std::clamp(plan.count / 4, 2, 250), oneAddressEach};
    }
    for (const std::string& kind : o.kindsGiven ? o.kinds : tableKinds) {
        for (int spread : spreads) {
            plan.rows.push_back({kind, spread});
        }
    }
    const int programs = o.before.empty() ? 1 : 2;
    // The groups of columns that share a program: the far line alone (its cells the longest, first), the logins
    // and the newcomer, then the shop and each reader alone. A group's cells of every row go one after the
    // other, the two programs' side by side, so that the programs at work at once have different crowds.
    std::vector<std::vector<std::string>> groups;
    std::vector<std::string> shared;
    const bool withFar = std::find(plan.columns.begin(), plan.columns.end(), "far") != plan.columns.end();
    if (withFar) {
        groups.push_back({"far"});
    }
    for (const std::string& column : plan.columns) {
        if (column == "whole" || column == "halves" || column == "newcomer") {
            shared.push_back(column);
        }
    }
    if (!shared.empty()) {
        groups.push_back(shared);
    }
    for (const std::string& column : plan.columns) {
        if (column == "shop" || column.rfind("reader-", 0) == 0) {
            groups.push_back({column});
        }
    }
    for (const auto& group : groups) {
        for (size_t r = 0; r < plan.rows.size(); r++) {
            const bool farRow = std::find(farKinds.begin(), farKinds.end(), plan.rows[r].kind) != farKinds.end();
            if (group.front() == "far" && !o.farEveryRow && !farRow) {
                continue;
            }
            for (int p = 0; p < programs; p++) {
                tableJob job;
                job.program = p;
                job.row = r;
                job.columns = group;
                plan.jobs.push_back(job);
            }
        }
    }
    if (withFar) {
        removeLinesLeftBehind();
    }

    std::printf("%s%s%s, %s, load average %s at the start; the programs' limit of open files %llu (%d clients may "
                "wait outside), crowds of %d strangers that work for %lld s before the honest client, 8 logins "
                "allowed, --tries=%d, --cell-seconds=%g, %d programs at once, program file %.1f MB",
                o.program.c_str(), o.before.empty() ? "" : " beside the build before ", o.before.c_str(),
                dateNow().c_str(), loadAverage().c_str(),
                static_cast<unsigned long long>(o.programFiles.rlim_max), waiting, plan.count,
                static_cast<long long>(crowdFirst.count()), o.tries, o.cellSeconds, o.parallel,
                double(o.programBytes) / (1 << 20));
    if (programs == 2 && o.confirmRuns > 0) {
        std::printf("; a group with a cell that the build before held and the program did not runs again, two "
                    "runs at a time, %d at the most",
                    o.confirmRuns);
    }
    std::printf("\n");
    std::fflush(stdout);

    const auto started = benchClock::now();
    runJobs(plan, 0, started);
    // The groups with a cell that the build before held and the program did not run again, both programs', two
    // runs at a time while most of their runs still differ so, so that a cell lost by chance (a connect that came
    // late on a busy machine, a ranking that goes either way) shows as such. A cell gained is not run again.
    const size_t tableJobs = plan.jobs.size();
    for (int runs = 0; programs == 2 && runs < o.confirmRuns; runs += 2) {
        std::vector<size_t> apart;
        for (size_t i = 0; i < tableJobs; i++) {
            for (const std::string& column : plan.jobs[i].columns) {
                if (lostMostly(plan, plan.jobs[i].row, column)) {
                    apart.push_back(i);
                    break;
                }
            }
        }
        if (apart.empty()) {
            break;
        }
        const size_t from = plan.jobs.size();
        for (int run = runs + 1; run <= std::min(runs + 2, o.confirmRuns); run++) {
            for (size_t i : apart) {
                tableJob again;
                again.program = plan.jobs[i].program;
                again.row = plan.jobs[i].row;
                again.run = run;
                again.columns = plan.jobs[i].columns;
                plan.jobs.push_back(again);
            }
        }
        std::fprintf(stderr, "%zu runs again of the groups with a cell lost...\n", plan.jobs.size() - from);
        runJobs(plan, from, started);
    }

    for (int p = 0; p < programs; p++) {
        printTable(plan, p);
    }
    if (programs == 2) {
        printDifferences(plan);
    }
    std::vector<std::string> notes;
    for (const tableJob& job : plan.jobs) {
        if (job.notes.find("the strangers connected") != 0 || job.notes.find(';') != std::string::npos) {
            notes.push_back((job.program == 0 ? "the program, " : "before, ") + plan.rows[job.row].kind + " from " +
                            rowText(plan, plan.rows[job.row]) + ": " + job.notes);
        }
    }
    if (!notes.empty()) {
        std::printf("\nNotes:\n");
        for (const std::string& note : notes) {
            std::printf("- %s\n", note.c_str());
        }
    }
    std::printf("\nThe table took %.1f minutes; load average %s at the end\n", secondsSince(started) / 60,
                loadAverage().c_str());
}
