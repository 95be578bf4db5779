/*
 * Holds the session's global state, the test of a right against a mask, and the copying of record
 * texts into a pool that outlasts the receive buffer.
 */
#include "client/shell/session.h"

#include "engine/core/quelm_database.h"

TMainForm* MainForm = nullptr;
std::string programDir;
std::string serverAddress;

Employee loginEmployee;
std::string loginEmployeeName;
std::string companyName;
Branch loginBranch;
int32_t transferBranch = 0;
dbArray<int> branchIds;
SystemOption systemOption;
TStringGrid* scratchGrid = nullptr;

const int32_t permissionBits[permissionBitCount] = {
    1,    2,    4,     8,     16,    32,    64,     128,    256,
    512,  1024, 2048,  4096,  8192,  16384, 32768,  65536,
};

// The range is checked before the table is indexed, so an n outside 0 to 16 is simply not granted.
// For n = 8 the bit tested is 256.
bool hasRight(int32_t mask, int n) { return n >= 0 && n < permissionBitCount && (mask & permissionBits[n]) != 0; }

namespace {

quelmBuffer& sessionTexts()
{
    static quelmBuffer pool;
    return pool;
}

}  // namespace

void keepTexts(Employee& employee, quelmBuffer& pool)
{
    // The list holds the addresses of the fields, so each pointer is replaced by its copy. A text
    // field missing here would go on pointing into the receive buffer.
    for (const char** text : {&employee.id, &employee.name, &employee.password, &employee.remark, &employee.email,
                              &employee.telephone}) {
        *text = pool.copyString(*text);
    }
}

void keepSessionTexts(Employee& employee) { keepTexts(employee, sessionTexts()); }

void keepSessionTexts(Branch& branch)
{
    // As with the employee, a new text field of Branch has to be added to this list.
    for (const char** text : {&branch.name, &branch.id, &branch.po, &branch.so, &branch.shift, &branch.sr, &branch.dry}) {
        *text = sessionTexts().copyString(*text);
    }
}
