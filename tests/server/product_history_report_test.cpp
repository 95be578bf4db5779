// A product at a branch over a period: its movements with the closing stock, and its sales, goods-in and
// adjustments apart.
#include "server/core/dated_orders.h"
#include "server/core/kept_table.h"
#include "tables/orders.h"
#include "tables/products.h"
#include "tables/purchasing.h"
#include "tests/server/report_test_support.h"

namespace {

// Sends report requests as raw bytes and compares each reply whole, so a changed field, row order
// or terminator fails a case. The fixture builds the request and the reply's ending, while the
// records come from the chain it inherits. The first test reads that chain as it stands; the other
// two first store orders of their own at branch C and then ask for a period around them.
class ProductHistoryReportTest : public ReportTest {
  protected:
    // Both days are indexes into the chain's days and both are included: the period runs from the
    // stamp of the first to the end of the last, so 2, 2 covers the whole of day 2.
    Bytes request(const char* name, oid_t product, oid_t branch, int first, int last) const {
        return text(name) + oid(product) + oid(branch) + stampOf(chain.day[first]) + stampOf(endOfDay(last));
    }
    // A zero stands where the next row's stamp would be and ends the rows; the closing stock
    // follows it. The lists of sales, goods-in and adjustments expect 0 there.
    Reply end(int16_t closing) const { return int4(0) + int2(closing); }
};

TEST_F(ProductHistoryReportTest, Movements) {
    // Movement rows carry a signed two-byte quantity, while the separate lists give price,
    // quantity and amount as text, such as 80, 2, 160. Movements are not sorted by time: A's rows
    // run 17, 16, 10 and B's 9, 10.
    const struct {
        const char* what;
        // Held as finished bytes, so that the empty periods, which request() cannot express as
        // days, fit the same table.
        Bytes request;
        Reply expected;
    } cases[] = {
        {"A on day 2: the return, the adjustment and the transfer out",
         request("B_PRODUCT", chain.detergent, chain.branchA, 2, 2),
         int4(chain.at(2, 17, 0).getStamp()) + texts({"退貨", "A1", "街客", "30"}) + int2(1) +
             texts({decimal(chain.salesReturn)}) + int4(chain.at(2, 16, 0).getStamp()) +
             texts({"存貨更正", "", "", "20"}) + int2(-1) + texts({decimal(chain.adjustment)}) +
             int4(chain.at(2, 10, 0).getStamp()) + texts({"調貨出到B店", "A1", "", ""}) + int2(-2) +
             texts({decimal(chain.transfer)}) + end(1)},
        {"B on day 2: the transfer in carries the sender's prefix; the sale of day 3 is taken back",
         request("B_PRODUCT", chain.detergent, chain.branchB, 2, 2),
         int4(chain.at(2, 9, 0).getStamp()) + texts({"入貨", "B1", "潔淨用品", "20"}) + int2(2) +
             texts({decimal(chain.goodsIn[2])}) + int4(chain.at(2, 10, 0).getStamp()) +
             texts({"由A店調貨入", "A1", "", ""}) + int2(2) + texts({decimal(chain.transfer)}) + end(4)},
        {"the sales alone, with the unit price", request("B_PRODUCT_SO", chain.detergent, chain.branchA, 1, 3),
         int4(chain.at(1, 11, 0).getStamp()) + texts({"A3", "街客", "30", "3", "90", decimal(chain.order[3])}) + end(0)},
        {"the sales of a customer's order", request("B_PRODUCT_SO", chain.suit, chain.branchA, 1, 3),
         int4(chain.at(1, 10, 0).getStamp()) + texts({"A2", "陳大文", "80", "1", "80", decimal(chain.order[2])}) +
             int4(chain.at(2, 12, 0).getStamp()) + texts({"A4", "李小明", "80", "2", "160", decimal(chain.order[4])}) +
             end(0)},
        {"the goods-in alone; cancelled ones left out", request("B_PRODUCT_PO", chain.detergent, chain.branchA, 1, 3),
         int4(chain.at(1, 9, 0).getStamp()) + texts({"A1", "潔淨用品", "20", "6", "120", decimal(chain.goodsIn[1])}) +
             end(0)},
        {"the adjustments alone", request("B_PRODUCT_STOCK", chain.detergent, chain.branchA, 1, 3),
         int4(chain.at(2, 16, 0).getStamp()) + texts({"20", "-1", "-20", decimal(chain.adjustment)}) + end(0)},

        {"movements, empty period", text("B_PRODUCT") + oid(chain.detergent) + oid(chain.branchA) + emptyPeriod(),
         end(0)},
        {"sales, empty period", text("B_PRODUCT_SO") + oid(chain.detergent) + oid(chain.branchA) + emptyPeriod(), end(0)},
        {"goods-in, empty period", text("B_PRODUCT_PO") + oid(chain.detergent) + oid(chain.branchA) + emptyPeriod(),
         end(0)},
        {"adjustments, empty period", text("B_PRODUCT_STOCK") + oid(chain.detergent) + oid(chain.branchA) + emptyPeriod(),
         end(0)},
        {"no such product", request("B_PRODUCT", 999999, chain.branchA, 1, 3), end(0)},
        {"no such branch", request("B_PRODUCT_SO", chain.detergent, 999999, 1, 3), end(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectReply(report(c.request), c.expected);
    }
}

TEST_F(ProductHistoryReportTest, ClosingStockTakesBackWhatCameAfter) {
    // C holds 10 衣架 now; on day 3 it sold 3 and received 5.
    withDatabase([&] {
        dbCursor<Product> products;
        products.at(dbReference<Product>(chain.hanger));
        // The 10 is the stock after both records of day 3, so the report has to work backwards
        // from it.
        changeRecord<BranchInfo>(products->branchInfos.at(2)->getOid(), [](BranchInfo& i) { i.quantity = 10; });
        SItem line{};
        line.product = dbReference<Product>(chain.hanger);
        line.quantity = 3;
        line.price = 15;
        line.cost = 5;
        SO sale{};
        sale.id = 1;
        sale.branch = dbReference<Branch>(chain.branchC);
        sale.transDate = chain.at(3, 9, 0);
        // The line is stored first because the order holds only a reference to it.
        sale.items.append(dbReference<SItem>(storeRecord(line)));
        storeRecord(sale);
        PItem goods{};
        goods.product = dbReference<Product>(chain.hanger);
        goods.quantity = 5;
        goods.price = 5;
        PO in{};
        in.id = 1;
        in.branch = dbReference<Branch>(chain.branchC);
        in.transDate = chain.at(3, 10, 0);
        in.ratio = 1;
        in.pItems.append(dbReference<PItem>(storeRecord(goods)));
        storeRecord(in);
    });
    // Nothing moved on days 1 and 2, so the reply is the ending alone: 10 + 3 sold - 5 received =
    // 8.
    expectReply(report(request("B_PRODUCT", chain.hanger, chain.branchC, 1, 2)), end(8));
}

// Sales of 衣架 at C dated an hour after the start of 1970, in 1957 and an hour before 1970, stored in that
// order: a period across the start of 1970 lists them in the dates' order, one before it the older two.
TEST_F(ProductHistoryReportTest, OrdersDatedBefore1970ComeInTheirPeriodsInTheDatesOrder) {
    // Storage order differs from date order, so rows listed as stored would fail. Compared as
    // unsigned numbers, -3600 would also fall after 3600.
    const int32_t stamps[] = {3600, -400000000, -3600};
    std::vector<oid_t> orders;
    withDatabase([&] {
        for (int32_t stamp : stamps) {
            SItem line{};
            line.product = dbReference<Product>(chain.hanger);
            line.quantity = 1;
            line.price = 15;
            SO sale{};
            // Taken before the push below, so the ids run 1, 2, 3 and match the C1, C2, C3 that
            // the expected rows build from i + 1.
            sale.id = int32_t(orders.size()) + 1;
            sale.branch = dbReference<Branch>(chain.branchC);
            sale.transDate = dbDateTime(time_t(stamp));
            sale.items.append(dbReference<SItem>(storeRecord(line)));
            orders.push_back(storeRecord(sale));
        }
        // Emptied and filled only after all three sales are stored, so that the fill starts from
        // nothing and finds each of them.
        emptyKeptTable<DatedOrder>();
        keepDatedOrdersFilled();
    });
    // Takes the index in storage order: sale(1) is the row of 1957. It reads the oids collected
    // above, so it must be called after the records are stored.
    auto sale = [&](size_t i) {
        return int4(stamps[i]) + texts({"C" + std::to_string(i + 1), "街客", "15", "1", "15", decimal(orders[i])});
    };
    const struct {
        const char* what;
        // Both are seconds from the start of 1970: -1 is the last second before it, which keeps
        // -3600 in and 3600 out.
        int32_t from, to;
        Reply expected;
    } cases[] = {
        {"across the start of 1970", -500000000, 86400, sale(1) + sale(2) + sale(0) + end(0)},
        {"before 1970", -500000000, -1, sale(1) + sale(2) + end(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The bounds are written directly because request() accepts only days of the chain.
        expectReply(report(text("B_PRODUCT_SO") + oid(chain.hanger) + oid(chain.branchC) + le32(c.from) + le32(c.to)),
                    c.expected);
    }
}

}  // namespace
