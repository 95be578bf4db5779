// The sockets of the server's port as the system shows them (ss, of the calling thread's network): their
// state, peer, owner, kernel memory and send buffer.
#pragma once

#include <string>
#include <vector>

struct portSocket {
    std::string state;  // as ss names it: ESTABLISHED, FIN-WAIT-1, ...
    std::string peer;   // address:port
    bool owned = true;  // a process holds it (not inode 0)
    double bytes = 0;   // skmem r + w + f: received, queued to send, held in advance
    double sendBuffer = 0;  // skmem tb: the send buffer (twice what SO_SNDBUF was given)
};

// The sockets whose port on the side ("sport" or "dport") is the port.
std::vector<portSocket> socketsAt(int port, const char* side);
// The system's TCP memory (TCP: ... mem N of /proc/net/sockstat, in pages of 4 KB), in bytes: the sockets of
// every network namespace together.
double systemTcpBytes();
// A command's output, whole.
std::string commandOutput(const std::string& command);
