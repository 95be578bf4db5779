// The session of the counter program: who is logged in, with which rights, for which branch, with which
// server, and the settings read at start-up. The main window fills it when the employee logs in; every
// form of the counter program reads it, on the GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/array.h"
#include "tables/office.h"

class TMainForm;
class TStringGrid;

// The main window.
extern TMainForm* MainForm;
// The program folder (the current folder at start), without a trailing "/": help pages, templates and
// the updater lie in it.
extern std::string programDir;
// The server's IP address, ":" and the port in decimal, as used for the last login; reconnecting uses it.
extern std::string serverAddress;

// The logged-in employee: its oid from the login reply, every other field from the employee record.
// Its texts live as long as the session.
extern Employee loginEmployee;
extern std::string loginEmployeeName;
// The company name: the title of the main window and the first title line of printed lists and reports.
extern std::string companyName;
// The employee's branch, or the first branch of the list when the employee works for all branches.
extern Branch loginBranch;
// The warehouse of the employee's own branch (0: none): the default source of a stock transfer.
extern int32_t transferBranch;
// The oids of all branches in the server's list order: entry i is item i of the main window's branch
// list and of every branch list filled from it (item i + 1 where a list holds "所有" first).
extern dbArray<int> branchIds;
// The chain's options, all false until start-up reads them.
extern SystemOption systemOption;
// A work table of the report forms, owned by the main window.
extern TStringGrid* scratchGrid;

// The seventeen rights, bit 0 to bit 16, each tested against one of the employee's four masks:
// `permission` (functions), `insertPermission`, `updatePermission` and `deletePermission`.
inline constexpr int permissionBitCount = 17;
extern const int32_t permissionBits[permissionBitCount];
// The mask grants right n.
bool hasRight(int32_t mask, int n);

// Copies the record's texts into the session's own string pool: unpacked texts point into the
// connection's receive buffer, which the next reply overwrites.
void keepSessionTexts(Employee& employee);
void keepSessionTexts(Branch& branch);
// The same into a pool of the caller's.
void keepTexts(Employee& employee, quelmBuffer& pool);
