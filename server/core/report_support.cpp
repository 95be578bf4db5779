/*
 * Turns decoded request parameters into bound queries, and the records found into the texts, order
 * and sums of a reply. PeriodQuery grows its query in call order: the constructor puts the date
 * filter first, conditions follow, and an ordering call comes last. ProductIndex needs a selection
 * before its size or walk means anything, since both rest on the count set there. Code that
 * follows a reference tests the record for null and falls back to an empty prefix, false or a
 * skipped entry.
 */
#include "server/core/report_support.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "helpers/number_text.h"
#include "server/core/list_conditions.h"

ReportPeriod readPeriod(WWWconnection& con) {
    ReportPeriod period;
    period.from = readDateTime(con);
    period.to = readDateTime(con);
    return period;
}

// Checks for a short request once, after all reads, so on false both outputs have still been
// overwritten and must not be used.
bool readOidAndPeriod(WWWconnection& con, int32_t& oid, ReportPeriod& period) {
    oid = con.readInt4();
    period = readPeriod(con);
    return !con.readFailed();
}

std::string amountText(double value) { return formatAmount(value, false, -1); }

std::string shortAmountText(double value) { return formatAmount(value, true, -1); }

std::string dateTimeText(const dbDateTime& date) { return formatDate(date) + " " + formatTimeHHMM(date); }

// The query holds the addresses of first and last, not their values, which is why copying the
// object is deleted.
PeriodQuery::PeriodQuery(const char* dateField, const ReportPeriod& period)
    : field(dateField), first(period.from.getStamp()), last(period.to.getStamp()) {
    dbQueryExpression range = dbDateTime::betweenExpr(field, &first, &last);
    query.appendExpression(range);
}

// Binds to the member copy, so the caller's date may go away before the select runs.
PeriodQuery::PeriodQuery(const char* dateField, const dbDateTime& after) : field(dateField), moment(after) {
    dbQueryExpression later = dbDateTime::greaterThanExpr(field, &moment);
    query.appendExpression(later);
}

PeriodQuery& PeriodQuery::where(const char* condition) {
    query.append(dbQueryElement::textElement, condition);
    return *this;
}

PeriodQuery& PeriodQuery::whereRequested(const char* condition) {
    appendRequestedCondition(query, condition);
    return *this;
}

PeriodQuery& PeriodQuery::whereOid(const char* condition, int32_t oid) {
    // The oid is stored before its address is bound. A list keeps that address when later calls
    // add more oids; a vector could move it.
    boundOids.push_back(oid);
    query.append(dbQueryElement::textElement, condition).addInt4(&boundOids.back());
    return *this;
}

PeriodQuery& PeriodQuery::inDateOrder() {
    dbQueryExpression order = dbDateTime::ascendingExpr(field);
    query.append(dbQueryElement::textElement, "order by").appendExpression(order);
    return *this;
}

PeriodQuery& PeriodQuery::newestFirst() {
    dbQueryExpression order = dbDateTime::descendingExpr(field);
    query.append(dbQueryElement::textElement, "order by").appendExpression(order);
    return *this;
}

// Sorts by stamp, then settles each run of equal stamps separately, because std::sort leaves ties
// in no defined order. With stamps 50, 40, 40, 30 only the run from 1 to 3 needs a database read.
void newestFirstAsTheDateIndexWalks(std::vector<std::pair<int32_t, oid_t> >& orders) {
    std::sort(orders.begin(), orders.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t from = 0; from < orders.size();) {
        size_t to = from + 1;
        while (to < orders.size() && orders[to].first == orders[from].first) {
            to++;
        }
        if (to - from > 1) {
            int32_t second = orders[from].first;
            dbQuery ofSecond;
            ofSecond.assign("transDate.stamp=").addInt4(&second).append(dbQueryElement::textElement,
                                                                         " order by transDate.stamp desc");
            dbStoredCursor<SO> walk;
            walk.select(ofSecond);
            std::unordered_map<oid_t, size_t> place;
            for (const char* order = walk.get(); order != nullptr; order = walk.next()) {
                // The size is taken before the insertion, so the first oid walked gets 0, the next
                // 1, and so on.
                place.emplace(walk.currentReference().getOid(), place.size());
            }
            std::sort(orders.begin() + long(from), orders.begin() + long(to),
                      [&place](const auto& a, const auto& b) { return place[a.second] < place[b.second]; });
        }
        from = to;
    }
}

std::string orderNumberText(quelmCursor<Branch>& branches, const SO& order) {
    Branch* branch = branches.at(order.branch);
    return std::string(branch != nullptr ? branch->so : "") + std::to_string(order.id);
}

// The answer is cached by product oid, false included, so a later line of the same product reads
// neither table.
bool ByWeightTest::isByWeight(const SItem& line) {
    static const char byWeightPrefix[] = "磅洗";
    auto found = known.find(line.product.getOid());
    if (found != known.end()) {
        return found->second;
    }
    bool byWeight = false;
    if (Product* product = products.at(line.product)) {
        ProductCategory* category = categories.at(product->category);
        // Compares bytes, not characters; the minus one leaves out the terminator, so longer names
        // with this beginning match too.
        byWeight = category != nullptr && strncmp(category->name, byWeightPrefix, sizeof byWeightPrefix - 1) == 0;
    }
    known.emplace(line.product.getOid(), byWeight);
    return byWeight;
}

bool isCashMethod(quelmCursor<PaymentMethod>& methods, const dbReference<PaymentMethod>& method) {
    PaymentMethod* record = methods.at(method);
    return record != nullptr && record->cash;
}

bool ProductIndex::selectOrEnd(WWWconnection& con, const char* condition) {
    cursor.selectByCondition(condition);
    return indexOrEnd(con);
}

bool ProductIndex::selectOrEnd(WWWconnection& con, dbQuery& query) {
    cursor.select(query);
    return indexOrEnd(con);
}

bool ProductIndex::indexOrEnd(WWWconnection& con) {
    // A failed slot build counts as an empty selection, so callers see one outcome for both.
    count = cursor.buildOidSlots() ? cursor.recordCount() : 0;
    if (count == 0) {
        con.appendString("");
    }
    return count != 0;
}

Product* ProductIndex::first() { return count != 0 ? cursor.toRow(0) : nullptr; }

// Scans the product's own list and returns the first match; the record belongs to the caller's
// cursor.
BranchInfo* branchInfoOf(quelmCursor<BranchInfo>& infos, Product& product, int32_t branch) {
    for (uint32_t i = 0; i < product.branchInfos.length(); i++) {
        BranchInfo* info = infos.at(*product.branchInfos.at(i));
        if (info != nullptr && int32_t(info->branch.getOid()) == branch) {
            return info;
        }
    }
    return nullptr;
}

StockSums stockSumsOf(quelmCursor<BranchInfo>& infos, Product& product) {
    StockSums sums;
    for (uint32_t i = 0; i < product.branchInfos.length(); i++) {
        BranchInfo* info = infos.at(*product.branchInfos.at(i));
        if (info == nullptr) {
            continue;
        }
        sums.stock += info->quantity;
        if (info->quantity >= info->bound) {
            sums.excess += info->quantity - info->bound;
        } else {
            sums.shortage += info->bound - info->quantity;
        }
        // Signed, unlike the two sums above. Quantities 9 and 3 with bounds 4 and 5 give excess 5,
        // shortage 2 and aboveBound 3, the excess minus the shortage.
        sums.aboveBound += info->quantity - info->bound;
        sums.aboveMonthSale += info->quantity - info->monthSale;
        sums.monthSale += info->monthSale;
    }
    return sums;
}
