// The TCP memory that the door benchmark reads: the system's, and that of the sockets of the server's port.
#pragma once

#include <vector>

struct memoryReading {
    double systemPages = 0;        // "TCP: ... mem N" of /proc/net/sockstat, in pages of 4 KB
    double serverEndBytes = 0;     // the sockets of the server's port at its end: what they received, what
                                   // they queue to send and what they hold in advance (ss: skmem r, w, f)
    double strangersEndBytes = 0;  // the same at the other end (on the loopback both ends are this machine's)
    double serverSockets = 0;      // the server's connected sockets
};

memoryReading readMemory(int port);
// Each figure's median of the readings.
memoryReading medianOf(const std::vector<memoryReading>& readings);
