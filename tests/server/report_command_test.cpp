// The report command: names are served whole and case matters; what is not served gets no reply and
// leaves the connection usable; the compressed reply.
#include "connection.h"
#include "report_support.h"
#include "report_test_support.h"
#include "zlib_stream.h"

namespace {

TEST_F(ReportTest, RequestsThatNoReportServesGetNoReply) {
    const struct {
        const char* what;
        Bytes body;
    } cases[] = {
        {"name in another case", text("B_so") + oid(chain.branchA) + period()},
        {"longer name", text("SO_PRODUCTX") + period()},
        {"served name cut short", text("B_SO_DETAILS") + oid(chain.branchA) + period()},
        {"empty name", text("") + oid(chain.branchA) + period()},
        {"name without its NUL", Bytes{'B', '_', 'S', 'O'}},
        {"request shorter than the parameters", text("B_SO") + oid(chain.branchA) + stampOf(chain.day[1])},
        {"second report function, short", text("B_DAILY") + oid(chain.branchA)},
        {"cash of no branch", text("B_CASH") + le32(999999) + stampOf(chain.day[1])},
    };
    Bytes answered = report(text("B_SO") + oid(chain.branchA) + period());
    ASSERT_FALSE(answered.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        client->send(10, c.body);
        EXPECT_TRUE(client->silentFor(2000));
        // The connection still serves the next request.
        EXPECT_EQ(report(text("B_SO") + oid(chain.branchA) + period()), answered);
    }
}

TEST(CompressedReply, TheReplyBecomesItsZlibStream) {
    const struct {
        const char* what;
        size_t rows;
    } cases[] = {{"only the end text, longer once compressed", 0}, {"rows above 64 KiB", 4000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WWWconnection con;
        for (size_t i = 0; i < c.rows; i++) {
            appendText(con, std::to_string(i));
            con.appendString("洗衣液");
            con.appendString("貨品");
            appendText(con, shortAmountText(i * 1.5));
        }
        con.appendString("");
        std::string plain(con.getReplyBuffer(), con.getReplyLength());

        compressReply(con);
        ASSERT_GE(con.getReplyLength(), 2u);
        EXPECT_EQ(uint8_t(con.getReplyBuffer()[0]), 0x78);
        TMemoryStream packed(con.getReplyBuffer(), con.getReplyLength());
        TMemoryStream unpacked;
        EXPECT_EQ(TZlib().decompress(packed, unpacked), 0);
        EXPECT_TRUE(std::string(unpacked.data(), unpacked.size()) == plain);
    }
}

}  // namespace
