// The proof of a database file at its open: everything the engine reads of the committed state, checked over
// the file's bytes before the file is served or written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/file.h"

struct dbFileProof {
    // "Database file was corrupted: ", what is wrong and where; empty when the committed state holds.
    std::string failure;
    // A clean file whose working root is no copy of the committed one, or one in which the last record of a
    // table links on: its working state is restored from the committed one, as a dirty file's is.
    bool restoreWorkingState = false;
    // Words of the committed allocation bitmap that differ from the places of the live objects, in a file that
    // holds otherwise: the quantum each word starts at and the bits it must hold. The open writes them before
    // anything is allocated.
    std::vector<std::pair<size_t, uint64_t>> bitmapWords;
};

// Proves the initialised file mapped at base, of fileSize bytes: its header; its committed root, object index
// and free list; every live object inside the file and apart from the others, and the allocation bitmap marking
// their places and nothing else; the chain of table records and every table's field descriptions; the chain of every table and
// every text and array of each of its records; every hash index and tree index, each holding every record of
// its table once; and no live object that no table or index holds. Reads only.
dbFileProof dbProveFile(const char* base, size_t fileSize);

// Why a file that is not marked initialised is not laid out anew ("Database file was corrupted: invalid header
// (...)"); empty when it holds nothing that a commit could have written: no byte past what the first layout of
// an index of `indexCapacity` entries writes, and no entry of its two indexes past the reserved oids. A file
// shorter than its header page is refused whatever it holds, as by the proof.
std::string dbUnwrittenFileRefusal(const char* base, size_t fileSize, size_t indexCapacity);
