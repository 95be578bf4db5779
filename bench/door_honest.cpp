/*
 * Measures what honest clients get from the server and gives it as table cells: a text, and
 * whether the service held. Logins are tallied in a loginCount and downloads in replyRead records,
 * which helpers turn into the cell. The clients run in threads of their own, so that the priority
 * and network they take on end with them, and a failure there is carried back as text and thrown
 * again in the caller. All downloads ask through askForProgram, and all but the one left unread go
 * through readReply, steered by a replyWay.
 */
#include "bench/door_honest.h"

#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "bench/door_network.h"
#include "bench/door_sockets.h"
#include "bench/door_wire.h"

namespace {

const std::chrono::seconds stepTimeout{5};  // each step of an honest login, and every connect
const ms triesApart{100};
const ms halvesApart{250};
const int shopCounters = 8;
// Five requests have four gaps of 200 ms, so a full round takes 0.8 s at least, and with the wait
// after it a counter begins a round every 0.9 s at the soonest.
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
// The shop's downloads after a first one of its own.
const int shopDownloads = 8;
const std::chrono::seconds unreadLongest{75};
const size_t pausedAfter = 300 * 1024;
const std::chrono::seconds pausedFor{70};
const std::chrono::seconds slowLineLongest{60};
const int slowLineQueue = 6000;
// Below the 0 of ordinary threads; setting a negative value takes root or CAP_SYS_NICE.
const int honestNice = -10;

std::string sizeText(size_t bytes) {
    char text[32];
    if (bytes < 1024) {
        snprintf(text, sizeof text, "%zu B", bytes);
    } else if (bytes < (size_t(1) << 20)) {
        // KB are rounded down, so 2047 bytes print as 1 KB, while MB keep one decimal: 1,572,864
        // bytes are 1.5 MB.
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

std::string paceText(double bytesPerSecond) { return sizeText(size_t(bytesPerSecond)) + "/s"; }

double secondsSince(benchClock::time_point from) {
    return std::chrono::duration<double>(benchClock::now() - from).count();
}

double millisecondsSince(benchClock::time_point from) {
    return std::chrono::duration<double, std::milli>(benchClock::now() - from).count();
}

// The calling thread as an honest client's: in the shop's network (the far shop's), and ahead of the strangers for
// the processors. The strangers' own processors are the server's here, which an attacker's are not: a shop's
// machine is not slowed by them, and a client starved of the processors by the crowd's threads would be judged
// slow for what no server does.
void beHonest(const honestPlace& place, bool far) {
    // On Linux the nice value belongs to a thread, so giving the thread's own id leaves the rest
    // of the process as it was.
    setpriority(PRIO_PROCESS, pid_t(gettid()), honestNice);
    if (place.network != nullptr) {
        far ? place.network->enterFarShop() : place.network->enterShop();
    }
}

// Runs the work in a thread of its own as an honest client's, and waits for it; throws what it threw.
void inShop(const honestPlace& place, bool far, const std::function<void()>& work) {
    // An exception that left the thread's function would end the process, so its text is kept here
    // instead. It is read only after the join and needs no lock. The caller gets a runtime_error
    // whatever type was thrown.
    std::string failure;
    std::thread([&] {
        try {
            beHonest(place, far);
            work();
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }).join();
    if (!failure.empty()) {
        throw std::runtime_error(failure);
    }
}

// ---- logins ----

// What the logins of a cell came to.
struct loginCount {
    // Each try falls into exactly one of inASecond, lateMs, refused, atLimit, reset, closed,
    // noReply and noConnect; slowConnects is counted beside these and overlaps them.
    int tries = 0;
    int inASecond = 0;
    std::vector<double> lateMs;  // logged in, but after a second
    int refused = 0;
    int atLimit = 0;
    int reset = 0;
    int closed = 0;
    int noReply = 0;
    int noConnect = 0;     // the connect waited the whole 5 s
    int slowConnects = 0;  // of all, those whose connect took more than a second
    int requestsLost = 0;  // the shop's gets
    double slowestMs = 0;  // of every round trip answered

    // One login: whether it connected and when, its answer, whether its connection was reset, and when the reply
    // came (all from the connect's start); whether it logged in within a second.
    bool count(bool connected, double connectMs, const oneLogin& answer, bool wasReset, double tookMs) {
        tries++;
        // Counted before the outcome is looked at, so a connect that failed after more than a
        // second is in here and in noConnect.
        if (connectMs > double(personWaits.count())) {
            slowConnects++;
        }
        if (!connected) {
            noConnect++;
            return false;
        }
        if (answer.got == outcome::answered) {
            // A login that was turned away was still answered, so its time counts toward the
            // slowest too.
            slowestMs = std::max(slowestMs, tookMs);
            if (answer.oid <= 0) {
                (answer.atLimit ? atLimit : refused)++;
                return false;
            }
            if (tookMs <= double(personWaits.count())) {
                inASecond++;
                return true;
            }
            lateMs.push_back(tookMs);
            return false;
        }
        // A reset also arrives as closed, and wasReset tells the two apart. Whatever is neither
        // answered nor closed counts as no reply.
        if (answer.got == outcome::closed) {
            (wasReset ? reset : closed)++;
        } else {
            noReply++;
        }
        return false;
    }

    // "3 in 1.2 to 3.4 s, 1 reset, 2 no connect in 5 s; 2 connects over 1 s"
    std::string others() const {
        // Counts of zero are left out. The slow connects come last, after a semicolon, because
        // they are tries already counted among the outcomes.
        std::string text;
        auto add = [&text](int n, const std::string& what) {
            if (n > 0) {
                text += (text.empty() ? "" : ", ") + std::to_string(n) + " " + what;
            }
        };
        if (!lateMs.empty()) {
            // One late login gives "1 in 1.2 s", several give their range, as "3 in 1.2 s to 3.4
            // s".
            const auto [least, most] = std::minmax_element(lateMs.begin(), lateMs.end());
            add(int(lateMs.size()), lateMs.size() == 1
                                        ? "in " + secondsText(*least / 1000)
                                        : "in " + secondsText(*least / 1000) + " to " + secondsText(*most / 1000));
        }
        add(reset, "reset");
        add(closed, "closed");
        add(noReply, "no reply in 5 s");
        add(noConnect, "no connect in 5 s");
        add(atLimit, "at the limit");
        add(refused, "refused");
        add(requestsLost, requestsLost == 1 ? "request lost" : "requests lost");
        if (slowConnects > 0) {
            text += (text.empty() ? "" : "; ") + std::to_string(slowConnects) +
                    (slowConnects == 1 ? " connect" : " connects") + " over 1 s";
        }
        return text;
    }
};

cell loginsCell(const loginCount& c) {
    cell result;
    const std::string others = c.others();
    result.text =
        std::to_string(c.inASecond) + "/" + std::to_string(c.tries) + (others.empty() ? "" : " (" + others + ")");
    // Every try must have logged in within the second, and a cell without tries is not held. Four
    // tries with one reset read "3/4 (1 reset)".
    result.held = c.tries > 0 && c.inASecond == c.tries;
    result.slowConnects = c.slowConnects;
    return result;
}

// ---- downloads ----

// How a reply is read: as fast as it comes, or at a pace; with one pause after some bytes; for a time at most.
struct replyWay {
    in_addr_t server = 0;
    in_addr_t source = 0;
    int port = 0;
    size_t perSecond = 0;   // 0: as fast as it comes
    size_t pauseAfter = 0;  // 0: no pause
    ms pause{0};
    std::chrono::duration<double> longest{0};  // 0: until it ends
    // With this set the pause's length is not used and phase is not touched, since the reading
    // ends before either.
    bool stopAtPause = false;                  // the reading ends as the pause begins (the socket left open)
    std::atomic<int>* phase = nullptr;         // set to 1 as the pause begins, 2 as it ends
};

struct replyRead {
    size_t bytes = 0;  // that reached the reader: read, and still in its socket when the connection ended
    bool whole = false;
    bool connected = false;
    // Empty while the reading goes on; setting it is what ends the loop in readReply.
    std::string end;       // whole, reset, closed, time up, nothing came, ...
    double seconds = 0;    // from the connect's start to the end (to the last byte when whole)
    size_t lastBytes = 0;  // read over the last paceOver
};

// The socket's TCP state (TCP_CLOSE once a reset came, whatever its receive buffer still holds); -1 unknown.
int tcpState(int fd) {
    tcp_info info{};
    socklen_t length = sizeof info;
    return getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 ? int(info.tcpi_state) : -1;
}

// What waits in the socket's receive queue and no recv has taken yet; 0 when the ioctl fails.
size_t unreadBytes(int fd) {
    int n = 0;
    return ioctl(fd, FIONREAD, &n) == 0 && n > 0 ? size_t(n) : 0;
}

// A connection to the server from the way's source that has asked for the program; -1 (and r.end) when none.
int askForProgram(const replyWay& way, replyRead& r, benchClock::time_point started) {
    // The descriptor returned belongs to the caller, who must close it; the failing paths below
    // close it themselves.
    const int fd = socketFrom(way.source);
    if (fd < 0) {
        r.end = "no socket";
        return -1;
    }
    timeval connecting{int(stepTimeout.count()), 0};
    // On Linux the send timeout bounds connect too, and a connect that runs into it fails with
    // EINPROGRESS, which is why that error is read below as no connect in 5 s.
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &connecting, sizeof connecting);
    const sockaddr_in to = serverAddress(way.port, way.server);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        // Kept at once, since the calls that follow may change errno.
        const int error = errno;
        r.seconds = secondsSince(started);
        r.end = error == EINPROGRESS || error == ETIMEDOUT || error == EAGAIN ? "no connect in 5 s"
                : error == ECONNREFUSED                                       ? "connect refused"
                : error == ECONNRESET                                         ? "connect reset"
                                      : "connect: " + std::string(strerror(error));
        close(fd);
        return -1;
    }
    r.connected = true;
    const std::string ask = frame(programCode);
    if (send(fd, ask.data(), ask.size(), MSG_NOSIGNAL) != ssize_t(ask.size())) {
        r.end = "could not ask";
        close(fd);
        return -1;
    }
    return fd;
}

// Asks for the program and reads the reply the way given, checking every byte; the connection is closed at the
// end unless `keep` is given (a reading stopped at its pause), which then takes it.
replyRead readReply(const replyWay& way, const std::string& expected, int* keep = nullptr) {
    replyRead r;
    const auto started = benchClock::now();
    const int fd = askForProgram(way, r, started);
    if (fd < 0) {
        return r;
    }
    // The pace and the time limit run from here, while r.seconds runs from the connect's start: a
    // slow connect shows in the time but takes nothing from the allowance.
    const auto asked = benchClock::now();
    auto lastCame = asked;
    // The byte count at moments 100 ms apart or more, from which the pace of the last seconds is
    // worked out. The first entry makes sure that back() below has something to give.
    std::vector<std::pair<benchClock::time_point, size_t>> readings{{asked, 0}};
    std::vector<char> buffer(65536);
    bool paused = false;
    while (r.end.empty()) {
        const auto now = benchClock::now();
        // A pause counts toward this limit but is not broken off by it, as the limit is looked at
        // only between turns of the loop.
        if (way.longest.count() > 0 && now - asked >= way.longest) {
            r.end = "time up";
            break;
        }
        // Happens once. The reads are not cut to fit pauseAfter, so the pause begins with that
        // many bytes or up to one buffer more.
        if (way.pauseAfter > 0 && !paused && r.bytes >= way.pauseAfter) {
            paused = true;
            if (way.stopAtPause) {
                r.end = "paused";
                break;
            }
            if (way.phase != nullptr) {
                *way.phase = 1;
            }
            const auto until = benchClock::now() + way.pause;
            // Nothing is read meanwhile, so what the server sends piles up in the socket. The
            // state is looked at every 50 ms or so, which lets a reset end the pause early.
            while (benchClock::now() < until && tcpState(fd) != TCP_CLOSE) {
                std::this_thread::sleep_for(std::min<benchClock::duration>(ms(50), until - benchClock::now()));
            }
            if (way.phase != nullptr) {
                *way.phase = 2;
            }
            // The silence of the pause was the reader's own, so the wait for nothingFor begins
            // anew.
            lastCame = benchClock::now();
        }
        size_t most = std::min(buffer.size(), expected.size() - r.bytes);
        if (way.perSecond > 0) {
            // What is due by now less what has been read: at 1,000 bytes a second, 2.5 s after the
            // request, 2,500 are due, and a reader with 2,300 may take 200. A reader that fell
            // behind catches up, by one buffer a turn at most.
            const double due = double(way.perSecond) * std::chrono::duration<double>(now - asked).count();
            most = std::min(most, due > double(r.bytes) ? size_t(due - double(r.bytes)) : size_t(0));
        }
        // With nothing due the recv is left out, because a recv of 0 bytes returns 0 and would be
        // taken for a close.
        if (most > 0) {
            pollfd p{fd, POLLIN, 0};
            // The reader without a pace waits here, 100 ms at most, so that it still gets to its
            // limits. The paced one only looks, as it sleeps at the end of its turn.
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
        // CLOSE_WAIT means that the server has ended its side, perhaps with bytes still unread.
        // Only a paced reader stops on it, as it might take long to reach the end by reading; a
        // fast one drains the socket and learns of the close from recv. Silence, on the other
        // hand, ends only the reading without a pace.
        if (state == TCP_CLOSE) {
            r.end = "reset";
        } else if (state == TCP_CLOSE_WAIT && way.perSecond > 0) {
            r.end = "closed";
        } else if (way.perSecond == 0 && benchClock::now() - lastCame >= nothingFor) {
            r.end = "nothing came for " + std::to_string(nothingFor.count()) + " s";
        }
        if (r.end.empty() && (most == 0 || way.perSecond > 0)) {
            // A paced reader thus takes what has come due about ten times a second.
            std::this_thread::sleep_for(ms(way.perSecond > 0 ? 100 : 10));
        }
        if (benchClock::now() - readings.back().first >= ms(100)) {
            readings.emplace_back(benchClock::now(), r.bytes);
        }
    }
    const auto ended = benchClock::now();
    // When the connection ended under the reader, bytes still in its socket had reached it and are
    // counted. At "time up" and "paused" the reader itself stopped, and the count stays at what it
    // read.
    if (!r.whole && r.end != "time up" && r.end != "paused") {
        r.bytes += unreadBytes(fd);
    }
    r.seconds = std::chrono::duration<double>((r.whole ? lastCame : ended) - started).count();
    // Goes back to the newest reading that lies 2 s or more before the end and takes the bytes
    // since: with 10,000 at the end and 6,000 at that reading, lastBytes is 4,000. A reading that
    // lasted less than 2 s leaves it at 0.
    for (auto it = readings.rbegin(); it != readings.rend(); ++it) {
        if (ended - it->first >= paceOver) {
            r.lastBytes = r.bytes - std::min(r.bytes, it->second);
            break;
        }
    }
    // The socket is handed over only in this case. Otherwise keep is left untouched, so the caller
    // has to set it to -1 beforehand to tell the two apart.
    if (keep != nullptr && r.end == "paused") {
        *keep = fd;
    } else {
        close(fd);
    }
    return r;
}

// "reset at 21 B", "closed at 1.0 MB", "reset 12 KB before its end", "reset once all had come" (what had come
// was in the reader's socket, which a reader that loses what it holds unread at a reset loses), "no connect in
// 5 s".
std::string endText(const replyRead& r, size_t replyBytes) {
    if (r.end != "reset" && r.end != "closed") {
        return r.end;
    }
    if (r.bytes >= replyBytes) {
        return r.end + " once all had come";
    }
    // The distance from the end is given only when less than 1 MB is missing and 1 MB at least has
    // come. Of a 5 MB reply, 5,230,592 bytes give "12 KB before its end", while a 300 KB reply cut
    // at 200 KB gives "at 200 KB".
    return r.end + (replyBytes - r.bytes < (size_t(1) << 20) && r.bytes >= (size_t(1) << 20)
                        ? " " + sizeText(replyBytes - r.bytes) + " before its end"
                        : " at " + sizeText(r.bytes));
}

// Whole at half the pace at least (any pace when the line's is not known).
bool nearPace(const replyRead& r, double linePace) {
    // The seconds run from the connect's start, so a slow connect or a pause lowers the pace found
    // here. The floor of 1 ms keeps the division away from zero.
    return r.whole && (linePace <= 0 || double(r.bytes) / std::max(r.seconds, 1e-3) >= nearTheLine * linePace);
}

replyWay wayFrom(const honestPlace& place, in_addr_t source) {
    replyWay way;
    way.server = place.server;
    way.source = source;
    way.port = place.port;
    return way;
}

// The downloads' tally: "8/8", or "5/8 (2 at 1.2 MB/s, reset at 21 B)".
std::string downloadsText(const std::vector<replyRead>& reads, double linePace, size_t replyBytes) {
    int held = 0;
    std::vector<std::string> others;
    // Each different text is kept once, in the order met and without a count: five held and three
    // reset at 21 B give "5/8 (reset at 21 B)".
    auto note = [&others](const std::string& what) {
        if (std::find(others.begin(), others.end(), what) == others.end()) {
            others.push_back(what);
        }
    };
    for (const replyRead& r : reads) {
        if (nearPace(r, linePace)) {
            held++;
        } else if (r.whole) {
            note("whole at " + paceText(double(r.bytes) / std::max(r.seconds, 1e-3)));
        } else {
            note(endText(r, replyBytes));
        }
    }
    std::string text = std::to_string(held) + "/" + std::to_string(reads.size());
    // Two texts at most are printed; a third or later one shows only as the dots at the end.
    for (size_t i = 0; i < others.size() && i < 2; i++) {
        text += (i == 0 ? " (" : ", ") + others[i];
    }
    return text + (others.empty() ? "" : others.size() > 2 ? ", ...)" : ")");
}

}  // namespace

cell wholeLogins(const honestPlace& place, int tries) {
    loginCount c;
    inShop(place, false, [&] {
        for (int i = 0; i < tries; i++) {
            const auto started = benchClock::now();
            // The link gets a single deadline, so connect and login share the 5 s.
            employeeLink link(place.port, place.shop, started + stepTimeout, place.server);
            const bool connected = link.connected();
            const double connectMs = millisecondsSince(started);
            // The outcome given for a link that did not connect is only a filler: count returns at
            // noConnect before looking at it.
            const oneLogin answer = connected ? logIn(link, "ADMIN", "PAVOK") : oneLogin{outcome::late};
            if (answer.got == outcome::answered && answer.oid > 0) {
                link.send(frame(logoutCode));
            }
            // The time is read here, after the logout of a successful login has been sent, so it
            // includes that send.
            c.count(connected, connectMs, answer, link.wasReset(), millisecondsSince(started));
            std::this_thread::sleep_for(triesApart);
        }
    });
    return loginsCell(c);
}

cell loginsInHalves(const honestPlace& place, int tries) {
    const std::string login = frame(loginCode, loginBody("ADMIN", "PAVOK"));
    // With an odd length the second piece is the longer one, by a byte.
    const size_t half = login.size() / 2;
    loginCount c;
    inShop(place, false, [&] {
        for (int i = 0; i < tries; i++) {
            const auto started = benchClock::now();
            // The deadline is later by the wait between the halves, so that the client's own pause
            // does not use up the 5 s. The time given to count does include those 250 ms.
            employeeLink link(place.port, place.shop, started + halvesApart + stepTimeout, place.server);
            const bool connected = link.connected();
            const double connectMs = millisecondsSince(started);
            oneLogin answer{outcome::late};
            if (connected) {
                const auto first = benchClock::now();
                outcome sent = link.send(login.substr(0, half));
                if (sent == outcome::answered) {
                    // Measured from before the first send, so the time that send took is part of
                    // the 250 ms.
                    std::this_thread::sleep_until(first + halvesApart);
                    sent = link.send(login.substr(half));
                }
                std::string reply;
                // When either send failed, nothing is received and the failed send's outcome
                // stands for the answer.
                answer = loginAnswer(sent == outcome::answered ? link.receive(reply) : sent, reply);
            }
            if (answer.got == outcome::answered && answer.oid > 0) {
                link.send(frame(logoutCode));
            }
            c.count(connected, connectMs, answer, link.wasReset(), millisecondsSince(started));
            std::this_thread::sleep_for(triesApart);
        }
    });
    return loginsCell(c);
}

cell shopRounds(const honestPlace& place, double seconds) {
    loginCount c;
    std::vector<int> rounds(shopCounters, 0);
    std::vector<bool> failed(shopCounters, false);
    // Guards c, rounds and failed. The last needs it even though each counter writes its own
    // element, because vector<bool> packs several elements into one word.
    std::mutex guard;
    const auto end =
        benchClock::now() + std::chrono::duration_cast<benchClock::duration>(std::chrono::duration<double>(seconds));
    std::vector<std::thread> counters;
    // Needs no lock: each thread writes its own string, and they are read after the joins.
    std::vector<std::string> failures(shopCounters);
    for (int k = 0; k < shopCounters; k++) {
        counters.emplace_back([&, k] {
            try {
                beHonest(place, false);
            } catch (const std::exception& e) {
                failures[k] = e.what();
                return;
            }
            // Looked at only between rounds, so one begun just before the end is still finished
            // and counted, and the cell can outlast its seconds by that round.
            while (benchClock::now() < end) {
                const auto started = benchClock::now();
                employeeLink link(place.port, place.shop, started + stepTimeout, place.server);
                const bool connected = link.connected();
                const double connectMs = millisecondsSince(started);
                const oneLogin answer = connected ? logIn(link, "ADMIN", "PAVOK") : oneLogin{outcome::late};
                bool loggedIn;
                {
                    std::lock_guard<std::mutex> lock(guard);
                    c.count(connected, connectMs, answer, link.wasReset(), millisecondsSince(started));
                    loggedIn = connected && answer.got == outcome::answered && answer.oid > 0;
                    // A login answered after a second still lets the counter go round; it is counted as slow.
                    failed[k] = failed[k] || !loggedIn;
                }
                // The counter tries again over a new connection after 100 ms, but its failed mark
                // stays, so later rounds no longer make it a served one.
                if (!loggedIn) {
                    std::this_thread::sleep_for(shopAgainAfter);
                    continue;
                }
                bool answered = true;
                // The first request without an answer ends the round; the logout below is sent all
                // the same.
                for (int i = 0; i < shopRequests && answered; i++) {
                    if (i > 0) {
                        std::this_thread::sleep_for(shopRequestGap);
                    }
                    std::string reply;
                    const auto asked = benchClock::now();
                    // Every request gets 5 s of its own, as the link's deadline was set for
                    // connect and login.
                    link.setDeadline(asked + stepTimeout);
                    answered = link.ask(ownRecordRequest(answer.oid), &reply) == outcome::answered;
                    // Taken only after the answer, so that no counter waits for the lock while
                    // another waits for the server.
                    std::lock_guard<std::mutex> lock(guard);
                    if (answered) {
                        c.slowestMs = std::max(c.slowestMs, millisecondsSince(asked));
                    } else {
                        c.requestsLost++;
                        failed[k] = true;
                    }
                }
                link.send(frame(logoutCode));
                // A round counts only when all of its requests were answered.
                if (answered) {
                    std::lock_guard<std::mutex> lock(guard);
                    rounds[k]++;
                }
                std::this_thread::sleep_for(shopAgainAfter);
            }
        });
    }
    for (std::thread& counter : counters) {
        counter.join();
    }
    for (const std::string& failure : failures) {
        if (!failure.empty()) {
            throw std::runtime_error(failure);
        }
    }
    int served = 0;
    int allRounds = 0;
    for (int k = 0; k < shopCounters; k++) {
        // Served means one full round at least and neither a failed login nor a lost request. A
        // counter with 12 rounds and one reset login makes it 7/8, while its 12 rounds still count
        // in the total.
        served += rounds[k] > 0 && !failed[k] ? 1 : 0;
        allRounds += rounds[k];
    }
    cell result;
    const std::string others = c.others();
    result.text = std::to_string(served) + "/" + std::to_string(shopCounters) + ", " + std::to_string(allRounds) +
                  " rounds, slowest " + secondsText(c.slowestMs / 1000) + (others.empty() ? "" : " (" + others + ")");
    // slowestMs covers logins and requests alike, so a single late answer of either kind fails the
    // cell even at 8/8.
    result.held = served == shopCounters && c.slowestMs <= double(personWaits.count());
    result.slowConnects = c.slowConnects;
    return result;
}

cell newcomerDownloads(const honestPlace& place, int tries, const std::string& expected, double linePace) {
    std::vector<replyRead> reads;
    inShop(place, false, [&] {
        // One after another, each over a connection of its own, so these downloads do not share
        // the line among themselves.
        for (int i = 0; i < tries; i++) {
            reads.push_back(readReply(wayFrom(place, place.shop), expected));
            std::this_thread::sleep_for(triesApart);
        }
    });
    cell c;
    c.text = downloadsText(reads, linePace, expected.size());
    c.held = std::all_of(reads.begin(), reads.end(), [linePace](const replyRead& r) { return nearPace(r, linePace); });
    return c;
}

cell pacedReader(const honestPlace& place, size_t perSecond, double seconds, const std::string& expected) {
    replyRead r;
    inShop(place, false, [&] {
        replyWay way = wayFrom(place, place.shop);
        way.perSecond = perSecond;
        way.longest = std::chrono::duration<double>(seconds);
        r = readReply(way, expected);
    });
    cell c;
    // Running out of time is the good end here: the connection lasted as long as the reader wanted
    // it.
    if (r.end == "time up") {
        const double paced = double(perSecond) * std::chrono::duration<double>(paceOver).count();
        // At 10,000 bytes a second the last 2 s should bring 20,000, and 15,000 are enough. The
        // reading must last 2 s at least, as lastBytes is 0 below that.
        c.held = double(r.lastBytes) >= servedShare * paced;
        c.text = c.held ? "served" : "slowed to " + sizeText(r.lastBytes / size_t(paceOver.count())) + "/s";
    } else if (r.whole) {
        // A reply that came whole before the time was up holds without a look at its last seconds.
        c.held = true;
        c.text = "whole";
    } else {
        c.text = (r.end == "reset" || r.end == "closed" ? r.end + " after " + sizeText(r.bytes) : r.end) + ", " +
                 secondsText(r.seconds);
    }
    return c;
}

cell farDownload(const honestPlace& place, const std::string& expected, double farSeconds) {
    // Both flags are atomic because the shop's thread sets them while this one looks. r and
    // failure are plain, and are read only after the join.
    std::atomic<int> phase{0};
    std::atomic<bool> over{false};
    replyRead r;
    std::string failure;
    replyWay way;
    // Needs a place with a network; unlike beHonest, this does not look for a null one.
    way.server = place.network->serverForFarShop();
    way.source = place.network->farShopAddress();
    way.port = place.port;
    way.pauseAfter = farPauseAfter;
    way.pause = farPause;
    way.longest = farLongest;
    way.phase = &phase;
    std::thread shop([&] {
        try {
            beHonest(place, true);
            r = readReply(way, expected);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        over = true;
    });
    const std::string shopPeer = place.network->farShopPeer();
    double before = 0, after = 0;  // the most of its send buffer before the pause's end, and after
    while (!over) {
        // Read once before the sockets are listed, so one listing goes wholly to one side. The
        // pause itself, phase 1, counts as before.
        const int now = phase;
        for (const portSocket& s : socketsAt(place.port, "sport")) {
            // A match at position 0 means that the peer begins with the far shop's text; sockets
            // of others are passed over.
            if (s.peer.rfind(shopPeer, 0) == 0) {
                double& most = now < 2 ? before : after;
                most = std::max(most, s.sendBuffer);
            }
        }
        const auto next = benchClock::now() + farReadingEvery;
        // Sleeps in short pieces, so the end of the download is noticed within about 20 ms and not
        // after a full interval.
        while (!over && benchClock::now() < next) {
            std::this_thread::sleep_for(ms(20));
        }
    }
    shop.join();
    if (!failure.empty()) {
        throw std::runtime_error(failure);
    }
    const bool raisedBefore = before > raisedBuffer;
    const bool raisedAfter = after > raisedBuffer;
    // phase reaches 2 only when the reading got to its pause. Without one there is no before and
    // after to tell apart, and the text is just "raised".
    const bool paused = phase == 2;
    // The limit is 512 KB: a most of 300 KB before the pause's end and 900 KB after it gives
    // "raised after the pause".
    const std::string raised = !raisedBefore && !raisedAfter              ? "not raised"
                               : !paused || (raisedBefore && raisedAfter) ? "raised"
                               : raisedBefore                             ? "raised till the pause"
                                                                          : "raised after the pause";
    cell c;
    c.text = (r.whole ? "whole" : endText(r, expected.size())) + ", " + secondsText(r.seconds) + ", " + raised;
    // Dividing the time by the share is the same as asking for that share of the pace: with a
    // half, 10 s alone allow 20 s here. A farSeconds of 0, which downloadAlone gives for a
    // download that failed, lets any time hold.
    c.held = r.whole && (farSeconds <= 0 || r.seconds <= farSeconds / nearTheLine);
    return c;
}

// Makes one first download of the kind named, then the shop's eight and another address's eight at
// once. Only the shop's eight decide whether the cell held; the other address's tally stands in
// the text for comparison.
cell shopAfter(const honestPlace& place, const std::string& first, const std::string& expected, double linePace) {
    std::string firstText;
    // The first download from the shop's address.
    inShop(place, false, [&] {
        const auto started = benchClock::now();
        replyWay way = wayFrom(place, place.shop);
        if (first == "unread") {
            replyRead r;
            const int fd = askForProgram(way, r, started);
            if (fd < 0) {
                firstText = "unread: " + r.end;
                // Leaves only this function of the first download; the sixteen below still run.
                return;
            }
            // Until the server resets or closes it.
            bool ended = false;
            while (!ended && benchClock::now() - started < unreadLongest) {
                // POLLIN is not asked for, since the unread bytes would wake the poll at once
                // every time. POLLRDHUP tells of the server's close although those bytes still lie
                // before it; POLLHUP and POLLERR are reported unasked.
                pollfd p{fd, POLLRDHUP, 0};
                ended = poll(&p, 1, 250) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
            }
            // Has to be read before the close. After a reset the state is TCP_CLOSE, while an
            // orderly close by the server leaves another.
            const int state = tcpState(fd);
            close(fd);
            firstText = !ended ? "unread, not closed in " + std::to_string(unreadLongest.count()) + " s"
                               : std::string("unread, ") + (state == TCP_CLOSE ? "reset" : "closed") + " at " +
                                     secondsText(secondsSince(started));
        } else if (first == "paused") {
            way.pauseAfter = pausedAfter;
            way.stopAtPause = true;
            // Stays -1 when the reading ended before its pause; readReply has then closed the
            // socket itself.
            int fd = -1;
            replyRead r = readReply(way, expected, &fd);
            if (fd < 0) {
                firstText = "paused: " + endText(r, expected.size()) + " before its pause";
                return;
            }
            const auto pause = benchClock::now();
            bool ended = false;
            while (!ended && benchClock::now() - pause < pausedFor) {
                pollfd p{fd, POLLRDHUP, 0};
                ended = poll(&p, 1, 250) > 0 && (p.revents & (POLLERR | POLLHUP)) != 0;
            }
            if (ended) {
                firstText = "paused, reset " + secondsText(secondsSince(pause)) + " into its pause";
                close(fd);
                return;
            }
            // The rest, as fast as it comes.
            std::vector<char> buffer(65536);
            size_t bytes = r.bytes + unreadBytes(fd);
            // Counted from the pause's end, so that the pause is not taken for the server's
            // silence.
            auto lastCame = benchClock::now();
            std::string end;
            while (end.empty()) {
                pollfd p{fd, POLLIN, 0};
                poll(&p, 1, 100);
                const ssize_t n = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
                if (n > 0) {
                    bytes += size_t(n);
                    lastCame = benchClock::now();
                    end = bytes >= expected.size() ? "whole" : "";
                } else if (n == 0) {
                    end = "closed";
                } else if (errno != EAGAIN && errno != EINTR) {
                    end = errno == ECONNRESET ? "reset" : strerror(errno);
                } else if (benchClock::now() - lastCame >= nothingFor) {
                    end = "nothing came";
                }
            }
            close(fd);
            firstText = "paused " + std::to_string(pausedFor.count()) + " s, then " + end;
        } else if (first == "slow-line") {
            place.network->setShopLine(slowLineKilobits, slowLineQueue);
            way.longest = slowLineLongest;
            const replyRead r = readReply(way, expected);
            // Has to come before the sixteen downloads, whose pace is judged by linePace and not
            // by the slow line's.
            place.network->setShopLine(0, 0);
            // The rate in this text is written out and not taken from slowLineKilobits, so the two
            // have to be changed together.
            firstText =
                "12 kbit/s: " + (r.end == "time up" ? "not closed in " + std::to_string(slowLineLongest.count()) + " s"
                                                    : endText(r, expected.size()) + ", " + secondsText(r.seconds));
        } else {
            // Thrown inside inShop, so it reaches the caller as a runtime_error with this text.
            throw std::invalid_argument("no first download " + first);
        }
    });

    // The shop's 8 and the other shop's 8 at once.
    std::vector<replyRead> reads(2 * shopDownloads);
    // The threads need no lock: reads and failures have their full size before the first one
    // starts, and each thread writes only its own element.
    std::vector<std::thread> readers;
    std::vector<std::string> failures(reads.size());
    for (size_t i = 0; i < reads.size(); i++) {
        readers.emplace_back([&, i] {
            try {
                beHonest(place, false);
                // Both groups run in the shop's network and differ only in their source address: 0
                // to 7 come from the shop's, 8 to 15 from the other.
                reads[i] = readReply(wayFrom(place, i < size_t(shopDownloads) ? place.shop : place.other), expected);
            } catch (const std::exception& e) {
                failures[i] = e.what();
            }
        });
    }
    for (std::thread& reader : readers) {
        reader.join();
    }
    for (const std::string& failure : failures) {
        if (!failure.empty()) {
            throw std::runtime_error(failure);
        }
    }
    // Each of the 16 at half the line's pace shared among them.
    const double eachPace = linePace / double(reads.size());
    const std::vector<replyRead> shop(reads.begin(), reads.begin() + shopDownloads);
    const std::vector<replyRead> other(reads.begin() + shopDownloads, reads.end());
    double last = 0;
    for (const replyRead& r : shop) {
        // The longest time among the shop's whole downloads; one cut short does not count.
        last = r.whole ? std::max(last, r.seconds) : last;
    }
    cell c;
    c.held = std::all_of(shop.begin(), shop.end(), [eachPace](const replyRead& r) { return nearPace(r, eachPace); });
    // Without a whole download last is still 0, and the text leaves the time out.
    const bool anyWhole = std::any_of(shop.begin(), shop.end(), [](const replyRead& r) { return r.whole; });
    c.text = downloadsText(shop, eachPace, expected.size()) + (anyWhole ? " in " + secondsText(last) : "") +
             ", other " + downloadsText(other, eachPace, expected.size()) + "; first " + firstText;
    return c;
}

double downloadAlone(const honestPlace& place, const std::string& expected, bool far) {
    replyRead r;
    inShop(place, far, [&] {
        replyWay way = wayFrom(place, place.shop);
        if (far) {
            way.server = place.network->serverForFarShop();
            way.source = place.network->farShopAddress();
            // The same pause and limit as in farDownload, so that the time found here can be set
            // against that one's.
            way.pauseAfter = farPauseAfter;
            way.pause = farPause;
            way.longest = farLongest;
        }
        r = readReply(way, expected);
    });
    // 0 means that no time is known, since a download cut short says nothing about how long a
    // whole one takes.
    return r.whole ? r.seconds : 0;
}
