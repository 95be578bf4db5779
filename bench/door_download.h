// The program's download (command 0) by one shop over its line, each case on a line and a server program of
// its own, the cases side by side:
//   line    a line of the given rate (64 kbit/s), the reply read as fast as it comes;
//   outage  the same line, cut (every packet dropped) when half of the reply has come, for each of the
//           outages' lengths (3.5 s) a case;
//   reader  an unshaped line, the reply read 8 KB a second, with the system's default receive buffer;
//   far     a fast line with a long round trip (100 Mbit/s, for each round trip, 150 and 300 ms, two cases):
//           the reply read as it comes by a stranger, and by a counter that logs in as ADMIN first.
// Prints a row for each: whether the reply came whole (every byte as the file holds it), the bytes that
// came, the seconds from the request to its end, and how it ended.
#pragma once

#include "bench/door_options.h"

void measureDownloads(const options& o);
