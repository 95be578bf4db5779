// The server's own table of the goods moved at each branch: after every command that stores, saves again or
// cancels an order, a goods-in or a transfer, and after the clear, the last movement of each product at
// each branch, and the rows of the reports of unsold and unmoved stock, are those of a walk through every
// document of the branch, and the reports take the same work whatever the branch's history.
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "server/core/branch_movements.h"
#include "server/core/server_log.h"
#include "server/reports/reports.h"
#include "server/shell/clear_data.h"
#include "tests/server/chain_fixture.h"

namespace {

// Replays a history of commands and, after each step, checks the kept table of last movements
// against answers worked out from the stored documents alone. The walk reads orders, goods-in and
// transfers directly and never looks at the table, so the two sides can only agree if the commands
// kept the table right. Both stock reports are called as plain functions and their replies decoded
// into rows. A second test adds ever older documents and has the reports' work compared. Both
// tests need the extra product set up here, which starts without any document.
class BranchMovements : public ChainTest {
  protected:
    // The base set-up has to run first, because the lines of Q refer to branchA and branchB. Q has
    // 3 pieces at each branch and 6 in all, so it counts as in stock from the first step on,
    // though nothing has moved it yet.
    void SetUp() override {
        ChainTest::SetUp();
        Product q = product("Q001", "未動");
        q.quantity = 6;
        withDatabase([&] {
            q.branchInfos.append(insert(BranchInfo{dbReference<Branch>(branchA), 3, 0, 0, 0, 0}));
            q.branchInfos.append(insert(BranchInfo{dbReference<Branch>(branchB), 3, 0, 0, 0, 0}));
        });
        productQ = store(q);
    }

    // The newest date of the product's lines among the branch's documents, as the reports' algorithm walks
    // every order ("branch="), and with `anyMovement` every goods-in ("branch=") and transfer ("to=" or
    // "from="), cancelled ones too; 0 when none is later than 1970.
    static int32_t walked(int32_t branch, int32_t product, bool anyMovement) {
        // Starting from 0 with a strict comparison makes 0 the answer for a product without any
        // movement, which is how the reports date it too.
        int32_t last = 0;
        // One generic walk serves the three kinds of document: the caller names the array of lines
        // and one or more branch fields. The result gathers in `last` across calls, so goods-in
        // and transfers can only raise the date found among the orders.
        auto note = [&]<class Document, class Line, class... Branches>(
                        dbCursor<Document>& documents, dbArray<dbReference<Line> > Document::*lines, Branches... branchesOf) {
            // The loop below reads the current record before it first moves on, so an empty table
            // has to leave here.
            if (documents.selectAll() == 0) {
                return;
            }
            do {
                // The fold is true when at least one of the named fields holds the branch; a
                // transfer therefore counts at its sending and at its receiving branch alike. The
                // cancel mark is not looked at.
                if (((int32_t((documents.get()->*branchesOf).getOid()) == branch) || ...)) {
                    const int32_t date = documents->transDate.getStamp();
                    const auto& items = documents.get()->*lines;
                    for (uint32_t i = 0; i < items.length(); i++) {
                        dbCursor<Line> line;
                        if (int32_t(line.at(*items.at(i))->product.getOid()) == product && last < date) {
                            last = date;
                        }
                    }
                }
            } while (documents.next() != nullptr);
        };
        dbCursor<SO> orders;
        note(orders, &SO::items, &SO::branch);
        if (anyMovement) {
            dbCursor<PO> notes;
            note(notes, &PO::pItems, &PO::branch);
            dbCursor<Shift> transfers;
            note(transfers, &Shift::items, &Shift::from, &Shift::to);
        }
        return last;
    }

    // The report's rows: each product's name and the stamp of its last movement.
    static std::vector<std::pair<std::string, int32_t> > reported(void (*report)(WWWconnection&), int32_t branch,
                                                                  int32_t before) {
        const Bytes body = le32(branch) + le32(before);
        WWWconnection con;
        con.replaceReceived(body.data(), body.size());
        report(con);
        const unsigned char* reply = reinterpret_cast<const unsigned char*>(con.getReplyBuffer());
        ReplyReader reader(Bytes(reply, reply + con.getReplyLength()));
        std::vector<std::pair<std::string, int32_t> > rows;
        // Each row opens with the category, which is read here only to tell a row from the end: an
        // empty text closes the reply. The quantity and the amount must still be read, or the next
        // row would start at the wrong byte.
        while (!reader.text().empty()) {
            const std::string name = reader.text();
            rows.emplace_back(name, reader.int4());
            reader.int2();
            reader.real4();
        }
        return rows;
    }

    int32_t productQ = 0;
};

// The steps build on each other and on the oids in `older` and `newer`, so their order is part of
// the test. Each one is followed by the full comparison.
TEST_F(BranchMovements, TheLastMovementsAnswerAsTheWalkThroughEveryDocument) {
    const int32_t second = 1700000000;
    // These orders have no customer and move no money, so `balanced` leaves the header as it is
    // and no remark is sent after the lines.
    auto take = [&](int32_t branch, int32_t date, const std::vector<int32_t>& products) {
        SO o{};
        o.transDate = dbDateTime(time_t(date));
        o.branch = dbReference<Branch>(oid_t(branch));
        o.payment = o.payment2 = dbReference<PaymentMethod>(cashMethod);
        std::vector<SItem> lines;
        for (int32_t p : products) {
            lines.push_back(line(p, 1, 10));
        }
        EXPECT_GT(ReplyReader(orderInsert(o, lines)).int4(), 0);
        return lastOrder();
    };
    // Starts from the stored header, so that only the date and the lines change. The lines sent
    // replace the former ones, which is how a product can drop out of an order.
    auto saveAgain = [&](int32_t order, int32_t date, const std::vector<int32_t>& products) {
        SO o = read<SO>(order, [](const SO& s) { return s; });
        o.transDate = dbDateTime(time_t(date));
        o.couponDiscount = 0;
        std::vector<SItem> lines;
        for (int32_t p : products) {
            lines.push_back(line(p, 1, 10));
        }
        EXPECT_EQ(ask(updateCommand, text("SO") + le32(order) + orderBody(o, lines)), le32(-1));
    };
    auto move = [&](int32_t product, int32_t from, int32_t to) {
        Shift transfer{};
        transfer.from = dbReference<Branch>(oid_t(from));
        transfer.to = dbReference<Branch>(oid_t(to));
        return status(insertCommand, document("Shift", packed(transfer), std::vector{ShItem{1, dbReference<Product>(oid_t(product))}}));
    };
    int32_t older = 0, newer = 0;
    const struct {
        const char* what;
        std::function<void()> step;
    } steps[] = {
        {"orders taken at both branches", [&] {
             // X stands twice in the newer order, so one document gives the same product two
             // lines. At A both X and S are now last moved at 1700000600.
             older = take(branchA, second, {productX, productS});
             newer = take(branchA, second + 600, {productS, productX, productX});
             take(branchB, second + 60, {productS});
         }},
        {"the newer order saved again without X, the older one at another date", [&] {
             // Here a last movement goes back in time, which keeping just the highest date seen
             // would miss. Without X in the newer order, X at A falls back to the older one at
             // 1700000000, and then to 1699999700 when that is redated; S at A rises to
             // 1700000900.
             saveAgain(newer, second + 900, {productS});
             saveAgain(older, second - 300, {productX, productS});
         }},
        {"the older order cancelled: it still counts", [&] {
             EXPECT_EQ(status(deleteCommand, text("SO") + le32(older) + le32(admin)), -1);
         }},
        {"a goods-in at B, transfers from A to B and back, one of them cancelled", [&] {
             // Goods-in and transfers may change only the answers for any movement: X was never
             // ordered at B, so its last sale there stays 0.
             EXPECT_GT(goodsInOfX(branchB, 1, 2, 1), 0);
             EXPECT_GT(move(productX, branchA, branchB), 0);
             const int32_t back = move(productX, branchB, branchA);
             EXPECT_GT(back, 0);
             EXPECT_EQ(status(deleteCommand, text("Shift") + le32(back) + le32(admin)), -1);
         }},
        {"Q moved from B to A, where nothing else ever moved it", [&] { EXPECT_GT(move(productQ, branchB, branchA), 0); }},
        {"the business data cleared, an order taken after it", [&] {
             ServerLog log;
             EXPECT_TRUE(clearBusinessData(log));
             take(branchB, second, {productS});
         }},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.step();
        withDatabase([&] {
            for (int32_t branch : {branchA, branchB}) {
                // S keeps no stock and so never shows in the reports, but its sales are in the
                // table and are compared here.
                for (int32_t p : {productX, productS, productQ}) {
                    for (bool any : {false, true}) {
                        EXPECT_EQ(lastMovementAt(branch, p, any), walked(branch, p, any))
                            << "branch " << branch << " product " << p << " any " << any;
                    }
                }
                // Every product in stock at the branch is listed before the latest date, as the walk dates it.
                typedef void (*Report)(WWWconnection&);
                for (auto [report, any] : {std::pair<Report, bool>(noSaleReport, false), std::pair<Report, bool>(noActionReport, true)}) {
                    std::vector<std::pair<std::string, int32_t> > expected;
                    for (auto [p, name] : {std::pair(productX, "外套"), std::pair(productQ, "未動")}) {
                        // The stock is read anew at each step, since the commands change it. It is
                        // the product's total over the branches, not the branch's own line.
                        if (read<Product>(p, [](const Product& product) { return product.quantity; }) > 0) {
                            expected.emplace_back(name, walked(branch, p, any));
                        }
                    }
                    // With the highest possible stamp as the limit no row drops out for its date.
                    // Vectors are compared, so the order of the rows counts as well: X before Q.
                    EXPECT_EQ(reported(report, branch, INT32_MAX), expected) << "branch " << branch << " any " << any;
                }
            }
        });
        // The rows are taken as sorted pairs, so that the order in which they were stored makes no
        // difference between the table as kept and as filled again.
        expectKeptAsFilledAnew(
            [] { return sortedOfStored<BranchMovement>([](const BranchMovement& e) { return std::pair(e.of, std::string(e.key)); }); },
            forgetBranchMovements, keepBranchMovementsFilled);
    }
}

// The reports at a branch where X sold and Q never moved take the same work after 10 and after 200 older
// orders, goods-in and transfers of X at the branch.
TEST_F(BranchMovements, TheReportsTakeTheSameWorkWhateverTheHistory) {
    // Counts on across the calls, so each batch is older than the one before. The newest movement
    // stays at 1600000000 and only the depth of the history grows.
    int32_t next = 0;
    auto addHistory = [&](int count) {
        withDatabase([&] {
            const dbReference<Branch> a(branchA);
            const dbReference<Product> x(productX);
            for (int i = 0; i < count; i++, next++) {
                const dbDateTime date(time_t(1600000000 - next * 60));
                SO o{};
                o.transDate = date;
                o.branch = a;
                o.items.append(insert(line(productX, 1, 10)));
                insert(o);
                PO note{};
                note.transDate = date;
                note.branch = a;
                PItem received;
                received.product = x;
                note.pItems.append(insert(received));
                insert(note);
                Shift transfer{};
                transfer.transDate = date;
                transfer.from = dbReference<Branch>(branchB);
                transfer.to = a;
                ShItem moved{};
                moved.product = x;
                transfer.items.append(insert(moved));
                insert(transfer);
            }
            // The documents above were inserted directly, not through the commands that maintain
            // the table, so it is emptied and filled again before the reports are measured.
            forgetBranchMovements();
            keepBranchMovementsFilled();
        });
    };
    // Two rows are expected at any depth, X and Q: the inserted documents leave the stock figures
    // of the products untouched.
    const struct {
        const char* what;
        std::function<void()> work;
    } requests[] = {
        {"stock not sold", [&] { EXPECT_EQ(reported(noSaleReport, branchA, INT32_MAX).size(), 2u); }},
        {"stock not moved", [&] { EXPECT_EQ(reported(noActionReport, branchA, INT32_MAX).size(), 2u); }},
    };
    expectWorkWhateverTheHistory(requests, addHistory);
}

}  // namespace
