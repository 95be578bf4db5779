// The nightly work: old employee messages and failed requests go, the cheapest recent purchase and the month's sales are
// computed again; and when the night comes.
#include <cmath>

#include "engine/query/typed_cursor.h"
#include "server/shell/nightly_work.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/products.h"
#include "tables/purchasing.h"
#include "tables/request_log.h"
#include "tables/setup.h"
#include "tests/support/server_fixture.h"

namespace {

// The local date and time of now, shifted by days and seconds.
dbDateTime before(int days, int seconds = 0) {
    // Subtracts from the calendar fields and lets the constructor carry what falls out of range:
    // 31 days before 10 March asks for day -21 of March, which is 7 February in a common year. The
    // local time of day stays the same.
    dbDateTime now = dbDateTime::current();
    return dbDateTime(now.year(), now.month(), now.day() - days, now.hour(), now.minute(), now.second() - seconds);
}

// Stores purchases, sales and messages directly in the database, without requests, so that a test
// can run the nightly work on them and read the results back.
class NightlyTest : public ServerTest {
  protected:
    // The age limits are counted in local time, so the zone is fixed for the whole test. Taipei
    // has no daylight saving time, which keeps every day at 24 hours.
    testsupport::ZoneScope zone{"Asia/Taipei"};

    // Stores one record and returns its reference. A record that is referred to must be added
    // before the one that lists it, as lines are before their order.
    template <class T>
    dbReference<T> add(const T& record) {
        dbReference<T> ref;
        withDatabase([&] { ref = insert(record); });
        return ref;
    }

    dbReference<Supplier> supplier(const char* name) {
        Supplier s{};
        s.name = name;
        return add(s);
    }

    // A product with a line for each branch, their month's sales set to 99.
    dbReference<Product> product(const char* name, std::vector<dbReference<Branch> > branches) {
        Product p;
        p.name = name;
        // 77 here and 99 in the lines are marks: a value still there after the run was left alone,
        // any other was computed.
        p.lowestCost = 77;
        for (dbReference<Branch> branch : branches) {
            BranchInfo line{};
            line.branch = branch;
            line.monthSale = 99;
            p.branchInfos.append(add(line));
        }
        return add(p);
    }

    // An order with a single line of quantity 1, so only price, date, supplier and cancellation
    // decide the outcome.
    void purchase(dbReference<Supplier> from, dbDateTime date, dbReference<Product> what, float price, bool cancel = false) {
        PItem line;
        line.product = what;
        line.price = price;
        line.quantity = 1;
        PO order{};
        order.supplier = from;
        order.transDate = date;
        order.cancel = cancel;
        order.pItems.append(add(line));
        add(order);
    }

    // The same product may be listed more than once. Each entry becomes a line of its own and is
    // not added up here.
    void sell(dbReference<Branch> branch, dbDateTime date, std::vector<std::pair<dbReference<Product>, float> > lines,
              bool cancel = false) {
        SO order{};
        order.branch = branch;
        order.transDate = date;
        order.cancel = cancel;
        for (const auto& [what, quantity] : lines) {
            SItem line;
            line.product = what;
            line.quantity = quantity;
            order.items.append(add(line));
        }
        add(order);
    }

    Product stored(dbReference<Product> ref) {
        Product p;
        withDatabase([&] {
            dbCursor<Product> products;
            // at() puts the cursor on the product, and the next line reads from that same
            // position, so their order matters. Only these two fields are filled in the returned
            // product.
            p.lowestSupplier = products.at(ref)->lowestSupplier;
            p.lowestCost = products->lowestCost;
        });
        return p;
    }

    int monthSale(dbReference<Product> ref, dbReference<Branch> branch) {
        // Stays -1 when the product has no line for the branch, which tells a missing line from
        // one with no sales.
        int sold = -1;
        withDatabase([&] {
            dbCursor<Product> products;
            dbCursor<BranchInfo> lines;
            products.at(ref);
            for (uint32_t i = 0; i < products->branchInfos.length(); i++) {
                if (lines.at(*products->branchInfos.at(i))->branch == branch) {
                    sold = lines->monthSale;
                }
            }
        });
        return sold;
    }
};

TEST_F(NightlyTest, OldMessagesAndFailedRequestsGo) {
    // The limit in force is 30 days, tried from both sides. The first entry is a minute past it,
    // so the time the test itself takes cannot change the result.
    const struct {
        const char* text;
        dbDateTime date;
        bool kept;
    } messages[] = {
        {"30 days and a minute", before(30, 60), false},
        {"31 days", before(31), false},
        {"29 days", before(29), true},
        {"today", before(0), true},
    };
    for (const auto& m : messages) {
        EmpMsg message{};
        message.transDate = m.date;
        message.message = m.text;
        add(message);
        // Each date also goes into a failed request with the same text, so both tables must end up
        // with the same entries.
        withDatabase([&m] {
            QuelmException failure{};
            failure.transDate = m.date;
            failure.errMsg = m.text;
            insert(failure);
        });
    }
    ASSERT_TRUE(runNightlyWork(core->log()));
    std::vector<std::string> left;
    std::vector<std::string> failuresLeft;
    withDatabase([&] {
        dbCursor<EmpMsg> all;
        // selectAll returns the number found and stands on the first, and next returns null after
        // the last, so an empty table skips the loop.
        for (bool on = all.selectAll() > 0; on; on = all.next() != nullptr) {
            left.push_back(all->message);
        }
        dbCursor<QuelmException> failures;
        for (bool on = failures.selectAll() > 0; on; on = failures.next() != nullptr) {
            failuresLeft.push_back(failures->errMsg);
        }
    });
    EXPECT_EQ(left, (std::vector<std::string>{"29 days", "today"}));
    EXPECT_EQ(failuresLeft, left);

    // Kept for ever when the settings say 0 days.
    withDatabase([] {
        dbCursor<ServerSetup> setups(dbCursorForUpdate);
        setups.selectAll();
        setups->remainDay = 0;
        setups.update();
        EmpMsg message{};
        message.transDate = before(400);
        message.message = "old";
        insert(message);
    });
    ASSERT_TRUE(runNightlyWork(core->log()));
    withDatabase([] {
        dbCursor<EmpMsg> all;
        // The two kept by the first run and the one 400 days old.
        EXPECT_EQ(all.selectAll(), 3);
    });
}

TEST_F(NightlyTest, CheapestRecentPurchaseAndTheMonthsSales) {
    dbReference<Branch> x = add(Branch{});
    dbReference<Branch> y = add(Branch{});
    dbReference<Supplier> a = supplier("A");
    dbReference<Supplier> b = supplier("B");
    dbReference<Product> cheaperLater = product("cheaper later", {x, y});
    dbReference<Product> sameTwice = product("same price twice", {x});
    dbReference<Product> ignored = product("only ignored purchases", {x});
    dbReference<Product> gone = product("removed", {x});
    dbReference<Product> unbought = product("never bought", {y});

    purchase(a, before(20), cheaperLater, 12.5f);
    purchase(b, before(10), cheaperLater, 10);
    purchase(a, before(20), sameTwice, 10);
    purchase(b, before(10), sameTwice, 10);
    purchase(a, before(5), ignored, 1, true);
    // Exactly at the 90-day bound when stored, so it no longer counts by the time the work runs.
    purchase(b, before(90), ignored, 2);
    purchase(a, before(91), ignored, 3);
    purchase(a, before(5), gone, 1);

    // Two lines of half a piece. The sum is cut to a whole number after each addition, so 0 + 0.5
    // gives 0 twice and the result is 0, not 1.
    sell(x, before(1), {{cheaperLater, 0.5f}, {cheaperLater, 0.5f}});
    // Two lines of 40,000 make 80,000, more than a 16-bit count can hold. The stored figure must
    // stop at 32,767 and not wrap round.
    sell(y, before(2), {{cheaperLater, 3}, {unbought, 40000}, {unbought, 40000}});
    sell(y, before(3), {{cheaperLater, 7}}, true);
    sell(x, before(31), {{sameTwice, 5}});
    // The product removed below comes first, so the sale after it shows that a lost reference does
    // not end the work on the order. The last product has no line for branch x, so its 6 pieces
    // have nowhere to be counted.
    sell(x, before(4), {{gone, 2}, {sameTwice, 1}, {unbought, 6}});
    // The product goes after its lines were stored.
    withDatabase([gone] {
        dbCursor<Product> products(dbCursorForUpdate);
        // The purchase and the sale still refer to the removed product, and the nightly work must
        // get past both.
        products.at(gone);
        products.removeCurrent();
    });

    ASSERT_TRUE(runNightlyWork(core->log()));

    // At equal prices the earlier purchase keeps its place, so A stays the supplier of the second
    // product. Supplier 0 is a null reference: without a purchase that counts, supplier and cost
    // stay as they were, here none and 77.
    const struct {
        const char* name;
        dbReference<Product> product;
        oid_t supplier;
        float cost;
    } costs[] = {
        {"12.5 from A, then 10 from B", cheaperLater, b.getOid(), 10},
        {"10 from A, then 10 from B", sameTwice, a.getOid(), 10},
        {"cancelled, at the bound, older", ignored, 0, 77},
        {"no purchase", unbought, 0, 77},
    };
    for (const auto& c : costs) {
        SCOPED_TRACE(c.name);
        Product p = stored(c.product);
        EXPECT_EQ(p.lowestSupplier.getOid(), c.supplier);
        EXPECT_EQ(p.lowestCost, c.cost);
    }

    // Every line started at 99, so even the 0 is a computed result. The cancelled sale of 7 and
    // the one 31 days old add nothing.
    const struct {
        const char* name;
        dbReference<Product> product;
        dbReference<Branch> branch;
        int sold;
    } sales[] = {
        {"0.5 + 0.5, each addition cut", cheaperLater, x, 0},
        {"3, beside a cancelled 7", cheaperLater, y, 3},
        {"1, beside one 31 days old", sameTwice, x, 1},
        {"beyond the 16-bit range", unbought, y, 32767},
    };
    for (const auto& s : sales) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(monthSale(s.product, s.branch), s.sold);
    }
}

TEST(NightlyRun, OneSecondAfterTheNextLocalMidnight) {
    // Three of the dates are days on which the clocks change, where adding 24 hours to the last
    // midnight would miss the next one by an hour.
    const struct {
        const char* zone;
        int year, month, day;
    } cases[] = {
        {"Asia/Taipei", 2026, 3, 4},
        {"Europe/London", 2026, 3, 29},   // a day of 23 hours
        {"Europe/London", 2026, 10, 25},  // a day of 25 hours
        {"America/New_York", 2026, 11, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.month) + "/" + std::to_string(c.day));
        // Must be in force before the first date is built, since the constructor reads its fields
        // as local time.
        testsupport::ZoneScope caseZone(c.zone);
        time_t fivePm = dbDateTime(c.year, c.month, c.day, 17, 0, 0).getStamp();
        time_t run = nextNightlyRun(fivePm);
        // The clocks change in the early hours, so from five in the afternoon it is seven hours to
        // midnight on each of these days: 7 * 3600 + 1 = 25,201 seconds.
        EXPECT_EQ(run - fivePm, 7 * 3600 + 1);
        dbDateTime at(run);
        // The expected day is built at noon, well away from any change of the clocks.
        EXPECT_EQ(at.day(), dbDateTime(c.year, c.month, c.day + 1, 12, 0, 0).day());
        EXPECT_EQ(at.hour() * 3600 + at.minute() * 60 + at.second(), 1);
        // Just before and at midnight: the night that follows.
        EXPECT_EQ(nextNightlyRun(run - 2), run);
        // Asked at the very second of a run, it must give the next night and not the same moment,
        // or the work would start again at once.
        EXPECT_GT(nextNightlyRun(run), run + 23 * 3600);
    }
}

}  // namespace
