// The sales reports of one branch: per product, per order line, lowered prices, unsold and unmoved stock.
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/products.h"
#include "tables/purchasing.h"
#include "tests/server/report_test_support.h"

namespace {

// Sends report requests for a known chain of branches and compares whole replies, field by field.
// The first test works from a table of requests and expected replies on the chain as set up; the
// row builder here fills in what an order's lines have in common. The second test stores its own
// products and documents at a branch without stock, has the kept tables filled again, and then
// asks both stock reports with the same branch and limit, so that the differences between the two
// replies come from goods-in and transfers alone.
class BranchSalesReportTest : public ReportTest {
  protected:
    // A row of "B_SO_Product".
    Reply lineRow(int order, const std::string& remark, const std::string& customerId,
                  const std::string& customerName, std::initializer_list<std::string> line, bool cancelled,
                  oid_t product) {
        // Both tables are indexed by the order's number in the chain, with an empty entry at 0.
        // `takenAt` holds day and hour: order 3 is {1, 11}, taken on day 1 at 11:00.
        const char* numbers[] = {"", "A1", "A2", "A3", "A4", "A5", "A6"};
        const int takenAt[][2] = {{0, 0}, {0, 10}, {1, 10}, {1, 11}, {2, 12}, {2, 13}, {2, 14}};
        return texts({decimal(chain.order[order]), numbers[order],
                      orderTime(chain.at(takenAt[order][0], takenAt[order][1], 0)), "現金", remark, "陳店員",
                      customerId, customerName}) +
               texts(line) + texts({cancelled ? "是" : "否", decimal(product)});
    }
};

// The figures per product can be traced in the order lines. Laundry at A is 2.5 + 2.5 + 4 = 9 for
// 25 + 25 + 40.5 = 90.50, or 10.06 each. The suit is 1 + 2 = 3 for 240: the cancelled order 6 is
// left out here, while the list of order lines shows it, marked as cancelled. The totals are 9 + 3
// + 3 + 1 = 16 and 480.50.
TEST_F(BranchSalesReportTest, Replies) {
    // The last two amounts of a product row are the average price and what remains of it after the
    // unit cost: detergent at A sold 3 for 90, so 30 each, less 20 leaves 10. In the stock reports
    // a product is listed only if its last movement lies strictly before the moment asked, and a
    // single empty text ends the list, also when there are no rows.
    const struct {
        const char* what;
        Bytes request;
        Reply expected;
    } cases[] = {
        {"sales per product: the unit cost times the quantity makes the cost",
         text("B_SO") + oid(chain.branchA) + period(),
         texts({decimal(chain.laundry), "磅洗衣物", "水洗衣物", "2000001", "9", "90.50", "0", "10.06", "10.06"}) +
             texts({decimal(chain.suit), "乾洗", "西裝", "2000002", "3", "240.00", "0", "80", "80"}) +
             texts({decimal(chain.detergent), "貨品", "洗衣液", "4711", "3", "90.00", "20", "30", "10"}) +
             texts({decimal(chain.duvet), "大件磅洗", "被套", "2000005", "1", "60.00", "0", "60", "60"}) +
             texts({"ID", "", "總數 (4):", "", "16", "480.50", "", "", "", ""})},
        {"sales per product of the other branch", text("B_SO") + oid(chain.branchB) + period(),
         texts({decimal(chain.laundry), "磅洗衣物", "水洗衣物", "2000001", "3.50", "35.50", "0", "10.14", "10.14"}) +
             texts({decimal(chain.detergent), "貨品", "洗衣液", "4711", "2", "70.00", "20", "35", "15"}) +
             texts({"ID", "", "總數 (2):", "", "5.50", "105.50", "", "", "", ""})},
        {"sales per product, empty period", text("B_SO") + oid(chain.branchA) + emptyPeriod(),
         texts({"ID", "", "總數 (0):", "", "0", "0", "", "", "", ""})},
        {"sales per product, branch without orders", text("B_SO") + oid(chain.branchC) + period(),
         texts({"ID", "", "總數 (0):", "", "0", "0", "", "", "", ""})},

        {"order lines, cancelled ones too, unit prices and unit costs",
         text("B_SO_Product") + oid(chain.branchA) + period(),
         lineRow(2, "急件", "91234567", "陳大文",
                 {"磅洗衣物", "W01", "2000001", "水洗衣物", "2.50", "10.00", "25.00", "130.00", "0"}, false,
                 chain.laundry) +
             lineRow(2, "急件", "91234567", "陳大文",
                     {"磅洗衣物", "W01", "2000001", "水洗衣物", "2.50", "10.00", "25.00", "130.00", "0"}, false,
                     chain.laundry) +
             lineRow(2, "急件", "91234567", "陳大文",
                     {"乾洗", "D01", "2000002", "西裝", "1", "80.00", "80.00", "130.00", "0"}, false, chain.suit) +
             lineRow(3, "", "", "", {"貨品", "G01", "4711", "洗衣液", "3", "30.00", "90.00", "90.00", "20.00"}, false,
                     chain.detergent) +
             lineRow(4, "", "92345678", "李小明",
                     {"乾洗", "D01", "2000002", "西裝", "2", "80.00", "160.00", "160.00", "0"}, false, chain.suit) +
             lineRow(5, "", "92345678", "李小明",
                     {"磅洗衣物", "W01", "2000001", "水洗衣物", "4", "10.13", "40.50", "100.50", "0"}, false,
                     chain.laundry) +
             lineRow(5, "", "92345678", "李小明",
                     {"大件磅洗", "W02", "2000005", "被套", "1", "60.00", "60.00", "100.50", "0"}, false,
                     chain.duvet) +
             lineRow(6, "", "91234567", "陳大文",
                     {"乾洗", "D01", "2000002", "西裝", "1", "80.00", "80.00", "80.00", "0"}, true, chain.suit) +
             texts({""})},
        {"order lines, empty period", text("B_SO_Product") + oid(chain.branchA) + emptyPeriod(), texts({""})},

        {"lowered prices", text("B_SO_UPDATE") + oid(chain.branchA) + period(),
         texts({decimal(chain.order[2]), "A2", orderTime(chain.at(1, 10, 0)), "陳店員", "91234567", "陳大文",
                "乾洗", "D01", "2000002", "西裝", "100.00", "80.00", ""})},
        {"lowered prices, empty period", text("B_SO_UPDATE") + oid(chain.branchA) + emptyPeriod(), texts({""})},
        {"lowered prices, other branch", text("B_SO_UPDATE") + oid(chain.branchB) + period(), texts({""})},

        {"not sold since day 2", text("B_NOSALE") + oid(chain.branchA) + stampOf(chain.day[2]),
         texts({"貨品", "洗衣液"}) + int4(chain.at(1, 11, 0).getStamp()) + int2(1) + real4(20) + texts({""})},
        {"a sale at the very moment asked keeps the product out",
         text("B_NOSALE") + oid(chain.branchA) + stampOf(chain.at(1, 11, 0)), texts({""})},
        {"never sold at the branch: stamp 0; stock elsewhere only: not listed",
         text("B_NOSALE") + oid(chain.branchB) + stampOf(chain.day[3]),
         texts({"貨品", "衣架"}) + int4(0) + int2(20) + real4(100) + texts({""})},
        {"no movement: goods-in counts", text("B_NOACTION") + oid(chain.branchB) + stampOf(chain.day[3]),
         texts({"貨品", "衣架"}) + int4(chain.at(2, 9, 0).getStamp()) + int2(20) + real4(100) + texts({""})},
        {"no movement: a transfer out counts", text("B_NOACTION") + oid(chain.branchA) + stampOf(chain.day[3]),
         texts({"貨品", "洗衣液"}) + int4(chain.at(2, 10, 0).getStamp()) + int2(1) + real4(20) + texts({""})},
        {"no stock at the branch", text("B_NOACTION") + oid(chain.branchC) + stampOf(chain.day[3]), texts({""})},
    };
    // The trace names the case in a failure message, as the comparison itself is the same line for
    // all of them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectReply(report(c.request), c.expected);
    }
}

// Branch C's stock with movements over more than a year: the last movement of each product is found however
// far back it lies, and a movement after it, dated in the future, keeps it out.
TEST_F(BranchSalesReportTest, LastMovementsFarBack) {
    // Noon of day 3 is the fixed point that all dates are counted from, so the expected stamps do
    // not depend on the clock. A negative number of days gives a date after it.
    const int32_t noon = chain.day[3].getStamp() + 12 * 3600;
    auto daysAgo = [noon](int days) { return dbDateTime(time_t(noon - days * 86400)); };
    // Index 0 stays empty so that p[i] is the product named "P" and i.
    oid_t p[5] = {};
    withDatabase([&] {
        // Product i has i pieces, all at branch C, at an average cost of 10. The number in a row
        // thus tells which product it is, and its amount is 10 times that. The branch line is
        // stored first because the product refers to it.
        for (int i = 1; i <= 4; i++) {
            BranchInfo info{};
            info.branch = dbReference<Branch>(chain.branchC);
            info.quantity = int16_t(i);
            Product product;
            std::string name = "P" + std::to_string(i);
            product.name = name.c_str();
            product.category = dbReference<ProductCategory>(chain.goodsCategory);
            product.averageCost = 10;
            product.quantity = int16_t(i);
            product.branchInfos.append(dbReference<BranchInfo>(storeRecord(info)));
            p[i] = storeRecord(product);
        }
        // Stores an order of one line directly, without the insert command, so the caller sets
        // date, branch and cancel mark freely.
        auto sale = [&](oid_t branch, oid_t product, int days, bool cancel) {
            SItem line;
            line.product = dbReference<Product>(product);
            line.quantity = 1;
            SO order{};
            order.items.append(dbReference<SItem>(storeRecord(line)));
            order.branch = dbReference<Branch>(branch);
            order.transDate = daysAgo(days);
            order.cancel = cancel;
            storeRecord(order);
        };
        // Of the two sales of P1 the later one, 40 days back, has to win although the older one
        // was stored first.
        sale(chain.branchC, p[1], 400, false);
        sale(chain.branchC, p[1], 40, false);
        sale(chain.branchC, p[2], 300, true);  // cancelled orders count
        sale(chain.branchA, p[3], 10, false);  // another branch's sale does not
        // P4 was sold three days after the fixed point, which is later than any limit asked below,
        // so it appears in neither report.
        sale(chain.branchC, p[4], -3, false);
        PItem received;
        received.product = dbReference<Product>(p[3]);
        received.quantity = 1;
        // The only movement of P3 at branch C. It dates P3 at 100 days back in the report of
        // unmoved stock and leaves it unsold in the other.
        PO goodsIn{};
        goodsIn.pItems.append(dbReference<PItem>(storeRecord(received)));
        goodsIn.branch = dbReference<Branch>(chain.branchC);
        goodsIn.transDate = daysAgo(100);
        storeRecord(goodsIn);
        ShItem moved{};
        moved.product = dbReference<Product>(p[2]);
        moved.quantity = 1;
        // P2 leaves branch C 200 days back, after its cancelled sale of 300 days back, so the two
        // reports must give different dates for it.
        Shift transfer{};
        transfer.items.append(dbReference<ShItem>(storeRecord(moved)));
        transfer.from = dbReference<Branch>(chain.branchC);
        transfer.to = dbReference<Branch>(chain.branchA);
        transfer.transDate = daysAgo(200);
        storeRecord(transfer);
        // Has to follow the last stored document: the records were written directly, and the
        // reports answer from tables kept beside them.
        fillKeptTablesAnew();
    });
    // The amount is the quantity times the average cost of 10 given to every product above.
    auto row = [](const char* name, int32_t last, int16_t quantity) {
        return texts({"貨品", name}) + int4(last) + int2(quantity) + real4(10 * quantity);
    };
    // The limit of 20 days back lies between the sale of P1 at 40 days, which is listed, and that
    // of P4 in the future, which is not.
    Bytes request = oid(chain.branchC) + stampOf(daysAgo(20));
    // P3 is in stock but was sold only at branch A, so it is listed with the stamp 0.
    expectReply(report(text("B_NOSALE") + request),
                row("P1", daysAgo(40).getStamp(), 1) + row("P2", daysAgo(300).getStamp(), 2) + row("P3", 0, 3) +
                    texts({""}));
    // Compared with the reply above, P1 keeps its date, P2 moves from 300 to 200 days back through
    // the transfer, and P3 from 0 to 100 days back through the goods-in.
    expectReply(report(text("B_NOACTION") + request),
                row("P1", daysAgo(40).getStamp(), 1) + row("P2", daysAgo(200).getStamp(), 2) +
                    row("P3", daysAgo(100).getStamp(), 3) + texts({""}));
}

}  // namespace
