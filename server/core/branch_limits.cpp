/*
 * Looks up the branch behind a sales return's order and behind the logged-in employee.
 */
#include "server/core/branch_limits.h"

#include "engine/query/typed_cursor.h"
#include "tables/orders.h"

bool keepsRecord(const WWWconnection& con, const SR& sale) {
    quelmCursor<SO> orders;
    const SO* order = orders.at(sale.so);
    // When no order is found, branch 0 is checked.
    return worksFor(con, order != nullptr ? int32_t(order->branch.getOid()) : 0);
}

int32_t listedBranchOf(const WWWconnection& con) {
    Employee employee;
    if (!readLoggedInEmployee(con, employee)) {
        return -1;  // nobody's: no branch has the oid
    }
    return int32_t(employee.branch.getOid());
}
