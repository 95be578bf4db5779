// A small laundry chain for the report tests, written straight into the server's database: three
// branches, two payment methods, laundry washed by weight, dry cleaning and goods, three customers, and
// documents on four days, the last of which is today. Stock, cash and balances are as the documents left
// them. The tests run in the time zone of Taipei.
//
//   day 0 (before the report period)   A: O1 陳大文 5 lb by weight 50, owed; SMS
//   day 1                              A: goods-in PO1 6 洗衣液 at 20 (unpaid); cash entry 300;
//                                      O2 陳大文 2.5 lb 25 + 2.5 lb 25 + 西裝 80 (lowered from 100),
//                                         stored value bought 100, paid 200 cash + 30 card;
//                                      O3 walk-in 3 洗衣液 90, cash; expense 10.6; SMS
//   day 2                              B: goods-in PO2 2 洗衣液 at 20, 20 衣架 at 5 (paid)
//                                      A: transfer of 2 洗衣液 to B; O4 李小明 2 西裝 160, owed;
//                                         O5 李小明 4 lb 40.5 + 被套 60, owed; O6 陳大文 西裝 80 cash,
//                                         cancelled; O1 paid 50 cash; cancelled goods-in PO3;
//                                         adjustment -1 洗衣液; return of 1 of O3's 3 洗衣液 (refund 30);
//                                         expenses 10.6 (cash) and 100 (not cash); advanced expense 200;
//                                         SMS
//   day 3 (today)                      B: O7 walk-in 2 洗衣液 70 + 3.5 lb 35.5, 70 cash + 35.5 card
//                                      A: takes no order; O4 paid 160 cash
#pragma once

#include <cstdint>

#include "engine/core/file.h"
#include "tables/datetime.h"

struct ReportChain {
    // Midnight of each day; day 3 is today.
    dbDateTime day[4];
    // The moment of a day.
    dbDateTime at(int dayNumber, int hour, int minute) const;

    oid_t admin, clerk;
    oid_t branchA, branchB, branchC;  // C has no documents
    oid_t cash, card;                 // payment methods "現金" and "信用卡"
    oid_t byWeightCategory, dryCleaningCategory, goodsCategory, bulkyCategory;
    // 水洗衣物 (by weight), 西裝 (dry cleaning), 洗衣液 and 衣架 (goods that keep stock), 被套 (category
    // "大件磅洗", which is not washed by weight).
    oid_t laundry, suit, detergent, hanger, duvet;
    oid_t supplier;
    oid_t chan, lee, cheung;  // 陳大文, 李小明, 張三 (points only)
    oid_t order[8];           // order[1] to order[7]
    oid_t loweredLine;        // the line of O2 before its price was lowered
    oid_t goodsIn[4];         // goodsIn[1] to goodsIn[3]
    oid_t transfer, adjustment, salesReturn;
    oid_t cashExpenseCategory, bankExpenseCategory;

    // Writes the chain straight into the database and fills the server's own tables anew from it
    // (fillKeptTablesAnew); the caller holds the database's exclusive lock and commits.
    static ReportChain build();
};
