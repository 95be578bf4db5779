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
// A figure of the system's TCP sockets (the word after `name` on the line "TCP: ..." of /proc/net/sockstat:
// "orphan", "mem", ...), of every network namespace together; 0 when it is not there.
double systemTcpFigure(const char* name);
// The system's TCP memory (mem, in pages of 4 KB), in bytes.
double systemTcpBytes();
// A command's output, whole.
std::string commandOutput(const std::string& command);
