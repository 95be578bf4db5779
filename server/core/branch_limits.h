// The branches that records belong to. An employee of one branch inserts, changes, cancels and deletes
// only the records of that branch; an employee of every branch (none set) is not limited. The server
// checks each record a request carries as it reads it (unpackRequired), and the stored record that an
// update or a delete names, before the command goes on.
//
// A record with a `branch` belongs to that branch; a transfer to the branch it leaves and to the one it
// enters (the order form's stock shortage pulls stock in from another branch); a sales return to the
// branch that sold its order. An employee's `branch` is the branch he works for and a branch line belongs
// to its product: neither limits who keeps them.
#pragma once

#include <concepts>

#include "engine/net/connection.h"
#include "server/core/employee_rights.h"
#include "tables/office.h"
#include "tables/products.h"
#include "tables/purchasing.h"
#include "tables/returns.h"

template <class T>
concept OfOneBranch = requires(const T& record) {
    { record.branch } -> std::convertible_to<dbReference<Branch> >;
};

// True when the logged-in employee keeps the record: works for its branch, or the record belongs to none.
template <class T>
bool keepsRecord(const WWWconnection& con, const T& record) {
    if constexpr (OfOneBranch<T>) {
        return worksFor(con, int32_t(record.branch.getOid()));
    } else {
        return true;
    }
}
inline bool keepsRecord(const WWWconnection&, const Employee&) { return true; }
inline bool keepsRecord(const WWWconnection&, const BranchInfo&) { return true; }
inline bool keepsRecord(const WWWconnection& con, const Shift& transfer) {
    return worksFor(con, int32_t(transfer.from.getOid())) || worksFor(con, int32_t(transfer.to.getOid()));
}
bool keepsRecord(const WWWconnection& con, const SR& sale);

// The branch whose records alone the lists of a branch's money (cash entries, expenses, advanced
// expenses, collections) show the logged-in employee: an employee of one branch his own, as the reports
// of a branch give him his own alone; 0 for an employee of every branch, who lists them all.
int32_t listedBranchOf(const WWWconnection& con);

// Refuses the request (RefusedRequest with "沒有權限.") unless the employee keeps the record.
template <class T>
void requireKept(const WWWconnection& con, const T& record) {
    if (!keepsRecord(con, record)) {
        throw RefusedRequest(noRightText);
    }
}
