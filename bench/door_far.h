// The program's download over a far line (--download=far with --kinds) beside a crowd of strangers on the
// server's own network: for each round trip (--far-rtt) a far line of --far-mbit as the far branch has it
// (door_line.h), the server program started in the line's server end, and the strangers of each kind given by
// --kinds (--count of them, 1,100 when not given, from --addresses) on the loopback of that network, given 5 s
// before the first download. Then --tries times, one after another a second apart, a download from the shop's
// end without a login, and one by a counter that logs in as ADMIN first, each read as fast as it comes. While
// each goes on, the sockets of the server's port are read every 200 ms (ss in the server's network): the
// send buffer of the download's socket at the server (ss's skmem tb, twice what SO_SNDBUF was given), the
// first read and the most, and when it first grew; the strangers' send buffers at the last reading, counted by
// size; the memory of the port's sockets (skmem r + w + f), at its most; and the system's TCP memory
// (/proc/net/sockstat: both ends, every namespace and the machine's other work), at its most. Runs as root, as
// the far branch.
#pragma once

#include "bench/door_options.h"

void measureFarBesideCrowd(const options& o);
