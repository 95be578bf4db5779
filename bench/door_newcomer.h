// A newcomer's download of the program beside strangers: on a server program started anew for each kind of
// stranger and each number of logins allowed, the strangers (--count of them, 1,100 when not given, from
// --addresses) work for 5 s, then a counter from 127.0.0.1, which no stranger shares, asks for the program
// without a login and reads it as fast as it comes, --tries times one after another a second apart; with
// --together=K, K such counters from 127.0.0.1 at the same moment each time (a shop's counters behind its
// router). Each gives up after the timeout with nothing come. Prints a row for each download: whether the
// reply came whole, the bytes that came, the seconds from the request to its end, and how it ended.
#pragma once

#include "bench/door_options.h"

void measureNewcomerDownloads(const options& o);
