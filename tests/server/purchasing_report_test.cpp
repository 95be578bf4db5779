// The purchasing reports: short stock, products on order, goods received per product.
#include "engine/query/typed_cursor.h"
#include "tables/products.h"
#include "tests/server/report_test_support.h"

namespace {

// Sends each purchasing report request and compares the complete reply with the texts written out
// here. The row builders give the product part that several lists share, each case appends the
// columns of its own list, and check() runs the cases one after the other. The products, branches
// and stock come from the chain of the base fixture, so the expected figures hold for that data
// alone. The second test first rewrites stored branch lines and then goes through the same
// check().
class PurchasingReportTest : public ReportTest {
  protected:
    // The eleven texts that start a product's row in the purchasing lists.
    Reply hangerRow() {
        // The third text is empty here, where the detergent has G01; the report by supplier writes
        // BLANK in that place.
        return texts({decimal(chain.hanger), "貨品", "", "50", "衣架", "掛衣架", "潔淨用品",
                      formatDate(chain.at(1, 9, 30)), "陳店員", "5", "100"});
    }
    Reply detergentRow() {
        // Never ordered: the date text of a date not set.
        return texts({decimal(chain.detergent), "貨品", "G01", "0", "洗衣液", "洗衣用", "潔淨用品", "1970/1/1", "",
                      "20", "6"});
    }
    // The nine titles match the nine values of each product row and of the total row, so a new
    // column has to be added in all three.
    Reply goodsInHeading() { return int4(4) + texts({"ID", "貨品名稱", "A店", "B店", "C店", "總數", "存量", "多出", "缺少"}); }

    struct Case {
        const char* what;
        Bytes request;
        Reply expected;
    };
    // The trace names the case in a failure message, since all cases fail at the same line.
    void check(const std::vector<Case>& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            expectReply(report(c.request), c.expected);
        }
    }
};

// A list without rows is a single empty text, and the same text ends a filled list. Over the
// chain, surplus offsets shortage: the detergent is 3 - 1 = 2 short, while the hanger has 15 - 10
// = 5 over and drops out. The goods-in totals add up the rows, such as 100.00 + 40.00 = 140.00 at
// branch B.
TEST_F(PurchasingReportTest, Replies) {
    check({
        {"short at a branch", text("B_LACK") + oid(chain.branchA),
         hangerRow() + texts({"10"}) + detergentRow() + texts({"3", ""})},
        {"nothing short at the branch", text("B_LACK") + oid(chain.branchB), texts({""})},
        // 洗衣液 is 3 short at A and 1 over at B; 衣架's 10 short at A is offset by 15 over at B.
        {"short over the chain", text("B_LACK_ALL") + le32(0), detergentRow() + texts({"3", "2", ""})},
        {"short over the chain, of the supplier", text("B_LACK_ALL") + oid(chain.supplier),
         detergentRow() + texts({"3", "2", ""})},
        {"short over the chain, of another supplier", text("B_LACK_ALL") + le32(999999), texts({""})},
        {"short against the month's sales", text("B_LACK_SALE") + le32(-1),
         detergentRow() + texts({"5", "3", "2", ""})},
        {"on order", text("Purchase") + le32(0), hangerRow() + texts({"20", ""})},
        {"on order from the supplier", text("Purchase") + oid(chain.supplier), hangerRow() + texts({"20", ""})},
        {"on order from another supplier", text("Purchase") + le32(999999), texts({""})},

        {"goods-in of a branch", text("B_PO") + oid(chain.branchA) + period(),
         texts({decimal(chain.detergent), "貨品", "洗衣液", "6", "20", "120", "ID", "", "總數 (1):", "6", "",
                "120.00", ""})},
        {"goods-in of the other branch", text("B_PO") + oid(chain.branchB) + period(),
         texts({decimal(chain.hanger), "貨品", "衣架", "20", "5", "100"}) +
             texts({decimal(chain.detergent), "貨品", "洗衣液", "2", "20", "40"}) +
             texts({"ID", "", "總數 (2):", "22", "", "140.00", ""})},
        {"goods-in of a branch, empty period", text("B_PO") + oid(chain.branchA) + emptyPeriod(),
         texts({"ID", "", "總數 (0):", "0", "", "0", ""})},

        {"goods-in per product and branch", text("PO_A") + period(),
         goodsInHeading() +
             texts({decimal(chain.hanger), "衣架", "0", "100.00", "0", "100.00", "20", "15", "10"}) +
             texts({decimal(chain.detergent), "洗衣液", "120.00", "40.00", "0", "160.00", "3", "1", "3"}) +
             texts({"ID", "總數 (2):", "120.00", "140.00", "0", "260.00", "23", "16", "13", ""})},
        {"goods-in per product and branch, empty period", text("PO_A") + emptyPeriod(),
         goodsInHeading() + texts({"ID", "總數 (0):", "0", "0", "0", "0", "0", "0", "0", ""})},

        {"goods-in from the supplier", text("SUPPLIER") + oid(chain.supplier) + period(),
         texts({"BLANK", "衣架", "5.00", "20", "100.00", "20", "G01", "洗衣液", "20.00", "8", "160.00", "3"}) +
             texts({"總數 (2):", "2", "", "28", "260.00", "23", ""})},
        {"goods-in from the supplier, empty period", text("SUPPLIER") + oid(chain.supplier) + emptyPeriod(),
         texts({"總數 (0):", "0", "", "0", "0", "0", ""})},
    });
}

// Two branches of 30000 add up to 60000, more than the 32767 a signed sixteen-bit sum can hold.
// With 20 hangers in stock, 60000 - 20 = 59,980 are short.
TEST_F(PurchasingReportTest, StockSumsBeyondSixteenBits) {
    withDatabase([this] {
        dbCursor<Product> products;
        Product* hanger = products.at(dbReference<Product>(chain.hanger));
        dbCursor<BranchInfo> infos(dbCursorForUpdate);
        // The walk follows the hanger's own branch lines, so the detergent rows stay as in the
        // test above.
        for (uint32_t i = 0; i < hanger->branchInfos.length(); i++) {
            BranchInfo* info = infos.at(*hanger->branchInfos.at(i));
            if (info->branch.getOid() != chain.branchC) {
                info->bound = 30000;
                info->monthSale = 30000;
                // Writes the changed line back; this must come before the next at() moves the
                // cursor to another record.
                infos.update();
            }
        }
    });
    // The sales sum is expected without a thousands separator and the shortage with one. In the
    // totals, the detergent's 3 short make 59,983, and its 1 over is all that is left in that
    // column.
    check({
        {"short over the chain", text("B_LACK_ALL") + le32(0),
         hangerRow() + texts({"20", "59,980"}) + detergentRow() + texts({"3", "2", ""})},
        {"short against the month's sales", text("B_LACK_SALE") + le32(0),
         hangerRow() + texts({"60000", "20", "59,980"}) + detergentRow() + texts({"5", "3", "2", ""})},
        {"goods-in per product and branch", text("PO_A") + period(),
         goodsInHeading() +
             texts({decimal(chain.hanger), "衣架", "0", "100.00", "0", "100.00", "20", "0", "59,980"}) +
             texts({decimal(chain.detergent), "洗衣液", "120.00", "40.00", "0", "160.00", "3", "1", "3"}) +
             texts({"ID", "總數 (2):", "120.00", "140.00", "0", "260.00", "23", "1", "59,983", ""})},
    });
}

}  // namespace
