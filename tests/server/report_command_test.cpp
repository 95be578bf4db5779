// The report command: names are served whole and case matters; what is not served gets no reply and
// leaves the connection usable; the compressed reply.
#include "engine/net/connection.h"
#include "helpers/zlib_stream.h"
#include "server/core/report_support.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/purchasing.h"
#include "tests/server/report_test_support.h"

namespace {

// Each refused request is followed on the same connection by a valid one, and the first reply read
// must be the valid one's. A reply to the refused request would be read in its place and differ
// from the one taken beforehand, while a closed connection would give none.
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
    };
    Bytes answered = report(text("B_SO") + oid(chain.branchA) + period());
    // The loop compares against this reply, so it must hold something: with an empty one, a
    // connection that had stopped answering would pass as well.
    ASSERT_FALSE(answered.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        client->send(10, c.body);
        // No reply: the connection serves the next request, whose reply comes next.
        EXPECT_EQ(report(text("B_SO") + oid(chain.branchA) + period()), answered);
    }
}

// Asks for each listed name once with parameters in the order that report reads them, and checks
// only that some reply comes; the figures in it are not looked at.
TEST_F(ReportTest, EveryReportNameIsAnswered) {
    Bytes branch = oid(chain.branchA);
    Bytes product = oid(chain.detergent);
    Bytes customer = oid(chain.chan);
    // The parameters of SO_ANALYSE_BAR are ten int32 values, 40 bytes in all; a shorter request
    // would count as cut short and get no reply.
    Bytes tenZeros;
    for (int i = 0; i < 10; i++) {
        tenZeros = tenZeros + le32(0);
    }
    const struct {
        const char* name;
        Bytes parameters;
    } cases[] = {
        {"B_CASH", branch + stampOf(chain.day[1])},
        {"B_LACK", branch},
        {"B_LACK_ALL", le32(0)},
        {"B_LACK_SALE", le32(0)},
        {"B_NOACTION", branch + stampOf(chain.day[3])},
        {"B_NOSALE", branch + stampOf(chain.day[3])},
        {"B_PAYMENT", branch + period()},
        {"B_PO", branch + period()},
        {"B_PRODUCT", product + branch + period()},
        {"B_PRODUCT_PO", product + branch + period()},
        {"B_PRODUCT_SO", product + branch + period()},
        {"B_PRODUCT_STOCK", product + branch + period()},
        {"B_SO", branch + period()},
        {"B_SO_Product", branch + period()},
        {"B_SO_UPDATE", branch + period()},
        {"B_SHIFT", branch + Bytes{1} + period()},
        {"B_STOCK", branch + le32(0) + Bytes{0} + stampOf(chain.day[3])},
        {"B_TURNOVER", branch + period()},
        {"PO_A", period()},
        {"Purchase", le32(0)},
        {"SO_A", period()},
        {"SO_ANALYSE", le32(chain.day[3].year()) + le32(chain.day[3].month()) + Bytes{0}},
        {"SO_CATEGORY", period()},
        {"SO_CUSTOMER_PRODUCT", period() + customer},
        {"SO_CUSTOMER_AR", customer},
        {"SO_CUSTOMER_COUPON", customer},
        {"SO_CUSTOMER_MARK", customer},
        {"SO_COMMISSION", period()},
        {"SO_COMMISSION_EMP", period() + text("陳店員")},
        {"SO_PAYMENT", period()},
        {"SO_P", period()},
        {"SO_PRODUCT", period() + text("A店") + text(decimal(chain.suit).c_str())},
        {"SO_Q", period()},
        {"SO_Q_ALL", period() + le32(0)},
        {"STOCK", Bytes()},
        {"SUPPLIER", oid(chain.supplier) + period()},
        {"TURNOVER", period()},
        {"B_SO_DETAIL", branch + period()},
        {"B_SO_NO_COMPLETE", branch + period()},
        {"SmsMsg", period()},
        {"B_DAILY", branch + period()},
        {"SO_CUSTOMER", period()},
        {"B_TODAY", branch},
        {"SO_START", text("")},
        {"SO_ANALYSE_BAR", tenZeros},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(report(text(c.name) + c.parameters).empty());
    }
}

// A period holds its first and its last second: documents stamped exactly then count in every family
// of reports, the same as with a period a second longer at each end, and not with one a second shorter.
TEST_F(ReportTest, APeriodHoldsItsFirstAndLastSecond) {
    // These two moments are both the stamps of the documents stored below and the ends of the
    // period asked for, so a bound that is off by one second changes which documents count.
    const dbDateTime first = chain.at(2, 20, 0);
    const dbDateTime last = chain.at(2, 22, 0);
    withDatabase([&] {
        // The id also serves as the price and the expense amount: 100 for the documents at the
        // first moment, 200 for those at the last. Sales of both come to 300, without the first to
        // 200 and without the last to 100, so losing either one shows in the figures.
        int32_t id = 100;
        for (const dbDateTime& at : {first, last}) {
            SItem line{};
            line.product = dbReference<Product>(chain.detergent);
            line.quantity = 1;
            line.price = float(id);
            line.cost = 20;
            SO order{};
            order.id = id;
            order.branch = dbReference<Branch>(chain.branchC);
            order.transDate = order.payDate = at;
            order.customer = dbReference<Customer>(chain.chan);
            order.employee = dbReference<Employee>(chain.clerk);
            order.payment = order.payment2 = dbReference<PaymentMethod>(chain.cash);
            order.receive1 = line.price;
            // The line is stored before its order, because the order holds a reference to it and
            // needs its oid.
            order.items.append(dbReference<SItem>(storeRecord(line)));
            const oid_t stored = storeRecord(order);
            // The oid is known only once the order is stored, so it is written into the record's
            // own field in a second step.
            changeRecord<SO>(stored, [stored](SO& o) { o.oid = int32_t(stored); });
            PItem goods{};
            goods.product = dbReference<Product>(chain.detergent);
            goods.quantity = 2;
            goods.price = float(id);
            PO in{};
            in.id = id;
            in.branch = dbReference<Branch>(chain.branchC);
            in.supplier = dbReference<Supplier>(chain.supplier);
            in.transDate = at;
            in.payDate = dbDateTime(time_t(0));
            in.ratio = 1;
            in.pItems.append(dbReference<PItem>(storeRecord(goods)));
            storeRecord(in);
            Expense expense{};
            expense.branch = dbReference<Branch>(chain.branchC);
            expense.category = dbReference<ExpenseCategory>(chain.cashExpenseCategory);
            expense.transDate = at;
            expense.amount = float(id);
            storeRecord(expense);
            id += 100;
        }
        // The records above were written straight through the engine and not by the commands that
        // keep the server's own tables up to date, so those tables are filled again, after the
        // last record and in the same transaction.
        fillKeptTablesAnew();
    });
    const Bytes branch = oid(chain.branchC);
    // The place of the period differs between reports: SO_CUSTOMER_PRODUCT takes its customer
    // after it, the others take their parameters, if they have any, before it.
    const struct {
        const char* name;
        Bytes before;  // what comes before the period
        Bytes after;   // what comes after it
    } cases[] = {
        {"B_SO", branch, {}},
        {"B_SO_DETAIL", branch, {}},
        {"B_DAILY", branch, {}},
        {"B_PAYMENT", branch, {}},
        {"B_TURNOVER", branch, {}},
        {"B_PRODUCT_SO", oid(chain.detergent) + branch, {}},
        {"SO_A", {}, {}},
        {"SO_PAYMENT", {}, {}},
        {"SO_CATEGORY", {}, {}},
        {"TURNOVER", {}, {}},
        {"SO_CUSTOMER", {}, {}},
        {"SO_CUSTOMER_PRODUCT", {}, oid(chain.chan)},
        {"SO_COMMISSION", {}, {}},
        {"PO_A", {}, {}},
        {"SUPPLIER", oid(chain.supplier), {}},
    };
    auto within = [this](const auto& c, int32_t from, int32_t to) {
        return report(text(c.name) + c.before + le32(from) + le32(to) + c.after);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes exact = within(c, first.getStamp(), last.getStamp());
        // If an end were left out, the exact period would miss a document that the wider one
        // holds, and the two replies would differ.
        EXPECT_EQ(exact, within(c, first.getStamp() - 1, last.getStamp() + 1));
        // Starting a second later drops the documents worth 100; the next check ends a second
        // earlier and drops those worth 200. Both must change the reply, which also proves that
        // the report counts these documents at all.
        EXPECT_NE(exact, within(c, first.getStamp() + 1, last.getStamp()));
        EXPECT_NE(exact, within(c, first.getStamp(), last.getStamp() - 1));
    }
}

// Keeps a copy of the plain body, has the reply compressed in place, then inflates the result and
// compares it with the copy.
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
        // The empty text ends the rows. With no rows it is the whole body, and the header and
        // checksum of a zlib stream alone make the compressed form longer than that.
        con.appendString("");
        // Copied with its length, since the body holds NULs between its texts, and before
        // compressReply replaces the contents of the buffer.
        std::string plain(con.getReplyBuffer(), con.getReplyLength());

        compressReply(con);
        ASSERT_GE(con.getReplyLength(), 2u);
        // A zlib stream using deflate with a 32 KiB window starts with the byte 0x78, so a body
        // left uncompressed is noticed here.
        EXPECT_EQ(uint8_t(con.getReplyBuffer()[0]), 0x78);
        TMemoryStream packed(con.getReplyBuffer(), con.getReplyLength());
        TMemoryStream unpacked;
        EXPECT_EQ(TZlib().decompress(packed, unpacked), 0);
        // Compared inside EXPECT_TRUE so that a failure does not print two bodies of many
        // kilobytes.
        EXPECT_TRUE(std::string(unpacked.data(), unpacked.size()) == plain);
    }
}

}  // namespace
