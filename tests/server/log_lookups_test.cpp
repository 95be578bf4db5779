// The server's own tables of the log of lowered prices by order, of the goods-in notes by payment date and
// of the highest purchase order number: the branch report of lowered prices, the notes that the turnover
// reports count unpaid and the number of a new purchase order are what a walk through the whole log, every
// note or every purchase order gave, after every command that changes them; and they take the same work
// whatever the history holds.
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "server/core/goods_in_payments.h"
#include "server/core/kept_table.h"
#include "server/core/lowered_prices.h"
#include "server/core/purchase_numbers.h"
#include "server/core/report_support.h"
#include "server/reports/reports.h"
#include "server/reports/turnover.h"
#include "server/shell/clear_data.h"
#include "tests/server/chain_fixture.h"

namespace {

class LogLookups : public ChainTest {
  protected:
    // The reply of the report to the request that follows its name.
    static Bytes reportReply(void (*report)(WWWconnection&), const Bytes& body) {
        WWWconnection con;
        con.replaceReceived(body.data(), body.size());
        report(con);
        const unsigned char* reply = reinterpret_cast<const unsigned char*>(con.getReplyBuffer());
        return Bytes(reply, reply + con.getReplyLength());
    }

    // A walk-in order at the branch paid in cash, a line of S at each price; its oid.
    int32_t take(int32_t branch, const std::vector<float>& prices) {
        SO o{};
        o.transDate = dbDateTime(0);
        o.branch = dbReference<Branch>(oid_t(branch));
        o.payment = o.payment2 = dbReference<PaymentMethod>(cashMethod);
        std::vector<SItem> lines;
        for (float price : prices) {
            lines.push_back(line(productS, 1, price));
        }
        EXPECT_GT(ReplyReader(orderInsert(o, lines)).int4(), 0);
        return lastOrder();
    }
    // The order saved again with its lines at the prices: each line at a lower price than before logs it.
    void saveAgain(int32_t order, const std::vector<float>& prices) {
        SO o = read<SO>(order, [](const SO& s) { return s; });
        o.couponDiscount = 0;
        std::vector<SItem> lines;
        for (float price : prices) {
            lines.push_back(line(productS, 1, price));
        }
        EXPECT_EQ(ask(updateCommand, text("SO") + le32(order) + orderBody(o, lines)), le32(-1));
    }

    // Of each row of the lowered prices of the branch over every date: its order, and the prices before and
    // after.
    std::vector<std::tuple<std::string, std::string, std::string> > loweredRows(int32_t branch) {
        std::vector<std::tuple<std::string, std::string, std::string> > rows;
        withDatabase([&] {
            ReplyReader reply(reportReply(loweredPricesReport, le32(branch) + le32(0) + le32(INT32_MAX)));
            for (std::string order = reply.text(); !order.empty(); order = reply.text()) {
                for (int i = 0; i < 9; i++) {
                    reply.text();
                }
                const std::string before = reply.text();
                rows.emplace_back(order, before, reply.text());
            }
        });
        return rows;
    }
    // The same as the report found them walking the whole log: the changes of the branch's orders not
    // cancelled, by the orders' numbers, those of one number as they were logged.
    std::vector<std::tuple<std::string, std::string, std::string> > loweredAsWalked(int32_t branch) {
        struct change {
            int32_t orderId;
            std::tuple<std::string, std::string, std::string> row;
        };
        std::vector<change> changes;
        withDatabase([&] {
            dbCursor<SOUpdate> log;
            dbCursor<SO> orders;
            dbCursor<SItem> lines;
            for (SOUpdate* u = log.selectAll() > 0 ? log.get() : nullptr; u != nullptr; u = log.next()) {
                const SO* order = u->so.getOid() != 0 ? orders.at(u->so) : nullptr;
                if (order == nullptr || order->cancel || int32_t(order->branch.getOid()) != branch) {
                    continue;
                }
                changes.push_back({order->id, {std::to_string(u->so.getOid()), amountText(lines.at(u->fromItem)->price),
                                               amountText(lines.at(u->toItem)->price)}});
            }
        });
        std::stable_sort(changes.begin(), changes.end(),
                         [](const change& a, const change& b) { return a.orderId < b.orderId; });
        std::vector<std::tuple<std::string, std::string, std::string> > rows;
        for (const change& c : changes) {
            rows.push_back(c.row);
        }
        return rows;
    }

    // A goods-in note at the branch of a unit of X at the price, stored by the command; its oid.
    int32_t receive(int32_t branch, float price) {
        PO note{};
        note.supplier = dbReference<Supplier>(supplierOid);
        note.branch = dbReference<Branch>(oid_t(branch));
        note.ratio = 1;
        PItem received;
        received.product = dbReference<Product>(oid_t(productX));
        received.quantity = 1;
        received.price = price;
        const int32_t oid = ReplyReader(ask(insertCommand, document("PO", packed(note), std::vector{received}))).int4();
        EXPECT_GT(oid, 0);
        return oid;
    }
    // What the turnover figures count of the notes not paid now at A and at B, of every branch and then of
    // A alone.
    std::vector<double> unpaidFigures() {
        std::vector<double> figures;
        withDatabase([&] {
            const TableOrder<Branch> branches;
            const BranchPosition positionOf = [&branches](const dbReference<Branch>& b) { return branches.positionOf(b); };
            for (int32_t only : {0, branchA}) {
                const std::vector<TurnoverFigures> all = turnoverOf(ReportPeriod{}, branches.size(), positionOf, only);
                for (int32_t branch : {branchA, branchB}) {
                    figures.push_back(all[size_t(positionOf(dbReference<Branch>(oid_t(branch))))].unpaidGoodsIn);
                }
            }
        });
        return figures;
    }
    // The notes that the turnover reports counted unpaid, walking every note: not cancelled, never paid
    // (stamp 0) or to be paid later than now, as they were stored.
    std::vector<oid_t> unpaidAsWalked() {
        std::vector<oid_t> notes;
        withDatabase([&] {
            const int32_t now = dbDateTime::current().getStamp();
            dbCursor<PO> cursor;
            for (PO* n = cursor.selectAll() > 0 ? cursor.get() : nullptr; n != nullptr; n = cursor.next()) {
                if (!n->cancel && (n->payDate.getStamp() == 0 || n->payDate.getStamp() > now)) {
                    notes.push_back(cursor.currentReference().getOid());
                }
            }
        });
        return notes;
    }
    std::vector<oid_t> unpaidNow() {
        std::vector<oid_t> notes;
        withDatabase([&] {
            for (const dbReference<PO>& note : goodsInUnpaidAt(dbDateTime::current())) {
                notes.push_back(note.getOid());
            }
        });
        return notes;
    }
    int32_t setPaymentDate(int32_t note, int32_t stamp) {
        return status(updateCommand, text("PO") + le32(note) + le32(stamp));
    }

    // The number of a new purchase order as the sort of every purchase order by number gave it.
    static int32_t purchaseNumberAsSorted() {
        dbCursor<Purchase> purchases;
        return purchases.selectByCondition("order by id desc") == 0 ? 10000 : int32_t(uint32_t(purchases->id) + 1);
    }
    // A purchase order of the number stored straight into the database, as an earlier build or a restore may
    // hold it; the server's table of the highest number is filled anew.
    void storePurchaseNumbered(int32_t number) {
        withDatabase([number] {
            Purchase order{};
            order.id = number;
            insert(order);
            emptyKeptTable<PurchaseNumbering>();
            keepPurchaseNumberingFilled();
        });
    }
};

// Orders saved again at lower prices, one of them twice with the other's changes between; an order of the
// other branch; an order given the number of another of its branch; an order cancelled; the business data
// cleared: after each step the report of lowered prices of each branch lists what the walk through the log
// listed, and the server's table holds what a table filled anew holds.
TEST_F(LogLookups, TheLoweredPricesAreThoseTheWalkThroughTheLogFound) {
    int32_t first = 0, second = 0;
    const struct {
        const char* what;
        std::function<void()> step;
    } steps[] = {
        {"orders saved again at lower prices", [&] {
             first = take(branchA, {100, 90});
             second = take(branchA, {50});
             saveAgain(first, {80, 70});
             saveAgain(second, {40});
         }},
        {"the first order lowered again", [&] { saveAgain(first, {60, 65}); }},
        {"an order of the other branch lowered", [&] { saveAgain(take(branchB, {30}), {20}); }},
        {"an order numbered as the first, lowered", [&] {
             const int32_t same = take(branchA, {45, 44});
             withDatabase([&] {
                 dbCursor<SO> orders(dbCursorForUpdate);
                 orders.at(dbReference<SO>(oid_t(same)))->id = read<SO>(first, [](const SO& o) { return o.id; });
                 orders.update();
             });
             saveAgain(same, {43, 42});
             saveAgain(first, {55, 60});
         }},
        {"an order cancelled", [&] { EXPECT_EQ(status(deleteCommand, text("SO") + le32(second) + le32(admin)), -1); }},
        {"the business data cleared, an order lowered after it", [&] {
             ServerLog log;
             EXPECT_TRUE(clearBusinessData(log));
             saveAgain(take(branchA, {10}), {9});
         }},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.step();
        for (int32_t branch : {branchA, branchB}) {
            EXPECT_EQ(loweredRows(branch), loweredAsWalked(branch)) << "branch " << branch;
        }
        expectKeptAsFilledAnew(
            [] {
                return sortedOfStored<LoweredPrice>(
                    [](const LoweredPrice& e) { return std::pair(e.change.getOid(), e.orderTurn); });
            },
            forgetLoweredPrices, keepLoweredPricesFilled);
    }
}

// Notes stored, paid in the past, to be paid later, paid again, paid in the second the figures are asked
// (the tests' clock stands still), cancelled, at both branches; the business data cleared: after each step
// the notes counted unpaid are those the walk through every note counted, in the order they were stored,
// and the turnover figures add them up as it did.
TEST_F(LogLookups, TheUnpaidGoodsInAreThoseTheWalkThroughEveryNoteFound) {
    const int32_t now = dbDateTime::current().getStamp();
    int32_t first = 0, second = 0, third = 0;
    const struct {
        const char* what;
        std::function<void()> step;
        std::vector<double> figures;  // unpaidFigures(): A and B of every branch, then of A alone
    } steps[] = {
        {"notes stored at both branches", [&] {
             first = receive(branchA, 10);
             second = receive(branchB, 20);
             third = receive(branchA, 40);
         }, {50, 20, 50, 0}},
        {"a note paid, one to be paid later", [&] {
             EXPECT_EQ(setPaymentDate(first, now - 86400), -1);
             EXPECT_EQ(setPaymentDate(third, now + 86400), -1);
         }, {40, 20, 40, 0}},
        {"the notes' payments moved", [&] {
             EXPECT_EQ(setPaymentDate(first, now + 86400), -1);
             EXPECT_EQ(setPaymentDate(third, 0), -1);
             EXPECT_EQ(setPaymentDate(second, now - 60), -1);
         }, {50, 0, 50, 0}},
        {"a note paid in the very second the figures are asked", [&] { EXPECT_EQ(setPaymentDate(second, now), -1); },
         {50, 0, 50, 0}},
        {"a note cancelled", [&] { EXPECT_EQ(status(deleteCommand, text("PO") + le32(first) + le32(admin)), -1); },
         {40, 0, 40, 0}},
        {"the business data cleared, a note stored after it", [&] {
             ServerLog log;
             EXPECT_TRUE(clearBusinessData(log));
             receive(branchB, 5);
         }, {0, 5, 0, 0}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.step();
        EXPECT_EQ(unpaidNow(), unpaidAsWalked());
        EXPECT_EQ(unpaidFigures(), s.figures);
        // The notes in the order of their turns, each with its payment date; a filling numbers the turns anew.
        expectKeptAsFilledAnew(
            [] {
                std::vector<std::pair<oid_t, int64_t> > notes;
                for (const auto& [turn, note, paid] : sortedOfStored<GoodsInPayment>([](const GoodsInPayment& e) {
                         return std::tuple(uint32_t(e.payTurn), oid_t(e.of), e.payTurn >> 32);
                     })) {
                    if (note != 0) {
                        notes.emplace_back(note, paid);
                    }
                }
                return notes;
            },
            forgetGoodsInPayments, keepGoodsInPaymentsFilled);
    }
}

// A new purchase order is numbered after the highest number as the sort of every purchase order numbered
// it: the first 10000, after those the commands numbered, after a higher one stored straight into the
// database, not after a lower or negative one, and after the highest number of all when it wraps.
TEST_F(LogLookups, APurchaseOrderIsNumberedAsTheSortOfEveryPurchaseOrderNumberedIt) {
    auto placed = [this] {
        ReplyReader reply(ask(insertCommand, purchaseOf({{productX, 1}})));
        EXPECT_GT(reply.int4(), 0);
        return reply.text();
    };
    const struct {
        const char* what;
        std::function<void()> step;
        const char* number;  // of the purchase order placed after the step
    } steps[] = {
        {"none yet", [] {}, "10000"},
        {"one placed", [] {}, "10001"},
        {"a higher number stored", [&] { storePurchaseNumbered(20000); }, "20001"},
        {"a lower and a negative number stored", [&] {
             storePurchaseNumbered(15000);
             storePurchaseNumbered(-5);
         }, "20002"},
        {"the highest number there is stored", [&] { storePurchaseNumbered(INT32_MAX); }, "-2147483648"},
        {"numbered again after the highest", [] {}, "-2147483648"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.step();
        int32_t sorted = 0;
        withDatabase([&sorted] { sorted = purchaseNumberAsSorted(); });
        EXPECT_EQ(std::to_string(sorted), s.number);
        EXPECT_EQ(placed(), s.number);
    }
}

// The report of lowered prices of a day of the branch, the unpaid notes' figures of the turnover reports and
// the number of a new purchase order take the same work with 200 other orders lowered, notes paid and
// cancelled, and purchase orders, as with 10.
TEST_F(LogLookups, TheLogsAreReadByWhatTheRequestNamesWhateverTheHistory) {
    const int32_t today = dbDateTime::current().getStamp();
    const int32_t lowered = take(branchA, {20});
    saveAgain(lowered, {10});
    receive(branchA, 7);
    int32_t next = 0;
    // `count` orders of B lowered a year ago, notes paid and cancelled, and purchase orders, all stored
    // straight into the database; the server's own tables are filled anew.
    auto addHistory = [&](int count) {
        withDatabase([&] {
            for (int i = 0; i < count; i++, next++) {
                SO order{};
                order.transDate = dbDateTime(time_t(today - 365 * 86400 + next));
                order.branch = dbReference<Branch>(branchB);
                const dbReference<SItem> was = insert(line(productS, 1, 20));
                const dbReference<SItem> is = insert(line(productS, 1, 10));
                order.items.append(is);
                SOUpdate change{};
                change.so = insert(order);
                change.fromItem = was;
                change.toItem = is;
                insert(change);
                PO paid{};
                paid.branch = dbReference<Branch>(branchA);
                paid.payDate = dbDateTime(time_t(today - 86400));
                paid.cancel = i % 2 == 0;
                insert(paid);
                Purchase placed{};
                placed.id = 10000 + next;
                insert(placed);
            }
            forgetLoweredPrices();
            forgetGoodsInPayments();
            emptyKeptTable<PurchaseNumbering>();
            keepLoweredPricesFilled();
            keepGoodsInPaymentsFilled();
            keepPurchaseNumberingFilled();
        });
    };
    const Bytes ofToday = le32(branchA) + le32(today - 86400) + le32(today + 86400);
    const struct {
        const char* what;
        std::function<void()> work;
    } requests[] = {
        {"the lowered prices of a day of the branch", [&] {
             EXPECT_NE(ReplyReader(reportReply(loweredPricesReport, ofToday)).text(), "");
         }},
        {"the notes not paid", [&] { EXPECT_EQ(goodsInUnpaidAt(dbDateTime::current()).size(), 1u); }},
        {"the number of a new purchase order", [] { EXPECT_GE(nextPurchaseNumber(), 10010); }},
    };
    expectWorkWhateverTheHistory(requests, addHistory);
}

}  // namespace
