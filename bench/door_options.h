// The door benchmark's options (door_bench.cpp tells what each does).
#pragma once

#include <sys/resource.h>

#include <cstddef>
#include <string>
#include <vector>

const std::vector<std::string> allKinds = {"silent",    "stalling",         "never-reads",      "slow-reader",
                                           "pipelining", "downloads",        "guesses",          "connect-close",
                                           "trickling",  "slow-1k",          "pipelined-guesses", "pipelined-nobody",
                                           "stops-at-300k",
                                           // Those the door's table (--table) brought.
                                           "slow-1k-once", "slow-2k", "chunks-0.9s", "silent-stream",
                                           // Those that see a reset at once, and sit just inside the door's lines.
                                           "slow-1k-at-once", "slow-2k-at-once", "chunks-7.9s", "trickling-0.9s",
                                           "silent-90ms"};
const std::vector<std::string> allDownloads = {"line", "outage", "reader", "far"};
// What --download alone runs.
const std::vector<std::string> usualDownloads = {"line", "outage", "reader"};
const std::vector<std::string> allPieces = {"pieces", "pieces-bursts", "whole-late", "whole"};
// What --pieces alone runs: beside bursts, and beside strangers.
const std::vector<std::string> piecesBesideBursts = {"pieces", "pieces-bursts", "whole-late"};
const std::vector<std::string> piecesBesideStrangers = {"pieces", "whole-late", "whole"};
// The crowds of --accept-rate (door_accept.h).
const std::vector<std::string> allAcceptCrowds = {"connect-close", "silent"};

struct options {
    std::string program;
    double seconds = 10;
    int intervalMs = 50;
    int timeoutSeconds = 20;
    std::vector<std::string> kinds = allKinds;
    bool kindsGiven = false;  // --kinds was given: the modes in place of the table have strangers
    std::vector<int> multiples = {2, 10, 100};
    int count = 0;      // the strangers of a run, in place of the multiples of the slots; 0: the multiples
    int addresses = 0;  // the strangers' (and bursts') addresses from 127.0.0.2 on; 0: 253; oneAddressEach
    std::vector<int> limits = {1, 8};
    size_t programBytes = 5 << 20;
    bool baseline = true;
    bool memory = false;
    std::vector<int> bursts;  // the silent connections of each burst before the employee's time
    int fileLimit = 0;        // the program's limit of open files, soft and hard; 0: the benchmark's own
    std::vector<std::string> downloads;
    int lineKilobits = 64;
    int lineQueueBytes = 6000;  // four full packets; what comes beyond them is dropped
    std::vector<double> outageSeconds = {3.5};  // an outage case for each
    std::vector<int> farRoundTripsMs = {150, 300};
    int farMegabits = 100;
    bool newcomer = false;
    int newcomerKilobytes = 0;  // the newcomer reads so many KB a second; 0: as fast as they come
    bool states = false;
    int together = 0;      // logins (or with --newcomer downloads) at once from one address, --tries times
    int shopCounters = 0;  // a shop's counters behind one address, each logging in and out for --seconds
    std::vector<std::string> pieces;
    int tries = 10;
    // --accept-rate: the accept loop's connections a second beside a bare loop's (door_accept.h).
    std::vector<std::string> acceptCrowds;  // the crowds measured; none: not measured
    int threads = 8;                        // the client threads
    int inFlight = 256;                     // the connects that each has under way at once
    int hold = 256;                         // the silent connections that each holds at most
    std::string clientCpus = "0-3";
    std::string serverCpus = "4-7";
    std::string before;  // a second server program measured beside the first
    bool realtime = false;  // the accepting side under SCHED_FIFO, the clients at nice -20
    // --table: every honest client beside every crowd, the program's cells beside --before's (door_table.h).
    bool table = false;
    bool fileLimitGiven = false;        // --file-limit was given (the table's own is 512 otherwise)
    double cellSeconds = 8;             // the table's readers' and shop's time in each cell
    int parallel = 8;                   // the table's servers at work at once
    std::vector<int> spreads;           // the table's spreads of each crowd; none: its usual ones
    std::vector<std::string> columns;   // the table's honest clients; none: all of them
    bool farEveryRow = false;           // the far and the after- columns beside every crowd, not only the readers
    std::vector<std::string> loopbackKinds;  // the table's crowds whose rows run on the loopback too
    // The table's shop's line: one a shop has, slow enough that a busy machine keeps its pace.
    int shopMegabits = 50;
    int confirmRuns = 4;                // the runs again, at the most, of cells that the two programs held apart
    bool confirmNeither = false;        // a cell held by neither runs once more
    // The limit of open files that the program starts with: --file-limit, or the one this benchmark was
    // started with (it raises its own for the strangers' sockets).
    rlimit programFiles{};
};
