// How many connections a second the server's accept loop takes, beside the most the machine takes: clients
// that connect as fast as they can against a bare accept loop and against the server program, each pinned to
// processors of its own.
//
// The accepting side, pinned to --server-cpus=4-7 (a process's threads inherit it):
//   - a bare loop, forked from the benchmark, that listens (a queue of 1,024, as the server's before, and of 4,096)
//     and does nothing but accept and close: blocking accept4 calls, or a nonblocking listener woken by epoll
//     and drained until EAGAIN, as the server's accept loop is;
//   - the server program (and --before=PATH beside it), started as the other measurements start it, with 8
//     logins allowed.
// The clients: --threads=8 threads pinned to --client-cpus=0-3 in turn, each keeping --in-flight=256
// nonblocking connects under way, every one from a source address it binds, 127.0.0.2 on, spread over
// --addresses as the strangers are (each: every connection under way or held at once from an address of its
// own). A connect not through within 100 ms is given up and counted as failed: the full listen queue drops
// the SYN, and the client's system would send it again only after a second. While the queue is full every
// new connect waits out that time, so that it takes many under way to fill the queue again as soon as it has
// room (with a few a thread the queue runs dry between bursts, and the accept loop waits).
//
// The crowds (--accept-rate=connect-close,silent, both when none is named):
//   connect-close  each connection is closed as soon as its connect is through; a row for each bare loop and
//                  each server program;
//   silent         each connection is held without a byte sent until the server closes it (a read gives 0,
//                  or ECONNRESET for a reset), then connected again, at most --hold=256 a thread; the server
//                  program under a limit of 1,024 open files (or --file-limit); meanwhile ADMIN's whole login
//                  (connect, login, logout) from 127.0.0.1 every 100 ms, each waiting 20 s at most.
// The crowd works for a second before the --seconds=10 measured. Per row: the connects through a second, the
// connects failed a second, the SYNs that the full listen queue dropped a second (the system's TcpExt
// ListenOverflows and ListenDrops), the connections that the accepting side closed with a reset a second
// (TcpExt TCPAbortOnData and TCPAbortOnClose: the clients close none so), the connect times of those through
// (p50, p99: they include the client thread's own round), the processor time of the accepting process and of
// its busiest thread (near all of one processor: the accept loop was the limit, not the clients), and how busy
// the server's and the clients' processors were, whoever used them. The measurement runs in a network
// namespace of its own when it may (as root), so that the system's counters are its own. On a machine busy with
// other work, --realtime runs the accepting side under SCHED_FIFO (priority 1; the system keeps a twentieth of
// each second for the others) and the clients at nice -20, so that the figures are the loops' and not the
// others' (as root).
#pragma once

#include "bench/door_options.h"

void measureAcceptRate(const options& o);
