/*
 * Measures one server program, or two side by side, while crowds of misbehaving clients work
 * against it, and prints what an honest client gets as tables. measureTable turns the options into
 * a plan of rows (crowds), columns (measurements) and jobs, where a job is one started program
 * with one crowd and the columns measured on it. The lines without a crowd are measured first,
 * since the jobs judge downloads by the pace found there. Worker threads then take jobs from the
 * shared plan, whose job list may grow only between two calls of runJobs. With two programs,
 * rounds of repeated runs follow while a cell's verdict is unsettled, and the reports are printed
 * after the last of them.
 */
#include "bench/door_table.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/door_figures.h"
#include "bench/door_honest.h"
#include "bench/door_line.h"
#include "bench/door_network.h"
#include "bench/door_server.h"
#include "bench/door_stranger.h"
#include "bench/door_wire.h"
#include "bench/temp_folder.h"

namespace {

const int tableLogins = 8;  // the shop's counters log in together
// How long a crowd works before the first column is measured, so that the honest client meets a
// crowd already connected and not one still arriving.
const std::chrono::seconds crowdFirst{3};
const int loginTimeoutSeconds = 5;
// An odd number, so that the median is one of the downloads itself: of three, the middle one.
const int aloneTries = 3;

// One decimal below ten seconds, whole seconds from there on: 3.14 gives "3.1 s", 42.4 gives "42
// s".
std::string secondsText(double seconds) {
    char text[32];
    snprintf(text, sizeof text, seconds < 10 ? "%.1f s" : "%.0f s", seconds);
    return text;
}

// A megabyte is 1,048,576 bytes here, while the lines are given in megabits of the network's kind:
// 1,500,000 bytes a second, which is 12 Mbit/s, reads "1.4 MB/s".
std::string paceText(double bytesPerSecond) {
    char text[32];
    snprintf(text, sizeof text, "%.1f MB/s", bytesPerSecond / (1 << 20));
    return text;
}

double secondsSince(benchClock::time_point from) {
    return std::chrono::duration<double>(benchClock::now() - from).count();
}

bool among(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// ---- the plan ----

struct tableRow {
    std::string kind;
    int spread;     // as --spreads gives it
    int addresses;  // as strangerCrowd takes them: a number, or oneAddressEach
    // Part of the row's identity besides the crowd: the same kind and spread can stand in the
    // table twice, once with this set.
    bool loopback;
};

// One program started for a row's crowd, and the columns of a group measured on it.
struct tableJob {
    int program = 0;  // 0: the program measured, 1: the build before
    // An index into the plan's rows, which must keep their order once jobs exist.
    size_t row = 0;
    int run = 0;  // 0: the table's; from 1 on, the runs again
    // Measured in this order on the same running program, so a later column meets whatever the
    // earlier ones left in it. The whole list also identifies the group when the runs of a job are
    // numbered.
    std::vector<std::string> columns;
    // By column name. It stays empty until the job has run, which is how runsOf tells a finished
    // run from one still to come.
    std::map<std::string, cell> cells;
    // The count of connects and what the program's stop had to say, or the exception's text alone
    // when the job failed.
    std::string notes;
    // The whole job with its network, start, crowd and stop; it stays 0 when the job fails, as
    // runJob sets it last.
    double seconds = 0;
};

// Shared by the worker threads: they read the plan without a lock, write only to the job each has
// taken, and go through the mutex for the load figures. The rows, the pace and the length of the
// job list must therefore stand still while they work.
struct tablePlan {
    // Points at measureTable's argument, so the plan must not outlive that call.
    const options* o = nullptr;
    int count = 0;
    int waiting = 0;
    std::string expected;  // the program's reply
    std::vector<tableRow> rows;
    std::vector<std::string> columns;
    std::vector<tableJob> jobs;
    // Set by measureLinesAlone before the first job starts; every job then judges its downloads by
    // this one figure, whichever program it runs.
    double shopPace = 0;    // bytes a second of a download alone over the shop's line
    double farSeconds = 0;  // a far download alone
    int programs = 1;
    // The 1-minute load average over the table's run.
    std::mutex loads;
    // Starting values beyond any real load, so that the first sample replaces the least one.
    double leastLoad = 1e9, mostLoad = 0;
};

// atof takes the number at the start of the text and ignores what follows it; a text without one
// gives 0.
double loadNow() { return std::atof(loadAverage().c_str()); }

// Called by the workers at the end of their jobs, hence the lock around reading and updating both
// extremes.
void noteLoad(tablePlan& plan) {
    std::lock_guard<std::mutex> lock(plan.loads);
    const double now = loadNow();
    plan.leastLoad = std::min(plan.leastLoad, now);
    plan.mostLoad = std::max(plan.mostLoad, now);
}

// The most strangers an address may hold and stay under a fourth of those that may wait.
int underAFourth(int waiting) { return std::max(1, (waiting - 1) / 4); }

// Turns a spread as the options give it into a number of addresses. The named spreads are handled
// first, because the last line would take them for plain numbers and clamp them.
int addressesOf(int spread, int count, int waiting) {
    if (spread == oneAddressEach) {
        return oneAddressEach;
    }
    // A quarter as many addresses as strangers, within 2 and 250: a crowd of 400 comes from 100
    // addresses, one of 1,100 from 250 instead of 275.
    if (spread == quarterSpread) {
        return std::clamp(count / 4, 2, 250);
    }
    // Rounded up, so that no address has to hold more than its share: with 1,024 that may wait, an
    // address holds at most 1023 / 4 = 255, and 3,072 strangers need (3072 + 254) / 255 = 13
    // addresses.
    if (spread == underAFourthSpread) {
        const int each = underAFourth(waiting);
        return std::max(1, (count + each - 1) / each);
    }
    // No more addresses than strangers, as the rest would stay idle, and at least one.
    return std::max(1, std::min(spread, count));
}

std::string rowText(const tablePlan& plan, const tableRow& row) {
    const int spread = addressSpread(row.addresses, plan.count);
    std::string text = row.addresses == oneAddressEach ? "one an address"
                       : spread == 1                   ? "1 address"
                                                       : std::to_string(spread) + " addresses";
    // The figure is rounded up, so it is the most that one address holds: 3,072 strangers from 13
    // addresses give "237 each", though some hold 236.
    if (row.spread == underAFourthSpread && spread > 1) {
        text += " (" + std::to_string((plan.count + spread - 1) / spread) + " each)";
    }
    return text + (row.loopback ? ", loopback" : "");
}

bool takesReplies(const std::string& kind) { return among(replyKinds, kind); }

// Whether the column runs beside the row.
bool columnBeside(const tablePlan& plan, const tableRow& row, const std::string& column) {
    // rfind from position 0 can only match at the start, so this tests for the prefix.
    const bool replyColumn = column == "far" || column.rfind("after-", 0) == 0;
    // The download columns are measured only beside crowds that ask for the program themselves,
    // unless the options want them beside every row.
    if (replyColumn && !plan.o->farEveryRow && !takesReplies(row.kind)) {
        return false;
    }
    return !(row.loopback && column == "after-slow-line");
}

// Preparing a folder (the server's core is one to a process) and starting a program on a port free a moment ago
// go one at a time.
std::mutex startingServers;
// Numbers the networks of this process. It is atomic because jobs on several threads make networks
// at once and each must get a number of its own.
std::atomic<int> networksMade{0};

// A program started in a network of the row's (with the far line when asked), ADMIN's login once from the shop;
// work(place) then, and the notes of the program's stop.
void withServer(const tablePlan& plan, int program, const tableRow& row, bool far, bool crowd,
                const std::function<void(const honestPlace&, const tableNetwork&)>& work, std::string& notes) {
    const options& o = *plan.o;
    networkPlan np;
    np.loopback = row.loopback;
    // Without a crowd the network needs no stranger addresses; with one address each, it needs as
    // many as there are strangers.
    np.strangerAddresses =
        crowd ? (row.addresses == oneAddressEach ? plan.count : addressSpread(row.addresses, plan.count)) : 0;
    // A silent stream with an address for each connection goes through far more addresses than it
    // has strangers, so a number of addresses would not do for it.
    np.anyAddress = crowd && row.kind == "silent-stream" && row.addresses == oneAddressEach;
    np.shopMegabits = o.shopMegabits;
    np.far = far;
    np.farMegabits = o.farMegabits;
    // The table uses only the first of the round trips given, so the list must not be empty.
    np.farRoundTrip = ms(o.farRoundTripsMs.front());
    // Declared before the server and the strangers, so it is destroyed after them; the place and
    // the crowd's functions hold references to it.
    const tableNetwork network(++networksMade, np);
    // Moves the calling thread itself into the server's namespace, where the program is then
    // started. The caller must therefore be a thread that can be given up afterwards.
    network.enterServer();
    const std::string& path = program == 0 ? o.program : o.before;
    inTempFolder("sudora-door", [&](const std::string& folder) {
        keepFolderUntilSignal(folder);
        // A guard, so that the folder is forgotten on an exception too. It stands before the
        // server and so acts only after the server's object is gone.
        struct forget {
            const std::string& folder;
            ~forget() { forgetFolder(folder); }
        } forgetting{folder};
        // Held by pointer because it is constructed inside the short block under the lock but has
        // to live until the end of the work.
        std::unique_ptr<startedServer> server;
        {
            // The lock covers the preparation and start only; the measuring afterwards runs in
            // parallel with the other jobs.
            std::lock_guard<std::mutex> lock(startingServers);
            server = std::make_unique<startedServer>(path, folder, tableLogins, o.programBytes, o.programFiles);
        }
        honestPlace place;
        place.port = server->port;
        place.server = network.serverForShop();
        place.shop = network.shopAddress();
        place.other = network.otherShopAddress();
        place.network = &network;
        std::string failure;
        // A thread for this one login, because entering the shop's namespace changes the thread
        // that does it, and this one has to stay in the server's. It is joined at once, so the
        // login is over before the crowd starts.
        std::thread([&] {
            try {
                network.enterShop();
                logInOnceBefore(place.port, loginTimeoutSeconds, place.shop, place.server);
            } catch (const std::exception& e) {
                // An exception that left the thread's function would end the whole process, so its
                // text is carried out and thrown again after the join.
                failure = e.what();
            }
        }).join();
        if (!failure.empty()) {
            throw std::runtime_error(failure);
        }
        // Declared after the server, so that if the work throws, the destructor stops the
        // strangers before the server goes.
        std::unique_ptr<strangerCrowd> strangers;
        if (crowd) {
            crowdPlace where;
            where.server = network.serverForCrowd();
            where.address = [&network](uint64_t at) { return network.strangerAddressAt(at); };
            where.streamAddress = [&network](uint64_t at) { return network.streamAddressAt(at); };
            where.streamAddresses = network.streamAddresses();
            // Each stranger's thread enters the crowd's side of the network first, as threads
            // begin in the namespace of the thread that starts them, here the server's.
            strangers = std::make_unique<strangerCrowd>(
                row.kind, plan.count, row.addresses, place.port, o.programBytes, [&network] { network.enterCrowd(); },
                where);
            std::this_thread::sleep_for(crowdFirst);
        }
        work(place, network);
        // The strangers are stopped and joined before the program's stop is noted. When the work
        // throws, neither happens here and the notes stay as they were.
        if (strangers) {
            notes = "the strangers connected " + std::to_string(strangers->finish()) + " times";
        }
        addNote(notes, stopNote(*server->server));
        return 0;
    });
}

// Runs one job from its network to the program's stop and fills its cells. It throws when the
// set-up or a column fails, and runJobs turns that into failed cells. It must run on a thread of
// its own, because withServer moves that thread into a namespace.
void runJob(const tablePlan& plan, tableJob& job) {
    const options& o = *plan.o;
    const tableRow& row = plan.rows[job.row];
    // The far line is built only for the group made of this column alone, which is why
    // measureTable never groups it with others.
    const bool far = job.columns == std::vector<std::string>{"far"};
    const double shopPace = plan.shopPace;
    const auto started = benchClock::now();
    withServer(
        plan, job.program, row, far, true,
        [&](const honestPlace& place, const tableNetwork&) {
            for (const std::string& column : job.columns) {
                cell c;
                if (column == "whole") {
                    c = wholeLogins(place, o.tries);
                } else if (column == "halves") {
                    c = loginsInHalves(place, o.tries);
                } else if (column == "shop") {
                    c = shopRounds(place, o.cellSeconds);
                } else if (column == "newcomer") {
                    c = newcomerDownloads(place, o.tries, plan.expected, shopPace);
                } else if (column == "far") {
                    c = farDownload(place, plan.expected, plan.farSeconds);
                } else if (column == "after-unread") {
                    c = shopAfter(place, "unread", plan.expected, shopPace);
                } else if (column == "after-paused") {
                    c = shopAfter(place, "paused", plan.expected, shopPace);
                } else if (column == "after-slow-line") {
                    c = shopAfter(place, "slow-line", plan.expected, shopPace);
                } else {
                    // Any name without a branch above is taken for a reader whose pace follows the
                    // first dash: "64k" gives 64, as stoi stops at the letter, and so 65,536 bytes
                    // a second. Without a number there stoi throws and the job counts as failed.
                    const size_t kilobytes = size_t(std::stoi(column.substr(column.find('-') + 1)));
                    c = pacedReader(place, kilobytes * 1024, o.cellSeconds, plan.expected);
                }
                job.cells[column] = c;
            }
        },
        job.notes);
    job.seconds = secondsSince(started);
}

// The lines alone: each program's downloads over the shop's line and over the far line, no crowd; the best
// program's median of each.
void measureLinesAlone(tablePlan& plan, bool far) {
    const options& o = *plan.o;
    // Sized before the threads start, and each thread writes only to the elements of its own
    // program, so no lock is needed.
    std::vector<std::vector<double>> shop(plan.programs), farLine(plan.programs);
    std::vector<std::string> failures(plan.programs);
    std::vector<std::thread> programs;
    for (int p = 0; p < plan.programs; p++) {
        programs.emplace_back([&, p] {
            try {
                std::string notes;
                // The row is a filler: without a crowd its kind and addresses are not used, and
                // only the absence of loopback matters.
                withServer(
                    plan, p, tableRow{"", 1, 1, false}, far, false,
                    [&](const honestPlace& place, const tableNetwork&) {
                        for (int i = 0; i < aloneTries; i++) {
                            shop[p].push_back(downloadAlone(place, plan.expected, false));
                        }
                        for (int i = 0; far && i < aloneTries; i++) {
                            farLine[p].push_back(downloadAlone(place, plan.expected, true));
                        }
                    },
                    notes);
            } catch (const std::exception& e) {
                failures[p] = e.what();
            }
        });
    }
    for (std::thread& t : programs) {
        t.join();
    }
    // Takes its list by value, as it changes and sorts it, while the printed lists keep the order
    // of the downloads.
    auto median = [](std::vector<double> seconds) {
        // A download that did not come whole counts as the slowest.
        for (double& s : seconds) {
            // Times of 4.1, 0 and 3.9 become 3.9, 4.1 and 1e9, with a median of 4.1; with two of
            // three not whole, the median is 1e9 and the program has no pace to offer.
            s = s <= 0 ? 1e9 : s;
        }
        std::sort(seconds.begin(), seconds.end());
        // An empty list, as when the far line was not asked for, gives the same 1e9 as downloads
        // that failed.
        return seconds.empty() ? 1e9 : seconds[seconds.size() / 2];
    };
    std::printf("\nThe lines alone, %d downloads each of each program, no crowd:\n", aloneTries);
    double bestShop = 1e9, bestFar = 1e9;
    for (int p = 0; p < plan.programs; p++) {
        const std::string& path = p == 0 ? o.program : o.before;
        if (!failures[p].empty()) {
            std::printf("- %s: failed: %s\n", path.c_str(), failures[p].c_str());
            continue;
        }
        std::string shopText, farText;
        for (double s : shop[p]) {
            shopText += (shopText.empty() ? "" : ", ") + (s > 0 ? secondsText(s) : std::string("not whole"));
        }
        for (double s : farLine[p]) {
            farText += (farText.empty() ? "" : ", ") + (s > 0 ? secondsText(s) : std::string("not whole"));
        }
        std::printf("- %s: the shop's line (%d Mbit/s) %s%s%s\n", path.c_str(), o.shopMegabits, shopText.c_str(),
                    far ? "; the far line " : "", farText.c_str());
        // The faster program sets the measure for both, so that a slow build is not judged by its
        // own slowness.
        bestShop = std::min(bestShop, median(shop[p]));
        bestFar = std::min(bestFar, median(farLine[p]));
    }
    // Without a pace no download could be judged, so the table ends here, before any crowd is
    // started.
    if (bestShop >= 1e9) {
        throw std::runtime_error("no download came whole over the shop's line alone");
    }
    // Bytes a second from the best median: a reply of 6,000,000 bytes in 4 s makes 1,500,000.
    plan.shopPace = double(plan.expected.size()) / bestShop;
    // Stays 0 when the far line was not asked for, or when no program's median download over it
    // came whole.
    plan.farSeconds = far && bestFar < 1e9 ? bestFar : 0;
    // The last figure counts sixteen downloads sharing the line, each at half of its fair pace: if
    // one alone takes 4 s, that is 16 * 4 / 0.5 = 128 s.
    std::printf(
        "A download holds when whole at half the line's pace at least: the shop's line's %s (%s for the "
        "program's %.1f MB), so %s or more (a download alone %s at the most; 8 of a shop at once beside "
        "another shop's 8, each %s)",
        paceText(plan.shopPace).c_str(), secondsText(bestShop).c_str(), double(plan.expected.size()) / (1 << 20),
        paceText(nearTheLine * plan.shopPace).c_str(), secondsText(bestShop / nearTheLine).c_str(),
        secondsText(16 * bestShop / nearTheLine).c_str());
    if (far) {
        std::printf("; the far download (paused 1.3 s) in %s at the most, twice its %s alone",
                    secondsText(plan.farSeconds / nearTheLine).c_str(), secondsText(plan.farSeconds).c_str());
    }
    std::printf(".\n");
    std::fflush(stdout);
}

// The names must match those in runJob: a name unknown here is described as a reader, just as it
// is measured as one there.
std::string columnTitle(const std::string& column, const options& o) {
    const std::string tries = std::to_string(o.tries);
    const std::string cellSeconds = secondsText(o.cellSeconds);
    if (column == "whole") {
        return "whole login, " + tries + " tries: in 1 s";
    } else if (column == "halves") {
        return "login in halves 0.25 s apart, " + tries + " tries: in 1 s";
    } else if (column == "shop") {
        return "shop of 8 for " + cellSeconds + ": counters served, rounds, slowest round trip";
    } else if (column == "newcomer") {
        return "newcomer's download, " + tries + " tries: whole at half the line's pace";
    } else if (column == "far") {
        return "far download paused 1.3 s after 2 MB: seconds, send buffer";
    } else if (column == "after-unread") {
        return "the shop's 8 after one of its own unread: whole at half the line's pace";
    } else if (column == "after-paused") {
        return "the shop's 8 after one of its own paused 70 s after 300 KB";
    } else if (column == "after-slow-line") {
        return "the shop's 8 after one of its own over 12 kbit/s";
    }
    const std::string kilobytes = column.substr(column.find('-') + 1);
    // Drops the last character, the unit's letter, so a name ending in "64k" is titled "64 KB/s".
    return "reader at " + kilobytes.substr(0, kilobytes.size() - 1) + " KB/s for " + cellSeconds;
}

// ---- the runs of a cell ----

// What a program's cell came to in every run of it: the table's first.
std::vector<const cell*> runsOf(const tablePlan& plan, int program, size_t row, const std::string& column) {
    // The pointers handed back point into the plan's jobs and hold only until that list grows or
    // is sorted again, so callers use them at once.
    std::vector<std::pair<int, const cell*>> runs;
    for (const tableJob& job : plan.jobs) {
        // Jobs still to run have no cell and are passed over, while a failed one has its cell
        // marked as not held and counts as a run.
        if (job.program == program && job.row == row && job.cells.count(column) > 0) {
            runs.emplace_back(job.run, &job.cells.at(column));
        }
    }
    // Repeated runs are sorted by weight within their round, so the order in the list says
    // nothing; by run number, the table's own run comes first, and the reports print its text.
    std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const cell*> cells;
    for (const auto& run : runs) {
        cells.push_back(run.second);
    }
    return cells;
}

int heldIn(const std::vector<const cell*>& runs) {
    return int(std::count_if(runs.begin(), runs.end(), [](const cell* c) { return c->held; }));
}

// Strictly more than half: 2 of 3 is enough, 1 of 2 is not, and a cell without runs is not held.
bool heldMostly(const std::vector<const cell*>& runs) { return !runs.empty() && 2 * heldIn(runs) > int(runs.size()); }

// Once true for a cell it stays true, since further runs only add to both counts.
bool eitherWay(const std::vector<const cell*>& runs) { return heldIn(runs) > 0 && heldIn(runs) < int(runs.size()); }

// The runs a cell should have by now: a cell held differently 3 of each program, one whose runs went either way on
// a program 2 more, one held by neither 2 with --confirm-neither; 1 + --confirm at the most.
int runsWanted(const tablePlan& plan, size_t row, const std::string& column) {
    const std::vector<const cell*> now = runsOf(plan, 0, row, column);
    const std::vector<const cell*> before = runsOf(plan, 1, row, column);
    // A cell that only one program has cannot be compared, so it asks for no more runs. With a
    // single program nothing does.
    if (now.empty() || before.empty()) {
        return 0;
    }
    // The smaller of the two counts, so that a program that is behind is brought level first.
    const int runs = int(std::min(now.size(), before.size()));
    int wanted = runs;
    const bool bothAlike = (heldIn(now) == 0 && heldIn(before) == 0) ||
                           (heldIn(now) == int(now.size()) && heldIn(before) == int(before.size()));
    // One run each, held by one program and not by the other, asks for 3. If those come out 3 of 3
    // against 0 of 3, nothing more is wanted.
    if (!bothAlike) {
        wanted = std::max(wanted, 3);
    }
    if (plan.o->confirmNeither && heldIn(now) == 0 && heldIn(before) == 0) {
        wanted = std::max(wanted, 2);
    }
    // With 2 of 3 against 0 of 3 this asks for 5 runs, then for 7, and so on: a mixed cell never
    // becomes unmixed, so only the limit below ends it.
    if (eitherWay(now) || eitherWay(before)) {
        wanted = std::max(wanted, runs + 2);
    }
    // The table's own run counts as one, so with 4 runs to confirm a cell ends at 5 at the most.
    return std::min(wanted, 1 + plan.o->confirmRuns);
}

std::string tally(const std::vector<const cell*>& runs) {
    return "held in " + std::to_string(heldIn(runs)) + " of " + std::to_string(runs.size());
}

std::string programName(const tablePlan& plan, int program) { return program == 0 ? plan.o->program : plan.o->before; }

void printTable(const tablePlan& plan, int program) {
    const options& o = *plan.o;
    std::printf("\n%s\n\n| crowd | from |", programName(plan, program).c_str());
    for (const std::string& column : plan.columns) {
        std::printf(" %s |", columnTitle(column, o).c_str());
    }
    std::printf("\n|---|---|");
    for (size_t i = 0; i < plan.columns.size(); i++) {
        std::printf("---|");
    }
    std::printf("\n");
    for (size_t r = 0; r < plan.rows.size(); r++) {
        std::printf("| %s | %s |", plan.rows[r].kind.c_str(), rowText(plan, plan.rows[r]).c_str());
        for (const std::string& column : plan.columns) {
            const std::vector<const cell*> runs = runsOf(plan, program, r, column);
            // The text is that of the table's first run, and the tally beside it speaks for the
            // rest. A column that does not run beside this row leaves its cell blank.
            std::string text = runs.empty() ? "" : runs.front()->text;
            if (runs.size() > 1) {
                text += " [" + tally(runs) + "]";
            }
            std::printf(" %s |", text.c_str());
        }
        std::printf("\n");
    }
}

// A cell's words without its figures: "whole, . s, raised till the pause".
std::string wordsOf(const std::string& text) {
    std::string words;
    for (char c : text) {
        // Only digits are dropped; dots, units and spaces stay and count in the comparison, so
        // "whole, 3.2 s" and "whole, 4.7 s" are alike.
        if (c < '0' || c > '9') {
            words += c;
        }
    }
    return words;
}

// The chance that a program held a cell in `a` of its `n` runs or more and the other in `c` of its `m`, were the
// two alike (a one-sided Fisher's exact test over the runs: 3 of 3 against 0 of 3 is 0.05).
double chanceOfAsMany(int a, int n, int c, int m) {
    // The number of ways to pick k of total. After each step the product is itself such a number,
    // so the division leaves no remainder: 6 over 3 goes 4, 10, 20.
    auto choose = [](int total, int k) {
        double ways = 1;
        for (int i = 1; i <= k; i++) {
            ways = ways * double(total - k + i) / double(i);
        }
        // Impossible picks count as no ways, which drops the terms of the sum below that ask the
        // other program for more held runs than it made.
        return k < 0 || k > total ? 0.0 : ways;
    };
    const int held = a + c;
    double tables = 0;
    // The total of held runs is kept and only its split varies, from the split seen to more
    // extreme ones. For 5 of 5 against 1 of 5 the total is 6 and x can only be 5: 1 * 5 ways of
    // 210, or 0.024.
    for (int x = a; x <= std::min(n, held); x++) {
        tables += choose(n, x) * choose(m, held - x);
    }
    // When neither program held a run, the sum and the divisor are both 1, and a chance of 1 is
    // never called a difference.
    return tables / choose(n + m, held);
}

// A difference between the programs' runs that chance gives less often is called.
const double beyondChance = 0.05;

// The cells the two programs held differently, beyond chance over their runs: the lost
// ones first and loudly, those gained, those that one program held in most of their runs and not the other but
// within chance; then the cells of each program whose runs went either way, those held by neither, and those both
// held in other words (a far download raised only till its pause).
void printDifferences(const tablePlan& plan) {
    std::vector<std::string> lost, gained, withinChance, neither, otherwise;
    std::vector<std::vector<std::string>> unsteady(2);
    for (size_t r = 0; r < plan.rows.size(); r++) {
        for (const std::string& column : plan.columns) {
            const std::vector<const cell*> now = runsOf(plan, 0, r, column);
            const std::vector<const cell*> before = runsOf(plan, 1, r, column);
            if (now.empty() || before.empty()) {
                continue;
            }
            const std::string where = plan.rows[r].kind + " from " + rowText(plan, plan.rows[r]) + ", " + column;
            const std::string line = where + ": " + before.front()->text + " before (" + tally(before) + "), " +
                                     now.front()->text + " now (" + tally(now) + ")";
            const int b = heldIn(before), n = heldIn(now);
            const int runsBefore = int(before.size()), runsNow = int(now.size());
            // The comparison includes equality on purpose: 3 of 3 against 0 of 3 comes to 1 / 20,
            // exactly the limit. With two runs each the best is 1 / 6, so nothing can be called
            // lost from so few.
            if (chanceOfAsMany(b, runsBefore, n, runsNow) <= beyondChance) {
                lost.push_back(line);
            } else if (chanceOfAsMany(n, runsNow, b, runsBefore) <= beyondChance) {
                // The same test with the programs exchanged.
                gained.push_back(line);
            } else if (heldMostly(before) != heldMostly(now)) {
                withinChance.push_back(line);
            } else if (!heldMostly(before) && !heldMostly(now)) {
                // Neither means here that no program held it in more than half of its runs; one
                // may still have held it once in three, and the tallies in the line show that.
                neither.push_back(line);
            } else if (heldMostly(before) && heldMostly(now) &&
                       wordsOf(before.front()->text) != wordsOf(now.front()->text)) {
                otherwise.push_back(line);
            }
            // Separate from the verdict above, so a cell can stand in one of those lists and here
            // as well. Index 0 is the program measured, 1 the build before.
            for (int p = 0; p < 2; p++) {
                const std::vector<const cell*>& runs = p == 0 ? now : before;
                if (eitherWay(runs)) {
                    std::string texts;
                    for (const cell* c : runs) {
                        texts += (texts.empty() ? "" : "; ") + c->text;
                    }
                    unsteady[p].push_back(where + ": " + tally(runs) + " (" + texts + ")");
                }
            }
        }
    }
    auto list = [](const std::vector<std::string>& lines, const std::string& one, const std::string& more) {
        std::printf("\n%zu %s%s\n", lines.size(), lines.size() == 1 ? one.c_str() : more.c_str(),
                    lines.empty() ? "." : ":");
        for (const std::string& line : lines) {
            std::printf("- %s\n", line.c_str());
        }
    };
    std::printf("\n");
    std::printf(
        "A cell is lost (or gained) when the build before held it in more of its runs than the program (or "
        "fewer) by more than chance gives once in 20 (a one-sided Fisher's exact test over the runs: 3 of 3 "
        "against 0 of 3, 5 of 5 against 1 of 5, 4 of 5 against 0 of 5).\n\n");
    if (lost.empty()) {
        std::printf("No cell that the build before held is lost.\n");
    } else {
        std::printf("**LOST: %zu %s that the build before held:**\n\n", lost.size(),
                    lost.size() == 1 ? "cell" : "cells");
        for (const std::string& line : lost) {
            std::printf("- **LOST** %s\n", line.c_str());
        }
    }
    list(gained, "cell held now that the build before did not", "cells held now that the build before did not");
    list(withinChance, "cell held by one program in most of its runs and not by the other, within chance",
         "cells held by one program in most of their runs and not by the other, within chance");
    for (int p = 0; p < 2; p++) {
        list(unsteady[p], "cell whose runs went either way on " + programName(plan, p),
             "cells whose runs went either way on " + programName(plan, p));
    }
    list(neither, "cell held by neither", "cells held by neither");
    list(otherwise, "cell held by both, in other words", "cells held by both, in other words");
}

// The cells whose logins met connects that took more than a second (their SYN sent again: the listen queue was
// full or the SYN dropped), which no server answers within a second.
void printSlowConnects(const tablePlan& plan) {
    std::vector<std::string> lines;
    for (size_t r = 0; r < plan.rows.size(); r++) {
        for (const std::string& column : plan.columns) {
            std::string runs;
            for (int p = 0; p < plan.programs; p++) {
                // The first counts connects, the second the runs that had at least one, so that
                // one bad run can be told from a steady trouble.
                int slow = 0, cells = 0;
                for (const cell* c : runsOf(plan, p, r, column)) {
                    slow += c->slowConnects;
                    cells += c->slowConnects > 0 ? 1 : 0;
                }
                if (slow > 0) {
                    runs += (runs.empty() ? "" : "; ") + programName(plan, p) + " " + std::to_string(slow) + " in " +
                            std::to_string(cells) + (cells == 1 ? " run" : " runs");
                }
            }
            if (!runs.empty()) {
                lines.push_back(plan.rows[r].kind + " from " + rowText(plan, plan.rows[r]) + ", " + column + ": " +
                                runs);
            }
        }
    }
    std::printf("\n%zu %s where a connect took more than a second (its SYN sent again), which makes a login "
                "within a second impossible for any server%s\n",
                lines.size(), lines.size() == 1 ? "cell" : "cells", lines.empty() ? "." : ":");
    for (const std::string& line : lines) {
        std::printf("- %s\n", line.c_str());
    }
}

// Runs the jobs from `first` on, --parallel at once; the progress goes to the error output.
void runJobs(tablePlan& plan, size_t first, benchClock::time_point started) {
    const options& o = *plan.o;
    // The workers take their jobs from this counter, so each index goes to one worker. At the end
    // each worker counts once past the last job and leaves its loop.
    std::atomic<size_t> next{first};
    // Starts at the first job of this call, so the progress of a later round goes on from the jobs
    // already done.
    std::atomic<size_t> done{first};
    std::mutex printing;
    std::vector<std::thread> workers;
    // One worker at least, since a parallel of 0 would leave the jobs unrun.
    for (int w = 0; w < std::max(1, o.parallel); w++) {
        workers.emplace_back([&] {
            for (size_t i; (i = next++) < plan.jobs.size();) {
                // A reference into the list, which holds because nothing is added until this
                // function has joined its workers.
                tableJob& job = plan.jobs[i];
                // A thread of its own for each, as the namespaces are entered by the threads that use them.
                std::thread one([&] {
                    // Caught inside the job's own thread, as an exception leaving it would end the
                    // process and lose the other results.
                    try {
                        runJob(plan, job);
                    } catch (const std::exception& e) {
                        // Columns measured before the failure are overwritten too: the run counts
                        // as not held for its whole group, which keeps the number of runs equal
                        // across the group.
                        for (const std::string& column : job.columns) {
                            job.cells[column] = cell{"failed", false};
                        }
                        job.notes = e.what();
                    }
                });
                // The worker only waits here, so there are never more jobs at work than workers.
                one.join();
                noteLoad(plan);
                // Held while the line is put together, so that lines do not mix and the count in
                // them goes up in order.
                std::lock_guard<std::mutex> lock(printing);
                std::string cells;
                for (const std::string& column : job.columns) {
                    cells += (cells.empty() ? "" : "; ") + column + " " + job.cells[column].text;
                }
                const std::string run = job.run == 0 ? "" : ", again (" + std::to_string(job.run) + ")";
                std::fprintf(stderr, "[%zu/%zu, %.0f s] %s, %s from %s%s: %s (%.0f s; %s; load average %s)\n", ++done,
                             plan.jobs.size(), secondsSince(started), job.program == 0 ? "the program" : "before",
                             plan.rows[job.row].kind.c_str(), rowText(plan, plan.rows[job.row]).c_str(), run.c_str(),
                             cells.c_str(), job.seconds, job.notes.c_str(), loadAverage().c_str());
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
}

// How long a group's cell takes, roughly: the longest go first.
int groupWeight(const std::vector<std::string>& group) {
    // Only the first column is looked at, so a group must not be empty. That is enough because the
    // only groups of several columns are the shared ones, which weigh 1.
    const std::string& column = group.front();
    return column.rfind("after-", 0) == 0 ? 3 : column == "far" ? 2 : group.size() > 1 ? 1 : 0;
}

}  // namespace

// How many clients may wait under a limit of open files: 1,024 gives (1024 - 256) / 6 = 128, 4,096
// gives 640, and from 6,400 on it stays at 1,024. The type has no sign, so limits of 256 or less
// are caught before the subtraction, which would wrap around, and end at 16.
int clientsWaitingUnder(rlim_t files) {
    const rlim_t left = files > 256 ? (files - 256) / 6 : 0;
    return int(std::clamp<rlim_t>(left, 16, 1024));
}

// Runs the whole measurement and returns once the report is printed. It throws when no program
// gets a download through the shop's line alone; failures of single jobs are only reported.
void measureTable(const options& o) {
    // Set up before the first network is made, so that an interrupted run has its networks
    // removed.
    removeNetworksOnSignals();
    tablePlan plan;
    plan.o = &o;
    // The program raises its soft limit to its hard one.
    plan.waiting = clientsWaitingUnder(o.programFiles.rlim_max);
    // By default three times as many strangers as may wait, so that the crowd can fill every
    // waiting place: 3,072 for 1,024.
    plan.count = o.count > 0 ? o.count : 3 * plan.waiting;
    plan.expected = programReply(o.programBytes);
    plan.columns = o.columns.empty() ? tableColumns : o.columns;
    plan.programs = o.before.empty() ? 1 : 2;
    // A copy, since the default spreads may have to be filled in while the options stay as given.
    std::vector<int> spreads = o.spreads;
    if (spreads.empty()) {
        spreads = {1, underAFourthSpread, oneAddressEach};
    }
    // Decided by whether the kinds were given, not by whether the list is empty, so a list given
    // empty does not bring back the default.
    const std::vector<std::string>& kinds = o.kindsGiven ? o.kinds : tableKinds;
    // The loopback rows follow all the others and exist only for the kinds named for it.
    for (const bool loopbackRows : {false, true}) {
        for (const std::string& kind : kinds) {
            if (loopbackRows && !among(o.loopbackKinds, kind)) {
                continue;
            }
            for (int spread : spreads) {
                plan.rows.push_back({kind, spread, addressesOf(spread, plan.count, plan.waiting), loopbackRows});
            }
        }
    }
    // The groups of columns that share a program: the far line alone, the logins and the newcomer, then the shop,
    // each reader and each after- column alone; the longest first. A group's cells of every row go one after the
    // other, the two programs' side by side, so that the programs at work at once have different crowds.
    std::vector<std::vector<std::string>> groups;
    std::vector<std::string> shared;
    for (const std::string& column : plan.columns) {
        // These can share a program and its crowd, which saves the set-up and the crowd's head
        // start for each of them.
        if (column == "whole" || column == "halves" || column == "newcomer") {
            shared.push_back(column);
        } else {
            groups.push_back({column});
        }
    }
    if (!shared.empty()) {
        groups.push_back(shared);
    }
    // Stable, so that groups of equal weight keep the order of the columns.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const auto& a, const auto& b) { return groupWeight(a) > groupWeight(b); });
    for (const auto& group : groups) {
        for (size_t r = 0; r < plan.rows.size(); r++) {
            // Asking about the first column is enough: the shared columns run beside every row,
            // and each of the others is alone in its group.
            if (!columnBeside(plan, plan.rows[r], group.front())) {
                continue;
            }
            for (int p = 0; p < plan.programs; p++) {
                tableJob job;
                job.program = p;
                job.row = r;
                job.columns = group;
                plan.jobs.push_back(job);
            }
        }
    }
    // Done before this run makes any network of its own, which it could otherwise take away.
    removeLinesLeftBehind();

    const auto started = benchClock::now();
    std::printf(
        "%s%s%s, %s, load average %s at the start; the programs' limit of open files %llu (%d clients may "
        "wait outside, an address under a fourth of them holds %d at the most), crowds of %d strangers that "
        "work for %lld s before the honest client, 8 logins allowed, --tries=%d, --cell-seconds=%g, %d "
        "programs at once, program file %.1f MB; each in a network of its own: the server's, the strangers' "
        "and the shop's joined by veth pairs of MTU 1500 with TSO, GSO and GRO off, the shop's line %d "
        "Mbit/s, the far line %d Mbit/s with a round trip of %d ms",
        o.program.c_str(), o.before.empty() ? "" : " beside the build before ", o.before.c_str(), dateNow().c_str(),
        loadAverage().c_str(), static_cast<unsigned long long>(o.programFiles.rlim_max), plan.waiting,
        underAFourth(plan.waiting), plan.count, static_cast<long long>(crowdFirst.count()), o.tries, o.cellSeconds,
        o.parallel, double(o.programBytes) / (1 << 20), o.shopMegabits, o.farMegabits, o.farRoundTripsMs.front());
    if (plan.programs == 2 && o.confirmRuns > 0) {
        std::printf("; a cell runs again until its verdict is stable, %d runs more at the most", o.confirmRuns);
    }
    std::printf("\n");
    // Flushed so that the conditions can be read while the long run is still going, even when the
    // output goes to a file.
    std::fflush(stdout);
    noteLoad(plan);

    // Has to come before the jobs, which read the pace and the far seconds that it sets.
    measureLinesAlone(plan, among(plan.columns, "far"));
    runJobs(plan, 0, started);
    // The runs again, a round at a time while a cell wants more.
    const size_t tableJobs = plan.jobs.size();
    // Each round looks again at the verdicts after the runs of the one before, so a cell gets only
    // the runs it still wants. With one program there is nothing to confirm.
    for (int round = 1; plan.programs == 2 && round <= o.confirmRuns; round++) {
        const size_t from = plan.jobs.size();
        // Goes over the table's own jobs only, which hold each group of a row once for each
        // program, so the runs added do not ask for more runs themselves.
        for (size_t i = 0; i < tableJobs; i++) {
            const tableJob job = plan.jobs[i];  // a copy: the runs again grow the list beneath it
            int more = 0;
            for (const std::string& column : job.columns) {
                const int runs = int(runsOf(plan, job.program, job.row, column).size());
                // The group runs again as a whole, as often as its neediest column wants, so its
                // other columns gain runs as well.
                more = std::max(more, runsWanted(plan, job.row, column) - runs);
            }
            int last = 0;
            // The highest run number so far, so that the new ones go on from it and runsOf can put
            // them in order.
            for (const tableJob& other : plan.jobs) {
                if (other.program == job.program && other.row == job.row && other.columns == job.columns) {
                    last = std::max(last, other.run);
                }
            }
            for (int k = 1; k <= more; k++) {
                tableJob again;
                again.program = job.program;
                again.row = job.row;
                again.run = last + k;
                again.columns = job.columns;
                plan.jobs.push_back(again);
            }
        }
        // No cell wants more, and another round would find the same.
        if (plan.jobs.size() == from) {
            break;
        }
        // Only the jobs added in this round are sorted; those before them have run and keep their
        // places.
        std::stable_sort(plan.jobs.begin() + long(from), plan.jobs.end(), [](const tableJob& a, const tableJob& b) {
            return groupWeight(a.columns) > groupWeight(b.columns);
        });
        std::fprintf(stderr, "round %d: %zu runs again of the cells whose verdict is not yet stable...\n", round,
                     plan.jobs.size() - from);
        runJobs(plan, from, started);
    }

    // Printed after the last round, so that the tallies take in the repeated runs.
    for (int p = 0; p < plan.programs; p++) {
        printTable(plan, p);
    }
    if (plan.programs == 2) {
        printDifferences(plan);
    }
    printSlowConnects(plan);
    std::vector<std::string> notes;
    for (const tableJob& job : plan.jobs) {
        // A note that only counts the strangers' connects is the usual case and left out; one that
        // begins otherwise, as a failure's text does, or that holds a semicolon is listed.
        if (job.notes.find("the strangers connected") != 0 || job.notes.find(';') != std::string::npos) {
            notes.push_back((job.program == 0 ? "the program, " : "before, ") + plan.rows[job.row].kind + " from " +
                            rowText(plan, plan.rows[job.row]) + ": " + job.notes);
        }
    }
    if (!notes.empty()) {
        std::printf("\nNotes:\n");
        for (const std::string& note : notes) {
            std::printf("- %s\n", note.c_str());
        }
    }
    noteLoad(plan);
    std::printf(
        "\nThe table took %.1f minutes (%zu programs started, %zu of them for the runs again); load average "
        "%s at the end, the 1-minute one between %.1f and %.1f at the runs' ends\n",
        secondsSince(started) / 60, plan.jobs.size(), plan.jobs.size() - tableJobs, loadAverage().c_str(),
        plan.leastLoad, plan.mostLoad);
}
