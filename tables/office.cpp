/*
 * Binds the office records to the database and to the network messages. A record has two
 * independent field lists: a wire tuple, which fixes what travels and in which order, and
 * describe(), which gives the table's fields and indexes to the engine. pack() and unpack() of a
 * record walk the same tuple, so writing and reading cannot drift apart within one build. The two
 * lists differ in order and sometimes in content, so a new member needs a decision for both. The
 * file also holds the branch dialog's list of document counters and the text that refuses a
 * lowered one.
 */
#include "tables/office.h"

#include <tuple>

#include "tables/code_table.h"
#include "tables/codec.h"
#include "tables/print_layout.h"

namespace {

// Texts come first, then the layouts and the numbers, with dryId at the very end. The counters and
// the cash balance travel too, so unpacking into a branch replaces its next numbers and balance
// with those the sender held when it packed. Warehouse and returns branch go as plain oids, not as
// references.
constexpr auto branchWire = std::make_tuple(
    &Branch::id, &Branch::name, &Branch::po, &Branch::so, &Branch::sr, &Branch::shift, &Branch::dry,
    &Branch::soSetup, &Branch::srSetup, &Branch::poId, &Branch::soId, &Branch::srId, &Branch::shiftId,
    &Branch::cash, &Branch::oid, &Branch::version, &Branch::warehouse, &Branch::wBranch, &Branch::srBranch,
    &Branch::day, &Branch::weightDay, &Branch::dryId);

// With oid and messageDate left out, unpacking over an employee leaves both as they were; the
// receiver has to know by other means which record the message concerns. The password and the four
// right masks do travel.
constexpr auto employeeWire = std::make_tuple(
    &Employee::id, &Employee::name, &Employee::password, &Employee::remark, &Employee::email,
    &Employee::telephone, &Employee::branch, &Employee::permission, &Employee::insertPermission,
    &Employee::updatePermission, &Employee::deletePermission, &Employee::hdsn, &Employee::productCost,
    &Employee::version);

// The text leads and the sender precedes the addressee. Both are references to Employee, so
// swapping them would still compile and silently reverse the message's direction.
constexpr auto empMsgWire =
    std::make_tuple(&EmpMsg::message, &EmpMsg::transDate, &EmpMsg::from, &EmpMsg::to, &EmpMsg::version);

constexpr auto cashWire = std::make_tuple(&Cash::branch, &Cash::employee, &Cash::transDate, &Cash::description,
                                          &Cash::amount, &Cash::version);

// Branch comes first here but third in aExpenseWire, after category and employee. The two lists
// are not interchangeable, although the records have members of the same names.
constexpr auto expenseWire =
    std::make_tuple(&Expense::branch, &Expense::category, &Expense::employee, &Expense::transDate,
                    &Expense::description, &Expense::amount, &Expense::version);

// Unlike the expense entries, a category sends its oid along, the value by which other records
// refer to it.
constexpr auto expenseCategoryWire = std::make_tuple(&ExpenseCategory::id, &ExpenseCategory::name,
                                                     &ExpenseCategory::cash, &ExpenseCategory::oid,
                                                     &ExpenseCategory::version);

constexpr auto aExpenseWire =
    std::make_tuple(&AExpense::category, &AExpense::employee, &AExpense::branch, &AExpense::transDate,
                    &AExpense::description, &AExpense::amount, &AExpense::version);

// This order matches the struct and describe(). An option added to those two but not here would be
// stored yet never reach the other side.
constexpr auto systemOptionWire = std::make_tuple(
    &SystemOption::sameBarcode, &SystemOption::sameProductId, &SystemOption::barcodeInsert,
    &SystemOption::updatePrice, &SystemOption::allowNegative, &SystemOption::updatePurchaseCost,
    &SystemOption::quickShow, &SystemOption::needInputEmployee, &SystemOption::urgentRate,
    &SystemOption::hideMark);

}  // namespace

// Pairs a counter member with its dialog caption through a member pointer, so one loop can read or
// set the counters of a given branch as branch.*field. The order is orders, dry cleaning,
// goods-in, transfers, returns, which differs from the order of the members in Branch.
const BranchCounter branchCounters[5] = {
    {&Branch::soId, "銷售編號"}, {&Branch::dryId, "乾洗編號"}, {&Branch::poId, "入貨編號"},
    {&Branch::shiftId, "調貨編號"}, {&Branch::srId, "退貨編號"},
};

// Builds the message only; comparing the entered number with the lowest allowed one is the
// caller's job. For the soId entry and lowest 120 it gives "銷售編號不能小於 120, 以免編號重複.", meaning that
// the number may not be below 120, lest numbers repeat. So 120 itself is still allowed.
std::string loweredCounterText(const BranchCounter& counter, int32_t lowest) {
    return std::string(counter.caption) + "不能小於 " + std::to_string(lowest) + ", 以免編號重複.";
}

dbFieldDescriptor* Branch::describe() {
    // The fields id, name, oid and version are not listed, as they come with CODE_TABLE_FIELDS and
    // are left to describeCodeTable. The rest follow the order of the members in Branch.
    return describeCodeTable<Branch>(
        DECLARE_FIELD(Branch, poId), DECLARE_FIELD(Branch, po), DECLARE_FIELD(Branch, soId), DECLARE_FIELD(Branch, so),
        DECLARE_FIELD(Branch, shiftId), DECLARE_FIELD(Branch, shift), DECLARE_FIELD(Branch, cash),
        DECLARE_FIELD(Branch, soSetup), DECLARE_FIELD(Branch, warehouse), DECLARE_FIELD(Branch, wBranch),
        DECLARE_FIELD(Branch, srId), DECLARE_FIELD(Branch, sr), DECLARE_FIELD(Branch, srSetup),
        DECLARE_FIELD(Branch, srBranch), DECLARE_FIELD(Branch, day), DECLARE_FIELD(Branch, weightDay),
        DECLARE_FIELD(Branch, dryId), DECLARE_FIELD(Branch, dry));
}
DECLARE_TABLE(Branch, dbBothPrograms);

void Branch::pack(WWWconnection& con) const { recordCodec::packFields(*this, con, branchWire); }
bool Branch::unpack(WWWconnection& con) { return recordCodec::unpackFields(*this, con, branchWire); }

// Sets only texts; email and telephone get their empty text from the member initializers. Because
// this constructor is user-provided, even Employee() does not zero the masks, oid, version, hdsn
// or productCost. They must be filled before the record is packed or stored.
Employee::Employee() : id(""), name(""), password(""), remark("") {}

dbFieldDescriptor* Employee::describe() {
    return dbFieldList(DECLARE_FIELD(Employee, id), DECLARE_FIELD(Employee, name),
                       DECLARE_FIELD(Employee, password), DECLARE_FIELD(Employee, permission),
                       DECLARE_FIELD(Employee, oid), DECLARE_FIELD(Employee, version),
                       DECLARE_FIELD(Employee, remark), DECLARE_FIELD(Employee, insertPermission),
                       DECLARE_FIELD(Employee, updatePermission), DECLARE_FIELD(Employee, deletePermission),
                       DECLARE_FIELD(Employee, email), DECLARE_FIELD(Employee, telephone),
                       DECLARE_FIELD(Employee, branch), DECLARE_FIELD(Employee, messageDate),
                       DECLARE_FIELD(Employee, hdsn), DECLARE_FIELD(Employee, productCost));
}
DECLARE_TABLE(Employee, dbBothPrograms);

void Employee::pack(WWWconnection& con) const { recordCodec::packFields(*this, con, employeeWire); }
bool Employee::unpack(WWWconnection& con) { return recordCodec::unpackFields(*this, con, employeeWire); }

dbFieldDescriptor* EmpMsg::describe() {
    // The date is the one indexed field, so messages can be selected by time, for instance those
    // later than an employee's messageDate, without reading the whole table.
    return dbFieldList(DECLARE_INDEXED_FIELD(EmpMsg, transDate, dbIndexed), DECLARE_FIELD(EmpMsg, from),
                       DECLARE_FIELD(EmpMsg, to), DECLARE_FIELD(EmpMsg, message), DECLARE_FIELD(EmpMsg, version),
                       DECLARE_FIELD(EmpMsg, oid));
}
DECLARE_TABLE(EmpMsg, dbBothPrograms);

void EmpMsg::pack(WWWconnection& con) const { recordCodec::packFields(*this, con, empMsgWire); }
bool EmpMsg::unpack(WWWconnection& con) { return recordCodec::unpackFields(*this, con, empMsgWire); }

dbFieldDescriptor* Cash::describe() {
    return dbFieldList(DECLARE_FIELD(Cash, branch), DECLARE_FIELD(Cash, employee), DECLARE_INDEXED_FIELD(Cash, transDate, dbIndexed),
                       DECLARE_FIELD(Cash, description), DECLARE_FIELD(Cash, amount), DECLARE_FIELD(Cash, version),
                       DECLARE_FIELD(Cash, oid));
}
DECLARE_TABLE(Cash, dbBothPrograms);

void Cash::pack(WWWconnection& con) const { recordCodec::packFields(*this, con, cashWire); }
bool Cash::unpack(WWWconnection& con) { return recordCodec::unpackFields(*this, con, cashWire); }

dbFieldDescriptor* Expense::describe() {
    return dbFieldList(DECLARE_FIELD(Expense, branch), DECLARE_FIELD(Expense, category),
                       DECLARE_FIELD(Expense, employee), DECLARE_INDEXED_FIELD(Expense, transDate, dbIndexed),
                       DECLARE_FIELD(Expense, description), DECLARE_FIELD(Expense, amount),
                       DECLARE_FIELD(Expense, version), DECLARE_FIELD(Expense, oid));
}
DECLARE_TABLE(Expense, dbBothPrograms);

void Expense::pack(WWWconnection& con) const { recordCodec::packFields(*this, con, expenseWire); }
bool Expense::unpack(WWWconnection& con) { return recordCodec::unpackFields(*this, con, expenseWire); }

dbFieldDescriptor* ExpenseCategory::describe() {
    // The name stands before the code here, while the wire list sends the code first. Both are
    // texts, so copying one order into the other place would compile and exchange them in
    // messages.
    return dbFieldList(DECLARE_FIELD(ExpenseCategory, name), DECLARE_FIELD(ExpenseCategory, id),
                       DECLARE_FIELD(ExpenseCategory, cash), DECLARE_FIELD(ExpenseCategory, oid),
                       DECLARE_FIELD(ExpenseCategory, version));
}
DECLARE_TABLE(ExpenseCategory, dbBothPrograms);

void ExpenseCategory::pack(WWWconnection& con) const { recordCodec::packFields(*this, con, expenseCategoryWire); }
bool ExpenseCategory::unpack(WWWconnection& con) { return recordCodec::unpackFields(*this, con, expenseCategoryWire); }

dbFieldDescriptor* AExpense::describe() {
    // The branch closes this list although it is the third member of the struct: this is the
    // table's field order, and it need not match the struct or the wire list.
    return dbFieldList(DECLARE_FIELD(AExpense, category), DECLARE_FIELD(AExpense, employee),
                       DECLARE_INDEXED_FIELD(AExpense, transDate, dbIndexed), DECLARE_FIELD(AExpense, description),
                       DECLARE_FIELD(AExpense, amount), DECLARE_FIELD(AExpense, version),
                       DECLARE_FIELD(AExpense, oid), DECLARE_FIELD(AExpense, branch));
}
DECLARE_TABLE(AExpense, dbBothPrograms);

void AExpense::pack(WWWconnection& con) const { recordCodec::packFields(*this, con, aExpenseWire); }
bool AExpense::unpack(WWWconnection& con) { return recordCodec::unpackFields(*this, con, aExpenseWire); }

// This record has only the common code table fields, so the macro and the ready-made codeNameWire
// replace the lists written by hand above.
DEFINE_CODE_TABLE(AExpenseCategory, codeNameWire)

dbFieldDescriptor* SystemOption::describe() {
    // There is no oid or version among the fields: the table holds a single record, which needs
    // neither to be told apart from others.
    return dbFieldList(DECLARE_FIELD(SystemOption, sameBarcode), DECLARE_FIELD(SystemOption, sameProductId),
                       DECLARE_FIELD(SystemOption, barcodeInsert), DECLARE_FIELD(SystemOption, updatePrice),
                       DECLARE_FIELD(SystemOption, allowNegative), DECLARE_FIELD(SystemOption, updatePurchaseCost),
                       DECLARE_FIELD(SystemOption, quickShow), DECLARE_FIELD(SystemOption, needInputEmployee),
                       DECLARE_FIELD(SystemOption, urgentRate), DECLARE_FIELD(SystemOption, hideMark));
}
DECLARE_TABLE(SystemOption, dbBothPrograms);

void SystemOption::pack(WWWconnection& con) const { recordCodec::packFields(*this, con, systemOptionWire); }
bool SystemOption::unpack(WWWconnection& con) { return recordCodec::unpackFields(*this, con, systemOptionWire); }
