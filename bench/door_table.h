// The door's table (--table): every honest client beside every crowd of strangers, each crowd from one address,
// from as many addresses as keep each just under a fourth of those that may wait (F: the most an address may hold
// before it is a crowd; Q, a quarter of the crowd's number, 250 at most, on asking) and one an address
// (--spreads), on the given server program and on the build before (--before) side by side, so that a change to
// the door that loses a case the build before held shows at once.
//
// Each cell is a server program started anew (logins allowed 8) under --file-limit=512 unless given, where the
// door lets (limit - 256) / 6 clients wait outside, 16 at least, 1,024 at most (a limit of 0: the program's own,
// which it raises to its hard limit), in a network of its own (door_network.h): the server, the strangers and the
// shop each in a network namespace, joined by veth pairs of MTU 1,500 with nothing segmented or merged, the
// shop's line shaped to --shop-mbit=50; with --loopback[=kinds], the rows of those crowds again with everything
// on the server's loopback (as the table ran before: a loopback's 64 KB segments, which no shop's line has). ADMIN
// logs in once from the shop's address and out again (its counter has logged in before), the crowd (--count
// strangers of the row's kind, three times the clients that may wait when not given) works for 3 s, then the
// column's honest client from the shop's address (door_honest.h tells how each is judged):
//   whole        ADMIN's login in one write, as the counter program sends it, and the logout; --tries of them,
//                0.1 s apart;
//   halves       the same login in two halves 0.25 s apart from the connect on; --tries of them;
//   shop         a shop's 8 counters for --cell-seconds, each going round (a login, 5 gets of ADMIN's own record
//                0.2 s apart, the logout, again);
//   newcomer     the program's download without a login, read as fast as it comes; --tries of them, 0.1 s apart;
//   far          a stranger's download of the program over a far line (door_line.h: --far-mbit=100 and the first
//                --far-rtt, 150 ms, MTU 1500), read as fast as it comes but for one pause of 1.3 s after 2 MB; and
//                whether its socket's send buffer at the server was raised (ss every 200 ms), before the pause and
//                after it;
//   reader-4k, reader-8k, reader-16k  the program asked for and read at 4, 8 or 16 KB a second for --cell-seconds:
//                "served" when the connection still stands and gave the pace over its last 2 s. A reset is seen
//                at once (the socket's TCP state), not only once the reader has drained what its socket holds;
//   after-unread, after-paused, after-slow-line  what the door's memory of an address could misjudge: one
//                download of the shop's own that never reads, or that pauses 70 s after 300 KB, or over the shop's
//                line slowed to 12 kbit/s (the line then restored), each until the server closes it; then the
//                shop's 8 downloads and another shop's 8 at once, read as fast as they come.
// The far and the after- columns run beside the crowds that take replies (replyKinds) unless --far-every-row; the
// slow line has no loopback. The columns whole, halves and newcomer share one program; every other column has one
// of its own. --parallel programs work at once, the longest cells first, the two builds' cells of a row and column
// side by side. Needs root (the namespaces).
//
// Before the crowds, the lines alone: 3 downloads over the shop's line and 3 over the far line of each program
// with no crowd; the best program's median is the line's pace that a download must keep half of.
//
// Each cell is run until its verdict is stable: a cell the two programs held differently runs again for both
// until each has 3 runs, a cell whose runs went either way on a program 2 runs more while they do (a cell held by
// neither once more with --confirm-neither), --confirm=4 runs more at the most. Prints the lines' paces, a table
// for each program, a row for each crowd and spread, a column for each honest client (the first run, and how many
// of its runs held where it ran again), then the cells that the two programs held differently beyond chance over
// their runs (a one-sided Fisher's exact test, once in 20): a cell held by the build before and not by the program
// is LOST; those held differently within chance; the cells of each program whose runs went either way; the cells
// held by neither; those whose logins met a connect of more than a second; the table's time and the load averages
// over it.
#pragma once

#include <sys/resource.h>

#include <string>
#include <vector>

#include "bench/door_options.h"

// The rows' crowds, in the table's order.
const std::vector<std::string> tableKinds = {"silent",       "silent-90ms",     "silent-stream", "connect-close",
                                             "trickling",    "trickling-0.9s",  "stalling",      "pipelined-guesses",
                                             "never-reads",  "stops-at-300k",   "slow-1k",       "slow-1k-at-once",
                                             "slow-1k-once", "slow-2k-at-once", "chunks-0.9s",   "chunks-7.9s"};
const std::vector<std::string> tableColumns = {"whole",        "halves",       "shop",           "newcomer",
                                               "far",          "reader-4k",    "reader-8k",      "reader-16k",
                                               "after-unread", "after-paused", "after-slow-line"};
// The crowds that take replies, beside which the far and the after- columns run unless --far-every-row.
const std::vector<std::string> replyKinds = {"never-reads",     "stops-at-300k", "slow-1k",
                                             "slow-1k-at-once", "slow-1k-once",  "slow-2k-at-once",
                                             "slow-2k",         "chunks-0.9s",   "chunks-7.9s"};
// --spreads: a quarter of the crowd's number (Q), and as many addresses as keep each under a fourth of those that
// may wait (F).
const int quarterSpread = -2;
const int underAFourthSpread = -3;

// The clients that the door lets wait outside under a limit of open files (connection_queue.h).
int clientsWaitingUnder(rlim_t files);

void measureTable(const options& o);
