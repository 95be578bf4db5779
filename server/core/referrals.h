// What the documents refer to. A master record (a product, a branch, an employee, a supplier, a customer, a
// category or a payment method) may be removed only while no record refers to it; the delete rules ask it
// of the documents' lines and of the documents, whose fields have no index of the chain's own, so that the
// question would read every one of them. The server keeps a table of its own with one entry a referring
// field and a record referred to by it (a product by goods-in lines, a branch by cash entries, ...), that
// counts the records that refer to it so, under one key of the field and the record: the question reads
// that entry alone, whatever the history holds. Some fields are counted a second time over the orders not
// cancelled alone (a payment method's cash flag stays while such an order names it). The commands that
// store, change, cancel or remove a document tell the table through countReferrals. The server's start
// fills it when it is not filled (kept_table.h): empty for a new database, from every document for one
// written before the table was kept, or before it counted those.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "engine/core/reference.h"
#include "tables/declare.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/products.h"
#include "tables/purchasing.h"
#include "tables/returns.h"

// The records that refer to one record by one field; a record of the key 0 says that the table holds every
// referring record.
struct Referral {
    int64_t key;    // the referring field (ReferringField) in the high half, the oid referred to in the low one
    int32_t count;  // the records that refer to it by the field

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

// The referring fields the table counts; the numbers are stored, and new fields take new numbers.
enum class ReferringField : uint32_t {
    goodsInLineProduct = 1,
    purchaseLineProduct,
    transferLineProduct,
    stockProduct,
    stockBranch,
    goodsInSupplier,
    goodsInBranch,
    goodsInEmployee,
    transferFrom,
    transferTo,
    transferEmployee,
    cashBranch,
    expenseBranch,
    expenseCategory,
    advancedExpenseBranch,
    advancedExpenseCategory,
    collectionBranch,
    collectionCustomer,
    collectionCategory,
    orderEmployee,
    orderPayment,
    orderPayment2,
    orderFactory,
    orderCategory,
    uncancelledOrderPayment,
    uncancelledOrderPayment2,
};

// A counted field of the records of T: the member that holds it and the condition that the rules ask of
// it, the field's name followed by "=" ("payment="), or that preceded by "cancel=false and " for a field
// counted over the records not cancelled alone.
template <class T, class Referred>
struct CountedField {
    ReferringField field;
    dbReference<Referred> T::*member;
    const char* fieldIs;
    bool whileNotCancelled = false;
};

template <class T, class Referred>
constexpr CountedField<T, Referred> counted(ReferringField field, dbReference<Referred> T::*member, const char* fieldIs) {
    return {field, member, fieldIs};
}

template <class T, class Referred>
constexpr CountedField<T, Referred> countedWhileNotCancelled(ReferringField field, dbReference<Referred> T::*member,
                                                             const char* fieldIs) {
    return {field, member, fieldIs, true};
}

// The oid that the record refers to by the counted field, 0 while the field does not count the record.
template <class T, class Referred>
oid_t countedOid(const T& record, const CountedField<T, Referred>& counted) {
    if constexpr (requires { record.cancel; }) {
        if (counted.whileNotCancelled && record.cancel) {
            return 0;
        }
    }
    return (record.*counted.member).getOid();
}

// The counted fields of a table's records; none for other tables.
template <class T>
inline constexpr std::tuple<> referringFieldsOf{};
template <>
inline constexpr auto referringFieldsOf<PItem> = std::tuple{counted(ReferringField::goodsInLineProduct, &PItem::product, "product=")};
template <>
inline constexpr auto referringFieldsOf<PurchaseItem> =
    std::tuple{counted(ReferringField::purchaseLineProduct, &PurchaseItem::product, "product=")};
template <>
inline constexpr auto referringFieldsOf<ShItem> =
    std::tuple{counted(ReferringField::transferLineProduct, &ShItem::product, "product=")};
template <>
inline constexpr auto referringFieldsOf<Stock> = std::tuple{counted(ReferringField::stockProduct, &Stock::product, "product="),
                                                            counted(ReferringField::stockBranch, &Stock::branch, "branch=")};
template <>
inline constexpr auto referringFieldsOf<PO> = std::tuple{counted(ReferringField::goodsInSupplier, &PO::supplier, "supplier="),
                                                         counted(ReferringField::goodsInBranch, &PO::branch, "branch="),
                                                         counted(ReferringField::goodsInEmployee, &PO::employee, "employee=")};
template <>
inline constexpr auto referringFieldsOf<Shift> = std::tuple{counted(ReferringField::transferFrom, &Shift::from, "from="),
                                                            counted(ReferringField::transferTo, &Shift::to, "to="),
                                                            counted(ReferringField::transferEmployee, &Shift::employee, "employee=")};
template <>
inline constexpr auto referringFieldsOf<Cash> = std::tuple{counted(ReferringField::cashBranch, &Cash::branch, "branch=")};
template <>
inline constexpr auto referringFieldsOf<Expense> =
    std::tuple{counted(ReferringField::expenseBranch, &Expense::branch, "branch="),
               counted(ReferringField::expenseCategory, &Expense::category, "category=")};
template <>
inline constexpr auto referringFieldsOf<AExpense> =
    std::tuple{counted(ReferringField::advancedExpenseBranch, &AExpense::branch, "branch="),
               counted(ReferringField::advancedExpenseCategory, &AExpense::category, "category=")};
template <>
inline constexpr auto referringFieldsOf<RO> = std::tuple{counted(ReferringField::collectionBranch, &RO::branch, "branch="),
                                                         counted(ReferringField::collectionCustomer, &RO::customer, "customer="),
                                                         counted(ReferringField::collectionCategory, &RO::category, "category=")};
template <>
inline constexpr auto referringFieldsOf<SO> = std::tuple{counted(ReferringField::orderEmployee, &SO::employee, "employee="),
                                                         counted(ReferringField::orderPayment, &SO::payment, "payment="),
                                                         counted(ReferringField::orderPayment2, &SO::payment2, "payment2="),
                                                         counted(ReferringField::orderFactory, &SO::factory, "factory="),
                                                         counted(ReferringField::orderCategory, &SO::soCategory, "soCategory="),
                                                         countedWhileNotCancelled(ReferringField::uncancelledOrderPayment,
                                                                                  &SO::payment, "cancel=false and payment="),
                                                         countedWhileNotCancelled(ReferringField::uncancelledOrderPayment2,
                                                                                  &SO::payment2, "cancel=false and payment2=")};

// The records that a record refers to by the counted fields, in the fields' order (null oids where it
// refers to none); none for a table without counted fields.
template <class T>
struct ReferredBy {
    static constexpr size_t fields = std::tuple_size_v<std::remove_cvref_t<decltype(referringFieldsOf<T>)> >;
    std::array<oid_t, fields> oids{};
};

template <class T>
ReferredBy<T> referredBy(const T& record) {
    ReferredBy<T> referred;
    std::apply([&](const auto&... field) { referred.oids = {countedOid(record, field)...}; }, referringFieldsOf<T>);
    return referred;
}

// Counts one more (by 1) or one less (by -1) record that refers to the oid by the field; nothing for the
// null oid. Under the command's exclusive transaction; nothing is done while the table has not been filled.
void countReferral(ReferringField field, oid_t referred, int32_t by);

// A record that referred to `before` refers to `now`: counted under what it refers to now instead. A new
// record referred to nothing before, a removed one refers to nothing now.
template <class T>
void countReferrals(const ReferredBy<T>& before, const ReferredBy<T>& now) {
    constexpr auto fields = std::apply(
        [](const auto&... counted) { return std::array<ReferringField, sizeof...(counted)>{counted.field...}; },
        referringFieldsOf<T>);
    for (size_t i = 0; i < fields.size(); i++) {
        if (before.oids[i] != now.oids[i]) {
            countReferral(fields[i], before.oids[i], -1);
            countReferral(fields[i], now.oids[i], 1);
        }
    }
}

// The record is new: it counts under the records it refers to.
template <class T>
void countNewReferrals(const T& record) {
    countReferrals(ReferredBy<T>{}, referredBy(record));
}

// The record is removed: it no longer counts.
template <class T>
void countRemovedReferrals(const T& record) {
    countReferrals(referredBy(record), ReferredBy<T>{});
}

// Whether a record refers to the oid by the field.
bool isReferred(ReferringField field, int32_t referred);

// Whether a record of Referrer refers to the oid by the field whose condition is `fieldIs` (CountedField);
// nothing when the table does not count that field. Fills the table first when it has not been.
template <class Referrer>
std::optional<bool> isCountedReferral(const char* fieldIs, int32_t referred) {
    std::optional<bool> answer;
    std::apply(
        [&](const auto&... field) {
            (..., [&](const auto& counted) {
                if (!answer && strcmp(counted.fieldIs, fieldIs) == 0) {
                    answer = isReferred(counted.field, referred);
                }
            }(field));
        },
        referringFieldsOf<Referrer>);
    return answer;
}

// Fills the table when it does not hold every referring record; true when it did. The filling is the
// upkeep of every later request, and its work is counted in no request's budget.
bool keepReferralsFilled();

// The documents are gone (the business data cleared): the table is emptied, to be filled again by the clear
// from the documents it keeps.
void forgetReferrals();
