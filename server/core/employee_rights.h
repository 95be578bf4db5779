// What the logged-in employee may ask of the server. The rights table names, for each record command
// (get 5, insert 6, update 7, delete 8, list 9) and table or request name, and for each report (10), the
// rights of the employee's four masks that the counter program's windows test before they send it: one
// of them is enough. A request that no row guards needs only the login. The server checks the employee
// stored under the oid remembered at login, never an employee that the request names.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

class WWWconnection;
class dbDateTime;
struct Employee;

// The protocol's commands that the rights table guards.
enum GuardedCommand : int32_t {
    getCommandCode = 5,
    insertCommandCode = 6,
    updateCommandCode = 7,
    deleteCommandCode = 8,
    listCommandCode = 9,
    reportCommandCode = 10
};

// The four masks of an employee: `permission`, `insertPermission`, `updatePermission`,
// `deletePermission`.
enum class RightMask : uint8_t { none, function, insert, update, remove };

// One bit (0 to 16) of one mask.
struct Right {
    RightMask mask = RightMask::none;
    uint8_t bit = 0;
};

constexpr Right functionRight(int bit) { return {RightMask::function, uint8_t(bit)}; }
constexpr Right insertRight(int bit) { return {RightMask::insert, uint8_t(bit)}; }
constexpr Right updateRight(int bit) { return {RightMask::update, uint8_t(bit)}; }
constexpr Right deleteRight(int bit) { return {RightMask::remove, uint8_t(bit)}; }

// The most rights that open one request.
constexpr size_t anyOfSize = 7;

// A row of the rights table: the request and the rights that open it.
struct GuardedRequest {
    int32_t command;
    const char* name;
    std::array<Right, anyOfSize> anyOf;
    // Without a right of the row the employee may still change the own record's password (the
    // password change of every employee); the update command checks that.
    bool ownPasswordAllowed = false;
};

// Every row, in one table.
const GuardedRequest* rightsTableBegin();
const GuardedRequest* rightsTableEnd();

// True when the employee holds the right in its mask.
bool holdsRight(const Employee& employee, Right right);
// True when the employee holds one of the rights of the request's row, or no row guards it.
bool mayAsk(const Employee& employee, int32_t command, const char* name);

// A request that the server refuses: the handler's changes are rolled back and the reply is -2 and the
// text alone.
class RefusedRequest : public std::runtime_error {
  public:
    explicit RefusedRequest(const char* text) : std::runtime_error(text) {}
    // Rolls back and puts the refusal in place of whatever the reply held.
    void reply(WWWconnection& con) const;
};

// The session of an employee who is gone or has lost the login right (bit 0 of the function mask): the
// request is rolled back and the connection ends without a reply, which ends the session.
class EndedSession : public std::runtime_error {
  public:
    EndedSession() : std::runtime_error("the session's employee may no longer log in") {}
};

// The text of a refusal for want of a right.
extern const char* const noRightText;
// The text of a refusal of a request's condition that is longer than maxConditionLength or nested
// deeper than the query compiler goes.
extern const char* const refusedConditionText;
constexpr size_t maxConditionLength = 4096;
// True when the condition, a text in the engine's query language, names the field (as a name of its
// own or after a ".") outside its string constants; names compare without regard to letter case.
bool conditionNames(const char* condition, const char* field);
// Refuses (RefusedRequest) a request's condition that is longer than maxConditionLength, or that names
// an employee's `password` or `hdsn` ("沒有權限.").
void checkCondition(const char* condition);

// The employee logged in on the connection, read under the exclusive lock into `employee`; false (and
// `employee` without any right) when nobody is logged in or the employee is gone.
bool readLoggedInEmployee(const WWWconnection& con, Employee& employee);
// Ends the session (EndedSession) when its employee is gone or may no longer log in, and refuses the
// request (RefusedRequest with "沒有權限.") unless the employee may ask it: the employee and his rights are
// read at every request. Runs under the exclusive lock, before anything of the request is served.
void requireRight(const WWWconnection& con, int32_t command, const char* name);
// Employee management: function bit 8 ("員工管理").
bool managesEmployees(const Employee& employee);
// Every right of the function mask, bits 0 to 11 ("建立洗衣單" to "分店報表"): the whole database is
// handed only to such an employee.
bool holdsEveryFunctionRight(const Employee& employee);
// The cost right: `productCost`.
bool seesCosts(const WWWconnection& con);
// The right to type an order's payment date: update bit 5 ("付款日期"), which enables the order form's date.
bool typesPayDates(const WWWconnection& con);
// The right to change past records: update bit 4 ("洗衣記錄"), with which an order opened from the order
// list may be saved again.
bool changesPastRecords(const WWWconnection& con);
// The right to import sales: function bit 1 ("送貨列表"), which opens the order list whose "匯入銷售"
// sends a day's sheet of a branch as one order.
bool importsSales(const WWWconnection& con);
// The date of a cash entry or an order that the logged-in employee saves: as sent when the employee may
// change past records, else `kept` (the moment it is stored for a new one, the stored date when one is
// saved again).
void guardRecordDate(dbDateTime& date, const dbDateTime& kept, const WWWconnection& con);
// True when the logged-in employee works for the branch (its oid): an employee of one branch for that
// branch alone, an employee without a branch for every branch.
bool worksFor(const WWWconnection& con, int32_t branch);
// True when the logged-in employee works for the branch or holds the head-office reports' right
// ("進階報表"), whose reports compare every branch: the sales drill-down reads a branch so.
bool readsBranchSales(const WWWconnection& con, int32_t branch);
