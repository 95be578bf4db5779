// Records whose `oid` field holds another number than their object id. A record is looked up by the number
// in that field; every record that this server's commands store holds its own object id there (the inserts
// write it, the updates keep it), so the record at the object id is the one. A database written by an
// earlier program, whose updates stored the number that a request carried for the tables whose records
// travel with theirs, may hold other numbers: the server keeps a table of its own of those records, filled
// from every record at the start that first opens such a database, so that a look-up of a number that no
// record holds at that object id reads that table's few entries instead of every record of its table.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/file.h"
#include "tables/declare.h"

// One record of a table whose `oid` field does not hold its object id; a record of the key 0 says that the
// table holds every such record.
struct MisnumberedRecord {
    int64_t key;     // the table (the oid of its table record) in the high half, the number in its `oid` field in the low one
    int32_t record;  // its object id

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

// Fills the table when it has not been; true when it did. The filling is the upkeep of every later
// request, and its work is counted in no request's budget.
bool keepMisnumberedRecordsFilled();

// The object ids of the records of the table named whose `oid` field held the number when the table was
// filled (a record may since have been removed, and its object id given to another); fills the table
// first when it has not been.
std::vector<oid_t> misnumberedRecords(const char* table, int32_t number);
