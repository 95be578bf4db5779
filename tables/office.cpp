#include "office.h"

#include "print_layout.h"

namespace {

// Reads a record into a copy and takes it only when the message held all of it.
template <class T, class Read>
bool unpackWhole(T& record, WWWconnection& con, Read read) {
    T received = record;
    read(received);
    if (con.readFailed()) {
        return false;
    }
    record = received;
    return true;
}

}  // namespace

dbFieldDescriptor* Branch::describe() {
    return dbFieldList(DECLARE_FIELD(Branch, name), DECLARE_FIELD(Branch, id), DECLARE_FIELD(Branch, oid),
                       DECLARE_FIELD(Branch, version), DECLARE_FIELD(Branch, poId), DECLARE_FIELD(Branch, po),
                       DECLARE_FIELD(Branch, soId), DECLARE_FIELD(Branch, so), DECLARE_FIELD(Branch, shiftId),
                       DECLARE_FIELD(Branch, shift), DECLARE_FIELD(Branch, cash), DECLARE_FIELD(Branch, soSetup),
                       DECLARE_FIELD(Branch, warehouse), DECLARE_FIELD(Branch, wBranch),
                       DECLARE_FIELD(Branch, srId), DECLARE_FIELD(Branch, sr), DECLARE_FIELD(Branch, srSetup),
                       DECLARE_FIELD(Branch, srBranch), DECLARE_FIELD(Branch, day),
                       DECLARE_FIELD(Branch, weightDay), DECLARE_FIELD(Branch, dryId), DECLARE_FIELD(Branch, dry));
}
DECLARE_TABLE(Branch, dbBothPrograms);

void Branch::pack(WWWconnection& con) const {
    con.appendString(id).appendString(name);
    con.appendString(po).appendString(so).appendString(sr).appendString(shift).appendString(dry);
    con.appendReference(soSetup).appendReference(srSetup);
    con.appendInt4(poId).appendInt4(soId).appendInt4(srId).appendInt4(shiftId);
    con.appendReal8(cash).appendInt4(oid).appendInt1(version).appendBool(warehouse);
    con.appendInt4(wBranch).appendInt4(srBranch).appendInt1(day).appendInt1(weightDay).appendInt4(dryId);
}

bool Branch::unpack(WWWconnection& con) {
    return unpackWhole(*this, con, [&con](Branch& r) {
        r.id = con.readString();
        r.name = con.readString();
        r.po = con.readString();
        r.so = con.readString();
        r.sr = con.readString();
        r.shift = con.readString();
        r.dry = con.readString();
        con.readReference(r.soSetup);
        con.readReference(r.srSetup);
        r.poId = con.readInt4();
        r.soId = con.readInt4();
        r.srId = con.readInt4();
        r.shiftId = con.readInt4();
        r.cash = con.readReal8();
        r.oid = con.readInt4();
        r.version = con.readInt1();
        r.warehouse = con.readBool();
        r.wBranch = con.readInt4();
        r.srBranch = con.readInt4();
        r.day = con.readInt1();
        r.weightDay = con.readInt1();
        r.dryId = con.readInt4();
    });
}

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

void Employee::pack(WWWconnection& con) const {
    con.appendString(id).appendString(name).appendString(password).appendString(remark);
    con.appendString(email).appendString(telephone).appendReference(branch);
    con.appendInt4(permission).appendInt4(insertPermission).appendInt4(updatePermission);
    con.appendInt4(deletePermission).appendInt4(hdsn).appendBool(productCost).appendInt1(version);
}

bool Employee::unpack(WWWconnection& con) {
    return unpackWhole(*this, con, [&con](Employee& r) {
        r.id = con.readString();
        r.name = con.readString();
        r.password = con.readString();
        r.remark = con.readString();
        r.email = con.readString();
        r.telephone = con.readString();
        con.readReference(r.branch);
        r.permission = con.readInt4();
        r.insertPermission = con.readInt4();
        r.updatePermission = con.readInt4();
        r.deletePermission = con.readInt4();
        r.hdsn = con.readInt4();
        r.productCost = con.readBool();
        r.version = con.readInt1();
    });
}

dbFieldDescriptor* EmpMsg::describe() {
    return dbFieldList(DECLARE_INDEXED_FIELD(EmpMsg, transDate, dbIndexed), DECLARE_FIELD(EmpMsg, from),
                       DECLARE_FIELD(EmpMsg, to), DECLARE_FIELD(EmpMsg, message), DECLARE_FIELD(EmpMsg, version),
                       DECLARE_FIELD(EmpMsg, oid));
}
DECLARE_TABLE(EmpMsg, dbBothPrograms);

void EmpMsg::pack(WWWconnection& con) const {
    con.appendString(message);
    appendDateTime(con, transDate);
    con.appendReference(from).appendReference(to).appendInt1(version);
}

bool EmpMsg::unpack(WWWconnection& con) {
    return unpackWhole(*this, con, [&con](EmpMsg& r) {
        r.message = con.readString();
        r.transDate = readDateTime(con);
        con.readReference(r.from);
        con.readReference(r.to);
        r.version = con.readInt1();
    });
}

dbFieldDescriptor* Cash::describe() {
    return dbFieldList(DECLARE_FIELD(Cash, branch), DECLARE_FIELD(Cash, employee), DECLARE_FIELD(Cash, transDate),
                       DECLARE_FIELD(Cash, description), DECLARE_FIELD(Cash, amount), DECLARE_FIELD(Cash, version),
                       DECLARE_FIELD(Cash, oid));
}
DECLARE_TABLE(Cash, dbBothPrograms);

void Cash::pack(WWWconnection& con) const {
    con.appendReference(branch).appendReference(employee);
    appendDateTime(con, transDate);
    con.appendString(description).appendReal4(amount).appendInt1(version);
}

bool Cash::unpack(WWWconnection& con) {
    return unpackWhole(*this, con, [&con](Cash& r) {
        con.readReference(r.branch);
        con.readReference(r.employee);
        r.transDate = readDateTime(con);
        r.description = con.readString();
        r.amount = con.readReal4();
        r.version = con.readInt1();
    });
}

dbFieldDescriptor* Expense::describe() {
    return dbFieldList(DECLARE_FIELD(Expense, branch), DECLARE_FIELD(Expense, category),
                       DECLARE_FIELD(Expense, employee), DECLARE_FIELD(Expense, transDate),
                       DECLARE_FIELD(Expense, description), DECLARE_FIELD(Expense, amount),
                       DECLARE_FIELD(Expense, version), DECLARE_FIELD(Expense, oid));
}
DECLARE_TABLE(Expense, dbBothPrograms);

void Expense::pack(WWWconnection& con) const {
    con.appendReference(branch).appendReference(category).appendReference(employee);
    appendDateTime(con, transDate);
    con.appendString(description).appendReal4(amount).appendInt1(version);
}

bool Expense::unpack(WWWconnection& con) {
    return unpackWhole(*this, con, [&con](Expense& r) {
        con.readReference(r.branch);
        con.readReference(r.category);
        con.readReference(r.employee);
        r.transDate = readDateTime(con);
        r.description = con.readString();
        r.amount = con.readReal4();
        r.version = con.readInt1();
    });
}

dbFieldDescriptor* ExpenseCategory::describe() {
    return dbFieldList(DECLARE_FIELD(ExpenseCategory, name), DECLARE_FIELD(ExpenseCategory, id),
                       DECLARE_FIELD(ExpenseCategory, cash), DECLARE_FIELD(ExpenseCategory, oid),
                       DECLARE_FIELD(ExpenseCategory, version));
}
DECLARE_TABLE(ExpenseCategory, dbBothPrograms);

void ExpenseCategory::pack(WWWconnection& con) const {
    con.appendString(id).appendString(name).appendBool(cash).appendInt4(oid).appendInt1(version);
}

bool ExpenseCategory::unpack(WWWconnection& con) {
    return unpackWhole(*this, con, [&con](ExpenseCategory& r) {
        r.id = con.readString();
        r.name = con.readString();
        r.cash = con.readBool();
        r.oid = con.readInt4();
        r.version = con.readInt1();
    });
}

dbFieldDescriptor* AExpense::describe() {
    return dbFieldList(DECLARE_FIELD(AExpense, category), DECLARE_FIELD(AExpense, employee),
                       DECLARE_FIELD(AExpense, transDate), DECLARE_FIELD(AExpense, description),
                       DECLARE_FIELD(AExpense, amount), DECLARE_FIELD(AExpense, version),
                       DECLARE_FIELD(AExpense, oid), DECLARE_FIELD(AExpense, branch));
}
DECLARE_TABLE(AExpense, dbBothPrograms);

void AExpense::pack(WWWconnection& con) const {
    con.appendReference(category).appendReference(employee).appendReference(branch);
    appendDateTime(con, transDate);
    con.appendString(description).appendReal4(amount).appendInt1(version);
}

bool AExpense::unpack(WWWconnection& con) {
    return unpackWhole(*this, con, [&con](AExpense& r) {
        con.readReference(r.category);
        con.readReference(r.employee);
        con.readReference(r.branch);
        r.transDate = readDateTime(con);
        r.description = con.readString();
        r.amount = con.readReal4();
        r.version = con.readInt1();
    });
}

dbFieldDescriptor* AExpenseCategory::describe() {
    return dbFieldList(DECLARE_FIELD(AExpenseCategory, name), DECLARE_FIELD(AExpenseCategory, id),
                       DECLARE_FIELD(AExpenseCategory, oid), DECLARE_FIELD(AExpenseCategory, version));
}
DECLARE_TABLE(AExpenseCategory, dbBothPrograms);

void AExpenseCategory::pack(WWWconnection& con) const {
    con.appendString(id).appendString(name).appendInt4(oid).appendInt1(version);
}

bool AExpenseCategory::unpack(WWWconnection& con) {
    return unpackWhole(*this, con, [&con](AExpenseCategory& r) {
        r.id = con.readString();
        r.name = con.readString();
        r.oid = con.readInt4();
        r.version = con.readInt1();
    });
}

dbFieldDescriptor* SystemOption::describe() {
    return dbFieldList(DECLARE_FIELD(SystemOption, sameBarcode), DECLARE_FIELD(SystemOption, sameProductId),
                       DECLARE_FIELD(SystemOption, barcodeInsert), DECLARE_FIELD(SystemOption, updatePrice),
                       DECLARE_FIELD(SystemOption, allowNegative), DECLARE_FIELD(SystemOption, updatePurchaseCost),
                       DECLARE_FIELD(SystemOption, quickShow), DECLARE_FIELD(SystemOption, needInputEmployee),
                       DECLARE_FIELD(SystemOption, urgentRate), DECLARE_FIELD(SystemOption, hideMark));
}
DECLARE_TABLE(SystemOption, dbBothPrograms);

void SystemOption::pack(WWWconnection& con) const {
    con.appendBool(sameBarcode).appendBool(sameProductId).appendBool(barcodeInsert).appendBool(updatePrice);
    con.appendBool(allowNegative).appendBool(updatePurchaseCost).appendBool(quickShow);
    con.appendBool(needInputEmployee).appendReal4(urgentRate).appendBool(hideMark);
}

bool SystemOption::unpack(WWWconnection& con) {
    return unpackWhole(*this, con, [&con](SystemOption& r) {
        r.sameBarcode = con.readBool();
        r.sameProductId = con.readBool();
        r.barcodeInsert = con.readBool();
        r.updatePrice = con.readBool();
        r.allowNegative = con.readBool();
        r.updatePurchaseCost = con.readBool();
        r.quickShow = con.readBool();
        r.needInputEmployee = con.readBool();
        r.urgentRate = con.readReal4();
        r.hideMark = con.readBool();
    });
}
