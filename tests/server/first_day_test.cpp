// A chain's first day on a server started on an empty folder and never restarted, and its first day after
// the business data were cleared: every table of the server's own is filled before the first request (a
// new database's and those the clear empties, empty), the commands keep each from the first document on as
// a table filled anew from the documents would hold it, and each request that reads one does the same work
// at its first call as at its second: none fills a table from the history.
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "server/commands/compound_commands.h"
#include "server/commands/list_rows.h"
#include "server/commands/record_steps.h"
#include "server/core/branch_movements.h"
#include "server/core/dated_orders.h"
#include "server/core/goods_in_payments.h"
#include "server/core/kept_table.h"
#include "server/core/lowered_prices.h"
#include "server/core/misnumbered_records.h"
#include "server/core/open_orders.h"
#include "server/core/open_purchases.h"
#include "server/core/order_lookups.h"
#include "server/core/purchase_numbers.h"
#include "server/core/referrals.h"
#include "server/core/returned_sales.h"
#include "server/core/sold_products.h"
#include "server/reports/reports.h"
#include "server/shell/clear_data.h"
#include "tests/server/chain_fixture.h"

namespace {

class FirstDay : public ChainTest {
  protected:
    void SetUp() override {
        ChainTest::SetUp();
        unused = store(product("Z001", "未用"));
        ExpenseCategory expenses{};
        expenses.name = "雜費";
        expenseKind = store(expenses);
        AExpenseCategory advances{};
        advances.name = "預支";
        advanceKind = store(advances);
        ROCategory collections{};
        collections.name = "上門";
        collectionKind = store(collections);
    }

    // The tables of the server's own that are not filled: those that a filling, rolled back, fills.
    std::vector<std::string> notFilled() {
        const struct {
            const char* name;
            bool (*fill)();
        } tables[] = {
            {"OpenOrder", keepOpenOrdersFilled},
            {"DatedOrder", keepDatedOrdersFilled},
            {"NumberedOrder, TaggedLine", keepOrderLookupsFilled},
            {"SoldProduct", keepSoldProductsFilled},
            {"OpenPurchaseLine", keepPurchaseLinesFilled},
            {"PurchaseNumbering", keepPurchaseNumberingFilled},
            {"GoodsInPayment", keepGoodsInPaymentsFilled},
            {"ReturnedSale", keepReturnedSalesFilled},
            {"LoweredPrice", keepLoweredPricesFilled},
            {"BranchMovement", keepBranchMovementsFilled},
            {"Referral", keepReferralsFilled},
            {"MisnumberedRecord", keepMisnumberedRecordsFilled},
        };
        std::vector<std::string> names;
        serverDatabase().lock();
        for (const auto& table : tables) {
            if (table.fill()) {
                names.push_back(table.name);
            }
        }
        serverDatabase().rollback();
        return names;
    }

    // A walk-in order at the branch paid in cash, a line at each price, the first of X and the others of S;
    // its oid.
    int32_t take(int32_t branch, const std::vector<float>& prices) {
        SO o{};
        o.transDate = dbDateTime(0);
        o.branch = dbReference<Branch>(oid_t(branch));
        o.payment = o.payment2 = dbReference<PaymentMethod>(cashMethod);
        std::set<int32_t> before;
        forEachStored<SO>([&before](const SO& stored) { before.insert(stored.oid); });
        EXPECT_GT(ReplyReader(orderInsert(o, linesAt(prices))).int4(), 0);
        // The new order may take the oid of one that the clear removed, below those of the others.
        int32_t taken = 0;
        forEachStored<SO>([&](const SO& stored) { taken = before.count(stored.oid) == 0 ? stored.oid : taken; });
        return taken;
    }
    std::vector<SItem> linesAt(const std::vector<float>& prices) {
        std::vector<SItem> lines;
        for (size_t i = 0; i < prices.size(); i++) {
            lines.push_back(line(i == 0 ? productX : productS, 1, prices[i]));
        }
        return lines;
    }
    int32_t lineOf(int32_t order, uint32_t i) {
        return read<SO>(order, [i](const SO& o) { return int32_t(o.items.at(i)->getOid()); });
    }

    // What the requests ask about of a round of documents.
    struct Round {
        int32_t order = 0;   // of A, saved again at lower prices, a line advanced and tagged, a unit returned
        int32_t number = 0;  // its number
        std::string tag;
    };
    // Documents of every kind stored through the commands, as the counter programs store them: a purchase
    // order of 8 of X, a goods-in of 5 of X at A received against it and paid later; two orders at A, one
    // saved again at lower prices, one of its lines tagged and another advanced, the other cancelled; a
    // transfer of X from A to B, a stock adjustment, a cash entry, an expense, an advanced expense, a
    // collection, and a return of a unit of X that refunds nothing.
    Round storeARound(const std::string& tag) {
        Round round;
        EXPECT_GT(status(insertCommand, purchaseOf({{productX, 8}})), 0);
        const int32_t note = goodsInOfX(branchA, 1, 5, 5);
        EXPECT_GT(note, 0);
        EXPECT_EQ(status(updateCommand, text("PO") + le32(note) + le32(dbDateTime::current().getStamp() + 86400)), -1);

        round.order = take(branchA, {100, 50, 40});
        const int32_t other = take(branchA, {30, 20});
        SO saved = read<SO>(round.order, [](const SO& o) { return o; });
        saved.couponDiscount = 0;
        EXPECT_EQ(ask(updateCommand, text("SO") + le32(round.order) + orderBody(saved, linesAt({90, 45, 40}))),
                  le32(-1));
        round.number = read<SO>(round.order, [](const SO& o) { return o.id; });
        round.tag = tag;
        EXPECT_EQ(status(updateCommand, text("SOBarcode") + le32(round.order) + le32(2) + text(tag.c_str())), -1);
        EXPECT_NE(status(updateCommand, text("SO_Status") + le32(round.number) + le32(3) + byte(1) + text("")), -2);
        EXPECT_EQ(status(deleteCommand, text("SO") + le32(other) + le32(admin)), -1);

        Shift transfer{};
        transfer.from = dbReference<Branch>(branchA);
        transfer.to = dbReference<Branch>(branchB);
        EXPECT_GT(status(insertCommand,
                         document("Shift", packed(transfer), std::vector{ShItem{1, dbReference<Product>(productX)}})),
                  0);
        Stock adjustment{};
        adjustment.product = dbReference<Product>(productX);
        adjustment.branch = dbReference<Branch>(branchB);
        adjustment.quantity = 1;
        EXPECT_GT(status(insertCommand, text("Stock") + packed(adjustment)), 0);
        Cash cash{};
        cash.branch = dbReference<Branch>(branchA);
        cash.amount = 20;
        EXPECT_GT(status(insertCommand, text("Cash") + packed(cash)), 0);
        Expense expense{};
        expense.branch = dbReference<Branch>(branchA);
        expense.category = dbReference<ExpenseCategory>(expenseKind);
        expense.amount = 5;
        EXPECT_GT(status(insertCommand, text("Expense") + packed(expense)), 0);
        AExpense advance{};
        advance.branch = dbReference<Branch>(branchB);
        advance.category = dbReference<AExpenseCategory>(advanceKind);
        EXPECT_GT(status(insertCommand, text("AExpense") + packed(advance)), 0);
        RO collection{};
        collection.branch = dbReference<Branch>(branchA);
        collection.customer = dbReference<Customer>(customerC);
        collection.category = dbReference<ROCategory>(collectionKind);
        EXPECT_GT(status(insertCommand, text("RO") + packed(collection)), 0);
        SR back{};
        back.transDate = dbDateTime(0);
        back.so = dbReference<SO>(oid_t(round.order));
        const SRItem returned{1, dbReference<SItem>(oid_t(lineOf(round.order, 0)))};
        EXPECT_GT(status(insertCommand, document("SR", packed(back), std::vector{returned}) + text("")), 0);
        return round;
    }

    // The reply of a report or list served in the test's transaction to the request that follows its name.
    static Bytes served(void (*serve)(WWWconnection&), const Bytes& body) {
        WWWconnection con;
        con.replaceReceived(body.data(), body.size());
        serve(con);
        const unsigned char* reply = reinterpret_cast<const unsigned char*>(con.getReplyBuffer());
        return Bytes(reply, reply + con.getReplyLength());
    }

    // Each request that reads a table of the server's own does the same work, within a few steps, at its
    // first call as at its second (a table filled from the documents would take hundreds more).
    void expectFirstCallsAsSecond(const Round& round) {
        const int32_t now = dbDateTime::current().getStamp();
        const Bytes aDay = le32(now - 86400) + le32(now + 86400);
        auto report = [](void (*serve)(WWWconnection&), const Bytes& body) {
            EXPECT_FALSE(ReplyReader(served(serve, body)).text().empty());
        };
        auto target = [](int32_t number, int32_t line, const char* tag) {
            dbCursor<SO> orders(dbCursorForUpdate);
            const WWWconnection noEmployee;
            EXPECT_TRUE(selectStatusTarget(orders, number, line, tag, noEmployee));
        };
        const int32_t method = cashMethod;
        const int32_t notUsed = unused;
        const struct {
            const char* what;
            std::function<void()> work;
        } requests[] = {
            {"status change by a ticket's number", [&] { target(round.number, 0, ""); }},
            {"status change by a tag", [&] { target(0, 0, round.tag.c_str()); }},
            {"the order list's look-up of a number",
             [&] {
                 const std::string condition = "id=" + std::to_string(round.number);
                 EXPECT_EQ(
                     ReplyReader(served(listOrders, le32(0) + le32(1) + text(condition.c_str()) + le32(0))).int4(), 1);
             }},
            {"the line dialog's sales of a product (\"ProductSale\")",
             [&] { report(listProductSales, le32(productX) + le32(0)); }},
            {"the lines of an order that may be returned (\"SItemR\")",
             [&] { report(listReturnableLines, le32(round.order)); }},
            {"delete of a product in no use",
             [notUsed] {
                 dbCursor<Product> products;
                 EXPECT_EQ(selectByOid(products, notUsed), 1);
                 EXPECT_TRUE(products->beforeDelete());
             }},
            {"a payment method's cash flag changed while orders name it",
             [method] {
                 dbCursor<PaymentMethod> methods(dbCursorForUpdate);
                 EXPECT_EQ(selectByOid(methods, method), 1);
                 methods->cash = !methods->cash;
                 EXPECT_FALSE(methods->beforeUpdate());
             }},
            {"get of an oid that no record has",
             [] {
                 dbCursor<SO> orders;
                 EXPECT_EQ(selectByOid(orders, 2147483647), 0);
             }},
            {"the number of a new purchase order", [] { EXPECT_GT(nextPurchaseNumber(), 10000); }},
            {"a goods-in's waiting lines of its product",
             [&] {
                 int waiting = 0;
                 receiveWaitingLines(productX, [&waiting](const OpenPurchaseLine&) { return ++waiting != 0; });
                 EXPECT_GT(waiting, 0);
             }},
            {"\"B_SO_NO_COMPLETE\"",
             [&] { report([](WWWconnection& con) { branchReport(con, "B_SO_NO_COMPLETE"); }, le32(branchA) + aDay); }},
            {"\"B_PRODUCT\"", [&] { report(productMovementsReport, le32(productX) + le32(branchA) + aDay); }},
            {"\"B_SO_UPDATE\"", [&] { report(loweredPricesReport, le32(branchA) + aDay); }},
            {"\"TURNOVER\"", [&] { report(chainTurnoverReport, aDay); }},
            {"\"B_NOSALE\"", [&] { served(noSaleReport, le32(branchA) + le32(now + 86400)); }},
            {"\"B_NOACTION\"", [&] { served(noActionReport, le32(branchB) + le32(now + 86400)); }},
        };
        for (const auto& r : requests) {
            SCOPED_TRACE(r.what);
            const int64_t first = stepsOf(r.work);
            const int64_t second = stepsOf(r.work);
            EXPECT_LE(first, second + 64);
        }
    }

    // The table of Entry holds what it holds filled anew from the documents, each record as fields() gives it.
    template <class Entry, class Fields>
    void expectAsFilledAnew(Fields fields, void (*forget)(), bool (*fill)()) {
        expectKeptAsFilledAnew([fields] { return sortedOfStored<Entry>(fields); }, forget, fill);
    }
    void expectEveryTableAsFilledAnew() {
        expectAsFilledAnew<OpenOrder>([](const OpenOrder& e) { return std::tuple(e.so.getOid(), e.branchOrder, e.of); },
                                      forgetOpenOrders, keepOpenOrdersFilled);
        expectAsFilledAnew<DatedOrder>([](const DatedOrder& e) { return std::pair(e.so.getOid(), e.branchDate); },
                                       emptyKeptTable<DatedOrder>, keepDatedOrdersFilled);
        expectAsFilledAnew<NumberedOrder>(
            [](const NumberedOrder& e) { return std::tuple(e.so.getOid(), e.number, e.of); }, forgetOrderLookups,
            keepOrderLookupsFilled);
        expectAsFilledAnew<TaggedLine>(
            [](const TaggedLine& e) { return std::tuple(e.item.getOid(), e.so.getOid(), e.tag, e.of); },
            forgetOrderLookups, keepOrderLookupsFilled);
        expectAsFilledAnew<SoldProduct>([](const SoldProduct& e) { return std::pair(e.productDate, e.of); },
                                        forgetSoldProducts, keepSoldProductsFilled);
        expectAsFilledAnew<OpenPurchaseLine>(
            [](const OpenPurchaseLine& e) { return std::tuple(e.item.getOid(), e.purchase.getOid(), e.place, e.of); },
            emptyKeptTable<OpenPurchaseLine>, keepPurchaseLinesFilled);
        expectAsFilledAnew<PurchaseNumbering>(
            [](const PurchaseNumbering& e) { return std::pair(e.highest, e.numbered); },
            emptyKeptTable<PurchaseNumbering>, keepPurchaseNumberingFilled);
        expectAsFilledAnew<GoodsInPayment>(
            [](const GoodsInPayment& e) { return std::tuple(e.note.getOid(), e.payTurn, e.of); }, forgetGoodsInPayments,
            keepGoodsInPaymentsFilled);
        expectAsFilledAnew<ReturnedSale>(
            [](const ReturnedSale& e) { return std::tuple(e.of, e.units, e.returns, e.refunded); },
            emptyKeptTable<ReturnedSale>, keepReturnedSalesFilled);
        expectAsFilledAnew<LoweredPrice>(
            [](const LoweredPrice& e) { return std::pair(e.change.getOid(), e.orderTurn); }, forgetLoweredPrices,
            keepLoweredPricesFilled);
        expectAsFilledAnew<BranchMovement>([](const BranchMovement& e) { return std::pair(std::string(e.key), e.of); },
                                           forgetBranchMovements, keepBranchMovementsFilled);
        expectAsFilledAnew<Referral>([](const Referral& e) { return std::pair(e.key, e.count); }, forgetReferrals,
                                     keepReferralsFilled);
        expectAsFilledAnew<MisnumberedRecord>([](const MisnumberedRecord& e) { return std::pair(e.key, e.record); },
                                              emptyKeptTable<MisnumberedRecord>, keepMisnumberedRecordsFilled);
    }

    int32_t unused = 0, expenseKind = 0, advanceKind = 0, collectionKind = 0;
};

TEST_F(FirstDay, EveryTableIsKeptFromTheFirstDocumentAndNoRequestFillsOne) {
    for (const bool cleared : {false, true}) {
        SCOPED_TRACE(cleared ? "the first day after the business data were cleared" : "a new chain's first day");
        if (cleared) {
            ASSERT_TRUE(clearBusinessData(core->log()));
        }
        EXPECT_EQ(notFilled(), std::vector<std::string>());
        // Ten rounds of documents, without a restart.
        Round last;
        for (int i = 0; i < 10; i++) {
            last = storeARound((cleared ? "U" : "T") + std::to_string(i));
        }
        EXPECT_EQ(notFilled(), std::vector<std::string>());
        expectFirstCallsAsSecond(last);
        expectEveryTableAsFilledAnew();
    }
}

}  // namespace
