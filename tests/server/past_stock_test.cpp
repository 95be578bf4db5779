// The stock of a past moment as "B_STOCK" and the closing stock of "B_PRODUCT" rebuild it from the present
// one: every later movement is taken back by what it moved, an order line by the whole units it took.
#include <algorithm>
#include <climits>
#include <ctime>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "server/rules/stock_moves.h"
#include "tests/server/chain_fixture.h"

namespace {

class PastStock : public ChainTest {
  protected:
    // The stock of X at the moment, at the branch or over all branches (0).
    int16_t stockAt(int32_t branch, int32_t moment) {
        ReplyReader reply(ask(10, text("B_STOCK") + le32(branch) + le32(category) + byte(1) + le32(moment)));
        for (std::string id = reply.text(); !id.empty(); id = reply.text()) {
            const int16_t quantity = reply.int2();
            reply.text();
            reply.text();
            reply.real4();
            if (id == "X001") {
                return quantity;
            }
        }
        ADD_FAILURE() << "no row of X at " << moment;
        return INT16_MIN;
    }

    // "B_PRODUCT" of X at the branch over the period, both ends included: the stock at its end, and what
    // its rows moved.
    struct Movements {
        int32_t closing = 0;
        int32_t moved = 0;
    };
    Movements movementsOf(int32_t branch, int32_t first, int32_t last) {
        ReplyReader reply(ask(10, text("B_PRODUCT") + le32(productX) + le32(branch) + le32(first) + le32(last)));
        Movements m;
        while (reply.int4() != 0 && !reply.hasFailed()) {
            for (int field = 0; field < 4; field++) {
                reply.text();
            }
            m.moved += reply.int2();
            reply.text();
        }
        m.closing = reply.int2();
        expectReadToTheEnd(reply);
        return m;
    }

    // A walk-in order at the branch, dated at the stamp, of one line of X; its oid, 0 when refused.
    int32_t sell(int32_t branch, float quantity, int32_t stamp) {
        SO order = orderOfC();
        order.customer = dbReference<Customer>();
        order.branch = dbReference<Branch>(oid_t(branch));
        order.ar = order.markUse = order.couponUse = 0;
        order.transDate = dbDateTime(time_t(stamp));
        return ReplyReader(orderInsert(order, {line(productX, quantity, 10)})).int4() == stamp ? lastOrder() : 0;
    }
    bool cancel(const char* table, int32_t oid) {
        return status(deleteCommand, text(table) + le32(oid) + le32(admin)) == -1;
    }
    template <class T>
    int32_t stampOf(int32_t oid) {
        return read<T>(oid, [](const T& d) { return d.transDate.getStamp(); });
    }
};

TEST_F(PastStock, SalesOfPartsOfUnitsAreTakenBackByTheUnitsTheyTook) {
    const struct {
        const char* what;
        std::vector<float> sales;
        bool cancelled;
    } cases[] = {
        {"2.5", {2.5f}, false},
        {"2.5, cancelled", {2.5f}, true},
        {"1.5 and 0.5", {1.5f, 0.5f}, false},
        {"0.5", {0.5f}, false},
        {"2", {2}, false},
    };
    // The cases sell an hour apart, the last an hour ago; each notes X at A before and after, and over all
    // branches before.
    const int32_t now = dbDateTime::current().getStamp();
    struct Seen {
        int32_t at;
        int16_t before, after, everywhereBefore;
    };
    std::vector<Seen> seen;
    for (size_t i = 0; i < std::size(cases); i++) {
        Seen s{now - 3600 * int32_t(std::size(cases) - i), state().stockXA, 0, state().stockX};
        for (float quantity : cases[i].sales) {
            const int32_t order = sell(branchA, quantity, s.at);
            ASSERT_NE(order, 0) << cases[i].what;
            if (cases[i].cancelled) {
                ASSERT_TRUE(cancel("SO", order));
            }
        }
        s.after = state().stockXA;
        seen.push_back(s);
    }
    ASSERT_EQ(state().stockXA, 1);  // 10 - 3 - 3 - 1 - 2

    for (size_t i = 0; i < seen.size(); i++) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(stockAt(branchA, seen[i].at - 1), seen[i].before);
        EXPECT_EQ(stockAt(0, seen[i].at - 1), seen[i].everywhereBefore);
        const Movements sold = movementsOf(branchA, seen[i].at, seen[i].at);
        EXPECT_EQ(sold.closing, seen[i].after);
        EXPECT_EQ(sold.closing - sold.moved, seen[i].before);
    }
    // From before the first sale to now: the stock then and every row since make the stock now.
    const Movements all = movementsOf(branchA, seen.front().at - 1, now + 60);
    EXPECT_EQ(all.closing, state().stockXA);
    EXPECT_EQ(all.closing - all.moved, 10);
}

// Random work on X at A and B: orders of parts of units, goods-in, returns, adjustments, transfers and
// cancels. At every moment between two steps each branch's stock, and the chain's, is where the documents
// not cancelled up to then left it.
TEST_F(PastStock, EveryPastMomentAddsUpAfterRandomWork) {
    struct Movement {
        std::string table;
        int32_t oid, branch, at, units;
        int32_t returnedFrom = 0;  // the order a return took goods back from
    };
    std::vector<Movement> moves;
    struct Sale {
        int32_t order, line, left;
    };
    std::vector<Sale> salesAtA;  // the orders at A that goods can be returned from, with what is left
    std::mt19937 random(20261212);
    auto pick = [&random](int n) { return int(random() % uint32_t(n)); };
    const int32_t start = dbDateTime::current().getStamp() - 86400;
    const int steps = 120;
    for (int step = 0; step < steps; step++) {
        const int32_t at = start + 60 * step;
        const int32_t branch = pick(2) == 0 ? branchA : branchB;
        const int32_t other = branch == branchA ? branchB : branchA;
        switch (pick(7)) {
            case 0:
            case 1: {
                const float quantities[] = {0.5f, 1, 1.5f, 2.5f, 3.2f};
                const float quantity = quantities[pick(5)];
                if (int32_t order = sell(branch, quantity, at)) {
                    moves.push_back({"SO", order, branch, at, -unitsTaken(quantity)});
                    if (branch == branchA) {
                        const int32_t line = read<SO>(order, [](const SO& o) { return int32_t(o.items.at(0)->getOid()); });
                        salesAtA.push_back({order, line, unitsTaken(quantity)});
                    }
                }
                break;
            }
            case 2: {
                PO note{};
                note.supplier = dbReference<Supplier>(supplierOid);
                note.branch = dbReference<Branch>(oid_t(branch));
                note.ratio = 1;
                PItem goods;
                goods.product = dbReference<Product>(productX);
                goods.quantity = int16_t(1 + pick(4));
                goods.price = 5;
                const int32_t oid = ReplyReader(ask(insertCommand, document("PO", packed(note), std::vector{goods}))).int4();
                ASSERT_GT(oid, 0);
                moves.push_back({"PO", oid, branch, stampOf<PO>(oid), goods.quantity});
                break;
            }
            case 3: {
                // One unit back from an order of A, to A's return branch B.
                auto open = std::find_if(salesAtA.begin(), salesAtA.end(), [](const Sale& s) { return s.left > 0; });
                if (open == salesAtA.end()) {
                    break;
                }
                SR back{};
                back.so = dbReference<SO>(oid_t(open->order));
                back.refund = 10;
                back.transDate = dbDateTime(time_t(at));
                const Bytes request =
                    document("SR", packed(back), std::vector{SRItem{1, dbReference<SItem>(oid_t(open->line))}}) + text("");
                ASSERT_EQ(ReplyReader(ask(insertCommand, request)).int4(), at);
                int32_t oid = 0;
                forEachStored<SR>([&oid](const SR& r) { oid = std::max(oid, r.oid); });
                moves.push_back({"SR", oid, branchB, at, 1, open->order});
                open->left--;
                break;
            }
            case 4: {
                Stock adjustment{};
                adjustment.product = dbReference<Product>(productX);
                adjustment.branch = dbReference<Branch>(oid_t(branch));
                adjustment.employee = dbReference<Employee>(oid_t(admin));
                adjustment.transDate = dbDateTime(time_t(at));
                adjustment.quantity = int16_t(pick(7) - 3);
                const int32_t oid = status(insertCommand, text("Stock") + packed(adjustment));
                if (oid > 0) {
                    moves.push_back({"Stock", oid, branch, stampOf<Stock>(oid), adjustment.quantity});
                }
                break;
            }
            case 5: {
                Shift transfer{};
                transfer.from = dbReference<Branch>(oid_t(branch));
                transfer.to = dbReference<Branch>(oid_t(other));
                const ShItem moved{int16_t(1 + pick(3)), dbReference<Product>(productX)};
                const int32_t oid = ReplyReader(ask(insertCommand, document("Shift", packed(transfer), std::vector{moved}))).int4();
                if (oid > 0) {
                    moves.push_back({"Shift", oid, branch, stampOf<Shift>(oid), -moved.quantity});
                    moves.push_back({"Shift", oid, other, stampOf<Shift>(oid), moved.quantity});
                }
                break;
            }
            default: {
                if (moves.empty()) {
                    break;
                }
                const Movement chosen = moves[size_t(pick(int(moves.size())))];
                if (cancel(chosen.table.c_str(), chosen.oid)) {
                    std::erase_if(moves, [&](const Movement& m) { return m.table == chosen.table && m.oid == chosen.oid; });
                    for (Sale& s : salesAtA) {
                        if (chosen.table == "SR" && s.order == chosen.returnedFrom) {
                            s.left++;
                        }
                    }
                    std::erase_if(salesAtA, [&](const Sale& s) { return chosen.table == "SO" && s.order == chosen.oid; });
                }
                break;
            }
        }
    }

    auto expected = [&](int32_t branch, int32_t moment) {
        int32_t stock = 10;
        for (const Movement& m : moves) {
            stock += m.branch == branch && m.at <= moment ? m.units : 0;
        }
        return stock;
    };
    const int32_t now = dbDateTime::current().getStamp();
    EXPECT_EQ(expected(branchA, now), state().stockXA);
    EXPECT_EQ(expected(branchB, now), state().stockXB);
    // Each step's minute, then the rest up to now, where the goods-in and transfers are dated.
    for (int step = 0; step <= steps; step++) {
        SCOPED_TRACE(step);
        const int32_t first = start + 60 * step;
        const int32_t last = step < steps ? first + 59 : now;
        EXPECT_EQ(stockAt(branchA, first - 1), expected(branchA, first - 1));
        EXPECT_EQ(stockAt(branchB, first - 1), expected(branchB, first - 1));
        EXPECT_EQ(stockAt(0, first - 1), expected(branchA, first - 1) + expected(branchB, first - 1));
        for (int32_t branch : {branchA, branchB}) {
            const Movements m = movementsOf(branch, first, last);
            EXPECT_EQ(m.closing, expected(branch, last));
            EXPECT_EQ(m.closing - m.moved, expected(branch, first - 1));
        }
    }
}

}  // namespace
