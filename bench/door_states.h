// The memory that the server's port holds in every TCP state beside strangers: on a server program started
// anew for each kind of stranger and each number of logins allowed, the strangers (--count of them, 1,100
// when not given, from --addresses) work for --seconds; every second the sockets of the server's port (ss -tmnea
// with a filter on the port as the source) are read: per state their number and the kernel memory they hold
// (skmem: what they received, queue to send and hold in advance, r + w + f); of them those the server has
// already closed (no owning process: inode 0, in a state other than TIME-WAIT or SYN-RECV); the strangers'
// ends of the connections; the system's orphans and TCP memory (/proc/net/sockstat); and the files the server
// program holds open (/proc/PID/fd). Prints each figure at the end of the time and at its peak (the most of
// any reading).
#pragma once

#include "bench/door_options.h"

void measurePortStates(const options& o);
