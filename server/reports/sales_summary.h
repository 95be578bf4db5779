// The sales summary of the laundry orders of one branch or of the whole chain: what was sold from
// one date and time to another, what was received and what is still owed. The web page "mainPage" of the
// server's shell shows these figures, and the daily report takes the same.
#pragma once

#include <cstdint>

#include "engine/core/class.h"
#include "tables/datetime.h"

struct SalesSummary {
    // Lines of the orders taken in the range: those whose product's category name begins with "磅洗",
    // and the others (no product, no category or any other category).
    double laundryAmount = 0;  // 磅洗總額
    int32_t laundryLines = 0;  // 磅洗單數
    double otherAmount = 0;    // 其他總額
    int32_t otherLines = 0;    // 其他單數
    double sales = 0;          // 是日總額: what the orders taken in the range took (orderSale)
    // Orders paid in the range: received on the day the order was taken, and received later.
    double receivedSameDay = 0;  // 是日收取
    double owedPaid = 0;         // 尚欠已付
    double newOwed = 0;          // 新增尚欠: owed on the orders taken in the range
    double totalOwed = 0;        // 累計尚欠: owed on every order, whatever its date
    // The money of the orders paid in the range, by the kind of its payment method.
    double cash = 0;     // 現金付款
    double nonCash = 0;  // 非現金付款

    double dayReceived() const { return receivedSameDay + owedPaid; }  // 是日總收
};

// The figures of the orders that are not cancelled, of the branch (0: all branches), from `from` to
// `till`, both included. The queries run in the caller's transaction, so they see one state.
SalesSummary computeSalesSummary(const dbDateTime& from, const dbDateTime& till, oid_t branch);
