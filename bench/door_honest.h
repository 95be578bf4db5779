// The door's table's honest clients (door_table.h), each judged as a person would accept what came to it:
//   a login       answered within a second of its connect's start; a connect that took more than a second (its
//                 SYN sent again: the listen queue was full, or the SYN was dropped on the way) already makes that
//                 impossible for any server, and the cell counts such connects apart;
//   the shop      every one of its 8 counters went round at least once, every login of theirs logged in and every
//                 request answered, no round trip (a login from its connect's start, a get) slower than a second;
//   a download    whole at half the line's pace at least: the pace that a download alone had over the same line
//                 (the best of the programs' in the table's first minute), from its connect's start to its last
//                 byte; 8 at once beside another shop's 8 at half the line's pace shared among the 16;
//   a reader      at a pace, served to the end of its time with three fourths of its pace over its last 2 s.
// Every connect waits 5 s at the most, and a connect that waited them all says so. The honest clients' threads go
// before the strangers' for the processors (nice -10), as a shop's machine is not the attacker's.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <functional>
#include <string>

class tableNetwork;

// What an honest client came to: a few characters, and whether it held.
struct cell {
    std::string text;
    bool held = false;
    int slowConnects = 0;  // logins whose connect took more than a second, which no server then answers in time
};

// Where the honest clients work: the server's port and address as the shop reaches it, the shop's counters'
// address and another shop's beside it, and their network (every thread of theirs enters it).
struct honestPlace {
    int port = 0;
    in_addr_t server = 0;
    in_addr_t shop = 0;
    in_addr_t other = 0;
    const tableNetwork* network = nullptr;  // the shop's line, and the far line
};

// A download holds at this share of its line's pace at least.
const double nearTheLine = 0.5;
// A login, a get, a round trip of the shop: answered within it.
const std::chrono::milliseconds personWaits{1000};
// The slow line of the shop's column after one over it.
const int slowLineKilobits = 12;

cell wholeLogins(const honestPlace& place, int tries);
// The login in two halves 0.25 s apart from the connect on.
cell loginsInHalves(const honestPlace& place, int tries);
// A shop's 8 counters behind the shop's address going round for the seconds: a login, 5 gets of ADMIN's own
// record 0.2 s apart, the logout, again on a new connection 0.1 s later.
cell shopRounds(const honestPlace& place, double seconds);
// The program's download without a login, read as fast as it comes, `tries` times 0.1 s apart.
cell newcomerDownloads(const honestPlace& place, int tries, const std::string& expected, double linePace);
// The program read at a pace for the seconds.
cell pacedReader(const honestPlace& place, size_t perSecond, double seconds, const std::string& expected);
// A stranger's download over the far line, paused 1.3 s after 2 MB, while the calling thread (in the server's
// network) watches whether its send buffer at the server was raised.
cell farDownload(const honestPlace& place, const std::string& expected, double farSeconds);
// From the shop's address first one download that goes as `first` says, then 8 downloads of the shop and 8 of
// the other shop at once, read as fast as they come:
//   unread     asks for the program and reads nothing, until the server closes it (75 s at the most);
//   paused     reads 300 KB fast, then nothing for 70 s unless the server closes it first, then the rest;
//   slow-line  over the shop's line slowed to 12 kbit/s, until the server closes it (60 s at the most, then the
//              shop gives up); the line then restored.
cell shopAfter(const honestPlace& place, const std::string& first, const std::string& expected, double linePace);

// The seconds of one download alone, read as fast as it comes (far: over the far line, paused as in the table),
// from the calling thread's network; 0 when it did not come whole.
double downloadAlone(const honestPlace& place, const std::string& expected, bool far);
