#include "server/commands/stored_branches.h"

#include "server/commands/compound_commands.h"
#include "server/commands/named_dispatch.h"
#include "server/commands/record_steps.h"
#include "server/core/branch_limits.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/purchasing.h"
#include "tables/returns.h"

namespace {

typedef bool (*StoredRecordKept)(const WWWconnection& con, int32_t key);

// The record of T whose `oid` is the key, when there is one.
template <class T>
bool storedKept(const WWWconnection& con, int32_t key) {
    dbCursor<T> cursor;
    return selectByOid(cursor, key) == 0 || keepsRecord(con, *cursor.get());
}

// A branch's own record (its name, prefixes, counters and receipt layouts) is kept by those who work for it.
bool storedBranchKept(const WWWconnection& con, int32_t key) {
    dbCursor<Branch> branches;
    return selectByOid(branches, key) == 0 || worksFor(con, key);
}

// The order whose status "SO_Status" would change: the request goes on with the line number, the status
// and the scanned barcode.
bool statusTargetKept(const WWWconnection& con, int32_t number) {
    WWWconnection rest;
    rest.replaceReceived(con.getRequestBuffer() + con.getRequestPosition(),
                         con.getRequestLength() - con.getRequestPosition());
    int32_t lineNumber = rest.readInt4();
    rest.readInt1();
    const char* barcode = rest.readString();
    dbCursor<SO> orders;
    return !selectStatusTarget(orders, number, lineNumber, barcode, con) || keepsRecord(con, *orders.get());
}

const NamedHandling<StoredRecordKept> storedRecords[] = {
    {"AExpense", storedKept<AExpense>},
    {"Branch", storedBranchKept},
    {"Cash", storedKept<Cash>},
    {"Expense", storedKept<Expense>},
    {"PO", storedKept<PO>},
    {"RO", storedKept<RO>},
    {"Shift", storedKept<Shift>},
    {"SO", storedKept<SO>},
    {"SOBarcode", storedKept<SO>},
    {"SO_Status", statusTargetKept},
    {"SR", storedKept<SR>},
    {"Stock", storedKept<Stock>},
};

}  // namespace

void requireStoredRecordKept(const WWWconnection& con, const char* name, int32_t key) {
    if (StoredRecordKept kept = findHandling(storedRecords, name); kept != nullptr && !kept(con, key)) {
        throw RefusedRequest(noRightText);
    }
}

bool checksStoredBranch(const char* name) { return findHandling(storedRecords, name) != nullptr; }
