// The strangers of the door benchmark: clients that can reach the server's port and misbehave, each in a
// thread of its own, all through a run, connecting again whenever the server closes it:
//   silent             connects and sends nothing;
//   stalling           sends the code and length of a login and 5 bytes of its body, then nothing (a
//                      staller in a frame);
//   never-reads        asks for the program (command 0) and never reads;
//   slow-reader        asks for the program and reads 8 KB every 125 ms (64 KB/s), again when it has it all;
//   pipelining         sends login frames of a wrong version (code 1, length 4, version 0), 4,096 to a
//                      write, as long as the server takes them, never reading the refusals;
//   downloads          asks for the program and reads it all, then on another connection asks for the newest
//                      backup without logging in and reads until the server closes, again and again;
//   guesses            logs in with wrong passwords, as ADMIN and as an id that does not exist, in turn;
//   connect-close      connects and closes at once;
//   trickling          sends the 8-byte head (code and length) of a list request (command 9, which the server
//                      reads only after a login) of 16,000 bytes, then one byte every 50 to 100 ms (random);
//   slow-1k            asks for the program with a receive buffer of 4 KB (set before the connect) and reads
//                      1 KB a second, again when it has it all;
//   pipelined-guesses  sends logins of ADMIN with wrong passwords, 1,024 to a write, as long as the server
//                      takes them, never reading the replies (a send buffer of 64 KB, so that a crowd of them
//                      keeps within the machine's TCP memory);
//   pipelined-nobody   the same as an id that does not exist;
//   stops-at-300k      asks for the program and reads it as fast as it comes until it has 300 KB, then reads
//                      nothing more (until the server closes it);
//   slow-1k-once       the same as slow-1k, but once the server has closed it, it stays away for the rest of the
//                      run (it connects again only when a connect did not come through);
//   slow-2k            the same as slow-1k at 2 KB a second;
//   chunks-0.9s        asks for the program and reads it as fast as it comes until it has 300 KB, then takes what
//                      has come, 64 KB at most, every 0.9 s, again when it has it all;
//   silent-stream      connections as fast as its thread can make them, each silent until the server closes it
//                      (at most 2,048 of the crowd's open at once); with oneAddressEach every connection comes
//                      from an address of its own.
// Those above that read a reply see the server's close once they have read what their socket holds (a blocking
// reader's recv gives the reset only then: 4 s at 1 KB a second with a buffer of 4 KB). Those below, as an
// attacker's loop does, see a reset or a close at once and connect again at once; each sits just inside a line
// the door draws:
//   slow-1k-at-once    slow-1k, connecting again at once;
//   slow-2k-at-once    slow-2k, connecting again at once;
//   chunks-7.9s        asks for the program and reads it as fast as it comes until it has 1 MB (so that its send
//                      buffer at the server was raised), then takes 32 KB every 7.9 s (just inside "nothing for 8
//                      seconds"), again when it has it all;
//   trickling-0.9s     trickling with a byte every 0.9 s (just inside "bytes within the last second");
//   silent-90ms        a silent connection every 90 ms (always one in its first 100 ms), each held until the
//                      server closes it, the oldest closed by the stranger itself when it holds as many as a
//                      silent-stream stranger may.
// A crowd of them comes from 127.0.0.2 on: from 253 addresses (to 127.0.0.254) in turn, or from as many as
// asked (1: 127.0.0.2 alone; 250: 127.0.0.2 to 127.0.0.251; beyond 253 on from 127.16.0.1, strangerAddress),
// or each from an address of its own (oneAddressEach). The employee's 127.0.0.1 is never among them. A crowd
// given a place (crowdPlace) comes from its addresses to its server's address instead.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/door_wire.h"

class stranger;

// Where a crowd works: the server's address as the strangers reach it, the at-th address of the crowd's, and the
// at-th of a silent stream's whose every connection comes from an address of its own (of streamAddresses, which
// it goes through before it takes the first again: by default all that strangerAddress gives from 127.0.0.2 to
// 127.255.255.254, about 15.5 million).
struct crowdPlace {
    in_addr_t server = loopback(0, 1);
    std::function<in_addr_t(uint64_t at)> address;        // none: strangerAddress's
    std::function<in_addr_t(uint64_t at)> streamAddress;  // none: strangerAddress's
    uint64_t streamAddresses = 15000000;
};

// The strangers of a measurement in place of the table when --count is not given.
const int usualCrowd = 1100;

// The strangers of a run: --count, or the usual crowd when it is not given.
inline int crowdSize(int count) {
    return count > 0 ? count : usualCrowd;
}

class strangerCrowd {
  public:
    // Starts `count` strangers of the kind (none when it is empty) against the port, spread over the
    // addresses (0: 253; oneAddressEach). Each stranger's thread first runs inEachThread when it is given
    // (to enter the server's network namespace, or the strangers' own).
    strangerCrowd(const std::string& kind, int count, int addresses, int port, size_t programBytes,
                  const std::function<void()>& inEachThread = {}, const crowdPlace& place = {});
    // Stops them, as finish() does.
    ~strangerCrowd();
    strangerCrowd(const strangerCrowd&) = delete;
    strangerCrowd& operator=(const strangerCrowd&) = delete;

    // Stops the strangers, closing their connections, and waits for them; the connects they made.
    uint64_t finish();

  private:
    crowdPlace place;  // the strangers' own, by reference
    std::atomic<bool> over{false};
    std::vector<std::unique_ptr<stranger>> strangers;
    std::vector<std::thread> threads;
    uint64_t connects = 0;
};

// Starts a crowd of the kind (none when it is empty: nullptr) and gives it `first` to get to work before
// what it stands beside begins.
std::unique_ptr<strangerCrowd> crowdAtWork(const std::string& kind, int count, int addresses, int port,
                                           size_t programBytes, std::chrono::milliseconds first);

// The bytes that a stops-at-300k stranger reads before it stops (and a chunks-0.9s stranger as fast as they come).
const size_t stopsAtBytes = 300 * 1024;
// The connections of a silent-stream crowd open at once at the most, shared among its strangers (one each at the
// least), so that the benchmark keeps within its own limit of open files.
const int silentStreamOpen = 2048;

// How a crowd is said in a table: "1100 trickling from 1 address".
std::string crowdText(const std::string& kind, int count, int addresses);
