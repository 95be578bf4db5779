// The category, status and payment tables: a unique name, an `id` numbered after the last one, and no
// delete while a record of another table refers to the record.
#include "server/rules/named_rules.h"
#include "tables/customers.h"
#include "tables/garment_codes.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/products.h"
#include "tables/returns.h"

#define NAMED_TABLE_RULES(Table)                                         \
    bool Table::beforeInsert() { return insertNamedRecord(*this); }      \
    bool Table::beforeUpdate() { return updateNamedRecord(*this); }

NAMED_TABLE_RULES(SOStatus)
NAMED_TABLE_RULES(ROCategory)
NAMED_TABLE_RULES(AExpenseCategory)
NAMED_TABLE_RULES(CustomerCategory)
NAMED_TABLE_RULES(Factory)
NAMED_TABLE_RULES(SOCategory)
NAMED_TABLE_RULES(ProductCategory)

namespace {

// The `cash` flag of the stored record of T is the one given. A cancel or delete takes back what its
// entry put into the branch's cash by the flag as it is then, so the flag stays while entries hang on it.
template <class T>
bool keepsCashFlag(int32_t oid, bool cash) {
    dbCursor<T> stored;
    return selectReferenced(stored, dbReference<T>(oid_t(uint32_t(oid)))) == 0 || stored->cash == cash;
}

}  // namespace

bool PaymentMethod::beforeInsert() { return insertNamedRecord(*this); }

// The cash flag changes only while no order that is not cancelled names the method.
bool PaymentMethod::beforeUpdate() {
    return (keepsCashFlag<PaymentMethod>(oid, cash) || (!isReferredBy<SO>("cancel=false and payment=", oid) &&
                                                        !isReferredBy<SO>("cancel=false and payment2=", oid))) &&
           updateNamedRecord(*this);
}

bool ExpenseCategory::beforeInsert() { return insertNamedRecord(*this); }

// The cash flag changes only while no expense is of the category.
bool ExpenseCategory::beforeUpdate() {
    return (keepsCashFlag<ExpenseCategory>(oid, cash) || !isReferredBy<Expense>("category=", oid)) &&
           updateNamedRecord(*this);
}

// An order's state is the number in its `status`: nothing refers to a status record.
bool SOStatus::beforeDelete() { return true; }

bool ROCategory::beforeDelete() { return !isReferredBy<RO>("category=", oid); }

bool AExpenseCategory::beforeDelete() { return !isReferredBy<AExpense>("category=", oid); }

// An order that names the method for either payment keeps it.
bool PaymentMethod::beforeDelete() {
    return !isReferredBy<SO>("payment=", oid) && !isReferredBy<SO>("payment2=", oid);
}

bool CustomerCategory::beforeDelete() { return !isReferredBy<Customer>("category=", oid); }

bool Factory::beforeDelete() { return !isReferredBy<SO>("factory=", oid); }

bool ExpenseCategory::beforeDelete() { return !isReferredBy<Expense>("category=", oid); }

bool SOCategory::beforeDelete() { return !isReferredBy<SO>("soCategory=", oid); }

// Its coupon rules go with it; its types stay.
bool ProductCategory::beforeDelete() {
    if (isReferredBy<Product>("category=", oid)) {
        return false;
    }
    removeListedRecords(coupons);
    return true;
}
