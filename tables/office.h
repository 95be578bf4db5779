// The chain's organisation and back office: branches, employees, messages between employees, cash
// entries, expenses and their categories, and the single record of system options.
//
// Texts unpacked from a message point into the connection's receive buffer and are valid until the next
// message on it. An unpack that finds less than a record in the message returns false and leaves the
// record as it was.
#pragma once

#include <cstdint>
#include <string>

#include "engine/net/connection.h"
#include "tables/code_table.h"
#include "tables/declare.h"

struct ReceiptSetup;

// A shop, warehouse or office. For each kind of document it numbers, a branch keeps a prefix and the
// number the next document of that kind receives. The members follow the table's field order, so that
// the record class has the size the engine expects of it.
struct Branch {
    CODE_TABLE_FIELDS;
    int32_t poId;                       // next goods-in note number
    const char* po = "";                // prefix of goods-in note numbers
    int32_t soId;                       // next order number
    const char* so = "";                // prefix of order numbers
    int32_t shiftId;                    // next number of a transfer leaving this branch
    const char* shift = "";
    double cash;                        // cash balance
    dbReference<ReceiptSetup> soSetup;  // receipt layout of the branch's orders
    bool warehouse;
    int32_t wBranch;                    // oid of the warehouse this branch belongs to; 0 = none
    int32_t srId;                       // next sales return number
    const char* sr = "";                // prefix of sales return numbers
    dbReference<ReceiptSetup> srSetup;  // layout of its sales returns
    int32_t srBranch;                   // oid of the branch for this branch's sales returns; 0 = no returns
    int8_t day;                         // days from taking in an order to pick-up
    int8_t weightDay;                   // the same for orders washed by weight
    int32_t dryId;                      // next dry-cleaning order number
    const char* dry = "";               // prefix of dry-cleaning order numbers

    // All fields, the oid among them.
    CODE_TABLE_FUNCTIONS;
};

// The next numbers of a branch's documents, under the captions of the branch dialog. A counter only goes
// up: the numbers below it may have been given already.
struct BranchCounter {
    int32_t Branch::*field;
    const char* caption;
};
extern const BranchCounter branchCounters[5];
// Why a counter may not be set below the number the branch has reached.
std::string loweredCounterText(const BranchCounter& counter, int32_t lowest);

// An employee and login. The four masks hold one right per bit, bits 0 to 16; bit 0 of `permission`
// is required to log in.
struct Employee {
    const char* id = "";  // login id
    const char* name = "";
    const char* password = "";
    int32_t permission;  // function rights
    int32_t oid;
    int8_t version;
    const char* remark = "";
    int32_t insertPermission;
    int32_t updatePermission;
    int32_t deletePermission;
    const char* email = "";
    const char* telephone = "";
    dbReference<Branch> branch;  // null: the employee works for all branches
    dbDateTime messageDate;      // time up to which the employee has seen the messages
    int32_t hdsn;                // the only terminal the employee may log in from; 0 = any
    bool productCost;            // may see product costs

    Employee();

    // Neither the oid nor messageDate travels.
    void pack(WWWconnection& con) const;
    bool unpack(WWWconnection& con);

    // The server's rules before the record is stored, changed or removed; false refuses.
    bool beforeInsert();
    bool beforeUpdate();
    bool beforeDelete();

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

// A message from one employee to another, or to all.
struct EmpMsg {
    dbDateTime transDate;
    dbReference<Employee> from;
    dbReference<Employee> to;  // null: all employees
    const char* message = "";
    int8_t version;
    int32_t oid;

    // The oid does not travel.
    void pack(WWWconnection& con) const;
    bool unpack(WWWconnection& con);

    // The server's rules before the record is stored, changed or removed; false refuses.
    bool beforeInsert();
    bool beforeUpdate();
    bool beforeDelete();

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

// Money put into (positive) or taken out of (negative) a branch's till.
struct Cash {
    dbReference<Branch> branch;
    dbReference<Employee> employee;  // who entered or changed it last
    dbDateTime transDate;
    const char* description = "";
    float amount;
    int8_t version;
    int32_t oid;

    // The oid does not travel.
    void pack(WWWconnection& con) const;
    bool unpack(WWWconnection& con);

    // The server's rules before the record is stored, changed or removed; false refuses.
    bool beforeInsert();
    bool beforeUpdate();
    bool beforeDelete();

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

struct ExpenseCategory;

// An expense of a branch; paid from the branch's cash when its category says so.
struct Expense {
    dbReference<Branch> branch;
    dbReference<ExpenseCategory> category;
    dbReference<Employee> employee;  // who entered or changed it last
    dbDateTime transDate;
    const char* description = "";
    float amount;
    int8_t version;
    int32_t oid;

    // The oid does not travel.
    void pack(WWWconnection& con) const;
    bool unpack(WWWconnection& con);

    // The server's rules before the record is stored, changed or removed; false refuses.
    bool beforeInsert();
    bool beforeUpdate();
    bool beforeDelete();

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

struct ExpenseCategory {
    const char* name = "";
    const char* id = "";
    bool cash;  // its expenses lower the branch's cash
    int32_t oid;
    int8_t version;

    // All fields, the code before the name.
    void pack(WWWconnection& con) const;
    bool unpack(WWWconnection& con);

    // The server's rules before the record is stored, changed or removed; false refuses.
    bool beforeInsert();
    bool beforeUpdate();
    bool beforeDelete();

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

struct AExpenseCategory;

// An advanced expense: it never changes a branch's cash.
struct AExpense {
    dbReference<AExpenseCategory> category;
    dbReference<Employee> employee;  // who entered or changed it last
    dbReference<Branch> branch;
    dbDateTime transDate;
    const char* description = "";
    float amount;
    int8_t version;
    int32_t oid;

    // The oid does not travel.
    void pack(WWWconnection& con) const;
    bool unpack(WWWconnection& con);

    // The server's rules before the record is stored, changed or removed; false refuses.
    bool beforeInsert();
    bool beforeUpdate();
    bool beforeDelete();

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

// A category of advanced expenses; it sends all fields, the code before the name.
DECLARE_CODE_TABLE_RECORD(AExpenseCategory);

// The single record of chain-wide options.
struct SystemOption {
    bool sameBarcode = false;         // products may share a barcode
    bool sameProductId = false;       // products may share a code
    bool barcodeInsert = false;       // a barcode entry also finds products by part of their barcode
    bool updatePrice = false;         // a saved order takes the branch's sale prices
    bool allowNegative = false;       // sales may take a branch's stock below 0
    bool updatePurchaseCost = false;  // a goods-in updates the product's purchase cost
    bool quickShow = false;           // the product list opens a single search result at once
    bool needInputEmployee = false;   // saving an order asks for the employee's id again
    float urgentRate = 0;             // surcharge of urgent orders, in percent
    bool hideMark = false;            // hide points and stored value

    // All fields in their declared order.
    void pack(WWWconnection& con) const;
    bool unpack(WWWconnection& con);

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};
