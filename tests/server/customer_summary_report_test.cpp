// The sales summary per customer.
#include "tests/server/report_test_support.h"

namespace {

TEST_F(ReportTest, CustomerSummaryReplies) {
    const struct {
        const char* what;
        Bytes request;
        Reply expected;
    } cases[] = {
        // By weight: 35.5 walk-in, 40.5 and 50 make 126, not the 125 of dropping fractions as they come.
        // 張三 holds only points and gets no row.
        {"sales of the period", text("SO_CUSTOMER") + period(),
         texts({"0", "非客戶", "3.00", "35.50", "160.00", "195.50", "0", "0", "0"}) +
             texts({decimal(chain.lee), "92345678 李小明", "3.00", "40.50", "220.00", "260.50", "0", "100.50", "0"}) +
             texts({decimal(chain.chan), "91234567 陳大文", "3.00", "50.00", "80.00", "130.00", "110.00", "0",
                    "25.00"}) +
             texts({"NA", "總數 (3):", "9.00", "126.00", "460.00", "586.00", "110.00", "100.50", "25.00", ""})},
        {"empty period: the customers with stored value or owing", text("SO_CUSTOMER") + emptyPeriod(),
         texts({decimal(chain.lee), "92345678 李小明", "0", "0", "0", "0", "0", "100.50", "0"}) +
             texts({decimal(chain.chan), "91234567 陳大文", "0", "0", "0", "0", "110.00", "0", "25.00"}) +
             texts({"NA", "總數 (2):", "0", "0", "0", "0", "110.00", "100.50", "25.00", ""})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectReply(report(c.request), c.expected);
    }
}

}  // namespace
