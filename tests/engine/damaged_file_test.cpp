// Damaged database files: the open refuses them with a message and leaves them as they were, or opens
// them; it never crashes, and nothing of a refused open stays behind.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/core/class.h"
#include "engine/core/database.h"
#include "engine/query/typed_cursor.h"
#include "tests/support/database_support.h"
#include "tests/support/test_support.h"

namespace {

// The server's sizes: 1 MB, an index of 65,536 entries.
dbDatabase& damageDatabase() {
    static dbDatabase db(dbDatabase::AccessReadWrite, 1048576, 4194304, 65536, 1);
    return db;
}

struct DamageRow {
    const char* name;
    int32_t code;
    static dbTableDescriptor dbDescriptor;
};

dbFieldDescriptor* describeDamageRow() {
    dbFieldDescriptor* f = describeStringField(new dbFieldDescriptor("name", offsetof(DamageRow, name), sizeof(char*), dbIndexed));
    linkFieldDescriptors(f, describeInt4Field(new dbFieldDescriptor("code", offsetof(DamageRow, code), 4, dbHashed)));
    return f;
}

}  // namespace

dbTableDescriptor DamageRow::dbDescriptor("DamageRow", &damageDatabase(), sizeof(DamageRow), describeDamageRow);

namespace {

using Bytes = std::vector<char>;

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

template <class T>
void put(Bytes& bytes, size_t at, T value) {
    memcpy(bytes.data() + at, &value, sizeof value);
}

const size_t rootAt[2] = {offsetof(dbFileHeader, root), offsetof(dbFileHeader, root) + sizeof(dbFileRoot)};

// Names of the shared objects of the database "Damaged" that exist now.
std::vector<std::string> sharedObjects() {
    std::vector<std::string> names;
    if (DIR* d = opendir("/dev/shm")) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name.rfind("sudora.Damaged." + std::to_string(getpid()), 0) == 0) {
                names.push_back(name);
            }
        }
        closedir(d);
    }
    return names;
}

std::string databaseName() { return "Damaged." + std::to_string(getpid()); }

// A file like a server's after some work: rows in a described table, committed twice.
Bytes makeGoodFile(const std::string& path) {
    dbDatabase& db = damageDatabase();
    EXPECT_TRUE(db.open(databaseName().c_str(), path.c_str()));
    for (int round = 0; round < 2; round++) {
        for (int i = 0; i < 20; i++) {
            DamageRow row{"row", round * 100 + i};
            insert(row);
        }
        db.commit();
    }
    db.close();
    return readFile(path);
}

// Opens the file, taking whatever the open prints; the open's result.
bool openQuietly(const std::string& path, std::string* printed = nullptr) {
    dbDatabase& db = damageDatabase();
    testing::internal::CaptureStderr();
    bool opened = db.open(databaseName().c_str(), path.c_str());
    if (opened) {
        dbCursor<DamageRow> rows;
        rows.selectAll();
        db.commit();
        db.close();
    }
    std::string text = testing::internal::GetCapturedStderr();
    if (printed != nullptr) {
        *printed = text;
    }
    return opened;
}

class DamagedFileTest : public ::testing::Test {
  protected:
    void SetUp() override { good = makeGoodFile(path); }

    testsupport::TempDir dir;
    std::string path = dir.file("damaged.kor");
    Bytes good;
};

TEST_F(DamagedFileTest, DamagedHeadersAreRefusedAndKeepTheirBytes) {
    const dbFileHeader& header = *reinterpret_cast<const dbFileHeader*>(good.data());
    const size_t c = rootAt[header.currentRoot];
    const size_t w = rootAt[1 - header.currentRoot];
    const uint32_t size = header.size;
    const std::string root = "Database file was corrupted: invalid root index\n";
    const std::string fileSize = "Database file was corrupted: file size in header differs from actual file size\n";
    const std::string index = "Database file was corrupted: invalid object index\n";
    const std::string bitmap = "Database file was corrupted: invalid bitmap page\n";
    const std::string table = "Database file was corrupted: invalid table record\n";
    const uint32_t committedIndex = header.root[header.currentRoot].indexOffset;
    struct Damage {
        const char* what;
        std::function<void(Bytes&)> apply;
        const std::string& message;
    } damages[] = {
        {"root 7", [](Bytes& b) { put<uint32_t>(b, offsetof(dbFileHeader, currentRoot), 7); }, root},
        {"size doubled", [&](Bytes& b) { put<uint32_t>(b, 0, size * 2); }, fileSize},
        {"truncated", [&](Bytes& b) { b.resize(size / 2); }, fileSize},
        {"truncated, dirty", [&](Bytes& b) { put<uint32_t>(b, 8, 1); b.resize(size / 2); }, fileSize},
        {"odd size", [&](Bytes& b) { put<uint32_t>(b, 0, size + 8); b.resize(size + 8); }, "Database file was corrupted: invalid file size\n"},
        {"index past the end", [&](Bytes& b) { put<uint32_t>(b, c, 0x7fff0000); }, index},
        {"index past the end, dirty", [&](Bytes& b) { put<uint32_t>(b, 8, 1); put<uint32_t>(b, c, 0x7fff0000); }, index},
        {"index inside the header", [&](Bytes& b) { put<uint32_t>(b, c, 16); }, index},
        {"shadow past the end", [&](Bytes& b) { put<uint32_t>(b, c + 4, size - 4096); }, index},
        {"capacity past the end", [&](Bytes& b) { put<uint32_t>(b, c + 8, 0x40000000); }, index},
        {"working capacity past the end", [&](Bytes& b) { put<uint32_t>(b, w + 12, size); }, index},
        {"used beyond capacity", [&](Bytes& b) { put<uint32_t>(b, c + 16, 70000); }, index},
        {"free list beyond used", [&](Bytes& b) { put<uint32_t>(b, c + 20, 0x7fffffff); }, index},
        {"bitmap page past the end", [&](Bytes& b) { put<uint32_t>(b, committedIndex + 2 * 4, (size + 4096) | 1); }, bitmap},
        {"bitmap page misplaced", [&](Bytes& b) { put<uint32_t>(b, committedIndex + 2 * 4, 4096 + 16 + 1); }, bitmap},
        {"metatable past the end", [&](Bytes& b) { put<uint32_t>(b, committedIndex + 1 * 4, size + 64); }, table},
        {"metatable as a page", [&](Bytes& b) { put<uint32_t>(b, committedIndex + 1 * 4, 4096 | 1); }, table},
        {"table record past the end, dirty",
         [&](Bytes& b) { put<uint32_t>(b, 8, 1); put<uint32_t>(b, committedIndex + dbFirstUserId * 4, size - 16); }, table},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        Bytes damaged = good;
        d.apply(damaged);
        writeFile(path, damaged);
        std::string printed;
        EXPECT_FALSE(openQuietly(path, &printed));
        EXPECT_EQ(printed, d.message);
        EXPECT_TRUE(readFile(path) == damaged) << "the refused file changed";
        EXPECT_EQ(sharedObjects(), std::vector<std::string>());
    }
    // The open that crashed the engine before: an 8 KB file, initialised, its index far past its end.
    Bytes small(8192, 0);
    put<uint32_t>(small, 0, 8192);
    put<uint32_t>(small, offsetof(dbFileHeader, initialized), 1);
    put<uint32_t>(small, rootAt[0], 0x7fff0000);
    writeFile(path, small);
    std::string printed;
    EXPECT_FALSE(openQuietly(path, &printed));
    EXPECT_EQ(printed, index);

    writeFile(path, good);
    EXPECT_TRUE(openQuietly(path));
}

// Random bytes in the header and the first pages of the object indexes: an error or a good open.
TEST_F(DamagedFileTest, RandomDamageNeverCrashesTheOpen) {
    Bytes dirty = good;
    put<uint32_t>(dirty, offsetof(dbFileHeader, dirty), 1);
    std::mt19937 random(20240514);
    int opened = 0, refused = 0;
    for (int round = 0; round < 200; round++) {
        Bytes damaged = round % 2 == 0 ? good : dirty;
        int flips = 1 + int(random() % 4);
        for (int i = 0; i < flips; i++) {
            size_t at = random() % 3 == 0 ? random() % sizeof(dbFileHeader) : random() % (64 * 1024);
            damaged[at] = char(random());
        }
        writeFile(path, damaged);
        std::string printed;
        if (openQuietly(path, &printed)) {
            opened += 1;
        } else {
            refused += 1;
        }
        ASSERT_EQ(sharedObjects(), std::vector<std::string>()) << "round " << round << ": " << printed;
    }
    EXPECT_GT(opened, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
