// One customer: purchases per product over a period, and the statements of what is owed, of stored value
// and of points over the customer's whole history.
#include "tables/orders.h"
#include "tests/server/report_test_support.h"

namespace {

// Compares complete replies for single customers, built from the chain's orders and from records
// the tests store or change directly. The purchases request carries a period and a customer, and
// its rows net returns against sales per product. The three statement requests carry only the
// customer, so orders of any age count. In both tests the data has to be in place before the
// requests that expect it, and an empty text ends each reply.
TEST_F(ReportTest, CustomerPurchases) {
    // A row holds the product's oid, category, name, unit price, quantity, amount, cost and
    // profit. A customer without orders and a period without sales both give just the closing
    // empty text.
    const struct {
        const char* what;
        Bytes request;
        Reply expected;
    } before[] = {
        {"per product, cancelled orders left out", text("SO_CUSTOMER_PRODUCT") + period() + oid(chain.chan),
         texts({decimal(chain.laundry), "磅洗衣物", "水洗衣物", "10", "5", "50.00", "0", "50"}) +
             texts({decimal(chain.suit), "乾洗", "西裝", "80", "1", "80.00", "0", "80", ""})},
        {"a customer without orders", text("SO_CUSTOMER_PRODUCT") + period() + oid(chain.cheung), texts({""})},
        {"empty period", text("SO_CUSTOMER_PRODUCT") + emptyPeriod() + oid(chain.chan), texts({""})},
    };
    // These run before O3 changes hands; afterwards 張三 would have a 洗衣液 row where the second case
    // expects none.
    for (const auto& c : before) {
        SCOPED_TRACE(c.what);
        expectReply(report(c.request), c.expected);
    }

    // O3 (3 洗衣液 for 90 at the unit cost 20, one returned on day 2) becomes 張三's.
    withDatabase([&] { changeRecord<SO>(chain.order[3], [&](SO& o) { o.customer = dbReference<Customer>(chain.cheung); }); });
    // Over the whole period 3 sold less 1 returned leaves 2: amount 2 * 30 = 60, cost 2 * 20 = 40,
    // profit 20. From day 2 on the sale of day 1 falls outside and only the return counts, so
    // quantity, amount, cost and profit all turn negative: -1, -30, -20 and -10.
    const struct {
        const char* what;
        Bytes request;
        Reply expected;
    } after[] = {
        {"only what was returned is taken back", text("SO_CUSTOMER_PRODUCT") + period() + oid(chain.cheung),
         texts({decimal(chain.detergent), "貨品", "洗衣液", "30", "2", "60.00", "40", "20", ""})},
        {"a return in the period of an order bought before it",
         text("SO_CUSTOMER_PRODUCT") + stampOf(chain.day[2]) + stampOf(endOfDay(3)) + oid(chain.cheung),
         texts({decimal(chain.detergent), "貨品", "洗衣液", "30", "-1", "-30.00", "-20", "-10", ""})},
    };
    for (const auto& c : after) {
        SCOPED_TRACE(c.what);
        expectReply(report(c.request), c.expected);
    }
}

TEST_F(ReportTest, CustomerStatements) {
    // 張三: an order of three years ago, one that carries only a payment, one of nothing, one cancelled and
    // two of one second.
    dbDateTime longAgo(chain.day[0].year() - 3, chain.day[0].month(), 1, 10, 0, 0);
    // The oids are kept outside the lambda because the expected rows begin with them. Orders 11
    // and 12 drop theirs, as no statement is expected to show them.
    oid_t old = 0;
    oid_t paying = 0;
    oid_t dry = 0, plain = 0;
    withDatabase([&] {
        // The last six arguments are three pairs, one for each statement: owed and paid, stored
        // value bought and used, points earned and used. An order is expected in a statement only
        // if one of that pair is not zero.
        auto order = [&](int32_t id, dbDateTime taken, bool cancel, float ar, float pay, float couponValue,
                         float couponUse, float mark, float markUse) {
            SO o{};
            o.id = id;
            o.branch = dbReference<Branch>(chain.branchA);
            o.customer = dbReference<Customer>(chain.cheung);
            o.transDate = taken;
            o.cancel = cancel;
            o.ar = ar;
            o.pay = pay;
            o.couponValue = couponValue;
            o.couponUse = couponUse;
            o.mark = mark;
            o.markUse = markUse;
            return storeRecord(o);
        };
        // Appears in all three statements, each time with its own pair: 20 and 0, 0 and 15, 12 and
        // 5.
        old = order(9, longAgo, false, 20, 0, 0, 15, 12, 5);
        paying = order(10, chain.at(1, 9, 0), false, 0, 50, 0, 0, 0, 0);
        order(11, chain.at(2, 9, 0), false, 0, 0, 0, 0, 0, 0);
        // Every amount is set, so this order would show up in all three statements if cancelled
        // orders were not left out.
        order(12, chain.at(2, 10, 0), true, 40, 40, 30, 30, 8, 8);
        // In one second a dry-cleaning order, numbered from 500000, then a plain one: in the order taken.
        dry = order(500000, chain.at(2, 11, 0), false, 0, 0, 0, 0, 3, 0);
        // Stored after the dry-cleaning order, with the same time. Sorting ties by number would
        // put 13 before 500000 and break the expected points rows.
        plain = order(13, chain.at(2, 11, 0), false, 0, 0, 0, 0, 0, 3);
    });
    std::string oldDate = formatDate(longAgo);
    // A zero is written as "0" while other amounts carry two decimals. An unknown customer gets
    // the same reply as one with nothing to show, the closing empty text alone.
    const struct {
        const char* what;
        Bytes request;
        Reply expected;
    } cases[] = {
        {"owed: of years ago, and a payment alone with 0", text("SO_CUSTOMER_AR") + oid(chain.cheung),
         texts({decimal(old), oldDate, "9", "20.00", "0"}) +
             texts({decimal(paying), formatDate(chain.day[1]), "10", "0", "50.00", ""})},
        {"stored value", text("SO_CUSTOMER_COUPON") + oid(chain.cheung), texts({decimal(old), oldDate, "9", "0", "15.00", ""})},
        {"points", text("SO_CUSTOMER_MARK") + oid(chain.cheung),
         texts({decimal(old), oldDate, "9", "12.00", "5.00"}) +
             texts({decimal(dry), formatDate(chain.day[2]), "500000", "3.00", "0"}) +
             texts({decimal(plain), formatDate(chain.day[2]), "13", "0", "3.00", ""})},
        {"owed by the chain's customer", text("SO_CUSTOMER_AR") + oid(chain.lee),
         texts({decimal(chain.order[5]), formatDate(chain.day[2]), "5", "100.50", "0", ""})},
        {"stored value bought", text("SO_CUSTOMER_COUPON") + oid(chain.chan),
         texts({decimal(chain.order[2]), formatDate(chain.day[1]), "2", "110.00", "0", ""})},
        {"no such customer", text("SO_CUSTOMER_MARK") + le32(999999), texts({""})},
    };
    for (const auto& c : cases) {
        // Names the case in a failure message, since all cases share the one comparison below.
        SCOPED_TRACE(c.what);
        expectReply(report(c.request), c.expected);
    }
}

}  // namespace
