// The database file: layout of a new file, the mapped view, the free room of its disk, system error texts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/database.h"
#include "tests/support/test_support.h"

namespace {

// A file that cannot be opened reads as an empty vector, with no error of its own, so a caller has
// to assert the size before it indexes into the result.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The position counts bytes and is not checked against the size. Copying with memcpy allows an
// unaligned position; the word is taken in the machine's own byte order.
uint32_t word(const std::vector<uint8_t>& bytes, size_t pos) {
    uint32_t w;
    memcpy(&w, bytes.data() + pos, 4);
    return w;
}

// Reads up to the first zero byte, so a terminator has to follow the position within the bytes.
std::string text(const std::vector<uint8_t>& bytes, size_t pos) {
    return std::string(reinterpret_cast<const char*>(bytes.data() + pos));
}

// An index entry takes 4 bytes, so the two indexes fill 8 * C bytes after the first 4096. With C =
// 9216 the first bitmap page lies at 4096 + 73728 = 77824.
struct NewFileCase {
    size_t initIndexSize;
    size_t indexCapacity;  // C
    size_t bitmapPages;    // T
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type.
void PrintTo(const NewFileCase& c, std::ostream* os) {
    *os << "C = " << c.indexCapacity;
}

class NewFileTest : public testing::TestWithParam<NewFileCase> {};

TEST_P(NewFileTest, LaysOutHeaderIndexesBitmapAndMetatable) {
    const NewFileCase& param = GetParam();
    testsupport::TempDir dir;
    std::string path = dir.file("new.kor");
    dbDatabase db(dbDatabase::AccessReadWrite, 1024 * 1024, 4 * 1024 * 1024, param.initIndexSize, 1);
    ASSERT_TRUE(db.open("NewFile", path.c_str()));
    db.close();

    std::vector<uint8_t> f = readFile(path);
    const uint32_t C = uint32_t(param.indexCapacity);
    ASSERT_EQ(f.size(), 1024u * 1024u);
    // The two roots name the same pair of index positions in opposite order. 8194 is one past the
    // last bitmap oid, since those run from 2 to 8193.
    const uint32_t expectedHeader[] = {1024 * 1024, 0, 0, 1,                       // size, root, dirty, initialized
                                       4096, 4096 + 4 * C, C, C, 8194, 0,          // root 0
                                       4096 + 4 * C, 4096, C, C, 8194, 0, 2, 86};  // root 1, versions
    for (size_t i = 0; i < sizeof expectedHeader / 4; i++) {
        EXPECT_EQ(word(f, i * 4), expectedHeader[i]) << "header word " << i;
    }

    const uint32_t firstFree = 4096 + 8 * C;
    const uint32_t metaPos = firstFree + 4096 * uint32_t(param.bitmapPages);
    // Both indexes of a new file hold the same entries: a marker in word 0, the metatable's
    // position for oid 1, then the bitmap oids.
    for (uint32_t indexPos : {4096u, 4096 + 4 * C}) {
        EXPECT_EQ(word(f, indexPos), 0x80000000u);
        EXPECT_EQ(word(f, indexPos + 4), metaPos);
        for (uint32_t k = 0; k < 8192; k++) {
            // Page positions are multiples of 4096, so the low bit is free to carry a flag: 77824
            // is stored as 77825. Bitmap oids without a page hold 0x80000000.
            uint32_t expected = k < param.bitmapPages ? (firstFree + 4096 * k) | 1 : 0x80000000u;
            ASSERT_EQ(word(f, indexPos + (2 + k) * 4), expected) << "bitmap oid " << 2 + k;
        }
    }

    // Everything up to the end of the bitmap pages is allocated, then the metatable's 62 quanta.
    std::vector<uint8_t> bitmap;
    for (size_t k = 0; k < param.bitmapPages; k++) {
        bitmap.insert(bitmap.end(), f.begin() + firstFree + 4096 * k, f.begin() + firstFree + 4096 * (k + 1));
    }
    // One bit stands for 16 bytes, so one bitmap byte covers 128. In the default case the
    // metatable starts at 81920, after 640 full bytes.
    size_t full = metaPos / 128;
    for (size_t j = 0; j < bitmap.size(); j++) {
        // The 985 bytes of the record round up to 62 quanta: seven bytes of ones make 56, and 0x3F
        // adds the last six. With the server's sizes the record starts at 536576, past the 524288
        // bytes that one bitmap page covers, hence its second page.
        uint8_t expected = j < full + 7 ? 0xFF : j == full + 7 ? 0x3F : 0;
        ASSERT_EQ(bitmap[j], expected) << "bitmap byte " << j;
    }

    // The metatable record.
    const uint32_t expectedTable[] = {985, 0, 0, 10, 752, 16, 48, 48, 0, 5, 0, 0};
    for (size_t i = 0; i < sizeof expectedTable / 4; i++) {
        EXPECT_EQ(word(f, metaPos + i * 4), expectedTable[i]) << "table record word " << i;
    }
    // The texts begin right after the 16 field descriptors of 44 bytes: 48 + 704 = 752.
    EXPECT_EQ(text(f, metaPos + 752), "Metatable");
    // The "fields[]." rows describe the 44-byte descriptor itself, with offsets counted from the
    // start of a descriptor. They agree with the words read in the loop below, such as the type at
    // 24.
    const struct {
        const char* name;
        uint32_t type, size, offset;
    } fields[] = {
        {"name", 7, 8, 12},           {"fields", 9, 8, 20},
        {"fields[]", 19, 44, 0},      {"fields[].name", 7, 8, 0},
        {"fields[].tableName", 7, 8, 8}, {"fields[].inverse", 7, 8, 16},
        {"fields[].type", 3, 4, 24},  {"fields[].offset", 3, 4, 28},
        {"fields[].size", 3, 4, 32},  {"fields[].hashTable", 8, 4, 36},
        {"fields[].tTree", 8, 4, 40}, {"fixedSize", 3, 4, 28},
        {"nRows", 3, 4, 32},          {"nColumns", 3, 4, 36},
        {"firstRow", 8, 4, 40},       {"lastRow", 8, 4, 44},
    };
    // The table name and its terminator take 10 bytes, so the first field name starts at 762.
    uint32_t textPos = 752 + 10;
    for (size_t i = 0; i < 16; i++) {
        uint32_t field = metaPos + 48 + 44 * uint32_t(i);
        SCOPED_TRACE(fields[i].name);
        EXPECT_EQ(word(f, field), strlen(fields[i].name) + 1);
        // A descriptor's text offsets count from the descriptor, not from the record: the first
        // one, at 48, stores 762 - 48 = 714.
        EXPECT_EQ(word(f, field + 4), textPos + metaPos - field);
        EXPECT_EQ(text(f, field + word(f, field + 4)), fields[i].name);
        textPos += uint32_t(strlen(fields[i].name)) + 1;
        EXPECT_EQ(word(f, field + 8), 1u);  // empty table name and inverse, one after the other
        EXPECT_EQ(word(f, field + 12), textPos + metaPos - field);
        EXPECT_EQ(word(f, field + 16), 1u);
        EXPECT_EQ(word(f, field + 20), textPos + 1 + metaPos - field);
        EXPECT_EQ(f[metaPos + textPos], 0);
        EXPECT_EQ(f[metaPos + textPos + 1], 0);
        textPos += 2;
        EXPECT_EQ(word(f, field + 24), fields[i].type);
        EXPECT_EQ(word(f, field + 28), fields[i].offset);
        EXPECT_EQ(word(f, field + 32), fields[i].size);
        EXPECT_EQ(word(f, field + 36), 0u);
        EXPECT_EQ(word(f, field + 40), 0u);
    }
    // The packed texts end exactly where the record does, so there is no gap between them and
    // nothing after them.
    EXPECT_EQ(textPos, 985u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, NewFileTest,
                         testing::Values(NewFileCase{0, 9216, 1},        // default parameters
                                         NewFileCase{65536, 65536, 2}),  // the server's: pages at 528,384 and 532,480
                         [](const testing::TestParamInfo<NewFileCase>& info) {
                             return info.param.initIndexSize == 0 ? std::string("Default") : std::string("Server");
                         });

TEST(FileSizes, IndexCapacityAndInitialSize) {
    const struct {
        size_t initIndexSize, initSize, capacity, fileSize;
    } cases[] = {
        {0, 0, 9216, 1048576},
        {65536, 1048576, 65536, 1048576},
        {100000, 0, 100352, 2097152},  // 16 bytes per entry at least, in 512 KB steps
        {0, 600000, 9216, 1048576},
    };
    // The capacity computed from the first value is an input of the file size. 100000 entries
    // round up to 98 * 1024 = 100352; at 16 bytes each that is 1605632, which takes four steps of
    // 512 KB.
    for (auto& c : cases) {
        size_t capacity = dbIndexCapacity(c.initIndexSize);
        EXPECT_EQ(capacity, c.capacity) << c.initIndexSize;
        EXPECT_EQ(dbInitialFileSize(c.initSize, capacity), c.fileSize) << c.initSize;
    }
}

TEST(MappedFile, GrowsInPlaceAndFlushesThrough) {
    testsupport::TempDir dir;
    std::string path = dir.file("mapped.kor");
    dbMappedFile file;
    ASSERT_EQ(file.open(path.c_str(), "mapped.1", false, 1024 * 1024), 0);
    char* base = file.base();
    ASSERT_EQ(file.size(), 1024u * 1024u);
    memcpy(base + 1000, "first", 6);
    ASSERT_EQ(file.setSize(2 * 1024 * 1024, "mapped.2"), 0);
    // The base address must survive growth, or pointers into the view would dangle after the file
    // is enlarged.
    EXPECT_EQ(file.base(), base);
    EXPECT_STREQ(file.name(), "mapped.2");
    EXPECT_STREQ(base + 1000, "first");
    EXPECT_EQ(base[2 * 1024 * 1024 - 1], 0);
    // Seven bytes with the terminator, so the write ends on the very last byte of the grown view.
    memcpy(base + 2 * 1024 * 1024 - 7, "second", 7);
    ASSERT_EQ(file.flush(), 0);

    // A separate descriptor reads the file itself instead of going through the view.
    int fd = ::open(path.c_str(), O_RDONLY);
    char buf[7] = {};
    EXPECT_EQ(pread(fd, buf, 6, 1000), 6);
    EXPECT_STREQ(buf, "first");
    EXPECT_EQ(pread(fd, buf, 7, 2 * 1024 * 1024 - 7), 7);
    EXPECT_STREQ(buf, "second");
    ::close(fd);
    EXPECT_EQ(file.fileSize(), 2u * 1024 * 1024);

    // The failing call prints its message to standard output, so capture has to start before it.
    // The size and name checked afterwards show that a refused growth leaves the mapping as it
    // was.
    testing::internal::CaptureStdout();
    EXPECT_EQ(file.setSize(dbMaxFileSize, "mapped.3"), EFBIG);  // beyond what positions can address
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "CreateFileMapping failed: " + std::to_string(EFBIG) + "\n");
    EXPECT_EQ(file.size(), 2u * 1024 * 1024);
    EXPECT_STREQ(file.name(), "mapped.2");
    EXPECT_EQ(file.close(), 0);
}

// The room the engine sees on the disk, where no test fakes it: the bytes the system reports free for a
// program, give or take what other writers on the disk change meanwhile.
TEST(MappedFile, FreeRoomIsTheDisksAvailableBytes) {
    testsupport::TempDir dir;
    dbMappedFile file;
    ASSERT_EQ(file.open(dir.file("room.kor").c_str(), "room.1", false, 1024 * 1024), 0);
    const auto before = std::filesystem::space(dir.path()).available;
    const size_t room = file.freeRoom();
    const size_t roomAt = dbFreeRoomAt(dir.path().c_str());
    const auto after = std::filesystem::space(dir.path()).available;
    // Free space is sampled on both sides of the calls and an eighth of the larger sample is
    // allowed as drift: with 80 GB free, 70 to 90 GB passes.
    const auto tolerance = std::max(before, after) / 8;
    for (size_t seen : {room, roomAt}) {
        // The tolerance is added on this side because subtracting it from an unsigned value could
        // wrap.
        EXPECT_GE(seen + tolerance, std::min(before, after));
        EXPECT_LE(seen, std::max(before, after) + tolerance);
    }
    // A path that does not exist reports the special unknown value, which callers must keep apart
    // from a real amount of room.
    EXPECT_EQ(dbFreeRoomAt(dir.file("missing").c_str()), size_t(dbFileSystemCalls::unknownRoom));
    EXPECT_EQ(file.close(), 0);
}

TEST(MappedFile, ReadOnlyOpenNeverCreates) {
    testsupport::TempDir dir;
    std::string path = dir.file("missing.kor");
    dbMappedFile file;
    // The size argument is no licence to create: a read-only open of a missing file returns the
    // system's error, maps nothing and leaves no file behind.
    EXPECT_EQ(file.open(path.c_str(), "missing.1", true, 1024 * 1024), ENOENT);
    EXPECT_EQ(file.base(), nullptr);
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST(SystemError, TextsOfKnownAndUnknownCodes) {
    char buf[256];
    EXPECT_STREQ(formatSystemError(ENOENT, buf, sizeof buf), "No such file or directory");
    EXPECT_STREQ(formatSystemError(123456, buf, sizeof buf), "unknown error code 123456");
    // Eight bytes hold seven characters and the terminator, so a long text is cut and still ends
    // in zero.
    char small[8];
    EXPECT_STREQ(formatSystemError(ENOENT, small, sizeof small), "No such");
}

}  // namespace
