// The head office's comparisons of the branches: amounts, profits and quantities per product and branch,
// quantities with the stock, payments per method and branch, and one product's orders at one branch.
#include "tables/office.h"
#include "tables/products.h"
#include "tests/server/report_test_support.h"

namespace {

class HeadOfficeReportTest : public ReportTest {
  protected:
    // SO_A and SO_P share this title. SO_Q adds 存量, 多出 and 缺少 after the total, so its two cases
    // spell out their own title; a branch column added here has to be added there as well.
    Reply matrixTitle() const { return int4(4) + texts({"ID", "貨品名稱", "A店", "B店", "C店", "總數"}); }
    Reply stockTitle() const {
        // The stock column 店存量 follows the sales column of its branch, so the values of a row come
        // in pairs: "3", "1", "2", "2", "0", "0" in the detergent row is 3 sold with 1 in stock at
        // A店, 2 sold with 2 in stock at B店, and nothing at C店.
        return int4(11) + texts({"ID", "貨品編號", "貨品名稱", "供應商", "最平供應商", "A店", "店存量", "B店", "店存量",
                                 "C店", "店存量", "總銷量", "總存量", "多出", "缺少"});
    }
    // The oid travels as decimal text like the other cells. This fits the reports whose rows start
    // with oid and name; the SO_Q_ALL rows have the product code between the two and are written
    // out in the cases.
    Reply row(oid_t product, const std::string& name, std::initializer_list<std::string> values) const {
        return texts({decimal(product), name}) + texts(values);
    }
};

TEST_F(HeadOfficeReportTest, ProductsByBranch) {
    // Expected in the column 最平供應商, which holds this sentence instead of a supplier when no goods
    // came in within 90 days.
    const std::string none = "90天內沒有入貨";
    // The figures tie the cases together. Detergent brings in 90.00 for 3 pieces at A店 and 70.00
    // for 2 at B店; with profits of 30.00 and 30.00 the unit cost is 20.00 at both. The totals row
    // counts the product rows in brackets and adds up their columns, so 90.50 + 240.00 + 90.00 +
    // 60.00 gives 480.50. Payments go by the day of payment, so their 635.50 need not equal the
    // 586.00 of the amounts. An empty period still has its title and totals, with a plain "0" in
    // place of "0.00", and the payment report keeps a row for both methods.
    const struct {
        const char* what;
        Bytes request;
        Reply expected;
    } cases[] = {
        {"amounts; a product sold nowhere has no row", text("SO_A") + period(),
         matrixTitle() + row(chain.laundry, "水洗衣物", {"90.50", "35.50", "0", "126.00"}) +
             row(chain.suit, "西裝", {"240.00", "0", "0", "240.00"}) +
             row(chain.detergent, "洗衣液", {"90.00", "70.00", "0", "160.00"}) +
             row(chain.duvet, "被套", {"60.00", "0", "0", "60.00"}) +
             texts({"ID", "總數 (4):", "480.50", "105.50", "0", "586.00", ""})},
        {"profits: the unit cost times the quantity is the cost", text("SO_P") + period(),
         matrixTitle() + row(chain.laundry, "水洗衣物", {"90.50", "35.50", "0", "126.00"}) +
             row(chain.suit, "西裝", {"240.00", "0", "0", "240.00"}) +
             row(chain.detergent, "洗衣液", {"30.00", "30.00", "0", "60.00"}) +
             row(chain.duvet, "被套", {"60.00", "0", "0", "60.00"}) +
             texts({"ID", "總數 (4):", "420.50", "65.50", "0", "486.00", ""})},
        {"quantities with the stock position", text("SO_Q") + period(),
         int4(4) + texts({"ID", "貨品名稱", "A店", "B店", "C店", "總數", "存量", "多出", "缺少"}) +
             row(chain.laundry, "水洗衣物", {"9", "3.50", "0", "12.50", "0", "0", "0"}) +
             row(chain.suit, "西裝", {"3", "0", "0", "3", "0", "0", "0"}) +
             row(chain.detergent, "洗衣液", {"3", "2", "0", "5", "3", "1", "3"}) +
             row(chain.duvet, "被套", {"1", "0", "0", "1", "0", "0", "0"}) +
             texts({"ID", "總數 (4):", "16", "5.50", "0", "21.50", "3", "1", "3", ""})},
        {"quantities and stock of every supplier", text("SO_Q_ALL") + period() + le32(0),
         stockTitle() +
             texts({decimal(chain.laundry), "W01", "水洗衣物", "", none, "9", "0", "3.50", "0", "0", "0", "12.50", "0",
                    "0", "0"}) +
             texts({decimal(chain.suit), "D01", "西裝", "", none, "3", "0", "0", "0", "0", "0", "3", "0", "0", "0"}) +
             texts({decimal(chain.detergent), "G01", "洗衣液", "潔淨用品", none, "3", "1", "2", "2", "0", "0", "5", "3",
                    "1", "3"}) +
             texts({decimal(chain.duvet), "W02", "被套", "", none, "1", "0", "0", "0", "0", "0", "1", "0", "0", "0"}) +
             texts({"ID", "", "總數 (4):", "", "", "16", "1", "5.50", "2", "0", "0", "21.50", "3", "1", "3", ""})},
        {"quantities and stock of one supplier: its products alone, in the totals too",
         text("SO_Q_ALL") + period() + oid(chain.supplier),
         stockTitle() +
             texts({decimal(chain.detergent), "G01", "洗衣液", "潔淨用品", none, "3", "1", "2", "2", "0", "0", "5", "3",
                    "1", "3"}) +
             texts({"ID", "", "總數 (1):", "", "", "3", "1", "2", "2", "0", "0", "5", "3", "1", "3", ""})},
        {"payments on the day they were paid, per method and branch", text("SO_PAYMENT") + period(),
         int4(4) + int4(3) + texts({"付款方式", "A店", "B店", "C店", "總數"}) +
             texts({"現金", "500.00", "70.00", "0", "570.00"}) + texts({"信用卡", "30.00", "35.50", "0", "65.50"}) +
             texts({"總數", "530.00", "105.50", "0", "635.50"})},

        {"amounts, empty period", text("SO_A") + emptyPeriod(),
         matrixTitle() + texts({"ID", "總數 (0):", "0", "0", "0", "0", ""})},
        {"profits, empty period", text("SO_P") + emptyPeriod(),
         matrixTitle() + texts({"ID", "總數 (0):", "0", "0", "0", "0", ""})},
        {"quantities, empty period", text("SO_Q") + emptyPeriod(),
         int4(4) + texts({"ID", "貨品名稱", "A店", "B店", "C店", "總數", "存量", "多出", "缺少"}) +
             texts({"ID", "總數 (0):", "0", "0", "0", "0", "0", "0", "0", ""})},
        {"quantities and stock, empty period", text("SO_Q_ALL") + emptyPeriod() + le32(0),
         stockTitle() + texts({"ID", "", "總數 (0):", "", "", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", ""})},
        {"payments, empty period", text("SO_PAYMENT") + emptyPeriod(),
         int4(4) + int4(3) + texts({"付款方式", "A店", "B店", "C店", "總數"}) +
             texts({"現金", "0", "0", "0", "0"}) + texts({"信用卡", "0", "0", "0", "0"}) +
             texts({"總數", "0", "0", "0", "0"})},
    };
    for (const auto& c : cases) {
        // The cases run in one test on the same stored branches, so a failure names its case
        // through this trace.
        SCOPED_TRACE(c.what);
        expectReply(report(c.request), c.expected);
    }
}

// Both stocks fit a signed 16-bit number, whose largest value is 32,767, but their sum of 60,000
// does not: kept in 16 bits it would come out as -5,536.
TEST_F(HeadOfficeReportTest, StockSumsAboveSixteenBits) {
    withDatabase([&] {
        // These are positions in the product's list of branch records, not oids. The expected
        // reply shows them to be A店 and B店, while C店 stays at 0.
        for (oid_t info : {0, 1}) {
            dbCursor<Product> products;
            products.at(dbReference<Product>(chain.detergent));
            // The cursor only finds the oid of the branch record; the change itself goes through
            // changeRecord(), which takes an oid.
            oid_t oidOfInfo = products->branchInfos.at(info)->getOid();
            changeRecord<BranchInfo>(oidOfInfo, [](BranchInfo& i) { i.quantity = 30000; });
        }
    });
    // The 5 pieces sold are unchanged, so the surplus is 60,000 - 5 = 59,995 and the shortage is
    // 0. Numbers from a thousand up carry a comma in the reply.
    expectReply(report(text("SO_Q_ALL") + period() + oid(chain.supplier)),
                stockTitle() +
                    texts({decimal(chain.detergent), "G01", "洗衣液", "潔淨用品", "90天內沒有入貨", "3", "30,000", "2",
                           "30,000", "0", "0", "5", "60,000", "59,995", "0"}) +
                    texts({"ID", "", "總數 (1):", "", "", "3", "30,000", "2", "30,000", "0", "0", "5", "60,000",
                           "59,995", "0", ""}));
}

// The rename has to come before the requests: it makes O'Neil a branch that can be found and turns
// B店 into the name that no branch has.
TEST_F(HeadOfficeReportTest, OneProductsOrdersAtOneBranch) {
    // A branch name with a quote is only a name.
    withDatabase([&] { changeRecord<Branch>(chain.branchB, [](Branch& b) { b.name = "O'Neil"; }); });
    // Branch and product are both sent as text, the product as its decimal oid. An order is a time
    // stamp followed by six texts, and a stamp of 0 ends the list. The totals after it are the
    // number of orders, the quantity, the amount and the profit: the suit's orders of 1 and 2
    // pieces at 80.00 give "2", "3", "240.00", "240.00". An unknown branch or product ends with
    // the 0 alone, whereas a known pair without orders in the period still gets four zeros.
    const struct {
        const char* what;
        Bytes request;
        Reply expected;
    } cases[] = {
        {"oldest first, cancelled orders left out", text("SO_PRODUCT") + period() + text("A店") + text(decimal(chain.suit).c_str()),
         int4(chain.at(1, 10, 0).getStamp()) + texts({"A2", "陳店員", "80.00", "1", "80.00", "80.00"}) +
             int4(chain.at(2, 12, 0).getStamp()) + texts({"A4", "陳店員", "80.00", "2", "160.00", "160.00"}) + int4(0) +
             texts({"2", "3", "240.00", "240.00"})},
        {"a branch named with a quote; profit after the unit cost",
         text("SO_PRODUCT") + period() + text("O'Neil") + text(decimal(chain.detergent).c_str()),
         int4(chain.at(3, 0, 1).getStamp()) + texts({"B1", "陳店員", "35.00", "2", "70.00", "30.00"}) + int4(0) +
             texts({"1", "2", "70.00", "30.00"})},
        {"a product text that is no number finds no product", text("SO_PRODUCT") + period() + text("A店") + text("1 or 1=1"),
         int4(0)},
        {"no such branch", text("SO_PRODUCT") + period() + text("B店") + text(decimal(chain.suit).c_str()), int4(0)},
        {"no such product", text("SO_PRODUCT") + period() + text("A店") + text("99999999"), int4(0)},
        {"empty period", text("SO_PRODUCT") + emptyPeriod() + text("A店") + text(decimal(chain.suit).c_str()),
         int4(0) + texts({"0", "0", "0", "0"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectReply(report(c.request), c.expected);
    }
}

}  // namespace
