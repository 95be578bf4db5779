// The branch of the stored record that an update (7) or a delete (8) names by the key after the table or
// request name: an employee of one branch changes, cancels and deletes only his branch's records (see
// server/core/branch_limits.h). The records a request carries are checked as they are read.
#pragma once

#include <cstdint>

class WWWconnection;

// Refuses the request (RefusedRequest with "沒有權限.") when the name is of a branch-bound record and the
// stored record of the key is of a branch that the employee does not work for. Runs after the key was
// read, before the command's handling.
void requireStoredRecordKept(const WWWconnection& con, const char* name, int32_t key);
// True when the name's stored records are checked so: every table with a branch that an update or a
// delete serves.
bool checksStoredBranch(const char* name);
