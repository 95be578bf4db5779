// Damaged database files: the open proves the whole committed state before it serves or writes anything. A
// damaged structure is refused with what is wrong and where, and the refused file keeps every byte; what can
// be rebuilt from the committed state (the working index of a clean file, bitmap bits under live objects) is
// rebuilt. The open never crashes or hangs, nothing of a refused open stays behind, and a file it serves is
// still whole after the work done on it.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/class.h"
#include "engine/core/database.h"
#include "engine/index/internal/ttree.h"
#include "engine/query/typed_cursor.h"
#include "tests/support/committed_file_check.h"
#include "tests/support/test_support.h"

namespace {

// The server's sizes: 1 MB, an index of 65,536 entries.
dbDatabase& damageDatabase() {
    static dbDatabase db(dbDatabase::AccessReadWrite, 1048576, 4194304, 65536, 1);
    return db;
}

// A table with a text in a tree, a hashed number and an array.
struct DamageRow {
    const char* name;
    int32_t code;
    dbArray<int32_t> codes;
    static dbTableDescriptor dbDescriptor;
};

dbFieldDescriptor* describeDamageRow() {
    auto field = [](const char* name, size_t offset, size_t size, uint32_t kinds = 0) {
        return new dbFieldDescriptor(name, int(offset), int(size), kinds);
    };
    dbFieldDescriptor* f = describeStringField(field("name", offsetof(DamageRow, name), sizeof(char*), dbIndexed));
    linkFieldDescriptors(f, describeInt4Field(field("code", offsetof(DamageRow, code), 4, dbHashed)));
    linkFieldDescriptors(f, describeArrayField(field("codes", offsetof(DamageRow, codes), sizeof(dbArray<int32_t>)),
                                               dbResizeArrayField<int32_t>, describeInt4Field(field("[]", 0, 4))));
    return f;
}

// A table without a tree.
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

using Bytes = std::string;

template <class T>
void put(Bytes& bytes, size_t at, T value) {
    memcpy(bytes.data() + at, &value, sizeof value);
}

template <class T>
T get(const Bytes& bytes, size_t at) {
    T value;
    memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

const size_t rootAt[2] = {offsetof(dbFileHeader, root), offsetof(dbFileHeader, root) + sizeof(dbFileRoot)};
const std::string corrupted = "Database file was corrupted: ";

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

// What a refusal names as wrong: the words after "Database file was corrupted: " up to where it says where.
std::string whatOf(const std::string& printed) {
    if (printed.rfind(corrupted, 0) != 0) {
        return "(not a damaged file's message: " + printed + ")";
    }
    std::string what = printed.substr(corrupted.size());
    return what.substr(0, std::min(what.find(" ("), what.find('\n')));
}

// A file like a server's after some work: rows in two tables, committed twice, some of them removed again so
// that the index holds free oids; more rows than a tree node holds, so that the tree of `name` has a root with a
// child.
Bytes makeGoodFile(const std::string& path) {
    dbDatabase& db = damageDatabase();
    EXPECT_TRUE(db.open(databaseName().c_str(), path.c_str()));
    std::vector<oid_t> notes;
    for (int round = 0; round < 2; round++) {
        for (int i = 0; i < 70; i++) {
            const int32_t codes[] = {i, round};
            DamageRow row{"row", round * 100 + i, {}};
            row.codes.assign(codes, 2);
            insert(row);
            DamageNote note{round * 100 + i};
            notes.push_back(insert(note).getOid());
        }
        db.commit();
    }
    for (int i = 0; i < 3; i++) {
        db.remove(&DamageNote::dbDescriptor, notes[size_t(10 + i)]);
    }
    db.commit();
    db.close();
    return testsupport::readFileBytes(path);
}

// The objects of the file as its committed root names them.
class CommittedFile {
  public:
    explicit CommittedFile(const Bytes& file) : file(file) {
        const dbFileHeader& header = *reinterpret_cast<const dbFileHeader*>(file.data());
        root = header.root[header.currentRoot];
        index = reinterpret_cast<const offs_t*>(file.data() + root.indexOffset);
    }
    offs_t entry(oid_t oid) const { return index[oid]; }
    offs_t at(oid_t oid) const { return index[oid] & ~dbFlagsMask; }
    template <class T>
    T read(oid_t oid) const {
        return get<T>(file, at(oid));
    }
    // The record of the table so named.
    oid_t table(const char* name) const {
        for (oid_t t = read<dbTable>(dbMetaTableId).firstRow; t != 0; t = read<dbTable>(t).next) {
            if (strcmp(file.data() + at(t) + read<dbTable>(t).name.offs, name) == 0) {
                return t;
            }
        }
        ADD_FAILURE() << "no table " << name << " in the file";
        return 0;
    }
    // Where the field record of the table's field so named lies.
    offs_t fieldAt(oid_t table, const char* name) const {
        const dbTable t = read<dbTable>(table);
        for (uint32_t i = 0; i < t.fields.size; i++) {
            offs_t pos = at(table) + t.fields.offs + i * sizeof(dbField);
            if (strcmp(file.data() + pos + get<dbField>(file, pos).name.offs, name) == 0) {
                return pos;
            }
        }
        ADD_FAILURE() << "no field " << name;
        return 0;
    }
    dbField field(oid_t table, const char* name) const { return get<dbField>(file, fieldAt(table, name)); }
    // The table's records in chain order.
    std::vector<oid_t> rows(oid_t table) const {
        std::vector<oid_t> oids;
        for (oid_t row = read<dbTable>(table).firstRow; row != 0; row = read<dbRecord>(row).next) {
            oids.push_back(row);
        }
        return oids;
    }

    dbFileRoot root;

  private:
    const Bytes& file;
    const offs_t* index = nullptr;
};

// The places the damages of the tests aim at in a good file.
struct Places {
    explicit Places(const Bytes& good) {
        const CommittedFile in(good);
        const dbFileHeader& h = *reinterpret_cast<const dbFileHeader*>(good.data());
        size = h.size;
        committedRoot = rootAt[h.currentRoot];
        workingRoot = rootAt[1 - h.currentRoot];
        committedIndex = h.root[h.currentRoot].indexOffset;
        workingIndex = h.root[1 - h.currentRoot].indexOffset;
        freeOid = in.root.freeListHead;
        rowTable = in.table("DamageRow");
        noteTable = in.table("DamageNote");
        rowTableAt = in.at(rowTable);
        rows = in.rows(rowTable);
        notes = in.rows(noteTable);
        for (oid_t r : rows) {
            rowAt.push_back(in.at(r));
        }
        for (oid_t n : notes) {
            noteAt.push_back(in.at(n));
        }
        nameField = in.fieldAt(rowTable, "name");
        codeField = in.fieldAt(rowTable, "code");
        codesField = in.fieldAt(rowTable, "codes");
        name = in.field(rowTable, "name");
        codes = in.field(rowTable, "codes");
        // The tree of `name`: its root has one child.
        tree = name.tTree;
        treeRoot = in.read<dbTtree>(tree).root;
        const dbTtreeNode top = in.read<dbTtreeNode>(treeRoot);
        treeChild = top.leftChild + top.rightChild;
        treeChildAt = in.at(treeChild);
        // The hash of `code`: its header, its first bucket page and the first item of the first chain in use.
        hash = in.field(rowTable, "code").hashTable;
        hashAt = in.at(hash);
        bucket = in.read<dbHashTable>(hash).firstBucketPage;
        headAt = in.at(bucket);
        while (get<oid_t>(good, headAt) == 0) {
            headAt += sizeof(oid_t);
        }
        item = get<oid_t>(good, headAt);
        itemAt = in.at(item);
        otherHeadAt = headAt + sizeof(oid_t);
        while (get<oid_t>(good, otherHeadAt) == 0) {
            otherHeadAt += sizeof(oid_t);
        }
        otherItem = get<oid_t>(good, otherHeadAt);
        otherItemAt = in.at(otherItem);
        noteHash = in.field(noteTable, "code").hashTable;
        const uint32_t pages = (in.read<dbHashTable>(hash).size + 1) / dbHandlesPerPage;
        pastLastChainAt = in.at(bucket + pages - 1) + dbPageSize - sizeof(oid_t);
        firstTable = in.read<dbTable>(dbMetaTableId).firstRow;
        firstTableAt = in.at(firstTable);
        for (size_t k = 0; k < 2; k++) {
            bitmapAt[k] = in.at(oid_t(dbBitmapId + k));
        }
    }
    // The byte of the committed bitmap that holds the bit of the quantum at pos.
    offs_t bitmapByte(offs_t pos) const {
        return bitmapAt[pos / dbBitmapSegmentSize] + (pos % dbBitmapSegmentSize) / (dbAllocationQuantum * 8);
    }

    uint32_t size;
    size_t committedRoot, workingRoot;
    offs_t committedIndex, workingIndex;
    oid_t freeOid;
    oid_t rowTable, noteTable;
    offs_t rowTableAt;
    std::vector<oid_t> rows, notes;
    std::vector<offs_t> rowAt, noteAt;
    offs_t nameField, codeField, codesField;
    dbField name, codes;
    oid_t tree, treeRoot, treeChild;
    offs_t treeChildAt;
    oid_t hash;
    offs_t hashAt;
    oid_t bucket;
    offs_t headAt;
    oid_t item;
    offs_t itemAt;
    offs_t otherHeadAt;  // the next chain in use, and its first item
    oid_t otherItem;
    offs_t otherItemAt;
    oid_t noteHash;
    offs_t pastLastChainAt;  // the entry of the last bucket page that no chain has
    oid_t firstTable;
    offs_t firstTableAt;
    offs_t bitmapAt[2];
};

// Opens the file, taking whatever the open prints; the open's result. An open file is read through a select of
// every row when `select`, and closed.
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

// openQuietly on a thread of its own, watched: an open that goes round for ever (over a damaged link the proof
// does not see) fails the test at the tests' deadline and ends the test program, whose database that thread
// still holds.
bool openWatched(const std::string& path, std::string* printed) {
    std::promise<bool> done;
    std::future<bool> opened = done.get_future();
    std::thread open([&] { done.set_value(openQuietly(path, printed)); });
    if (opened.wait_for(std::chrono::milliseconds(testsupport::deadlineMilliseconds)) != std::future_status::ready) {
        ADD_FAILURE() << "the open did not end within " << testsupport::deadlineMilliseconds / 60000 << " minutes";
        fflush(stdout);
        std::_Exit(1);
    }
    open.join();
    return opened.get();
}

class DamagedFileTest : public ::testing::Test {
  protected:
    void SetUp() override { good = makeGoodFile(path); }

    testsupport::TempDir dir;
    std::string path = dir.file("damaged.kor");
    Bytes good;
};

TEST_F(DamagedFileTest, EachDamagedStructureIsRefusedAndKeepsItsBytes) {
    const Places p(good);
    const uint32_t size = p.size;
    const size_t c = p.committedRoot;
    // The oid's entry set in both object indexes, the file marked dirty.
    auto bothIndexes = [&](oid_t oid, offs_t entry) {
        return [=, &p](Bytes& b) {
            put<uint32_t>(b, offsetof(dbFileHeader, dirty), 1);
            put<uint32_t>(b, p.committedIndex + oid * 4, entry);
            put<uint32_t>(b, p.workingIndex + oid * 4, entry);
        };
    };
    // A word of the committed state, the file clean.
    auto word = [](size_t at, uint32_t value) { return [=](Bytes& b) { put<uint32_t>(b, at, value); }; };
    const size_t middle = 70;  // a row neither the first nor the last of its table
    const oid_t note = p.notes.at(middle);
    const offs_t noteAt = p.noteAt.at(middle);
    const offs_t rowAt = p.rowAt.at(middle);
    const size_t noteCount = CommittedFile(good).at(p.noteTable) + offsetof(dbTable, nRows);
    const dbVarying nameText = get<dbVarying>(good, rowAt + p.name.offset);
    const uint32_t rowSize = get<uint32_t>(good, rowAt);
    const offs_t bitmapAt = p.bitmapAt[0];
    // The file's first bytes alone.
    auto cutTo = [](size_t length) { return [=](Bytes& b) { b.resize(length); }; };
    const uint16_t leafItems = get<uint16_t>(good, p.treeChildAt + offsetof(dbTtreeNode, itemCount));
    const oid_t used = CommittedFile(good).root.indexUsed;
    const uint32_t capacity = CommittedFile(good).root.indexCapacity;
    const offs_t orphanAt = size - dbPageSize;  // free space at the end of the file
    struct Damage {
        const char* what;
        std::function<void(Bytes&)> apply;
        std::string message;
    } damages[] = {
        // The header and the committed root.
        {"root 7", word(offsetof(dbFileHeader, currentRoot), 7), "invalid root index"},
        {"size doubled", word(0, size * 2), "file size in header differs from actual file size"},
        {"truncated", [&](Bytes& b) { b.resize(size / 2); }, "file size in header differs from actual file size"},
        {"odd size", [&](Bytes& b) { put<uint32_t>(b, 0, size + 8); b.resize(size + 8); }, "invalid file size"},
        {"a clean file longer than its header says", [&](Bytes& b) { b.resize(size + 4096); },
         "file size in header differs from actual file size"},
        {"not marked initialised", word(offsetof(dbFileHeader, initialized), 0), "invalid header"},
        {"a bit of initialised flipped", word(offsetof(dbFileHeader, initialized), 3), "invalid header"},
        {"header page zeroed", [](Bytes& b) { std::fill(b.begin(), b.begin() + dbPageSize, '\0'); }, "invalid header"},
        // A file cut shorter than its header page: cut to a byte or two, it holds the zeros that begin its size.
        {"cut to 1 byte", cutTo(1), "invalid header"},
        {"cut to 2 bytes", cutTo(2), "invalid header"},
        {"cut to 3 bytes", cutTo(3), "invalid header"},
        {"cut to 10 bytes", cutTo(10), "invalid header"},
        {"cut to 100 bytes", cutTo(100), "invalid header"},
        {"cut to 4095 bytes", cutTo(4095), "invalid header"},
        {"not marked initialised, its indexes empty past the reserved oids", [&](Bytes& b) {
             put<uint32_t>(b, offsetof(dbFileHeader, initialized), 0);
             for (offs_t at : {p.committedIndex, p.workingIndex}) {
                 std::fill(b.begin() + at + dbFirstUserId * 4, b.begin() + at + capacity * 4, '\0');
             }
         }, "invalid header"},
        {"index past the end", word(c, 0x7fff0000), "invalid object index"},
        {"index inside the header", word(c, 16), "invalid object index"},
        {"shadow past the end", word(c + 4, size - 4096), "invalid object index"},
        {"shadow over the index", word(c + 4, p.committedIndex), "invalid object index"},
        {"capacity past the end", word(c + 8, 0x40000000), "invalid object index"},
        {"used beyond capacity", word(c + 16, 70000), "invalid object index"},
        {"free list beyond used", word(c + 20, 0x7fffffff), "invalid object index"},
        // The objects of the index.
        {"a row over another", bothIndexes(note, p.noteAt.at(middle + 1)), "invalid object index"},
        {"a row inside the index", bothIndexes(note, p.committedIndex + 4096), "invalid object index"},
        {"a row off the grid", bothIndexes(note, noteAt + 8), "invalid object index"},
        {"a row past the end", bothIndexes(note, size), "invalid object index"},
        {"a row reaching past the end", word(noteAt, size), "invalid object index"},
        {"a marker that does not occur", bothIndexes(note, noteAt | 6), "invalid object index"},
        {"a row as a page", bothIndexes(note, noteAt | dbPageObjectMarker), "invalid object index"},
        {"oid 0 live", word(p.committedIndex, 4096 * 300), "invalid object index"},
        // The free list of oids.
        {"free list head a live oid", word(c + 20, note), "invalid free list"},
        {"free list leading back", word(p.committedIndex + p.freeOid * 4, p.freeOid | dbFreeHandleMarker),
         "invalid free list"},
        {"free list leading to a live oid", word(p.committedIndex + p.freeOid * 4, note | dbFreeHandleMarker),
         "invalid free list"},
        // The bitmap pages.
        {"bitmap page past the end", bothIndexes(dbBitmapId, (size + 4096) | 1), "invalid bitmap page"},
        {"bitmap page misplaced", bothIndexes(dbBitmapId, 4096 + 16 + 1), "invalid bitmap page"},
        {"bitmap page after a missing one", bothIndexes(dbBitmapId + 5, bitmapAt | 1), "invalid bitmap page"},
        // The table records.
        {"metatable as a page", bothIndexes(dbMetaTableId, 4096 | 1), "invalid object index"},
        {"table name without its end", word(p.rowTableAt + offsetof(dbTable, name), 400), "invalid table record"},
        {"fields past the record", word(p.rowTableAt + offsetof(dbTable, fields), 40), "invalid table record"},
        {"field past the fixed size", word(p.codeField + offsetof(dbField, offset), 200), "invalid table record"},
        {"field inside the record's header", word(p.codeField + offsetof(dbField, offset), 4), "invalid table record"},
        {"field of a type that is never stored", word(p.codeField + offsetof(dbField, type), dbTypeAbsent),
         "invalid table record"},
        {"field of another size", word(p.codeField + offsetof(dbField, size), 2), "invalid table record"},
        {"an array whose element is missing", word(p.nameField + offsetof(dbField, type), dbTypeArray),
         "invalid table record"},
        {"an index inside an array", word(p.codesField + sizeof(dbField) + offsetof(dbField, hashTable), p.hash),
         "invalid table record"},
        {"fixed size of a record header's", word(p.rowTableAt + offsetof(dbTable, fixedSize), 4), "invalid table record"},
        {"table chain leading back", word(p.firstTableAt + offsetof(dbRecord, next), p.firstTable), "invalid table record"},
        // The records of the tables.
        {"a text past its record", word(rowAt + p.name.offset + 4, rowSize), "invalid record"},
        {"a text longer than its record", word(rowAt + p.name.offset, rowSize), "invalid record"},
        {"a text without its end", [&](Bytes& b) { b[rowAt + nameText.offs + nameText.size - 1] = 'x'; }, "invalid record"},
        {"an empty text", word(rowAt + p.name.offset, 0), "invalid record"},
        {"an array past its record", word(rowAt + p.codes.offset, 0x40000000), "invalid record"},
        {"a record shorter than its table's", word(rowAt, sizeof(dbRecord) + 4), "invalid record"},
        {"chain leading back to the first row", word(noteAt + 4, p.notes.front()), "invalid record chain"},
        {"chain leading back in a table with a tree", word(rowAt + 4, p.rows.front()), "invalid record chain"},
        {"a back link elsewhere in a table with a tree", word(rowAt + 8, p.rows.front()), "invalid record chain"},
        {"chain leading to itself", word(noteAt + 4, note), "invalid record chain"},
        {"chain leading into another table", word(noteAt + 4, p.rows.at(middle + 1)), "invalid record chain"},
        {"chain leading to a free oid", word(noteAt + 4, p.freeOid), "invalid record chain"},
        {"chain shorter than the count", word(noteCount, uint32_t(p.notes.size() + 1)), "invalid record chain"},
        {"chain longer than the count", word(noteCount, uint32_t(p.notes.size() - 1)), "invalid record chain"},
        {"chain counted past the index", word(noteCount, 0x7fffffff), "invalid record chain"},
        {"a last row that is another table's", bothIndexes(p.notes.back(), p.rowAt.back()), "invalid object index"},
        // The hash indexes.
        {"hash header entry free", bothIndexes(p.hash, 0x9e3779b9), "invalid hash index"},
        {"hash header as an item", bothIndexes(p.hash, p.hashAt | dbHashTableItemMarker), "invalid hash index"},
        {"hash size 0", word(p.hashAt, 0), "invalid hash index"},
        {"hash size no index has", word(p.hashAt, 20000), "invalid hash index"},
        {"hash size larger than its pages", word(p.hashAt, 32767), "invalid hash index"},
        {"hash chains in use miscounted", word(p.hashAt + 4, get<uint32_t>(good, p.hashAt + 4) + 1), "invalid hash index"},
        {"bucket pages past the index", word(p.hashAt + 8, 0x7ffffff0), "invalid hash index"},
        {"bucket page of another index", word(p.hashAt + 8, CommittedFile(good).read<dbHashTable>(p.noteHash).firstBucketPage),
         "invalid hash index"},
        {"chain head past the index", word(p.headAt, 0x7fffffff), "invalid hash index"},
        {"chain head a bucket page", word(p.headAt, p.bucket), "invalid hash index"},
        {"chain head in the entry past the last chain", word(p.pastLastChainAt, p.item), "invalid hash index"},
        {"item leading to itself", word(p.itemAt, p.item), "invalid hash index"},
        {"item in two chains", word(p.headAt + 4, p.item), "invalid hash index"},
        {"item naming a row of another table", word(p.itemAt + 4, note), "invalid hash index"},
        {"item naming a free oid", word(p.itemAt + 4, p.freeOid), "invalid hash index"},
        {"item with another hash", word(p.itemAt + 8, get<uint32_t>(good, p.itemAt + 8) + 16383), "invalid hash index"},
        {"item dropped from its chain", word(p.headAt, get<oid_t>(good, p.itemAt)), "invalid hash index"},
        {"items swapped between two chains in use", [&](Bytes& b) {
             put<oid_t>(b, p.headAt, p.otherItem);
             put<oid_t>(b, p.otherHeadAt, p.item);
             put<oid_t>(b, p.itemAt, get<oid_t>(good, p.otherItemAt));
             put<oid_t>(b, p.otherItemAt, get<oid_t>(good, p.itemAt));
         }, "invalid hash index"},
        // The tree indexes.
        {"tree node entry free", bothIndexes(p.treeRoot, 0x9e3779b9), "invalid tree index"},
        {"tree header entry a record's", bothIndexes(p.tree, rowAt), "invalid object index"},
        {"tree node with no item", [&](Bytes& b) { put<uint16_t>(b, p.treeChildAt + 10, 0); }, "invalid tree index"},
        {"tree node with 126 items", [&](Bytes& b) { put<uint16_t>(b, p.treeChildAt + 10, 126); }, "invalid tree index"},
        {"tree leaf with a row dropped", [&](Bytes& b) { put<uint16_t>(b, p.treeChildAt + 10, leafItems - 1); },
         "invalid tree index"},
        {"tree item past the index", word(p.treeChildAt + 12, 0x7fffffff), "invalid tree index"},
        {"tree item a bitmap page", word(p.treeChildAt + 12, dbBitmapId), "invalid tree index"},
        {"tree item a row of another table", word(p.treeChildAt + 12, note), "invalid tree index"},
        {"tree item twice", word(p.treeChildAt + 16, get<oid_t>(good, p.treeChildAt + 12)), "invalid tree index"},
        {"tree child pointing back to the root", word(p.treeChildAt, p.treeRoot), "invalid tree index"},
        {"tree child pointing to itself", word(p.treeChildAt + 4, p.treeChild), "invalid tree index"},
        // What no structure holds.
        {"an index its field no longer names", word(p.codeField + offsetof(dbField, hashTable), 0), "invalid object index"},
        {"a record at the last oid that nothing holds", [&](Bytes& b) {
             bothIndexes(used, orphanAt)(b);
             put<uint32_t>(b, c + offsetof(dbFileRoot, indexUsed), used + 1);
             put<uint32_t>(b, orphanAt, sizeof(dbRecord));
         }, "invalid object index"},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        Bytes damaged = good;
        d.apply(damaged);
        testsupport::writeFileBytes(path, damaged);
        std::string printed;
        EXPECT_FALSE(openWatched(path, &printed));
        EXPECT_EQ(whatOf(printed), d.message) << printed;
        EXPECT_TRUE(testsupport::readFileBytes(path) == damaged) << "the refused file changed";
        EXPECT_EQ(sharedObjects(), std::vector<std::string>());
    }
    // The open that crashed the engine once: an 8 KB file, initialised, its index far past its end.
    Bytes small(8192, '\0');
    put<uint32_t>(small, 0, 8192);
    put<uint32_t>(small, offsetof(dbFileHeader, initialized), 1);
    put<uint32_t>(small, rootAt[0], 0x7fff0000);
    testsupport::writeFileBytes(path, small);
    std::string printed;
    EXPECT_FALSE(openWatched(path, &printed));
    EXPECT_EQ(whatOf(printed), "invalid object index");

    testsupport::writeFileBytes(path, good);
    EXPECT_TRUE(openWatched(path, &printed));
    EXPECT_EQ(printed, "");
}

// A refusal says where: the structure, the table and field, the oid.
TEST_F(DamagedFileTest, ARefusalSaysWhereTheDamageLies) {
    const Places p(good);
    const offs_t rowAt = p.rowAt.at(3);
    Bytes damaged = good;
    put<uint32_t>(damaged, rowAt + p.name.offset, get<uint32_t>(good, rowAt));
    testsupport::writeFileBytes(path, damaged);
    std::string printed;
    EXPECT_FALSE(openQuietly(path, &printed));
    EXPECT_EQ(printed, corrupted + "invalid record (table DamageRow, oid " + std::to_string(p.rows.at(3)) + ")\n");

    damaged = good;
    put<uint32_t>(damaged, p.itemAt, p.item);
    testsupport::writeFileBytes(path, damaged);
    EXPECT_FALSE(openQuietly(path, &printed));
    EXPECT_EQ(printed, corrupted + "invalid hash index (table DamageRow, field code, item oid " + std::to_string(p.item) +
                           ")\n");

    testsupport::writeFileBytes(path, good.substr(0, 2));
    EXPECT_FALSE(openQuietly(path, &printed));
    EXPECT_EQ(printed, corrupted + "invalid header (the file is shorter than its header page)\n");
}

// What the committed state holds is rebuilt where it lies elsewhere: the working index of a clean file, the
// last row's link of a clean file, and bitmap bits that leave live objects' places free. The file then serves
// every row, takes more, and opens again with nothing left to rebuild.
TEST_F(DamagedFileTest, WhatTheCommittedStateHoldsIsRebuilt) {
    const Places p(good);
    const offs_t bitmapAt = p.bitmapAt[0];
    struct Damage {
        const char* what;
        std::function<void(Bytes&)> apply;
        bool bitmap;
    } damages[] = {
        {"a working index entry", [&](Bytes& b) { put<uint32_t>(b, p.workingIndex + p.notes.at(5) * 4, 0x3c6ef373); }, false},
        {"the working root's count", [&](Bytes& b) { put<uint32_t>(b, p.workingRoot + 16, 9000); }, false},
        {"a clean file's last row linking on", [&](Bytes& b) { put<uint32_t>(b, p.noteAt.back() + 4, p.notes.front()); }, false},
        {"a bitmap page zeroed", [&](Bytes& b) { std::fill(b.begin() + bitmapAt, b.begin() + bitmapAt + 4096, '\0'); }, true},
        {"bits under a row cleared", [&](Bytes& b) { b[p.bitmapByte(p.rowAt.at(9))] = 0; }, true},
        {"bits of no object set", [&](Bytes& b) { b[p.bitmapByte(p.size - 4096)] = char(0xff); }, true},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        Bytes damaged = good;
        d.apply(damaged);
        testsupport::writeFileBytes(path, damaged);
        dbDatabase& db = damageDatabase();
        testing::internal::CaptureStderr();
        ASSERT_TRUE(db.open(databaseName().c_str(), path.c_str()));
        std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(printed.find("the bitmap is rebuilt") != std::string::npos, d.bitmap) << printed;
        {
            dbCursor<DamageRow> rows;
            EXPECT_EQ(rows.selectAll(), 140);
            dbCursor<DamageNote> notes;
            EXPECT_EQ(notes.selectAll(), 137);
        }
        for (int i = 0; i < 400; i++) {
            DamageRow row{"more", 1000 + i, {}};
            insert(row);
        }
        db.commit();
        db.close();
        EXPECT_EQ(CommittedFileCheck(path).run(), "");
        EXPECT_TRUE(openQuietly(path, &printed));
        EXPECT_EQ(printed, "");
    }
}

// A tree damaged after the open proved it (in memory, in a transaction rolled back after): the walk that
// gathers a table's rows fails the engine's internal check instead of reading elsewhere or going round for ever.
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
        testsupport::writeFileBytes(path, damaged);
        std::string printed;
        if (openQuietly(path, &printed)) {
            opened += 1;
        } else {
            refused += 1;
            EXPECT_EQ(printed.rfind(corrupted, 0), 0u) << "round " << round << ": " << printed;
        }
        ASSERT_EQ(sharedObjects(), std::vector<std::string>()) << "round " << round << ": " << printed;
    }
    EXPECT_GT(opened, 0);
    EXPECT_GT(refused, 0);
}

// Random damage to the live objects of a dirty or clean file: their entries in both object indexes, words of
// their bodies (records, table records, tree nodes, hash headers, bucket pages and items) and bytes of the
// bitmap pages. Each open is refused with a damaged file's message, or served: then every read and write is
// answered or refused, and the file the work leaves opens again.
TEST_F(DamagedFileTest, RandomDamageOfLiveObjectsIsRefusedOrServedWhole) {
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
    std::mt19937 random(20261214);
    int opened = 0, refused = 0;
    for (int round = 0; round < 400; round++) {
        Bytes damaged = good;
        if (round % 2 == 1) {
            put<uint32_t>(damaged, offsetof(dbFileHeader, dirty), 1);
        }
        const int changes = 1 + int(random() % 3);
        for (int i = 0; i < changes; i++) {
            const oid_t oid = live[random() % live.size()];
            const offs_t entry = index[oid];
            const offs_t pos = entry & ~dbFlagsMask;
            const size_t length = (entry & dbFlagsMask) == dbRecordMarker ? get<uint32_t>(good, pos)
                                                                         : dbInternalObjectSize[entry & dbFlagsMask];
            offs_t changed;
            switch (random() % 8) {
                case 0:  // a random word
                    changed = offs_t(random());
                    break;
                case 1:  // the entry of another live object
                    changed = index[live[random() % live.size()]];
                    break;
                case 2:  // its place, another kind
                    changed = pos | offs_t(random() % 8);
                    break;
                case 3:  // near its place
                    changed = offs_t(pos + 8 * (random() % 9) - 32) | (entry & dbFlagsMask);
                    break;
                case 4:  // a byte of a bitmap page
                    damaged[(index[dbBitmapId] & ~dbFlagsMask) + random() % dbPageSize] = char(random());
                    continue;
                default:  // a word of the object's body, most often a small number or another oid
                    put<uint32_t>(damaged, pos + 4 * (random() % (length / 4)),
                                  random() % 2 == 0 ? uint32_t(random() % 64) : live[random() % live.size()]);
                    continue;
            }
            for (size_t at : indexes) {
                put<uint32_t>(damaged, at + oid * sizeof(offs_t), changed);
            }
        }
        testsupport::writeFileBytes(path, damaged);
        dbDatabase& db = damageDatabase();
        testing::internal::CaptureStderr();
        const bool open = db.open(databaseName().c_str(), path.c_str());
        if (open) {
            opened += 1;
            try {
                dbCursor<DamageRow> rows;
                for (bool on = rows.selectByCondition("order by name") > 0; on; on = rows.next() != nullptr) {
                    (void)strlen(rows->name);
                }
                dbCursor<DamageNote> notes;
                notes.selectByCondition("code = 105");
                for (int i = 0; i < 100; i++) {
                    DamageNote note{500 + i};
                    insert(note);
                }
                dbCursor<DamageRow> some(dbCursorForUpdate);
                if (some.selectByCondition("code < 20") > 0) {
                    some.removeSelected();
                }
                db.commit();
            } catch (const dbException&) {
                db.rollback();
            }
            db.close();
        }
        std::string printed = testing::internal::GetCapturedStderr();
        if (open) {
            EXPECT_EQ(CommittedFileCheck(path).run(), "") << "round " << round;
            EXPECT_TRUE(openQuietly(path, &printed)) << "round " << round << ": the served file no longer opens: " << printed;
        } else {
            refused += 1;
            EXPECT_EQ(printed.rfind(corrupted, 0), 0u) << "round " << round << ": " << printed;
            EXPECT_TRUE(testsupport::readFileBytes(path) == damaged) << "round " << round << ": the refused file changed";
        }
        ASSERT_EQ(sharedObjects(), std::vector<std::string>()) << "round " << round << ": " << printed;
    }
    EXPECT_GT(opened, 0);
    EXPECT_GT(refused, 0);
}

// Tables of their own, declared while a test runs. Version 1 holds a code and a note; version 2 adds a
// field, which the history of the stored format names.
struct HistoryNoteV1 {
    int32_t code;
    const char* note;
};

struct HistoryNoteV2 {
    int32_t code;
    const char* note;
    int32_t added;
};

dbFieldDescriptor* describeHistoryNoteV1() {
    dbFieldDescriptor* f = describeInt4Field(new dbFieldDescriptor("code", offsetof(HistoryNoteV1, code), 4, dbHashed));
    return linkFieldDescriptors(
        f, describeStringField(new dbFieldDescriptor("note", offsetof(HistoryNoteV1, note), sizeof(char*), 0)));
}

dbFieldDescriptor* describeHistoryNoteV2() {
    dbFieldDescriptor* f = describeInt4Field(new dbFieldDescriptor("code", offsetof(HistoryNoteV2, code), 4, dbHashed));
    linkFieldDescriptors(
        f, describeStringField(new dbFieldDescriptor("note", offsetof(HistoryNoteV2, note), sizeof(char*), 0)));
    return linkFieldDescriptors(f, describeInt4Field(new dbFieldDescriptor("added", offsetof(HistoryNoteV2, added), 4, 0)));
}

// With the history of its stored format, a program refuses a file whose stored tables differ from its own in a
// way the history does not name: a table or field name that is not its own (one damaged byte of it), a field
// of another type or at another place. A file of an earlier layout that the history names converts.
TEST(StoredFormatHistory, OnlyTheChangesTheHistoryNamesConvert) {
    testsupport::TempDir dir;
    const std::string file = dir.file("history.kor");
    const dbDatabase::dbSchemaHistory history = {{"HistoryNote.added"}, {}};
    // Opens the file with the table of the version and the history: the rows, -1 when the open is refused.
    auto openAs = [&](int version, std::string* printed) {
        dbTableDescriptor table("HistoryNote", nullptr, version == 1 ? sizeof(HistoryNoteV1) : sizeof(HistoryNoteV2),
                                version == 1 ? describeHistoryNoteV1 : describeHistoryNoteV2);
        dbDatabase db(dbDatabase::AccessReadWrite, 1048576, 4194304, 65536, 1);
        db.dropUndeclaredFields = true;
        db.schemaHistory = &history;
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
        dbTableDescriptor table("HistoryNote", nullptr, sizeof(HistoryNoteV1), describeHistoryNoteV1);
        dbDatabase db(dbDatabase::AccessReadWrite, 1048576, 4194304, 65536, 1);
        ASSERT_TRUE(db.open(databaseName().c_str(), file.c_str()));
        for (int i = 0; i < 20; i++) {
            HistoryNoteV1 note{i, "note"};
            oid_t oid = 0;
            db.insertRecord(&table, &oid, &note);
        }
        db.commit();
        db.close();
    }
    const Bytes older = testsupport::readFileBytes(file);
    const CommittedFile in(older);
    const oid_t table = in.table("HistoryNote");
    const offs_t tableAt = in.at(table);
    const offs_t code = in.fieldAt(table, "code");
    const offs_t nameAt = tableAt + in.read<dbTable>(table).name.offs;
    const offs_t codeName = code + in.field(table, "code").name.offs;
    std::string printed;
    struct Damage {
        const char* what;
        std::function<void(Bytes&)> apply;
        std::string where;
    } damages[] = {
        {"a byte of a field's name", [&](Bytes& b) { b[codeName + 1] = 'a'; }, "table HistoryNote, field cade: "
                                                                                 "the program declares no such field"},
        {"a byte of the table's name", [&](Bytes& b) { b[nameAt] = 'h'; }, "table historyNote: the program declares "
                                                                           "no such table"},
        {"a field's type", [&](Bytes& b) { put<uint32_t>(b, code + offsetof(dbField, type), dbTypeReal4); },
         "table HistoryNote, field code: the program declares it of another type"},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        Bytes damaged = older;
        d.apply(damaged);
        testsupport::writeFileBytes(file, damaged);
        EXPECT_EQ(openAs(1, &printed), -1);
        EXPECT_EQ(printed, corrupted + "invalid table record (" + d.where + ")\n");
        EXPECT_TRUE(testsupport::readFileBytes(file) == damaged);
    }
    // The same version as the file's: served as it is.
    testsupport::writeFileBytes(file, older);
    EXPECT_EQ(openAs(1, &printed), 20);
    EXPECT_EQ(printed, "");
    // The later version adds the field the history names: converted.
    EXPECT_EQ(openAs(2, &printed), 20);
    EXPECT_EQ(printed, "");
    // Back to version 1, the file now holds a field version 1 does not declare, and the history does not name it
    // dropped.
    EXPECT_EQ(openAs(1, &printed), -1);
    EXPECT_EQ(printed, corrupted + "invalid table record (table HistoryNote, field added: the program declares no such "
                                   "field)\n");
}

}  // namespace
