#include "server/core/employee_rights.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <strings.h>

#include "engine/net/connection.h"
#include "engine/query/typed_cursor.h"
#include "engine/query/work_budget.h"
#include "server/core/login_commands.h"
#include "server/core/server_database.h"
#include "tables/office.h"

const char* const noRightText = "沒有權限.";
const char* const refusedConditionText = "查詢條件錯誤.";

namespace {

constexpr int32_t get = getCommandCode;
constexpr int32_t ins = insertCommandCode;
constexpr int32_t upd = updateCommandCode;
constexpr int32_t del = deleteCommandCode;
constexpr int32_t lst = listCommandCode;
constexpr int32_t rep = reportCommandCode;

// The login right ("建立洗衣單", also the right of the main window's new order): every request needs it.
constexpr Right loginRight = functionRight(0);
// The windows behind the settings menu ("進階管理").
constexpr Right settings = functionRight(7);

// The product history report and the documents it opens (sales returns among them) are reached from
// the branch report and from the product dialog: of the product list, of the supplier report's lists (of
// the head office, of the branch report and of the supplier's form, which update right 4 opens), and of
// the lines and product list of a new purchase order or goods-in note.
constexpr std::array<Right, anyOfSize> productHistory = {functionRight(11), functionRight(2), functionRight(9),
                                                         updateRight(4),    insertRight(8),    insertRight(0)};
// Sales returns and stock adjustments are also kept from the settings menu ("退貨管理", "庫存調整"), the
// only windows that list, add or delete them.
constexpr std::array<Right, anyOfSize> keptOrShownInHistory = {settings,         functionRight(11), functionRight(2),
                                                               functionRight(9), updateRight(4),    insertRight(8),
                                                               insertRight(0)};

const GuardedRequest rightsTable[] = {
    // Master data and code tables kept in the settings menu. The garment codes (colours, brands,
    // washing instructions, accessories, remarks) and the address lists are also kept from the order
    // form's grid and the customer picker, which test no right.
    {get, "AExpense", {settings}},
    {ins, "AExpense", {settings}},
    {upd, "AExpense", {settings}},
    {del, "AExpense", {settings}},
    {lst, "AExpense", {settings}},
    {get, "AExpenseCategory", {settings}},
    {ins, "AExpenseCategory", {settings}},
    {upd, "AExpenseCategory", {settings}},
    {del, "AExpenseCategory", {settings}},
    {lst, "AExpenseCategory", {settings}},
    {upd, "BarcodeSetup", {settings}},
    {ins, "Branch", {settings}},
    {upd, "Branch", {settings}},
    {del, "Branch", {settings}},
    {get, "CouponBuy", {settings}},
    {ins, "CouponBuy", {settings}},
    {upd, "CouponBuy", {settings}},
    {del, "CouponBuy", {settings}},
    {ins, "CustomerCategory", {settings}},
    {upd, "CustomerCategory", {settings}},
    {del, "CustomerCategory", {settings}},
    {get, "Discount", {settings}},
    {ins, "Discount", {settings}},
    {upd, "Discount", {settings}},
    {del, "Discount", {settings}},
    {get, "ExpenseCategory", {settings}},
    {ins, "ExpenseCategory", {settings}},
    {upd, "ExpenseCategory", {settings}},
    {del, "ExpenseCategory", {settings}},
    {lst, "ExpenseCategory", {functionRight(4), settings}},
    {get, "Factory", {settings}},
    {ins, "Factory", {settings}},
    {upd, "Factory", {settings}},
    {del, "Factory", {settings}},
    {get, "MarkUse", {settings}},
    {ins, "MarkUse", {settings}},
    {upd, "MarkUse", {settings}},
    {del, "MarkUse", {settings}},
    {get, "PaymentMethod", {settings}},
    {ins, "PaymentMethod", {settings}},
    {upd, "PaymentMethod", {settings}},
    {del, "PaymentMethod", {settings}},
    {ins, "ProductCategory", {settings, insertRight(0)}},
    {upd, "ProductCategory", {settings}},
    {del, "ProductCategory", {settings}},
    {ins, "ProductType", {settings, insertRight(0)}},
    {upd, "ProductType", {settings}},
    {del, "ProductType", {settings}},
    {ins, "ReceiptSetup", {settings}},
    {upd, "ReceiptSetup", {settings}},
    {del, "ReceiptSetup", {settings}},
    {lst, "ReceiptSetup", {settings}},
    {get, "ROCategory", {settings}},
    {ins, "ROCategory", {settings}},
    {upd, "ROCategory", {settings}},
    {del, "ROCategory", {settings}},
    {get, "SOCategory", {settings}},
    {ins, "SOCategory", {settings}},
    {upd, "SOCategory", {settings}},
    {del, "SOCategory", {settings}},
    {get, "SOStatus", {settings}},
    {ins, "SOStatus", {settings}},
    {upd, "SOStatus", {settings}},
    {del, "SOStatus", {settings}},
    {get, "Surname", {settings}},
    {ins, "Surname", {settings}},
    {upd, "Surname", {settings}},
    {del, "Surname", {settings}},
    {upd, "SystemOption", {settings}},
    {get, "TakeTime", {settings}},
    {ins, "TakeTime", {settings}},
    {upd, "TakeTime", {settings}},
    {del, "TakeTime", {settings}},

    // Employees: the settings menu's "員工管理".
    {ins, "Employee", {functionRight(8)}},
    {upd, "Employee", {functionRight(8)}, true},
    {del, "Employee", {functionRight(8)}},

    // Products: the product list's actions; its import adds products, categories and types with the
    // insert right and renames products from sheets with the update right.
    {ins, "Product", {insertRight(0)}},
    {upd, "Product", {updateRight(0)}},
    {del, "Product", {deleteRight(0)}},
    {upd, "ProductName", {updateRight(0)}},

    // Customers: the customer list's change and delete. A new customer is also added from the order form.
    {upd, "Customer", {updateRight(3)}},
    {del, "Customer", {deleteRight(3)}},

    // Orders: a stored order is changed with "洗衣記錄" of the update mask and cancelled with that of the
    // delete mask.
    {upd, "SO", {updateRight(4)}},
    {del, "SO", {deleteRight(4)}},

    // Cash ("現金管理") and expenses ("支出管理"); a change starts with a get.
    {lst, "Cash", {functionRight(5)}},
    {get, "Cash", {updateRight(2)}},
    {ins, "Cash", {insertRight(2)}},
    {upd, "Cash", {updateRight(2)}},
    {del, "Cash", {deleteRight(2)}},
    {lst, "Expense", {functionRight(4)}},
    {get, "Expense", {updateRight(1)}},
    {ins, "Expense", {insertRight(1)}},
    {upd, "Expense", {updateRight(1)}},
    {del, "Expense", {deleteRight(1)}},

    // Employee messages: deleting the own messages.
    {del, "EmpMsg", {deleteRight(5)}},

    // Purchasing and stock: the document lists' add and cancel actions. A transfer is also offered to a
    // new order short of stock, with the same right.
    {ins, "Purchase", {insertRight(8)}},
    {del, "Purchase", {deleteRight(10)}},
    {ins, "PO", {insertRight(0)}},
    {del, "PO", {deleteRight(1)}},
    // A goods-in note is marked paid ("付款 F6") by an employee who adds or cancels them.
    {upd, "PO", {insertRight(0), deleteRight(1)}},
    // A new purchase order or goods-in note alone takes a line by its barcode and starts from the latest
    // exchange rate.
    {get, "BP", {insertRight(8), insertRight(0)}},
    {lst, "PORatio", {insertRight(8), insertRight(0)}},
    {ins, "Shift", {insertRight(1)}},
    // A new transfer alone is filled with what the target branch lacks.
    {lst, "ShiftAuto", {insertRight(1)}},
    {del, "Shift", {deleteRight(2)}},
    {ins, "Supplier", {insertRight(6)}},
    {upd, "Supplier", {updateRight(4)}},
    {del, "Supplier", {deleteRight(7)}},
    // Stock adjustments are kept from the settings menu and shown from the product history.
    {lst, "Stock", {settings}},
    {get, "Stock", keptOrShownInHistory},
    {ins, "Stock", {settings}},
    {del, "Stock", {settings}},
    // Sales returns: kept from the settings menu and shown from the product history.
    {lst, "SR", {settings}},
    {get, "SR", keptOrShownInHistory},
    {ins, "SR", {settings}},
    {del, "SR", {settings}},
    {lst, "SRItem", keptOrShownInHistory},
    {lst, "SItemR", keptOrShownInHistory},

    // Reports. The branch report ("分店報表") and its "營業簡報".
    {rep, "B_CASH", {functionRight(11)}},
    {rep, "B_DAILY", {functionRight(11)}},
    {rep, "B_LACK", {functionRight(11)}},
    {rep, "B_NOACTION", {functionRight(11)}},
    {rep, "B_NOSALE", {functionRight(11)}},
    {rep, "B_PAYMENT", {functionRight(11)}},
    {rep, "B_PO", {functionRight(11)}},
    {rep, "B_SHIFT", {functionRight(11)}},  // no window sends it; a branch report like the others
    {rep, "B_SO", {functionRight(11)}},
    {rep, "B_SO_DETAIL", {functionRight(11)}},
    {rep, "B_SO_NO_COMPLETE", {functionRight(11)}},
    {rep, "B_SO_Product", {functionRight(11)}},
    {rep, "B_SO_UPDATE", {functionRight(11)}},
    {rep, "B_STOCK", {functionRight(11)}},
    {rep, "B_TODAY", {functionRight(11)}},
    {rep, "SmsMsg", {functionRight(11)}},
    {rep, "B_TURNOVER", {functionRight(10)}},
    // The product history.
    {rep, "B_PRODUCT", productHistory},
    {rep, "B_PRODUCT_PO", productHistory},
    {rep, "B_PRODUCT_SO", productHistory},
    {rep, "B_PRODUCT_STOCK", productHistory},
    // The head-office reports ("進階報表").
    {rep, "PO_A", {functionRight(9)}},
    {rep, "SO_A", {functionRight(9)}},
    {rep, "SO_ANALYSE", {functionRight(9)}},
    {rep, "SO_CATEGORY", {functionRight(9)}},
    {rep, "SO_COMMISSION", {functionRight(9)}},
    {rep, "SO_CUSTOMER", {functionRight(9)}},
    {rep, "SO_CUSTOMER_PRODUCT", {functionRight(9)}},
    {rep, "SO_P", {functionRight(9)}},
    {rep, "SO_PAYMENT", {functionRight(9)}},
    {rep, "SO_Q", {functionRight(9)}},
    {rep, "STOCK", {functionRight(9)}},
    {rep, "TURNOVER", {functionRight(9)}},
    // Opened from both report forms: the supplier report, the sales chart and the drill-downs. The supplier
    // report is also opened from the supplier's form, which its update right 4 opens.
    {rep, "Purchase", {functionRight(11), functionRight(9), updateRight(4)}},
    {rep, "SO_ANALYSE_BAR", {functionRight(11), functionRight(9)}},
    {rep, "SO_COMMISSION_EMP", {functionRight(11), functionRight(9)}},
    {rep, "SO_PRODUCT", {functionRight(11), functionRight(9)}},
    {rep, "SO_Q_ALL", {functionRight(11), functionRight(9), updateRight(4)}},
    {rep, "SO_START", {functionRight(11), functionRight(9)}},
    {rep, "B_LACK_ALL", {functionRight(11), functionRight(9), insertRight(8), updateRight(4)}},
    {rep, "B_LACK_SALE", {functionRight(11), functionRight(9), insertRight(8), updateRight(4)}},
    {rep, "SUPPLIER", {functionRight(11), functionRight(9), updateRight(4)}},
};

int32_t maskOf(const Employee& employee, RightMask mask) {
    switch (mask) {
        case RightMask::function:
            return employee.permission;
        case RightMask::insert:
            return employee.insertPermission;
        case RightMask::update:
            return employee.updatePermission;
        case RightMask::remove:
            return employee.deletePermission;
        case RightMask::none:
            break;
    }
    return 0;
}

const GuardedRequest* rowOf(int32_t command, const char* name) {
    for (const GuardedRequest& row : rightsTable) {
        if (row.command == command && strcmp(row.name, name) == 0) {
            return &row;
        }
    }
    return nullptr;
}

bool holdsOneOf(const Employee& employee, const GuardedRequest& row) {
    for (Right right : row.anyOf) {
        if (holdsRight(employee, right)) {
            return true;
        }
    }
    return false;
}

}  // namespace

const GuardedRequest* rightsTableBegin() { return std::begin(rightsTable); }
const GuardedRequest* rightsTableEnd() { return std::end(rightsTable); }

bool holdsRight(const Employee& employee, Right right) {
    return right.mask != RightMask::none && right.bit <= 16 && (maskOf(employee, right.mask) >> right.bit & 1) != 0;
}

bool mayAsk(const Employee& employee, int32_t command, const char* name) {
    const GuardedRequest* row = rowOf(command, name);
    return row == nullptr || holdsOneOf(employee, *row);
}

void RefusedRequest::reply(WWWconnection& con) const {
    // Also the answer to work that spent its budget.
    const dbUnboundedWork answer;
    serverDatabase().rollback();
    const char* text = what();
    const int32_t status = -2;
    std::string body(reinterpret_cast<const char*>(&status), sizeof status);
    body.append(text, strlen(text) + 1);
    con.replaceMessage(body.data(), body.size());
}

bool readLoggedInEmployee(const WWWconnection& con, Employee& employee) {
    employee.permission = employee.insertPermission = employee.updatePermission = employee.deletePermission = 0;
    employee.productCost = false;
    employee.oid = 0;
    const int32_t oid = loggedInEmployee(con);
    if (oid <= 0) {
        return false;
    }
    dbQuery query;
    query.assign("oid=").addInt4(&oid);
    dbCursor<Employee> employees;
    if (employees.select(query) == 0) {
        return false;
    }
    employee = *employees.get();
    return true;
}

void requireRight(const WWWconnection& con, int32_t command, const char* name) {
    Employee employee;
    if (!readLoggedInEmployee(con, employee) || !holdsRight(employee, loginRight)) {
        throw EndedSession();
    }
    const GuardedRequest* row = rowOf(command, name);
    if (row != nullptr && !row->ownPasswordAllowed && !holdsOneOf(employee, *row)) {
        throw RefusedRequest(noRightText);
    }
}

bool conditionNames(const char* condition, const char* field) {
    // The names as the query scanner reads them: string constants, comments and numbers are stepped
    // over whole.
    const size_t fieldLength = strlen(field);
    for (const char* p = condition; *p != '\0';) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\'') {
            for (p++; *p != '\0'; p++) {
                if (*p == '\'') {
                    if (p[1] != '\'') {
                        break;
                    }
                    p++;  // two quotes stand for one
                }
            }
            if (*p != '\0') {
                p++;
            }
        } else if (c == '-' && p[1] == '-') {
            while (*p != '\0' && *p != '\n') {
                p++;
            }
        } else if (isdigit(c)) {
            const char* start = p;
            while (isdigit(static_cast<unsigned char>(*p))) {
                p++;
            }
            if (*p == '.' || *p == 'e' || *p == 'E') {
                char* end = nullptr;
                strtod(start, &end);
                p = end > p ? end : p + 1;
            }
        } else if (isalpha(c) || c == '_' || c == '$') {
            const char* start = p;
            while (isalnum(static_cast<unsigned char>(*p)) || *p == '_' || *p == '$') {
                p++;
            }
            if (size_t(p - start) == fieldLength && strncasecmp(start, field, fieldLength) == 0) {
                return true;
            }
        } else {
            p++;
        }
    }
    return false;
}

void checkCondition(const char* condition) {
    if (strlen(condition) > maxConditionLength) {
        throw RefusedRequest(refusedConditionText);
    }
    if (conditionNames(condition, "password") || conditionNames(condition, "hdsn")) {
        throw RefusedRequest(noRightText);
    }
}

bool managesEmployees(const Employee& employee) { return holdsRight(employee, functionRight(8)); }

bool holdsEveryFunctionRight(const Employee& employee) {
    const int32_t everyRight = (1 << 12) - 1;
    return (employee.permission & everyRight) == everyRight;
}

bool seesCosts(const WWWconnection& con) {
    Employee employee;
    return readLoggedInEmployee(con, employee) && employee.productCost;
}

bool typesPayDates(const WWWconnection& con) {
    Employee employee;
    return readLoggedInEmployee(con, employee) && holdsRight(employee, updateRight(5));
}

bool changesPastRecords(const WWWconnection& con) {
    Employee employee;
    return readLoggedInEmployee(con, employee) && holdsRight(employee, updateRight(4));
}

bool importsSales(const WWWconnection& con) {
    Employee employee;
    return readLoggedInEmployee(con, employee) && holdsRight(employee, functionRight(1));
}

void guardRecordDate(dbDateTime& date, const dbDateTime& kept, const WWWconnection& con) {
    if (!changesPastRecords(con)) {
        date = kept;
    }
}

bool worksFor(const WWWconnection& con, int32_t branch) {
    Employee employee;
    if (!readLoggedInEmployee(con, employee)) {
        return false;
    }
    return employee.branch.getOid() == 0 || int32_t(employee.branch.getOid()) == branch;
}

bool readsBranchSales(const WWWconnection& con, int32_t branch) {
    Employee employee;
    return worksFor(con, branch) || (readLoggedInEmployee(con, employee) && holdsRight(employee, functionRight(9)));
}
