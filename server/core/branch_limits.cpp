#include "server/core/branch_limits.h"

#include "engine/query/typed_cursor.h"
#include "tables/orders.h"

bool keepsRecord(const WWWconnection& con, const SR& sale) {
    quelmCursor<SO> orders;
    const SO* order = orders.at(sale.so);
    return worksFor(con, order != nullptr ? int32_t(order->branch.getOid()) : 0);
}
