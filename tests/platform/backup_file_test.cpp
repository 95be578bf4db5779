// Backup archives: the gzip member that the system tools read, volumes, and the hidden names.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/backup_file.h"
#include "platform/big5.h"
#include "tests/support/test_support.h"

namespace {

// Bytes that compress somewhat, like a database file: repeated records with varying numbers.
std::string sampleBytes(size_t n) {
    // The seed is fixed and unsigned arithmetic wraps, so the same n gives the same bytes on each
    // call. The top byte of the seed puts non-text bytes between the records.
    std::string bytes;
    unsigned seed = 12345;
    while (bytes.size() < n) {
        seed = seed * 1103515245 + 12345;
        bytes += "record ";
        bytes += std::to_string(seed % 100000);
        bytes += char(seed >> 24);
    }
    // A record takes 9 to 13 bytes, so the loop can overshoot n; the cut makes the length exact,
    // often in mid-record.
    bytes.resize(n);
    return bytes;
}

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified, so the names are sorted by byte to compare with a fixed
    // list. Dot files are listed too, which is how a leftover hidden file would show up. A dot
    // sorts before a digit, so "SudoraNet.kor" comes before "SudoraNet0.kbf".
    std::sort(names.begin(), names.end());
    return names;
}

TEST(BackupFile, OneMemberThatGzipReads) {
    testsupport::TempDir dir;
    std::string data = sampleBytes(300000);
    testsupport::writeFileBytes(dir.file("SudoraNet.kor"), data);
    struct stat st;
    ASSERT_EQ(stat(dir.file("SudoraNet.kor").c_str(), &st), 0);

    TBackupFile backup;
    std::vector<int> percents;
    backup.OnProgress = [&percents](const std::string& name, int percent) {
        EXPECT_EQ(name, "SudoraNet.kor");
        percents.push_back(percent);
    };
    ASSERT_TRUE(backup.Backup(dir.file("SudoraNet.kor"), dir.file("SudoraNet0.kbf"))) << backup.lastError();
    EXPECT_EQ(percents.back(), 100);
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"SudoraNet.kor", "SudoraNet0.kbf"}));

    std::string archive = testsupport::readFileBytes(dir.file("SudoraNet0.kbf"));
    // The fixed offsets below need this much: 10 header bytes, 14 for the name with its NUL and 13
    // for the comment with its NUL make 37.
    ASSERT_GT(archive.size(), 40u);
    EXPECT_LT(archive.size(), data.size());
    const unsigned char* head = reinterpret_cast<const unsigned char*>(archive.data());
    EXPECT_EQ(head[0], 0x1f);
    EXPECT_EQ(head[1], 0x8b);
    EXPECT_EQ(head[2], 8);     // deflate
    EXPECT_EQ(head[3], 0x18);  // FNAME and FCOMMENT
    uint32_t mtime;
    // The header stores the time as four little-endian bytes; copying them into an integer avoids
    // a misaligned read but expects a little-endian host.
    memcpy(&mtime, head + 4, 4);
    EXPECT_EQ(mtime, uint32_t(st.st_mtime));
    EXPECT_EQ(head[8], 4);  // fastest compression
    EXPECT_EQ(head[9], 3);  // Unix
    EXPECT_EQ(std::string(archive.data() + 10), "SudoraNet.kor");
    EXPECT_EQ(std::string(archive.data() + 10 + 14), "Backup Quelm");
    uint32_t length;
    // A gzip member ends with the uncompressed length modulo 2^32, so 300000 appears here
    // unchanged.
    memcpy(&length, archive.data() + archive.size() - 4, 4);
    EXPECT_EQ(length, data.size());

    int status = -1;
    testsupport::commandOutput("gzip -t " + dir.file("SudoraNet0.kbf") + " 2>&1", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(testsupport::commandOutput("gzip -dc < " + dir.file("SudoraNet0.kbf")), data);
    // With -N gzip lists the name stored in the header. The archive itself is called
    // SudoraNet0.kbf, so finding SudoraNet.kor proves the stored name was read.
    EXPECT_EQ(testsupport::commandOutput("gzip -lN " + dir.file("SudoraNet0.kbf")).find("SudoraNet.kor") != std::string::npos, true);

    // Restored into a file of the caller's choosing.
    ASSERT_TRUE(backup.Restore(dir.file("SudoraNet0.kbf"), "SudoraNet.kor", dir.file(".restore"))) << backup.lastError();
    EXPECT_EQ(testsupport::readFileBytes(dir.file(".restore")), data);
}

TEST(BackupFile, VolumesAreAPlainCutOfTheMember) {
    const struct {
        const char* archive;
        // In the order they are written. Later volumes take the file name up to its first dot plus
        // a three-digit number, so "Sudora.Net.kbf" continues as "Sudora.002"; the dot in the
        // folder name "bk.2026" must not count.
        std::vector<std::string> volumes;
    } cases[] = {
        {"bk.2026/SudoraNet.kbf", {"SudoraNet.kbf", "SudoraNet.002", "SudoraNet.003"}},
        {"bk.2026/SudoraNet", {"SudoraNet", "SudoraNet.002", "SudoraNet.003"}},
        {"bk.2026/Sudora.Net.kbf", {"Sudora.Net.kbf", "Sudora.002", "Sudora.003"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        testsupport::TempDir dir;
        std::filesystem::create_directory(dir.file("bk.2026"));
        std::string data = sampleBytes(200000);
        testsupport::writeFileBytes(dir.file("SudoraNet.kor"), data);
        // The size of the archive in one piece decides the volume size: three volumes.
        TBackupFile whole;
        ASSERT_TRUE(whole.Backup(dir.file("SudoraNet.kor"), dir.file("whole.kbf")));
        int64_t size = int64_t(testsupport::readFileBytes(dir.file("whole.kbf")).size());

        TBackupFile backup;
        // The first volume is 10 bytes short of half and the second is exactly half, which leaves
        // 10 bytes for a third, or 11 if the size is odd. For 1001 bytes the cut is 490, 500 and
        // 11.
        backup.MaxSize = size / 2 - 10;
        std::vector<std::string> asked;
        // Called before volumes 2 and 3 but not before the first, with the path about to be
        // written. Changing MaxSize in here must already apply to that next volume, which the size
        // checks below confirm.
        backup.OnNeedDisk = [&](int disk, const std::string& path) {
            asked.push_back(std::to_string(disk) + " " + path);
            backup.MaxSize = size / 2;
            return true;
        };
        std::string archive = dir.file(c.archive);
        ASSERT_TRUE(backup.Backup(dir.file("SudoraNet.kor"), archive)) << backup.lastError();
        EXPECT_EQ(filesIn(dir.file("bk.2026")), [&] {
            std::vector<std::string> sorted = c.volumes;
            std::sort(sorted.begin(), sorted.end());
            return sorted;
        }());
        std::string folder = dir.file("bk.2026/");
        EXPECT_EQ(asked, (std::vector<std::string>{"2 " + folder + c.volumes[1], "3 " + folder + c.volumes[2]}));
        std::string joined;
        // Joining needs the order of writing, not the sorted one, where "SudoraNet.002" would come
        // before "SudoraNet.kbf".
        for (const std::string& v : c.volumes) {
            joined += testsupport::readFileBytes(folder + v);
        }
        EXPECT_EQ(int64_t(testsupport::readFileBytes(folder + c.volumes[0]).size()), size / 2 - 10);
        EXPECT_EQ(int64_t(testsupport::readFileBytes(folder + c.volumes[1]).size()), size / 2);
        // Both runs read the same source file, so the bytes match only if neither the archive's
        // own name nor the volume size influences the compressed stream.
        EXPECT_EQ(joined, testsupport::readFileBytes(dir.file("whole.kbf")));

        // Only the first volume's path is passed; Restore has to derive the names of the others
        // from it.
        ASSERT_TRUE(backup.Restore(archive, "SudoraNet.kor", dir.file(".restore"))) << backup.lastError();
        EXPECT_EQ(testsupport::readFileBytes(dir.file(".restore")), data);
    }
}

TEST(BackupFile, FailuresNameThePathAndLeaveNoHiddenFiles) {
    testsupport::TempDir dir;
    testsupport::writeFileBytes(dir.file("SudoraNet.kor"), sampleBytes(100000));
    testsupport::writeFileBytes(dir.file("SudoraNet.kbf"), "old archive");

    TBackupFile backup;
    EXPECT_FALSE(backup.Backup(dir.file("missing.kor"), dir.file("SudoraNet.kbf")));
    // Plain literals are compiled to Big5 while lastError gives UTF-8, so the expected message is
    // converted before comparing.
    EXPECT_EQ(backup.lastError(), dir.file("missing.kor") + big5ToUtf8(": 找不到檔案或資料夾"));

    EXPECT_FALSE(backup.Backup(dir.file("SudoraNet.kor"), dir.file("nofolder/SudoraNet.kbf")));
    // The path in the message is the hidden working name, a dot before the archive name in the
    // same folder, because that is the file that could not be created.
    EXPECT_EQ(backup.lastError(), dir.file("nofolder/.SudoraNet.kbf") + big5ToUtf8(": 找不到檔案或資料夾"));

    // Stopped at the second volume: the first is in place, nothing hidden is left.
    backup.MaxSize = 1000;
    // Refusing the first request ends the backup before volume 2, so the error carries that
    // volume's final name, not a hidden one.
    backup.OnNeedDisk = [](int, const std::string&) { return false; };
    EXPECT_FALSE(backup.Backup(dir.file("SudoraNet.kor"), dir.file("SudoraNet.kbf")));
    EXPECT_EQ(backup.lastError(), dir.file("SudoraNet.002") + big5ToUtf8(": 備份在這一冊之前已停止"));
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"SudoraNet.kbf", "SudoraNet.kor"}));
    // The first volume alone holds just the start of the member. Restore must report failure and
    // also remove its partial output, since the listing below has no ".restore".
    EXPECT_FALSE(backup.Restore(dir.file("SudoraNet.kbf"), "SudoraNet.kor", dir.file(".restore")));
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"SudoraNet.kbf", "SudoraNet.kor"}));
}

}  // namespace
