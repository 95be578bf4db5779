// The reports that find orders through the indexes of the order's customer and of what it owes answer as
// a reading of every order does, after orders are taken, advanced, moved to another customer, paid and
// cancelled over the protocol: the customer statements, the branch's orders not complete and what the
// branch is owed over all dates.
#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "server/core/open_orders.h"
#include "tests/server/chain_fixture.h"

namespace {

class OrderIndexReports : public ChainTest {
  protected:
    struct Statement {
        const char* name;
        float SO::*first;
        float SO::*second;
    };
    static constexpr Statement statements[] = {
        {"SO_CUSTOMER_AR", &SO::ar, &SO::pay},
        {"SO_CUSTOMER_COUPON", &SO::couponValue, &SO::couponUse},
        {"SO_CUSTOMER_MARK", &SO::mark, &SO::markUse},
    };

    Bytes report(const Bytes& body) { return ask(10, body); }

    // The oids of the statement's rows, in their order.
    std::vector<std::string> statementRows(const Statement& s, int32_t customer) {
        ReplyReader reply(report(text(s.name) + le32(customer)));
        std::vector<std::string> oids;
        for (std::string oid = reply.text(); !oid.empty() && !reply.hasFailed(); oid = reply.text()) {
            oids.push_back(oid);
            for (int i = 0; i < 4; i++) {
                reply.text();
            }
        }
        return oids;
    }
    // The same read from every order: the customer's not cancelled with an amount, by date, then number.
    std::vector<std::string> statementRead(const Statement& s, int32_t customer) {
        std::vector<SO> kept;
        forEachStored<SO>([&](const SO& o) {
            if (int32_t(o.customer.getOid()) == customer && !o.cancel && (o.*s.first != 0 || o.*s.second != 0)) {
                kept.push_back(o);
            }
        });
        std::sort(kept.begin(), kept.end(), [](const SO& a, const SO& b) {
            return a.transDate.getStamp() != b.transDate.getStamp() ? a.transDate.getStamp() < b.transDate.getStamp()
                                                                    : a.id < b.id;
        });
        std::vector<std::string> oids;
        for (const SO& o : kept) {
            oids.push_back(std::to_string(o.oid));
        }
        return oids;
    }

    // "累計尚欠" of the branch's takings today.
    double owedReport(int32_t branch) {
        ReplyReader reply(report(text("B_TODAY") + le32(branch)));
        for (std::string label = reply.text(); !label.empty() && !reply.hasFailed(); label = reply.text()) {
            std::string value = reply.text();
            if (label == "累計尚欠") {
                value.erase(std::remove(value.begin(), value.end(), ','), value.end());
                return std::stod(value);
            }
        }
        return NAN;
    }
    double owedRead(int32_t branch) {
        double owed = 0;
        forEachStored<SO>([&](const SO& o) {
            owed += int32_t(o.branch.getOid()) == branch && !o.cancel ? o.ar : 0;
        });
        return owed;
    }

    // The numbers of the branch's orders not complete.
    std::multiset<std::string> openReport(int32_t branch) {
        ReplyReader reply(report(text("B_SO_NO_COMPLETE") + le32(branch) + le32(0) + le32(0)));
        std::multiset<std::string> numbers;
        for (std::string date = reply.text(); !date.empty() && !reply.hasFailed(); date = reply.text()) {
            numbers.insert(reply.text());
            reply.text();
            for (int32_t n = reply.int4() * 4; n > 0; n--) {
                reply.text();
            }
        }
        return numbers;
    }
    std::multiset<std::string> openRead(int32_t branch) {
        std::multiset<std::string> numbers;
        withDatabase([&] {
            dbCursor<SO> orders;
            dbCursor<SItem> lines;
            orders.selectAll();
            for (SO* o = orders.get(); o != nullptr; o = orders.next()) {
                size_t waiting = 0;
                for (uint32_t i = 0; i < o->items.length(); i++) {
                    waiting += lines.at(*o->items.at(i))->status == 0 ? 1 : 0;
                }
                if (int32_t(o->branch.getOid()) == branch && !o->cancel && waiting != 0 && waiting != o->items.length()) {
                    numbers.insert((branch == branchA ? "A" : "B") + std::to_string(o->id));
                }
            }
        });
        return numbers;
    }

    void expectReportsAsRead() {
        for (int32_t customer : {customerC, customerD}) {
            for (const Statement& s : statements) {
                EXPECT_EQ(statementRows(s, customer), statementRead(s, customer)) << s.name << " of " << customer;
            }
        }
        for (int32_t branch : {branchA, branchB}) {
            EXPECT_NEAR(owedReport(branch), owedRead(branch), 0.001) << "branch " << branch;
        }
        for (int32_t branch : {branchA, branchB}) {
            EXPECT_EQ(openReport(branch), openRead(branch)) << "branch " << branch;
        }
    }

    // An order of the customer (0: none) at A of two service lines of 150 in all, paid in cash or, as the
    // counter takes no part payment of an order that owes, owed whole.
    SO order(int32_t customer, bool owes) {
        SO o{};
        o.transDate = dbDateTime(0);
        o.customer = dbReference<Customer>(oid_t(customer));
        o.branch = dbReference<Branch>(branchA);
        o.payment = o.payment2 = dbReference<PaymentMethod>(cashMethod);
        o.receive1 = owes ? 0 : 150;
        o.ar = owes ? 150 : 0;
        return o;
    }
    std::vector<SItem> lines() const { return {line(productS, 1, 100), line(productS, 1, 50)}; }

    // Saves the order again as the counter program does: with the number and date it read.
    void saveAgain(int32_t oid, SO o, std::vector<SItem> with = {}) {
        o.id = read<SO>(oid, [](const SO& stored) { return stored.id; });
        o.transDate = read<SO>(oid, [](const SO& stored) { return stored.transDate; });
        if (with.empty()) {
            with = lines();
        }
        EXPECT_EQ(ask(updateCommand, text("SO") + le32(oid) + orderBody(o, with)), le32(-1));
    }
    // Moves the line (0: every line) of the order of that number on to the status.
    void advance(int32_t number, int32_t line, int status) {
        // -1, or -4 when the order is ready
        EXPECT_NE(ReplyReader(ask(updateCommand, text("SO_Status") + le32(number) + le32(line) + byte(status) + text("")))
                      .int4(),
                  -2);
    }

    int32_t customerD = 0;
};

TEST_F(OrderIndexReports, ReportsFollowOrdersTakenAdvancedMovedPaidAndCancelled) {
    Customer d;
    d.id = "D1";
    d.name = "李先生";
    d.balance = 10;
    customerD = store(d);

    // 1500 of C owes 120, used 30 of stored value and 5 points; 1501 of C paid 10 of C's old debt and earned
    // a point; 1502 of D owes 150.
    SO first = order(customerC, true);
    first.ar -= 30;
    first.couponUse = 30;
    first.markUse = 5;
    SO second = order(customerC, false);
    second.receive1 += 10;
    second.pay = 10;
    second.mark = 1;
    SO third = order(customerD, true);
    int32_t oids[3] = {};
    for (auto [taken, oid] : {std::pair{&first, &oids[0]}, std::pair{&second, &oids[1]}, std::pair{&third, &oids[2]}}) {
        ASSERT_GT(ReplyReader(orderInsert(*taken, lines())).int4(), 0);
        *oid = lastOrder();
    }
    std::vector<SItem> firstLines = lines();
    const struct {
        const char* what;
        std::function<void()> step;
    } steps[] = {
        {"taken", [] {}},
        {"a line of 1500 done", [&] { advance(1500, 1, 1); }},
        // A line added takes the status of the new line before it.
        {"1500 saved with a line more", [&] {
             firstLines.push_back(line(productS, 1, 0));
             saveAgain(oids[0], first, firstLines);
         }},
        {"1501 moved to D", [&] {
             second.customer = dbReference<Customer>(oid_t(customerD));
             saveAgain(oids[1], second);
         }},
        {"1500 paid", [&] {
             first.receive1 += first.ar;
             first.ar = 0;
             saveAgain(oids[0], first, firstLines);
         }},
        {"1500 done", [&] { advance(1500, 0, 3); }},
        {"a line of 1500 back at the first status", [&] { advance(1500, 3, 0); }},
        {"a line of 1502 done", [&] { advance(1502, 2, 1); }},
        {"1502 moved to B", [&] {
             third.branch = dbReference<Branch>(branchB);
             saveAgain(oids[2], third);
         }},
        {"a line of 1502 back at the first status", [&] { advance(1502, 2, 0); }},
        {"a line of 1502 done again", [&] { advance(1502, 1, 2); }},
        {"1501 cancelled", [&] { EXPECT_EQ(ask(deleteCommand, text("SO") + le32(oids[1]) + le32(admin)), le32(-1)); }},
        {"1502 given to C", [&] {
             third.customer = dbReference<Customer>(oid_t(customerC));
             saveAgain(oids[2], third);
         }},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.step();
        expectReportsAsRead();
    }
    EXPECT_EQ(statementRows(statements[0], customerC), (std::vector<std::string>{std::to_string(oids[2])}));
    EXPECT_EQ(openReport(branchA), std::multiset<std::string>{"A1500"});
    EXPECT_EQ(openReport(branchB), std::multiset<std::string>{"B1502"});
}

// The server's own table of the orders not complete, once the first list has filled it, holds each order
// under its branch and its oid exactly while the order is not complete: it follows an order taken,
// advanced, done, back at the first status, saved at another branch and cancelled.
TEST_F(OrderIndexReports, TheTableOfOrdersNotCompleteFollowsEachStep) {
    typedef std::set<std::pair<int32_t, int32_t> > Rows;  // the order's oid and its branch
    auto tableRows = [this] {
        Rows rows;
        size_t count = 0;
        forEachStored<OpenOrder>([&](const OpenOrder& o) {
            if (o.so.getOid() != 0) {
                EXPECT_EQ(uint32_t(o.branchOrder), o.so.getOid());
                rows.emplace(int32_t(o.so.getOid()), int32_t(o.branchOrder >> 32));
                count++;
            }
        });
        EXPECT_EQ(count, rows.size()) << "an order twice";
        return rows;
    };
    EXPECT_TRUE(openReport(branchA).empty());
    int32_t oids[2] = {};
    for (int32_t& oid : oids) {
        ASSERT_GT(ReplyReader(orderInsert(order(customerC, false), lines())).int4(), 0);
        oid = lastOrder();
    }
    SO second = order(customerC, false);
    const struct {
        const char* what;
        std::function<void()> step;
        Rows rows;
    } steps[] = {
        {"taken", [] {}, {}},
        {"a line of 1500 done", [&] { advance(1500, 1, 1); }, {{oids[0], branchA}}},
        {"1500 done", [&] { advance(1500, 2, 1); }, {}},
        {"a line of 1500 back at the first status", [&] { advance(1500, 2, 0); }, {{oids[0], branchA}}},
        {"a line of 1501 done", [&] { advance(1501, 1, 2); }, {{oids[0], branchA}, {oids[1], branchA}}},
        {"1501 saved at B", [&] {
             second.branch = dbReference<Branch>(branchB);
             saveAgain(oids[1], second);
         },
         {{oids[0], branchA}, {oids[1], branchB}}},
        {"1500 cancelled", [&] { EXPECT_EQ(ask(deleteCommand, text("SO") + le32(oids[0]) + le32(admin)), le32(-1)); },
         {{oids[1], branchB}}},
        {"1501 done", [&] { advance(1501, 0, 3); }, {}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.step();
        EXPECT_EQ(tableRows(), s.rows);
    }
}

// Orders of one second come in the order of their numbers, whatever the order in which the date's index
// holds them: the balances the counter program works back from the customer's figure are those the
// customer had.
TEST_F(OrderIndexReports, StatementRowsOfOneSecondComeByNumber) {
    int32_t oids[3] = {};
    for (int32_t& oid : oids) {
        ASSERT_GT(ReplyReader(orderInsert(order(customerC, true), lines())).int4(), 0);
        oid = lastOrder();
    }
    const dbDateTime second(2026, 3, 2, 10, 0, 0);
    withDatabase([&] {
        for (int32_t oid : oids) {
            dbCursor<SO> orders(dbCursorForUpdate);
            orders.at(dbReference<SO>(oid_t(oid)))->transDate = second;
            orders.update();
        }
    });
    EXPECT_EQ(statementRows(statements[0], customerC),
              (std::vector<std::string>{std::to_string(oids[0]), std::to_string(oids[1]), std::to_string(oids[2])}));
}

// A product's sales at a branch come from the server's table of the orders under their branch and date,
// filled at the first report: the rows follow orders taken after it, saved again at another branch or with
// another date, and cancelled, as a reading of every order finds them.
TEST_F(OrderIndexReports, AProductsSalesFollowOrdersTakenMovedRedatedAndCancelled) {
    int32_t from = 0, to = 0;
    // The oid of each row of the service's sales at the branch over the period: one a line.
    auto salesReport = [&](int32_t branch) {
        ReplyReader reply(report(text("B_PRODUCT_SO") + le32(productS) + le32(branch) + le32(from) + le32(to)));
        std::multiset<std::string> rows;
        while (reply.int4() != 0 && !reply.hasFailed()) {
            for (int i = 0; i < 5; i++) {
                reply.text();
            }
            rows.insert(reply.text());
        }
        return rows;
    };
    auto salesRead = [&](int32_t branch) {
        std::multiset<std::string> rows;
        withDatabase([&] {
            dbCursor<SO> orders;
            dbCursor<SItem> lines;
            orders.selectAll();
            for (SO* o = orders.get(); o != nullptr; o = orders.next()) {
                int32_t stamp = o->transDate.getStamp();
                if (int32_t(o->branch.getOid()) == branch && !o->cancel && stamp >= from && stamp <= to) {
                    for (uint32_t i = 0; i < o->items.length(); i++) {
                        if (int32_t(lines.at(*o->items.at(i))->product.getOid()) == productS) {
                            rows.insert(std::to_string(o->oid));
                        }
                    }
                }
            }
        });
        return rows;
    };
    EXPECT_TRUE(salesReport(branchA).empty());

    int32_t oids[2] = {};
    SO taken[2] = {order(customerC, false), order(0, false)};
    for (int i = 0; i < 2; i++) {
        ASSERT_GT(ReplyReader(orderInsert(taken[i], lines())).int4(), 0);
        oids[i] = lastOrder();
    }
    const dbDateTime date = read<SO>(oids[0], [](const SO& stored) { return stored.transDate; });
    from = date.getStamp() - 86400;
    to = date.getStamp() + 86400;
    auto saveAgain = [&](int i) {
        taken[i].id = read<SO>(oids[i], [](const SO& stored) { return stored.id; });
        EXPECT_EQ(ask(updateCommand, text("SO") + le32(oids[i]) + orderBody(taken[i], lines())), le32(-1));
    };
    // Each order has two lines of the service.
    const struct {
        const char* what;
        std::function<void()> step;
        size_t atA, atB;
    } steps[] = {
        {"both taken at A", [] {}, 4, 0},
        {"the second moved to B", [&] {
             taken[1].transDate = date;
             taken[1].branch = dbReference<Branch>(branchB);
             saveAgain(1);
         }, 2, 2},
        {"the first dated two days later", [&] {
             taken[0].transDate = dbDateTime(time_t(date.getStamp() + 2 * 86400));
             saveAgain(0);
         }, 0, 2},
        {"the second cancelled", [&] { EXPECT_EQ(ask(deleteCommand, text("SO") + le32(oids[1]) + le32(admin)), le32(-1)); },
         0, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.step();
        EXPECT_EQ(salesRead(branchA).size(), s.atA);
        EXPECT_EQ(salesRead(branchB).size(), s.atB);
        for (int32_t branch : {branchA, branchB}) {
            EXPECT_EQ(salesReport(branch), salesRead(branch)) << "branch " << branch;
        }
    }
}

}  // namespace
