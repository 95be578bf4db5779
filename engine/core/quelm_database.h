// The programs' database object, and the string pool in which they keep texts for a while.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/database.h"
#include "engine/core/file.h"

class dbTableDescriptor;

// A database that knows the folder it lives in and its own name.
class quelmDatabase : public dbDatabase {
  public:
    quelmDatabase(uint8_t accessType, size_t initSize, size_t extensionQuantum, size_t initIndexSize, int nThreads);
    ~quelmDatabase() override;

    // Opens the database. An empty root path becomes the current folder first (refused on a network
    // or optical file system); without a file name the file is "<name>.kor" in the root path.
    bool open(const char* name, const char* fileName = nullptr, unsigned waitLockTimeout = dbWaitLockForever,
              unsigned commitDelaySec = 0);

    // Sets the file's last-write time to now; true when done.
    bool touchFile();
    // Processes that have this database open.
    int getNumberOfUsers();

    std::string rootPath;  // folder of the database and of the program's other files, no trailing "/"
    std::string name;      // the name given to open

};

// True when the oid names a live record of the table. The caller holds the database's lock. The first
// question about a table after another process committed gathers the table's members (a walk of one of
// its T-trees, else of its chain); the process's own changes keep them.
bool dbIsRecordOf(dbDatabase* db, dbTableDescriptor* table, oid_t oid);
// Whether dbIsRecordOf answers for the table without gathering its members.
bool dbKnowsMembersOf(dbDatabase* db, dbTableDescriptor* table);

// A pool of texts in chained blocks, all freed together.
class quelmBuffer {
  public:
    quelmBuffer();
    ~quelmBuffer();
    quelmBuffer(const quelmBuffer&) = delete;
    quelmBuffer& operator=(const quelmBuffer&) = delete;

    // A copy of the text kept in the pool; null and empty texts give one shared empty text.
    const char* copyString(const char* text);
    // Room for n characters and a NUL, not cleared.
    char* allocate(size_t n);
    // Every text handed out becomes invalid; the blocks are kept for reuse.
    void reset();

  private:
    struct block {
        block* next;
        size_t size;
        char* data() { return reinterpret_cast<char*>(this + 1); }
        static block* create(size_t size);
    };

    char* reserve(size_t length);

    size_t offset;  // first free byte of the current block
    block* first;
    block* current;
};
