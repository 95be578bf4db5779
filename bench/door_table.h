// The door's table (--table): every honest client beside every crowd of strangers, each crowd from one address,
// from a quarter of its number of addresses (250 at most: about 4 strangers an address) and one an address
// (--spreads), on the given server program and on the build before (--before) side by side, so that a change to
// the door that loses a case the build before held shows at once.
//
// Each cell is a server program started anew (logins allowed 8) under --file-limit=512 unless given, where the
// door lets (limit - 256) / 6 clients wait outside, 16 at least, 1,024 at most (a limit of 0: the program's own,
// which it raises to its hard limit). ADMIN logs in once from 127.0.0.1 and out again (its counter has logged in
// before), the crowd (--count strangers of the row's kind, three times the clients that may wait when not
// given) works for 3 s, then the column's honest client, from 127.0.0.1 (the far download from its line's shop
// end), each step of a login waiting 5 s at the most:
//   whole        ADMIN's login in one write, as the counter program sends it, and the logout; --tries of them,
//                0.1 s apart;
//   halves       the same login in two halves 0.25 s apart from the connect on; --tries of them;
//   shop         a shop's 8 counters behind 127.0.0.1 for --cell-seconds, each going round as door_shop.h
//                tells (a login, 5 gets of ADMIN's own record 0.2 s apart, the logout, again);
//   newcomer     the program's download without a login, read as fast as it comes; --tries of them, 0.1 s apart;
//   far          a stranger's download of the program over a far line (door_line.h: --far-mbit=100 and the first
//                --far-rtt, 150 ms), read as fast as it comes but for one pause of 1.3 s after 2 MB, the crowd
//                on the loopback of the server's network; and whether its socket's send buffer at the server was
//                raised (ss every 200 ms), before the pause and after it. Needs root. It runs beside the crowds
//                that read replies (farKinds) unless --far-every-row;
//   reader-4k, reader-8k, reader-16k  the program asked for and read at 4, 8 or 16 KB a second for --cell-seconds:
//                "served" when the connection still stands and gave the pace over its last 2 s. A reset is seen
//                at once (the socket's TCP state), not only once the reader has drained what its socket holds.
// The columns whole, halves and newcomer share one program; every other column has one of its own. --parallel
// programs work at once, the two builds' cells of a row and column side by side.
//
// A group of cells (a program's columns) with a cell that the build before held and the program did not runs
// again for both, two runs at a time while most of its runs still differ so, --confirm=4 runs more at the most,
// so that what a busy machine or a ranking that goes either way did once shows as such. Prints a table for each
// program, a row for each crowd and spread, a column for each honest client (the table's run, and how many of its
// runs held where it ran again), then the cells that the two programs held differently in most of their runs, and
// in half of them at least: a cell held (every login logged in and no request lost, every download whole, the
// readers served, the far download whole and raised) by the build before and not by the program is LOST. Cells
// whose runs went either way are listed apart.
#pragma once

#include <sys/resource.h>

#include <string>
#include <vector>

#include "bench/door_options.h"

// The rows' crowds, in the table's order.
const std::vector<std::string> tableKinds = {"silent",        "trickling",       "stalling",    "pipelined-guesses",
                                             "never-reads",   "slow-1k-once",    "slow-1k",     "slow-2k",
                                             "stops-at-300k", "chunks-0.9s",     "connect-close", "silent-stream"};
const std::vector<std::string> tableColumns = {"whole", "halves",    "shop",      "newcomer",
                                               "far",   "reader-4k", "reader-8k", "reader-16k"};
// The crowds beside which the far download runs unless --far-every-row: those that take replies.
const std::vector<std::string> farKinds = {"never-reads", "slow-1k-once",  "slow-1k",
                                           "slow-2k",     "stops-at-300k", "chunks-0.9s"};

// The clients that the door lets wait outside under a limit of open files (connection_queue.h).
int clientsWaitingUnder(rlim_t files);

void measureTable(const options& o);
