// Money and goods of the chain: every branch's turnover, the compressed stock list, sales per category, a
// branch's stock at a moment and its transfers.
#include "tables/office.h"
#include "tables/products.h"
#include "tests/server/report_test_support.h"

namespace {

// Each reply is compared as a whole. A turnover reply is the number of branches, all their names,
// then ten reals for each branch in the order of the names. The category and transfer replies have
// no count: they end with an empty text, so a period without entries gives that text alone.
TEST_F(ReportTest, TurnoverCategoriesAndTransfers) {
    const struct {
        // Goes into the failure message through SCOPED_TRACE; it is not sent.
        const char* what;
        // The command word, its arguments in order, then the period. For B_SHIFT the byte after
        // the branch picks the direction: 1 for transfers out, 0 for transfers in.
        Bytes request;
        // The last two reals of a turnover row do not follow the period: A keeps 120 and 20, and B
        // its 140, in the empty period too. The sum 10.6f + 10.6f + 100.0 stays written out
        // because as a double it is not exactly 121.2. In a category line the last figure is the
        // sales less the returns, as 130 - 80 = 50 for goods.
        Reply expected;
    } cases[] = {
        {"turnover of every branch: unpaid goods-in and stock value as they are now", text("TURNOVER") + period(),
         int4(3) + texts({"A店", "B店", "C店"}) +
             reals({480.5, 60, 30, 20, 10.6f + 10.6f + 100.0, 200, 120, -20, 120, 20}) +
             reals({105.5, 40, 0, 0, 0, 0, 140, 0, 0, 140}) + reals({0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"turnover, empty period", text("TURNOVER") + emptyPeriod(),
         int4(3) + texts({"A店", "B店", "C店"}) + reals({0, 0, 0, 0, 0, 0, 0, 0, 120, 20}) +
             reals({0, 0, 0, 0, 0, 0, 0, 0, 0, 140}) + reals({0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},

        {"per category, returns take back only what was returned", text("SO_CATEGORY") + period(),
         texts({decimal(chain.bulkyCategory), "大件磅洗", "1", "60.00", "0", "60"}) +
             texts({decimal(chain.dryCleaningCategory), "乾洗", "3", "240.00", "0", "240"}) +
             texts({decimal(chain.goodsCategory), "貨品", "4", "130.00", "80", "50"}) +
             texts({decimal(chain.byWeightCategory), "磅洗衣物", "12.50", "126.00", "0", "126", ""})},
        {"per category, empty period", text("SO_CATEGORY") + emptyPeriod(), texts({""})},

        {"transfers out of A", text("B_SHIFT") + oid(chain.branchA) + Bytes{1} + period(),
         texts({"G01", "洗衣液", "2", ""})},
        {"transfers into B", text("B_SHIFT") + oid(chain.branchB) + Bytes{0} + period(),
         texts({"G01", "洗衣液", "2", ""})},
        {"transfers out of B", text("B_SHIFT") + oid(chain.branchB) + Bytes{1} + period(), texts({""})},
        {"transfers, empty period", text("B_SHIFT") + oid(chain.branchA) + Bytes{1} + emptyPeriod(), texts({""})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectReply(report(c.request), c.expected);
    }
}

TEST_F(ReportTest, TurnoverWithoutBranches) {
    withDatabase([&] {
        // All three branches of the chain have to go, or the count in the reply would not be 0.
        for (oid_t branch : {chain.branchA, chain.branchB, chain.branchC}) {
            // Opened for update, since the cursor removes the record it is placed on.
            dbCursor<Branch> branches(dbCursorForUpdate);
            branches.at(dbReference<Branch>(branch));
            branches.removeCurrent();
        }
    });
    // With no branches the count is the whole reply: neither names nor reals follow it.
    expectReply(report(text("TURNOVER") + period()), int4(0));
}

TEST_F(ReportTest, StockAtAMoment) {
    // One moment for the stock cases and for the product history at the end, so that their
    // balances can be compared.
    Bytes endOfDay1 = stampOf(endOfDay(1));
    const struct {
        const char* what;
        // The arguments are branch, category, a flag and the moment. A zero id means every branch
        // or every category. Flag 1 also lists products with no stock: B at the end of day 1 shows
        // both goods with quantity 0.
        Bytes request;
        // Each product gives its id, quantity, category and name, and value; an empty text ends
        // the list. The 3 units of G01 in A are the 6 received less the 3 sold on day 1, worth 60.
        Reply expected;
    } cases[] = {
        {"A at the end of day 1: the return, the adjustment and the transfer taken back",
         text("B_STOCK") + oid(chain.branchA) + le32(0) + Bytes{0} + endOfDay1,
         texts({"G01"}) + int2(3) + texts({"貨品", "洗衣液"}) + real4(60) + texts({""})},
        {"every branch at the end of day 1: no transfers", text("B_STOCK") + le32(0) + le32(0) + Bytes{0} + endOfDay1,
         texts({"G01"}) + int2(3) + texts({"貨品", "洗衣液"}) + real4(60) + texts({""})},
        {"one category, all listed, the empty id as BLANK",
         text("B_STOCK") + oid(chain.branchB) + oid(chain.goodsCategory) + Bytes{1} + endOfDay1,
         texts({"BLANK"}) + int2(0) + texts({"貨品", "衣架"}) + real4(0) + texts({"G01"}) + int2(0) +
             texts({"貨品", "洗衣液"}) + real4(0) + texts({""})},
        {"B now", text("B_STOCK") + oid(chain.branchB) + le32(0) + Bytes{0} + stampOf(dbDateTime::current()),
         texts({"BLANK"}) + int2(20) + texts({"貨品", "衣架"}) + real4(100) + texts({"G01"}) + int2(2) +
             texts({"貨品", "洗衣液"}) + real4(40) + texts({""})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectReply(report(c.request), c.expected);
    }
    // The stock of the product history's closing balance.
    expectReply(report(text("B_PRODUCT") + oid(chain.detergent) + oid(chain.branchA) + stampOf(chain.day[1]) + endOfDay1),
                int4(chain.at(1, 11, 0).getStamp()) + texts({"銷售", "A3", "街客", "30"}) + int2(-3) +
                    texts({decimal(chain.order[3])}) + int4(chain.at(1, 9, 0).getStamp()) +
                    texts({"入貨", "A1", "潔淨用品", "20"}) + int2(6) + texts({decimal(chain.goodsIn[1])}) + int4(0) +
                    int2(3));
}

TEST_F(ReportTest, StockListIsCompressed) {
    Bytes body = report(text("STOCK"));
    // Stops the test on a reply too short, before body[0] is read from it.
    ASSERT_GE(body.size(), 2u);
    // The usual first byte of a zlib stream; the content is compared after inflating.
    EXPECT_EQ(body[0], 0x78);
    // Quantities are those of the whole chain: 3 units of detergent for 60, of which B holds 2 for
    // 40.
    expectReply(inflated(body), texts({"貨品", "衣架"}) + int2(20) + real4(100) + texts({"貨品", "洗衣液"}) + int2(3) +
                                    real4(60) + texts({""}));

    // Only the quantity in the product records is set to 0, and that alone takes both products off
    // the list.
    withDatabase([&] {
        for (oid_t product : {chain.detergent, chain.hanger}) {
            changeRecord<Product>(product, [](Product& p) { p.quantity = 0; });
        }
    });
    body = report(text("STOCK"));
    ASSERT_GE(body.size(), 2u);
    EXPECT_EQ(body[0], 0x78);
    // An empty list is still sent compressed, and inflates to the closing empty text.
    expectReply(inflated(body), texts({""}));
}

}  // namespace
