// The door benchmark's options (door_bench.cpp tells what each does).
#pragma once

#include <sys/resource.h>

#include <cstddef>
#include <string>
#include <vector>

const std::vector<std::string> allKinds = {"silent",    "stalling",         "never-reads",      "slow-reader",
                                           "pipelining", "downloads",        "guesses",          "connect-close",
                                           "trickling",  "slow-1k",          "pipelined-guesses", "pipelined-nobody",
                                           "stops-at-300k"};
const std::vector<std::string> allDownloads = {"line", "outage", "reader", "far"};
// What --download alone runs.
const std::vector<std::string> usualDownloads = {"line", "outage", "reader"};
const std::vector<std::string> allPieces = {"pieces", "pieces-bursts", "whole-late", "whole"};
// What --pieces alone runs: beside bursts, and beside strangers.
const std::vector<std::string> piecesBesideBursts = {"pieces", "pieces-bursts", "whole-late"};
const std::vector<std::string> piecesBesideStrangers = {"pieces", "whole-late", "whole"};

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
    // The limit of open files that the program starts with: --file-limit, or the one this benchmark was
    // started with (it raises its own for the strangers' sockets).
    rlimit programFiles{};
};
