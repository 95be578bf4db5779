#include "clear_data.h"

#include "local_settings.h"
#include "office.h"
#include "orders.h"
#include "products.h"
#include "purchasing.h"
#include "record_updates.h"
#include "server_log.h"

namespace {

template <class T>
void removeEvery() {
    dbCursor<T> records(dbCursorForUpdate);
    if (records.selectAll() > 0) {
        records.removeSelected();
    }
}

}  // namespace

bool clearBusinessData(ServerLog& log) {
    return runLoggedTransaction(log, [] {
        removeEvery<PO>();
        removeEvery<PItem>();
        removeEvery<SO>();
        removeEvery<SItem>();
        removeEvery<Shift>();
        removeEvery<ShItem>();
        removeEvery<Stock>();
        removeEvery<SmsMsg>();
        updateEvery<BranchInfo>([](BranchInfo& line) { line.quantity = 0; });
        updateEvery<Product>([](Product& product) {
            product.quantity = 0;
            product.averageCost = 0.0;
        });
        updateEvery<Branch>([](Branch& branch) { branch.cash = 0.0; });
    });
}
