// Commissions per employee and one employee's orders and returns: sales, returns, the quantity and amount
// sold below the branch's price, and the commission per unit.
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/products.h"
#include "tables/returns.h"
#include "tests/server/report_test_support.h"

namespace {

// Sends the two commission requests, SO_COMMISSION with a period and SO_COMMISSION_EMP with a
// period and an employee's name, and compares whole replies with rows worked out by hand. SetUp
// gives one product a commission and a branch price, so that the chain's existing orders of it
// count as sold low. The first test asks about day 2, stores a return of O4 through returnO4, then
// asks about periods that include it. The second renames the clerk and asks both requests about
// day 1.
class CommissionReportTest : public ReportTest {
  protected:
    // The low amount is the branch price less the price sold at: O2 gives 100 - 80 = 20 and
    // commission 1 * 2 = 2, O4 gives 2 * 100 - 160 = 40 and commission 2 * 2 = 4. Changing either
    // value here shifts the expected rows of both tests.
    void SetUp() override {
        ReportTest::SetUp();
        // 西裝 earns 2 a piece and costs 100 at A: O2 sold one at 80 on day 1, O4 two for 160 on day 2.
        withDatabase([&] {
            changeRecord<Product>(chain.suit, [](Product& p) { p.commission = 2; });
            // The price compared against lies in a BranchInfo record of its own, so the product is
            // read first to reach the oid of its first entry.
            dbCursor<Product> products;
            products.at(dbReference<Product>(chain.suit));
            changeRecord<BranchInfo>(products->branchInfos.at(0)->getOid(), [](BranchInfo& i) { i.price = 100; });
        });
    }

    // Takes both pieces of O4 back on day 3.
    oid_t returnO4() {
        // Set inside the lambda and returned, because the expected row of the return starts with
        // its oid.
        oid_t sr = 0;
        withDatabase([&] {
            dbCursor<SO> orders;
            orders.at(dbReference<SO>(chain.order[4]));
            SRItem line{};
            line.quantity = 2;
            // The return line points at the order line it takes back. The expected -40 and -4.00
            // are that line's own low amount and commission with the sign turned.
            line.item = *orders->items.at(0);
            SR back{};
            back.id = 2;
            back.transDate = chain.at(3, 9, 0);
            back.so = dbReference<SO>(chain.order[4]);
            back.branch = dbReference<Branch>(chain.branchA);
            back.refund = 160;
            // The line is stored before the return, which holds only a reference to it. No
            // employee is set on the return, yet the reports are expected to count it under 陳店員,
            // whose order it takes back.
            back.items.append(dbReference<SRItem>(storeRecord(line)));
            sr = storeRecord(back);
        });
        return sr;
    }

    Bytes day(int d) const { return stampOf(chain.day[d]) + stampOf(endOfDay(d)); }
    // Both ends are whole days: the start of the first and the end of the last, so days(2, 3)
    // takes in O7 at one minute past midnight on day 3.
    Bytes days(int first, int last) const { return stampOf(chain.day[first]) + stampOf(endOfDay(last)); }
};

TEST_F(CommissionReportTest, SoldBelowTheBranchPriceAndTakenBack) {
    // A document's row is its oid and time, then kind, number, amount, quantity, low quantity, low
    // amount and commission.
    Reply o4 = int4(chain.order[4]) + int4(chain.at(2, 12, 0).getStamp()) +
               texts({"銷售", "A4", "160.00", "2", "2", "40", "4.00"});
    Reply o5 = int4(chain.order[5]) + int4(chain.at(2, 13, 0).getStamp()) +
               texts({"銷售", "A5", "100.50", "5", "0", "0", "0"});
    Reply o3Returned = int4(chain.salesReturn) + int4(chain.at(2, 17, 0).getStamp()) +
                       texts({"退貨", "A1", "-30.00", "-1", "0", "0", "0"});
    // In the employee's row sales and returns stand apart, 160 + 100.50 = 260.50 and 30.00; the
    // document totals net them, 260.50 - 30 = 230.50 and 2 + 5 - 1 = 6. An oid of 0 ends the
    // document rows. Totals follow it for a known employee even when they are zero, but not for an
    // unknown name.
    const struct {
        const char* what;
        Bytes request;
        Reply expected;
    } before[] = {
        {"per employee: low 40 and 2, commission 4; returns of the day count", text("SO_COMMISSION") + day(2),
         texts({"陳店員", "260.50", "30.00", "2", "40", "4.00"}) +
             texts({"總數 (1.00):", "260.50", "30.00", "2", "40", "4.00", ""})},
        {"per document", text("SO_COMMISSION_EMP") + day(2) + text("陳店員"),
         o4 + o5 + o3Returned + int4(0) + texts({"230.50", "6", "2", "40", "4.00"})},
        {"per employee, empty period", text("SO_COMMISSION") + emptyPeriod(),
         texts({"總數 (0):", "0", "0", "0", "0", "0", ""})},
        {"per document, empty period", text("SO_COMMISSION_EMP") + emptyPeriod() + text("陳店員"),
         int4(0) + texts({"0", "0", "0", "0", "0"})},
        {"no such employee", text("SO_COMMISSION_EMP") + day(2) + text("無名氏"), int4(0)},
    };
    for (const auto& c : before) {
        SCOPED_TRACE(c.what);
        expectReply(report(c.request), c.expected);
    }

    oid_t sr = returnO4();
    Reply o7 = int4(chain.order[7]) + int4(chain.at(3, 0, 1).getStamp()) +
               texts({"銷售", "B1", "105.50", "5.50", "0", "0", "0"});
    Reply o4Returned = int4(sr) + int4(chain.at(3, 9, 0).getStamp()) +
                       texts({"退貨", "A2", "-160.00", "-2", "-2", "-40", "-4.00"});
    // O4's row stays as it was; only the new return row takes its figures back. Orders come before
    // returns whatever their time, so O7 of day 3 precedes the return of O3 of day 2. The totals
    // are 366 - 190 = 176 and 6 + 5.50 - 2 = 9.50. Day 3 alone goes negative, since the low sale
    // itself lies on day 2.
    const struct {
        const char* what;
        Bytes request;
        Reply expected;
    } after[] = {
        {"per employee: both pieces back, all three figures 0", text("SO_COMMISSION") + days(2, 3),
         texts({"陳店員", "366.00", "190.00", "0", "0", "0"}) +
             texts({"總數 (1.00):", "366.00", "190.00", "0", "0", "0", ""})},
        {"per document: the return takes back 40, 2 and 4", text("SO_COMMISSION_EMP") + days(2, 3) + text("陳店員"),
         o4 + o5 + o7 + o3Returned + o4Returned + int4(0) + texts({"176.00", "9.50", "0", "0", "0"})},
        {"an employee whose only activity is a return", text("SO_COMMISSION") + day(3),
         texts({"陳店員", "105.50", "160.00", "-2", "-40", "-4.00"}) +
             texts({"總數 (1.00):", "105.50", "160.00", "-2", "-40", "-4.00", ""})},
    };
    for (const auto& c : after) {
        SCOPED_TRACE(c.what);
        expectReply(report(c.request), c.expected);
    }
}

TEST_F(CommissionReportTest, AnEmployeeNamedWithAQuote) {
    // The name is both printed in the first reply and sent as the key of the second request, so
    // the quote has to pass both ways unchanged.
    withDatabase([&] { changeRecord<Employee>(chain.clerk, [](Employee& e) { e.name = "O'Brien"; }); });
    expectReply(report(text("SO_COMMISSION") + day(1)),
                texts({"O'Brien", "220.00", "0", "1", "20", "2.00"}) +
                    texts({"總數 (1.00):", "220.00", "0", "1", "20", "2.00", ""}));
    // The totals add O2 and O3: 130 + 90 = 220 and 6 + 3 = 9, with the low figures from O2 alone.
    expectReply(report(text("SO_COMMISSION_EMP") + day(1) + text("O'Brien")),
                int4(chain.order[2]) + int4(chain.at(1, 10, 0).getStamp()) +
                    texts({"銷售", "A2", "130.00", "6", "1", "20", "2.00"}) + int4(chain.order[3]) +
                    int4(chain.at(1, 11, 0).getStamp()) + texts({"銷售", "A3", "90.00", "3", "0", "0", "0"}) +
                    int4(0) + texts({"220.00", "9", "1", "20", "2.00"}));
}

}  // namespace
