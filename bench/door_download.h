// The program's download (command 0) by one shop over its line, each case on a line and a server program of
// its own, the cases side by side:
//   line    a line of the given rate (64 kbit/s), the reply read as fast as it comes;
//   outage  the same line, cut for 3.5 s (every packet dropped) when half of the reply has come;
//   reader  an unshaped line, the reply read 8 KB a second, with the system's default receive buffer.
// Prints a row for each: whether the reply came whole (every byte as the file holds it), the bytes that
// came, the seconds from the connect to its end, and how it ended.
#pragma once

#include "bench/door_options.h"

void measureDownloads(const options& o);
