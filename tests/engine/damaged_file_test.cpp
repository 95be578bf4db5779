// Damaged database files: the open refuses them with a message and leaves their committed state as it was
// (their bytes too, when it refuses them before the schema load), or opens them; it never crashes or
// hangs, and nothing of a refused open stays behind.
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
#include "engine/index/internal/hashtab.h"
#include "engine/index/internal/ttree.h"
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

// A table without a tree: the open reads its records along their chain.
struct DamageNote {
    int32_t code;
    static dbTableDescriptor dbDescriptor;
};

dbFieldDescriptor* describeDamageNote() {
    return describeInt4Field(new dbFieldDescriptor("code", offsetof(DamageNote, code), 4, dbHashed));
}

}  // namespace

dbTableDescriptor DamageRow::dbDescriptor("DamageRow", &damageDatabase(), sizeof(DamageRow), describeDamageRow);
dbTableDescriptor DamageNote::dbDescriptor("DamageNote", &damageDatabase(), sizeof(DamageNote), describeDamageNote);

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

// A file like a server's after some work: rows in two described tables, committed twice; more rows than a
// tree node holds, so that the tree of `name` has a root with a child.
Bytes makeGoodFile(const std::string& path) {
    dbDatabase& db = damageDatabase();
    EXPECT_TRUE(db.open(databaseName().c_str(), path.c_str()));
    for (int round = 0; round < 2; round++) {
        for (int i = 0; i < 70; i++) {
            DamageRow row{"row", round * 100 + i};
            insert(row);
            DamageNote note{round * 100 + i};
            insert(note);
        }
        db.commit();
    }
    db.close();
    return readFile(path);
}

// The objects of the file as its committed root names them.
class CommittedFile {
  public:
    explicit CommittedFile(const Bytes& file) : file(file) {
        const dbFileHeader& header = *reinterpret_cast<const dbFileHeader*>(file.data());
        index = reinterpret_cast<const offs_t*>(file.data() + header.root[header.currentRoot].indexOffset);
    }
    offs_t entry(oid_t oid) const { return index[oid]; }
    const char* at(oid_t oid) const { return file.data() + (index[oid] & ~dbFlagsMask); }
    template <class T>
    T read(oid_t oid) const {
        T object;
        memcpy(&object, at(oid), sizeof object);
        return object;
    }
    // The record of the table so named; 0 when the file has none.
    oid_t table(const char* name) const {
        for (oid_t t = read<dbTable>(dbMetaTableId).firstRow; t != 0; t = read<dbTable>(t).next) {
            if (strcmp(at(t) + read<dbTable>(t).name.offs, name) == 0) {
                return t;
            }
        }
        ADD_FAILURE() << "no table " << name << " in the file";
        return 0;
    }

  private:
    const Bytes& file;
    const offs_t* index = nullptr;
};

// The tree of DamageRow.name as the file's committed root names it.
struct TreeInFile {
    oid_t header = 0;
    oid_t root = 0;
    oid_t child = 0;     // the root's only child
    offs_t rootEntry = 0;
    offs_t childAt = 0;  // where the child node lies
    offs_t rowEntry = 0;  // the entry of a row the root holds
};

TreeInFile treeOf(const Bytes& file) {
    const CommittedFile in(file);
    const oid_t t = in.table("DamageRow");
    const dbTable table = in.read<dbTable>(t);
    for (uint32_t i = 0; t != 0 && i < table.fields.size; i++) {
        dbField field;
        memcpy(&field, in.at(t) + table.fields.offs + i * sizeof field, sizeof field);
        if (field.tTree != 0) {
            TreeInFile tree;
            tree.header = field.tTree;
            memcpy(&tree.root, in.at(field.tTree), sizeof tree.root);
            tree.rootEntry = in.entry(tree.root);
            const dbTtreeNode node = in.read<dbTtreeNode>(tree.root);
            EXPECT_TRUE((node.leftChild == 0) != (node.rightChild == 0)) << "the root has one child";
            tree.child = node.leftChild + node.rightChild;
            tree.childAt = in.entry(tree.child) & ~dbFlagsMask;
            tree.rowEntry = in.entry(node.itemOids[0]);
            return tree;
        }
    }
    ADD_FAILURE() << "no tree in the file";
    return {};
}

// A table as the file's committed root names it: its table record and its rows in chain order.
struct TableInFile {
    offs_t at = 0;  // where the table record lies
    std::vector<oid_t> rows;
    std::vector<offs_t> rowAt;
};

TableInFile tableOf(const Bytes& file, const char* name) {
    const CommittedFile in(file);
    const oid_t t = in.table(name);
    if (t == 0) {
        return {};
    }
    TableInFile found;
    found.at = in.entry(t);
    for (oid_t row = in.read<dbTable>(t).firstRow; row != 0; row = in.read<dbRecord>(row).next) {
        found.rows.push_back(row);
        found.rowAt.push_back(in.entry(row));
    }
    return found;
}

// Opens the file, taking whatever the open prints; the open's result. An open file is read through a
// select of every row when `select`, and closed.
bool openQuietly(const std::string& path, std::string* printed = nullptr, bool select = true) {
    dbDatabase& db = damageDatabase();
    testing::internal::CaptureStderr();
    bool opened = db.open(databaseName().c_str(), path.c_str());
    if (opened) {
        if (select) {
            dbCursor<DamageRow> rows;
            rows.selectAll();
        }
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
    const std::string tree = "Database file was corrupted: invalid tree index\n";
    const uint32_t committedIndex = header.root[header.currentRoot].indexOffset;
    const uint32_t workingIndex = header.root[1 - header.currentRoot].indexOffset;
    const TreeInFile t = treeOf(good);
    const TableInFile notes = tableOf(good, "DamageNote");
    const TableInFile rows = tableOf(good, "DamageRow");
    const std::string chain = "Database file was corrupted: invalid record chain\n";
    const size_t middle = 70;  // a row of the table without a tree, neither its first nor its last
    const oid_t note = notes.rows.at(middle);
    const offs_t noteAt = notes.rowAt.at(middle);
    const size_t noteCount = notes.at + offsetof(dbTable, nRows);
    // The oid's entry set in both object indexes, the file marked dirty.
    auto bothIndexes = [&](oid_t oid, offs_t entry) {
        return [=](Bytes& b) {
            put<uint32_t>(b, offsetof(dbFileHeader, dirty), 1);
            put<uint32_t>(b, committedIndex + oid * 4, entry);
            put<uint32_t>(b, workingIndex + oid * 4, entry);
        };
    };
    struct Damage {
        const char* what;
        std::function<void(Bytes&)> apply;
        const std::string& message;
        // Refused once the schema load holds the lock, the open gives it up as a dead writer's: the
        // working index of a clean file comes back from the committed one.
        bool workingIndexRestored = false;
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
        // A tree's node or header that its entry, in both indexes, puts elsewhere; then nodes that hold
        // too few or too many items, an item that is no record, and a child that leads back up.
        {"tree node entry a random word, dirty", bothIndexes(t.root, 0x3c6ef373), tree},
        {"tree node entry free, dirty", bothIndexes(t.root, 0x9e3779b9), tree},
        {"tree node at a record, dirty", bothIndexes(t.root, (t.rowEntry & ~dbFlagsMask) | dbTtreeNodeMarker), tree},
        {"tree node past the end, dirty", bothIndexes(t.root, (size - 256) | dbTtreeNodeMarker), tree},
        {"tree node inside the index, dirty", bothIndexes(t.root, (committedIndex + 4096) | dbTtreeNodeMarker), tree},
        {"tree node inside the header, dirty", bothIndexes(t.root, 16 | dbTtreeNodeMarker), tree},
        {"tree node off the grid, dirty", bothIndexes(t.root, (t.rootEntry + 8) | dbTtreeNodeMarker), tree},
        {"tree node as a page, dirty", bothIndexes(t.root, (t.rootEntry & ~dbFlagsMask) | dbPageObjectMarker), tree},
        {"tree node as a record, dirty", bothIndexes(t.root, t.rootEntry & ~dbFlagsMask), tree},
        {"tree header entry a random word, dirty", bothIndexes(t.header, 0x3c6ef373), tree},
        {"tree node entry a random word in the working index",
         [&](Bytes& b) { put<uint32_t>(b, workingIndex + t.root * 4, 0x3c6ef373); }, tree},
        {"tree node with no item, dirty",
         [&](Bytes& b) { put<uint32_t>(b, 8, 1); put<uint16_t>(b, t.childAt + 10, 0); }, tree},
        {"tree node with 126 items, dirty",
         [&](Bytes& b) { put<uint32_t>(b, 8, 1); put<uint16_t>(b, t.childAt + 10, 126); }, tree},
        {"tree item past the index, dirty",
         [&](Bytes& b) { put<uint32_t>(b, 8, 1); put<uint32_t>(b, t.childAt + 12, 0x7fffffff); }, tree},
        {"tree item a bitmap page, dirty",
         [&](Bytes& b) { put<uint32_t>(b, 8, 1); put<uint32_t>(b, t.childAt + 12, dbBitmapId); }, tree},
        {"tree child pointing back to the root, dirty",
         [&](Bytes& b) { put<uint32_t>(b, 8, 1); put<uint32_t>(b, t.childAt, t.root); }, tree},
        {"tree child pointing to itself, dirty",
         [&](Bytes& b) { put<uint32_t>(b, 8, 1); put<uint32_t>(b, t.childAt + 4, t.child); }, tree},
        // A row of the table without a tree, read along its chain when the open gathers the table's
        // rows: its entry puts it elsewhere or makes it something else; its record reaches past the end;
        // its link leads back, into another table, or the chain and the table's count of rows differ.
        {"row entry a random word, dirty", bothIndexes(note, 0x3c6ef373), chain},
        {"row entry a random word naming a record, dirty", bothIndexes(note, 0x3c6ef370), chain},
        {"row entry free, dirty", bothIndexes(note, 0x9e3779b9), chain},
        {"row as a page, dirty", bothIndexes(note, noteAt | dbPageObjectMarker), chain},
        {"row as a tree node, dirty", bothIndexes(note, noteAt | dbTtreeNodeMarker), chain},
        {"row at the end of the file, dirty", bothIndexes(note, size), chain},
        {"row inside the header, dirty", bothIndexes(note, 16), chain},
        {"row inside the index, dirty", bothIndexes(note, committedIndex + 4096), chain},
        {"row off the grid, dirty", bothIndexes(note, noteAt + 8), chain},
        {"row inside the working index",
         [&](Bytes& b) { put<uint32_t>(b, workingIndex + note * 4, workingIndex + 4096); }, chain, true},
        {"row reaching past the end, dirty",
         [&](Bytes& b) { put<uint32_t>(b, 8, 1); put<uint32_t>(b, noteAt, size); }, chain},
        {"row at another table's record, dirty", bothIndexes(note, rows.rowAt.at(middle)), chain},
        {"row at the next row's record, dirty", bothIndexes(note, notes.rowAt.at(middle + 1)), chain},
        {"chain leading back to the first row",
         [&](Bytes& b) { put<uint32_t>(b, noteAt + 4, notes.rows.front()); }, chain},
        {"chain leading to itself, dirty",
         [&](Bytes& b) { put<uint32_t>(b, 8, 1); put<uint32_t>(b, noteAt + 4, note); }, chain},
        {"chain leading into another table, dirty",
         [&](Bytes& b) { put<uint32_t>(b, 8, 1); put<uint32_t>(b, noteAt + 4, rows.rows.at(middle + 1)); }, chain},
        {"chain shorter than the count",
         [&](Bytes& b) { put<uint32_t>(b, noteCount, uint32_t(notes.rows.size() + 1)); }, chain},
        {"chain longer than the count",
         [&](Bytes& b) { put<uint32_t>(b, noteCount, uint32_t(notes.rows.size() - 1)); }, chain},
        {"chain counted past the index, dirty",
         [&](Bytes& b) { put<uint32_t>(b, 8, 1); put<uint32_t>(b, noteCount, 0x7fffffff); }, chain},
        // The recovery of a dirty file clears the link of each table's last row: a last row that is not
        // the end of its table's chain is refused before.
        {"last row at another table's record, dirty", bothIndexes(notes.rows.back(), rows.rowAt.back()), table},
        {"last row inside the header, dirty", bothIndexes(notes.rows.back(), 16), table},
        {"last row inside the index, dirty", bothIndexes(notes.rows.back(), committedIndex + 4096), table},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        Bytes damaged = good;
        d.apply(damaged);
        writeFile(path, damaged);
        std::string printed;
        EXPECT_FALSE(openQuietly(path, &printed));
        EXPECT_EQ(printed, d.message);
        EXPECT_TRUE(readFile(path) == (d.workingIndexRestored ? good : damaged)) << "the refused file changed";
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

// A tree damaged after the open checked it (in memory, in a transaction rolled back after): the walk
// that gathers a table's rows fails the engine's internal check instead of reading elsewhere or going
// round for ever.
TEST_F(DamagedFileTest, AWalkOverADamagedTreeStops) {
    dbDatabase& db = damageDatabase();
    ASSERT_TRUE(db.open(databaseName().c_str(), path.c_str()));
    db.lock();
    const oid_t treeOid = DamageRow::dbDescriptor.firstTreeIndexed->tTree;
    const oid_t root = reinterpret_cast<const dbTtree*>(db.getObject(treeOid))->root;
    const dbTtreeNode* top = reinterpret_cast<const dbTtreeNode*>(db.getObject(root));
    const oid_t child = top->leftChild + top->rightChild;
    auto itemsWalked = [&] {
        size_t items = 0;
        dbTreeIndex::visitRecords(&db, treeOid, [&](const oid_t*, size_t n) { items += n; });
        return items;
    };
    EXPECT_EQ(itemsWalked(), 140u);
    struct Damage {
        const char* what;
        std::function<void(dbTtreeNode&)> apply;
    } damages[] = {
        {"child pointing back to the root", [&](dbTtreeNode& n) { n.leftChild = root; }},
        {"child that is no node", [&](dbTtreeNode& n) { n.rightChild = dbMetaTableId; }},
        {"child past the index", [&](dbTtreeNode& n) { n.rightChild = 0x7fffffff; }},
        {"no item", [&](dbTtreeNode& n) { n.itemCount = 0; }},
        {"126 items", [&](dbTtreeNode& n) { n.itemCount = 126; }},
        {"item past the index", [&](dbTtreeNode& n) { n.itemOids[0] = 0x7fffffff; }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        dbTtreeNode* node = reinterpret_cast<dbTtreeNode*>(db.getWritablePage(child));
        dbTtreeNode kept = *node;
        d.apply(*node);
        EXPECT_THROW(itemsWalked(), dbException);
        *node = kept;
    }
    EXPECT_EQ(itemsWalked(), 140u);
    db.rollback();
    db.close();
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

// Random entries of live objects (records, table records, tree and hash objects, bitmap pages), set alike
// in both object indexes of a dirty file, and random words in the objects' first bytes: an error or a
// good open.
TEST_F(DamagedFileTest, RandomEntriesOfLiveObjectsNeverCrashTheOpen) {
    Bytes dirty = good;
    put<uint32_t>(dirty, offsetof(dbFileHeader, dirty), 1);
    const dbFileHeader& header = *reinterpret_cast<const dbFileHeader*>(good.data());
    const dbFileRoot& root = header.root[header.currentRoot];
    const offs_t* index = reinterpret_cast<const offs_t*>(good.data() + root.indexOffset);
    const size_t indexes[2] = {root.indexOffset, root.shadowIndexOffset};
    std::vector<oid_t> live;
    for (oid_t oid = dbMetaTableId; oid < root.indexUsed; oid++) {
        if (!(index[oid] & dbFreeHandleMarker)) {
            live.push_back(oid);
        }
    }
    std::mt19937 random(20240611);
    int opened = 0, refused = 0;
    for (int round = 0; round < 300; round++) {
        Bytes damaged = dirty;
        int changes = 1 + int(random() % 3);
        for (int i = 0; i < changes; i++) {
            const oid_t oid = live[random() % live.size()];
            const offs_t pos = index[oid] & ~dbFlagsMask;
            offs_t entry;
            switch (random() % 6) {
                case 0:  // a random word
                    entry = offs_t(random());
                    break;
                case 1:  // the entry of another live object
                    entry = index[live[random() % live.size()]];
                    break;
                case 2:  // any place of the file, any kind
                    entry = (offs_t(random() % good.size()) & ~offs_t(dbFlagsMask)) | offs_t(random() % 8);
                    break;
                case 3:  // its place, another kind
                    entry = pos | offs_t(random() % 8);
                    break;
                case 4:  // near its place
                    entry = offs_t(pos + 8 * (random() % 9) - 32) | (index[oid] & dbFlagsMask);
                    break;
                default:  // a word of the object's first twelve bytes
                    put<uint32_t>(damaged, pos + 4 * (random() % 3), uint32_t(random()));
                    continue;
            }
            for (size_t at : indexes) {
                put<uint32_t>(damaged, at + oid * sizeof(offs_t), entry);
            }
        }
        writeFile(path, damaged);
        std::string printed;
        // Only the open: what a record holds past its header is read by the queries that fetch it.
        if (openQuietly(path, &printed, false)) {
            opened += 1;
        } else {
            refused += 1;
        }
        ASSERT_EQ(sharedObjects(), std::vector<std::string>()) << "round " << round << ": " << printed;
    }
    EXPECT_GT(opened, 0);
    EXPECT_GT(refused, 0);
}

// A table of its own, declared while the test runs: version 1 hashes `code`; version 2 widens it, so that
// the open converts the table, dropping the hash index of the old values and building a new one.
struct HashNoteV1 {
    int32_t code;
};

struct HashNoteV2 {
    int64_t code;
};

dbFieldDescriptor* describeHashNoteV1() {
    return describeInt4Field(new dbFieldDescriptor("code", offsetof(HashNoteV1, code), 4, dbHashed));
}

dbFieldDescriptor* describeHashNoteV2() {
    return describeInt8Field(new dbFieldDescriptor("code", offsetof(HashNoteV2, code), 8, dbHashed));
}

// A schema change at the open reads the table and the hash index it drops checked: the records along the
// table's chain as the open's gathering of rows does, and the index's header, bucket pages and the items of
// its chains as placed objects of their kind, a chain that leads back stopping. Refused, the file keeps its
// committed state: the open with the table as it was refuses the same chain, or serves every row when only
// the index it does not read is damaged.
TEST_F(DamagedFileTest, ASchemaChangeReadsTheTableAndTheHashIndexItDropsChecked) {
    const std::string file = dir.file("hash.kor");
    const int count = 20;
    // Opens the file with the table of the version, taking whatever the open prints: the rows of the
    // table, -1 when the open is refused.
    auto openAs = [&](int version, std::string* printed) {
        dbTableDescriptor table("DamageHash", nullptr, version == 1 ? sizeof(HashNoteV1) : sizeof(HashNoteV2),
                                version == 1 ? describeHashNoteV1 : describeHashNoteV2);
        dbDatabase db(dbDatabase::AccessReadWrite, 1048576, 4194304, 65536, 1);
        testing::internal::CaptureStderr();
        int rows = -1;
        if (db.open(databaseName().c_str(), file.c_str())) {
            EXPECT_TRUE(db.beginTransaction(dbDatabase::lockShared));
            rows = int(reinterpret_cast<const dbTable*>(db.getRow(table.tableOid))->nRows);
            db.commit();
            db.close();
        }
        *printed = testing::internal::GetCapturedStderr();
        return rows;
    };
    {
        dbTableDescriptor table("DamageHash", nullptr, sizeof(HashNoteV1), describeHashNoteV1);
        dbDatabase db(dbDatabase::AccessReadWrite, 1048576, 4194304, 65536, 1);
        ASSERT_TRUE(db.open(databaseName().c_str(), file.c_str()));
        for (int i = 0; i < count; i++) {
            HashNoteV1 note{i};
            oid_t oid = 0;
            db.insertRecord(&table, &oid, &note);
        }
        db.commit();
        db.close();
    }
    const Bytes hashed = readFile(file);

    // The index as the committed root names it: its header, its first bucket page and the first item.
    const dbFileHeader& header = *reinterpret_cast<const dbFileHeader*>(hashed.data());
    const uint32_t size = header.size;
    const uint32_t committedIndex = header.root[header.currentRoot].indexOffset;
    const uint32_t workingIndex = header.root[1 - header.currentRoot].indexOffset;
    const offs_t* index = reinterpret_cast<const offs_t*>(hashed.data() + committedIndex);
    const TableInFile notes = tableOf(hashed, "DamageHash");
    const oid_t note = notes.rows.at(count / 2);
    const offs_t noteAt = notes.rowAt.at(count / 2);
    dbTable table;
    memcpy(&table, hashed.data() + notes.at, sizeof table);
    dbField code;
    memcpy(&code, hashed.data() + notes.at + table.fields.offs, sizeof code);
    const oid_t hashOid = code.hashTable;
    const offs_t hashAt = index[hashOid] & ~dbFlagsMask;
    dbHashTable hash;
    memcpy(&hash, hashed.data() + hashAt, sizeof hash);
    const oid_t page = hash.firstBucketPage;
    const offs_t pageAt = index[page] & ~dbFlagsMask;
    offs_t headAt = pageAt;  // the first chain that holds an item
    while (*reinterpret_cast<const oid_t*>(hashed.data() + headAt) == 0) {
        headAt += sizeof(oid_t);
    }
    const oid_t item = *reinterpret_cast<const oid_t*>(hashed.data() + headAt);
    const offs_t itemAt = index[item] & ~dbFlagsMask;

    auto bothIndexes = [&](oid_t oid, offs_t entry) {
        return [=](Bytes& b) {
            put<uint32_t>(b, offsetof(dbFileHeader, dirty), 1);
            put<uint32_t>(b, committedIndex + oid * 4, entry);
            put<uint32_t>(b, workingIndex + oid * 4, entry);
        };
    };
    const std::string chain = "Database file was corrupted: invalid record chain\n";
    struct Damage {
        const char* what;
        std::function<void(Bytes&)> apply;
        std::string message = "Database file was corrupted: invalid hash index\n";
    } damages[] = {
        {"row entry a random word, dirty", bothIndexes(note, 0x3c6ef373), chain},
        {"row at the end of the file, dirty", bothIndexes(note, size), chain},
        {"chain leading back to the first row",
         [&](Bytes& b) { put<uint32_t>(b, noteAt + 4, notes.rows.front()); }, chain},
        {"header entry a random word, dirty", bothIndexes(hashOid, 0x3c6ef373)},
        {"header entry free, dirty", bothIndexes(hashOid, 0x9e3779b9)},
        {"header as an item, dirty", bothIndexes(hashOid, hashAt | dbHashTableItemMarker)},
        {"header past the end, dirty", bothIndexes(hashOid, size | dbHashTableMarker)},
        {"header inside the index, dirty", bothIndexes(hashOid, (committedIndex + 4096) | dbHashTableMarker)},
        {"size no index has", [&](Bytes& b) { put<uint32_t>(b, hashAt, 20000); }},
        {"bucket pages past the index", [&](Bytes& b) { put<uint32_t>(b, hashAt + 8, 0x7ffffff0); }},
        {"bucket page entry a random word, dirty", bothIndexes(page, 0x3c6ef373)},
        {"bucket page reaching past the end, dirty", bothIndexes(page, (size - 2048) | dbPageObjectMarker)},
        {"bucket page as a record, dirty", bothIndexes(page, pageAt)},
        {"chain head past the index", [&](Bytes& b) { put<uint32_t>(b, headAt, 0x7fffffff); }},
        {"chain head a bucket page", [&](Bytes& b) { put<uint32_t>(b, headAt, page); }},
        {"item entry a random word, dirty", bothIndexes(item, 0x3c6ef373)},
        {"item entry free, dirty", bothIndexes(item, 0x9e3779b9)},
        {"item inside the header, dirty", bothIndexes(item, 16 | dbHashTableItemMarker)},
        {"item leading to itself", [&](Bytes& b) { put<uint32_t>(b, itemAt, item); }},
        {"chain head naming an item of the chain before, dirty",
         [&](Bytes& b) { put<uint32_t>(b, 8, 1); put<uint32_t>(b, headAt + sizeof(oid_t), item); }},
    };
    std::string printed;
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        Bytes damaged = hashed;
        d.apply(damaged);
        writeFile(file, damaged);
        EXPECT_EQ(openAs(2, &printed), -1);
        EXPECT_EQ(printed, d.message);
        EXPECT_EQ(sharedObjects(), std::vector<std::string>());
        // Every open reads the chain of a table without a tree; the open as before reads no hash index.
        const bool chainDamaged = d.message == chain;
        EXPECT_EQ(openAs(1, &printed), chainDamaged ? -1 : count);
        EXPECT_EQ(printed, chainDamaged ? chain : "");
    }
    writeFile(file, hashed);
    EXPECT_EQ(openAs(2, &printed), count);
    EXPECT_EQ(printed, "");
}

}  // namespace
