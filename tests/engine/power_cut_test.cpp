// A power cut: the disk keeps what the last sync of the database file wrote, and of what was written since
// each 512-byte sector may have reached it or not, in any order. A writer commits transactions of the
// crash rows; at a random sync of the file, most often inside a commit, the disk as the cut leaves it
// becomes the file of the next round. It must open consistent, holding exactly the commits acknowledged
// before the cut (and, whole or not at all, the one in flight), and take the next commits.
// SUDORA_POWER_CUT_ROUNDS sets the number of rounds for a longer run (scripts/bench.sh power-cut).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <utility>

#include "engine/core/database.h"
#include "engine/core/file.h"
#include "tests/engine/crash_rows.h"
#include "tests/support/committed_file_check.h"
#include "tests/support/database_support.h"
#include "tests/support/test_support.h"

namespace {

using namespace crashrows;

const char* const databaseName = "PowerCutTest";
constexpr size_t sectorSize = 512;

// The bytes of the open file as the system holds them now, written back or not.
std::string fileBytes(int fd) {
    struct stat info;
    std::string bytes;
    if (fstat(fd, &info) != 0) {
        return bytes;
    }
    bytes.resize(size_t(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t got = pread(fd, bytes.data() + done, bytes.size() - done, off_t(done));
        if (got <= 0) {
            break;
        }
        done += size_t(got);
    }
    bytes.resize(done);
    return bytes;
}

// Where the writer stands: the last transaction whose commit returned, the last one whose commit began.
struct Progress {
    uint32_t acknowledged = 0;
    uint32_t committing = 0;
    bool inCommit = false;
};

// The file layer's calls to the disk, with the power cut at the chosen sync of the round: before it, or
// just after it. A sync makes the file's bytes what a cut keeps; the cut takes the image of the disk.
class PowerCutDisk : public dbFileSystemCalls {
  public:
    PowerCutDisk(const std::string& path, const Progress& progress, std::mt19937& random)
        : durable(testsupport::readFileBytes(path)), progress(progress), random(random) {
        cutAt = pick(1, 8);
        cutAfterTheSync = pick(0, 3) == 0;
    }

    int sync(int fd, void*, size_t) override {
        syncs += 1;
        bool cutNow = !cut && syncs == cutAt;
        if (cutNow && !cutAfterTheSync) {
            powerCut(fileBytes(fd));
        }
        durable = fileBytes(fd);
        if (cutNow && cutAfterTheSync) {
            powerCut(durable);
        }
        return 0;
    }

    bool cut = false;
    Progress atCut;       // the writer's progress when the power went
    std::string image;    // the file as the disk holds it after the cut
    bool torn = false;    // some of the sectors written since the last sync reached the disk, not all

  private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

    void powerCut(const std::string& current) {
        cut = true;
        atCut = progress;
        // The file's growth reached the disk or not; of the sectors written since the last sync, none
        // (the writes are dropped) or each by chance (torn).
        image = durable;
        image.resize(current.size() > durable.size() && pick(0, 1) == 1 ? current.size() : durable.size(), '\0');
        const int keepPercent = pick(0, 2) == 0 ? 0 : pick(1, 99);
        size_t written = 0, kept = 0;
        for (size_t at = 0; at < image.size(); at += sectorSize) {
            size_t length = std::min(sectorSize, image.size() - at);
            if (image.compare(at, length, current, at, length) == 0) {
                continue;
            }
            written += 1;
            if (pick(0, 99) < keepPercent) {
                image.replace(at, length, current, at, length);
                kept += 1;
            }
        }
        torn = kept != 0 && kept != written;
    }

    std::string durable;  // what the disk holds since the last sync
    const Progress& progress;
    std::mt19937& random;
    int syncs = 0;
    int cutAt = 0;
    bool cutAfterTheSync = false;
};

// A sync at which the power may go with every write made since the last one on the disk: the file as it
// stands must then hold the committed state whole. Remembers the first fault found; in place while it lives.
class CheckAtEverySync : public dbFileSystemCalls {
  public:
    explicit CheckAtEverySync(std::string path) : path(std::move(path)) { install(this); }
    ~CheckAtEverySync() override { install(nullptr); }
    int sync(int fd, void* address, size_t length) override {
        if (fault.empty()) {
            fault = CommittedFileCheck(path).run();
        }
        return dbFileSystemCalls::sync(fd, address, length);
    }
    std::string fault;

  private:
    std::string path;
};

// How many free places for a page object (4096 bytes on a page boundary) the working bitmap has left.
size_t freePagePlaces(dbDatabase& db) {
    size_t places = 0;
    for (oid_t page = dbBitmapId; page < dbFirstUserId && !(db.getIndexEntry(page) & dbFreeHandleMarker); page++) {
        const char* map = db.getObject(page);
        for (size_t j = 0; j < dbPageSize; j += dbBitmapBytesPerPage) {
            places += std::all_of(map + j, map + j + dbBitmapBytesPerPage, [](char b) { return b == 0; });
        }
    }
    return places;
}

uint32_t committedIndexOffset(const std::string& path) {
    std::string bytes = testsupport::readFileBytes(path);
    uint32_t word[2];
    memcpy(&word[0], bytes.data() + 4, 4);
    memcpy(&word[1], bytes.data() + 16 + 24 * word[0], 4);
    return word[1];
}

// A commit that grows the object index gives up the committed index's area for a later working copy,
// and may have to copy the bitmap page under a part of it that the transaction left alone. When the
// rest of the file is full, the only free place for that copy would be one the committed index holds:
// the file must hold the committed state whole at every sync all the same.
TEST(PowerCut, ACommitThatGrowsTheIndexKeepsTheCommittedIndexUntilTheSwitch) {
    testsupport::TempDir dir;
    const std::string path = dir.file("grow.ovt");
    // Two indexes of 768 KB each, then the bitmap pages: the second index covers the area of bitmap
    // page 1 from its middle, all of page 2's and the start of page 3's, where the bitmap pages lie.
    const size_t capacity = 196608;
    dbDatabase db(dbDatabase::AccessReadWrite, 0, dbDatabase::dbDefaultExtensionQuantum, capacity);
    ASSERT_TRUE(db.open("PowerCutGrow", path.c_str()));
    // The file fills with records of a page each, in a table of their own.
    db.lock();
    const oid_t pages = testsupport::createTable(db);
    db.commit();
    while (committedIndexOffset(path) != dbPageSize + capacity * sizeof(offs_t)) {
        db.lock();
        db.allocateRecord(pages, dbPageSize);
        db.commit();
    }
    CheckAtEverySync check(path);

    db.lock();
    // The working index moves to a larger area and frees its old one.
    oid_t first = db.allocateIds(capacity);
    db.freeIds(first, capacity);
    // The commit needs an area as large for the next working copy: leave exactly that free, fill the rest.
    const size_t grownIndexBytes = 2 * capacity * sizeof(offs_t);
    offs_t hole = db.allocate(grownIndexBytes);
    for (size_t places = freePagePlaces(db); places != 0; places = freePagePlaces(db)) {
        while (places-- != 0) {
            db.allocateRecord(pages, dbPageSize);
        }
    }
    db.free(hole, grownIndexBytes);
    db.commit();
    db.close();

    EXPECT_EQ(check.fault, "") << "the file at a sync";
    EXPECT_EQ(CommittedFileCheck(path).run(), "") << "after the commit";
}

int roundsToRun() {
    if (const char* rounds = getenv("SUDORA_POWER_CUT_ROUNDS")) {
        return std::atoi(rounds);
    }
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return 20;
#else
    return 60;
#endif
}

TEST(PowerCut, TheFileHoldsTheCommitsAcknowledgedBeforeTheCut) {
    testsupport::TempDir dir;
    const std::string path = dir.file("cut.ovt");
    const uint64_t seed = 20240611;
    std::mt19937 random(4242);
    dbDatabase& db = crashDatabase();
    ASSERT_TRUE(db.open(databaseName, path.c_str()));
    db.close();

    Model model;         // the state of transaction `state`, which the file holds
    uint32_t state = 0;
    Progress cut;        // the writer's progress at the last cut
    const int rounds = roundsToRun();
    int cuts = 0, commits = 0, cutsInCommit = 0, cutsInOpen = 0, tornCuts = 0, inFlightKept = 0, losses = 0;

    for (int round = 0; round <= rounds; round++) {
        SCOPED_TRACE("round " + std::to_string(round) + ", state " + std::to_string(state));
        // The file as the disk holds it after the last cut: the committed state is whole.
        ASSERT_EQ(CommittedFileCheck(path).run(), "");
        Progress progress{state, state, false};
        PowerCutDisk disk(path, progress, random);
        dbFileSystemCalls::install(round < rounds ? &disk : nullptr);
        ASSERT_TRUE(db.open(databaseName, path.c_str()));

        // Exactly the acknowledged commits, and the one in flight whole or not at all.
        Model expected = model;
        for (uint32_t n = state + 1; n <= cut.acknowledged; n++) {
            runTransaction(expected, seed, n, nullptr);
        }
        Model withInFlight = expected;
        if (cut.committing > cut.acknowledged) {
            runTransaction(withInFlight, seed, cut.committing, nullptr);
        }
        RowWriter rows;
        Model found = readRows(rows.oids);
        db.commit();
        bool kept = cut.committing > cut.acknowledged && found == withInFlight && !(found == expected);
        model = kept ? withInFlight : expected;
        state = kept ? cut.committing : cut.acknowledged;
        inFlightKept += kept;
        losses += !(found == model);
        EXPECT_TRUE(found == model) << describeDifference(model, found);
        EXPECT_EQ(checkIndexSearches(rows.oids, found), "");
        if (HasFailure() || round == rounds) {
            db.close();
            break;
        }

        // Commits until the power goes, unless it went while the file opened (and was restored).
        const bool cutInOpen = disk.cut;
        progress = {state, state, false};
        Model next = model;
        for (uint32_t n = state + 1; !disk.cut && n <= state + 100; n++) {
            runTransaction(next, seed, n, &rows);
            progress.committing = n;
            progress.inCommit = true;
            db.commit();
            progress.inCommit = false;
            progress.acknowledged = n;
        }
        db.close();
        dbFileSystemCalls::install(nullptr);
        ASSERT_TRUE(disk.cut) << "no sync came for the cut";
        cuts += 1;
        cut = cutInOpen ? progress : disk.atCut;
        commits += int(cut.acknowledged - state);
        cutsInCommit += cut.inCommit;
        cutsInOpen += cutInOpen;
        tornCuts += disk.torn;
        testsupport::writeFileBytes(path, disk.image);
    }
    EXPECT_EQ(CommittedFileCheck(path).run(), "") << "after the last recovery and a clean close";
    EXPECT_GT(state, 1u) << "the writer never got past its first transaction";
    printf("power cut: %d rounds, %d commits acknowledged, %d cuts inside a commit, %d while the file opened, "
           "%d torn, %d commits in flight kept, %d losses\n",
           cuts, commits, cutsInCommit, cutsInOpen, tornCuts, inFlightKept, losses);
    RecordProperty("rounds", cuts);
    RecordProperty("commits", commits);
    RecordProperty("cutsInCommit", cutsInCommit);
    RecordProperty("losses", losses);
}

}  // namespace
