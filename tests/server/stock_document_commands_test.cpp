// Goods-in, purchase orders, transfers, stock adjustments, sales returns and the cash entries of branches
// over the protocol: each moves stock, costs, quantities on order and cash, and gives them back when it
// is cancelled, deleted or edited.
#include <algorithm>
#include <string>

#include "tables/setup.h"
#include "tests/server/chain_fixture.h"

namespace {

// The tests send requests as a client would and compare the whole ChainState with an expected one.
// That state starts as a copy of the fixture or of an earlier state with only the expected fields
// changed, so an effect that nobody expected fails as well. An insert answers with a number above
// 0, an edit or delete that was done with -1, and a refusal with -2 or lower.
class StockDocumentCommands : public ChainTest {
  protected:
    PO goodsIn(double ratio = 1) {
        PO note{};
        note.supplier = dbReference<Supplier>(supplierOid);
        note.branch = dbReference<Branch>(branchA);
        note.ratio = ratio;
        note.cancel = true;  // a new document is never stored cancelled
        return note;
    }
    static PItem goodsLine(int32_t productOid, int16_t quantity, float price) {
        PItem l;
        l.product = dbReference<Product>(oid_t(productOid));
        l.quantity = quantity;
        l.price = price;
        return l;
    }
    // The version stays 0, which is what an entry has when it is first stored. An edit of an entry
    // that was already changed must set the version itself.
    Cash cashEntry(int32_t branch, float amount) {
        Cash entry{};
        entry.branch = dbReference<Branch>(oid_t(branch));
        entry.employee = dbReference<Employee>(oid_t(admin));
        entry.amount = amount;
        entry.description = "零用金";
        return entry;
    }
    // An entry of T at branch A whose category is a new record of C: refused without the category, stored
    // with it; an edit to a branch that does not exist is refused and changes nothing, one to B is stored;
    // the entry is deleted.
    template <class T, class C>
    void expectBranchAndCategoryRequired(const char* name) {
        SCOPED_TRACE(name);
        T entry{};
        entry.branch = dbReference<Branch>(branchA);
        // The category is still a null reference here, so the branch alone is not enough.
        EXPECT_EQ(status(insertCommand, text(name) + packed(entry)), -2);
        C category{};
        category.name = "地點";
        entry.category = dbReference<C>(oid_t(store(category)));
        const int32_t oid = status(insertCommand, text(name) + packed(entry));
        ASSERT_GT(oid, 0);
        T lost = entry;
        // 987654 serves throughout these tests as the oid of no record.
        lost.branch = dbReference<Branch>(oid_t(987654));
        EXPECT_EQ(status(updateCommand, text(name) + le32(oid) + packed(lost)), -2);
        // Read back from the database, because a refusal in the reply alone would not show that
        // the stored branch was left alone.
        EXPECT_EQ(read<T>(oid, [](const T& e) { return int32_t(e.branch.getOid()); }), branchA);
        entry.branch = dbReference<Branch>(branchB);
        EXPECT_EQ(status(updateCommand, text(name) + le32(oid) + packed(entry)), -1);
        EXPECT_EQ(read<T>(oid, [](const T& e) { return int32_t(e.branch.getOid()); }), branchB);
        EXPECT_EQ(status(deleteCommand, text(name) + le32(oid)), -1);
        EXPECT_EQ(storedCount<T>(), 0);
        // Neither kind of entry may leave a trace in stock or cash. The category record does stay
        // behind; it is no part of the state compared.
        EXPECT_EQ(state(), fixture);
    }
};

TEST_F(StockDocumentCommands, GoodsInRaisesStockAndCostAndItsCancelTakesThemBack) {
    withDatabase([] {
        dbCursor<SystemOption> options(dbCursorForUpdate);
        options.selectAll();
        // With this option on, goods-in also writes the line's price to the product's
        // purchaseCost, checked below.
        options->updatePurchaseCost = true;
        options.update();
    });
    ReplyReader reply(ask(insertCommand, document("PO", packed(goodsIn(1.5)), std::vector{goodsLine(productX, 10, 8)})));
    const int32_t note = reply.int4();
    EXPECT_GT(note, 0);
    // The number is the branch's prefix with its counter: 7 is used and poIdA moves on to 8. The
    // reply is read in order, so the oid has to be taken before this text.
    EXPECT_EQ(reply.text(), "P7");
    expectReadToTheEnd(reply);
    ChainState received = fixture;
    received.stockX = 30;
    // The ratio multiplies the price: 10 pieces at 8 * 1.5 = 12 join 20 at 6, and (120 + 120) / 30
    // = 8. Without the ratio the average would be about 6.67.
    received.averageX = 8;
    received.stockXA = 20;
    received.poIdA = 8;
    received.goodsIn = 1;
    received.goodsInLines = 1;
    EXPECT_EQ(state(), received);
    // The price of the line as entered, without the ratio. That it equals the average of 8 is a
    // coincidence of the numbers.
    EXPECT_EQ(read<Product>(productX, [](const Product& p) { return p.purchaseCost; }), 8);
    EXPECT_FALSE(read<PO>(note, [](const PO& p) { return p.cancel; }));
    EXPECT_EQ(read<PO>(note, [](const PO& p) { return p.payDate.getStamp(); }), 0);

    EXPECT_EQ(status(deleteCommand, text("PO") + le32(note) + le32(admin)), -1);
    // Built on the received state, because a cancelled note stays stored with its line and its
    // number is not given out again: goodsIn, goodsInLines and poIdA keep their values.
    ChainState cancelled = received;
    cancelled.stockX = 20;
    // The cancel takes out the value the note brought in: (30 * 8 - 10 * 12) / 20 = 6.
    cancelled.averageX = 6;
    cancelled.stockXA = 10;
    cancelled.purchaseX = 0;  // nothing was on order: the note took nothing off order
    EXPECT_EQ(state(), cancelled);
    // A second cancel must be refused, or the 10 pieces would leave the stock twice.
    EXPECT_EQ(status(deleteCommand, text("PO") + le32(note) + le32(admin)), -2);
    EXPECT_EQ(state(), cancelled);

    // The payment date of a note.
    ReplyReader paid(ask(updateCommand, text("PO") + le32(note) + le32(1700000000)));
    // This form of the update carries only a date after the oid, and it is accepted although the
    // note is cancelled.
    EXPECT_EQ(paid.int4(), -1);
    EXPECT_EQ(read<PO>(note, [](const PO& p) { return p.payDate.getStamp(); }), 1700000000);
    EXPECT_EQ(ask(updateCommand, text("PO") + le32(987654) + le32(1700000000)), le32(-2));
}

TEST_F(StockDocumentCommands, ACancelThatWouldEmptyTheStockKeepsTheAverageCost) {
    // All 20 of X go out in an adjustment at A and B; goods-in of 10 at 9, then its cancel.
    for (int32_t branch : {branchA, branchB}) {
        Stock out{};
        out.product = dbReference<Product>(productX);
        out.branch = dbReference<Branch>(oid_t(branch));
        // 10 at each of the two branches leaves none of X, so the goods-in that follows sets the
        // average alone: 10 * 9 / 10 = 9.
        out.quantity = -10;
        ASSERT_GT(status(insertCommand, text("Stock") + packed(out)), 0);
    }
    const int32_t note = ReplyReader(ask(insertCommand, document("PO", packed(goodsIn()), std::vector{goodsLine(productX, 10, 9)}))).int4();
    EXPECT_EQ(state().averageX, 9);
    EXPECT_EQ(status(deleteCommand, text("PO") + le32(note) + le32(admin)), -1);
    EXPECT_EQ(state().stockX, 0);
    // The cancel leaves 0 pieces, over which no average can be formed, so the last one stays.
    EXPECT_EQ(state().averageX, 9);
}

TEST_F(StockDocumentCommands, ALineThatCannotBeBookedUndoesTheWholeDocument) {
    // The first line could be booked by itself. It must be undone when the second, a service
    // without stock, is refused, so the state is compared with the untouched fixture.
    EXPECT_EQ(ask(insertCommand, document("PO", packed(goodsIn()), std::vector{goodsLine(productX, 5, 8), goodsLine(productS, 1, 1)})),
              le32(-2) + text("貨品 '洗衣' 不是存貨類, 不能入貨."));
    EXPECT_EQ(state(), fixture);
    PO nowhere = goodsIn();
    nowhere.supplier = dbReference<Supplier>();
    EXPECT_EQ(ask(insertCommand, document("PO", packed(nowhere), std::vector{goodsLine(productX, 5, 8)})),
              le32(-2) + text("找不到供應商或分店."));
    EXPECT_EQ(state(), fixture);

    Shift transfer{};
    transfer.from = dbReference<Branch>(branchA);
    transfer.to = dbReference<Branch>(branchB);
    // Branch A holds 10 of X, so 11 is one too many.
    ShItem tooMany{11, dbReference<Product>(productX)};
    EXPECT_EQ(ask(insertCommand, document("Shift", packed(transfer), std::vector{tooMany})),
              le32(-2) + text("外套 沒有足夠庫存"));
    ShItem service{1, dbReference<Product>(productS)};
    EXPECT_EQ(ask(insertCommand, document("Shift", packed(transfer), std::vector{service})),
              le32(-2) + text("貨品 '洗衣' 不是存貨類, 不能調貨."));
    EXPECT_EQ(state(), fixture);
    // Neither the head of a refused transfer nor a line of it may stay in the database.
    EXPECT_EQ(storedCount<Shift>() + storedCount<ShItem>(), 0);
}

TEST_F(StockDocumentCommands, TransfersPurchasesAndAdjustmentsAreUndoneByTheirCancel) {
    withDatabase([&] {
        dbCursor<Branch> branches(dbCursorForUpdate);
        // at() moves the cursor to branch A, and the next line changes that same record. Prefix
        // "T" and counter 40 give the "T40" expected below.
        branches.at(dbReference<Branch>(oid_t(branchA)))->shift = "T";
        branches->shiftId = 40;
        branches.update();
    });
    Shift transfer{};
    transfer.from = dbReference<Branch>(branchA);
    transfer.to = dbReference<Branch>(branchB);
    ReplyReader sent(ask(insertCommand, document("Shift", packed(transfer), std::vector{ShItem{4, dbReference<Product>(productX)}})));
    const int32_t shift = sent.int4();
    EXPECT_EQ(sent.text(), "T40");
    // A goes from 10 to 6 and B from 10 to 14, while the total of 20 stays: a transfer only moves
    // stock between branches.
    EXPECT_EQ(state().stockXA, 6);
    EXPECT_EQ(state().stockXB, 14);
    EXPECT_EQ(state().stockX, 20);
    // B sells 12 of its 14: the 4 can no longer go back.
    Stock sold{};
    sold.product = dbReference<Product>(productX);
    sold.branch = dbReference<Branch>(branchB);
    sold.quantity = -12;
    const int32_t adjustment = status(insertCommand, text("Stock") + packed(sold));
    ASSERT_GT(adjustment, 0);
    // The request left the cost at 0; the server enters the product's average cost of 6.
    EXPECT_EQ(read<Stock>(adjustment, [](const Stock& s) { return s.cost; }), 6);
    // Undoing the transfer would take 4 from B, which has only 14 - 12 = 2 left. The refusal must
    // leave A at 6 as well.
    EXPECT_EQ(status(deleteCommand, text("Shift") + le32(shift) + le32(admin)), -2);
    EXPECT_EQ(state().stockXA, 6);
    EXPECT_EQ(status(deleteCommand, text("Stock") + le32(adjustment) + le32(admin)), -1);
    // Accepted only now, after the adjustment gave B its 12 pieces back.
    EXPECT_EQ(status(deleteCommand, text("Shift") + le32(shift) + le32(admin)), -1);
    EXPECT_EQ(state(), fixture);
    // An adjustment below zero, and one of a product without stock, are refused.
    sold.quantity = -11;
    // One more than the 10 that B holds.
    EXPECT_EQ(status(insertCommand, text("Stock") + packed(sold)), -2);
    sold.product = dbReference<Product>(productS);
    sold.quantity = 1;
    // Refused although the quantity is positive, since a service has no stock to adjust.
    EXPECT_EQ(status(insertCommand, text("Stock") + packed(sold)), -2);
    EXPECT_EQ(state(), fixture);

    Purchase order{};
    order.supplier = dbReference<Supplier>(supplierOid);
    order.transDate = dbDateTime(1700000000);
    order.employee = dbReference<Employee>(oid_t(admin));
    PurchaseItem wanted;
    wanted.product = dbReference<Product>(productX);
    wanted.quantity = 8;
    wanted.price = 5;
    ReplyReader placed(ask(insertCommand, document("Purchase", packed(order), std::vector{wanted})));
    const int32_t purchase = placed.int4();
    // Purchase orders count up from 10000 here; the second one below gets 10001.
    EXPECT_EQ(placed.text(), "10000");
    EXPECT_EQ(state().purchaseX, 8);
    // The product takes over the date of the order as the date it was last ordered.
    EXPECT_EQ(read<Product>(productX, [](const Product& p) { return p.poDate.getStamp(); }), 1700000000);
    ReplyReader next(ask(insertCommand, document("Purchase", packed(order), std::vector{wanted})));
    EXPECT_GT(next.int4(), purchase);
    EXPECT_EQ(next.text(), "10001");
    EXPECT_EQ(state().purchaseX, 16);
    EXPECT_EQ(status(deleteCommand, text("Purchase") + le32(purchase) + le32(admin)), -1);
    // Two orders of 8 made 16, and the cancel takes off only the 8 of its own order.
    EXPECT_EQ(state().purchaseX, 8);
}

TEST_F(StockDocumentCommands, AReturnPutsGoodsBackAndPaysFromTheOrdersBranch) {
    ASSERT_GT(ReplyReader(orderInsert(orderOfC(), {line(productX, 2, 300), line(productS, 1, 450)})).int4(), 0);
    const int32_t order = lastOrder();
    const ChainState sold = state();
    int32_t soldLine = 0;
    withDatabase([&] {
        dbCursor<SO> orders;
        soldLine = int32_t(orders.at(dbReference<SO>(oid_t(order)))->items.at(0)->getOid());
    });
    SR back{};
    back.so = dbReference<SO>(order);
    back.refund = 50;
    back.transDate = dbDateTime(0);
    // The second line has quantity 0 and names no order line; it is accepted but not stored, so
    // one SRItem is counted below. The remark follows the lines as the last part of the request
    // and has to be there even when empty.
    const Bytes request =
        document("SR", packed(back), std::vector{SRItem{2, dbReference<SItem>(oid_t(soldLine))}, SRItem{0, dbReference<SItem>()}}) +
        text("客人不要");
    ReplyReader reply(ask(insertCommand, request));
    EXPECT_GT(reply.int4(), 0);
    EXPECT_EQ(reply.text(), "R3");
    expectReadToTheEnd(reply);
    ChainState returned = sold;
    // The goods go to B, the return branch of A, while A pays the refund. B goes from 10 to 12,
    // the total from 18 back to 20, and A's cash drops by 50 to 1150.
    returned.stockXB = 12;
    returned.stockX = 20;
    returned.cashA = 1150;
    returned.srIdA = 4;
    returned.returns = 1;
    EXPECT_EQ(state(), returned);
    EXPECT_EQ(storedCount<SRItem>(), 1);
    int32_t returnOid = 0;
    // The oid is looked up in the database, since the number in the reply is only checked to be
    // above 0. Only one return exists, so the last one visited is the right one.
    forEachStored<SR>([&](const SR& r) { returnOid = r.oid; });
    EXPECT_EQ(read<SR>(returnOid, [](const SR& r) { return int32_t(r.branch.getOid()); }), branchB);

    // An order with a return cannot be deleted; the return has to go first, as shown further down.
    EXPECT_EQ(status(deleteCommand, text("SO") + le32(order) + le32(admin)), -2);
    EXPECT_EQ(state(), returned);
    EXPECT_EQ(status(deleteCommand, text("SR") + le32(returnOid) + le32(admin)), -1);
    ChainState undone = sold;
    // Everything returns to the state after the sale except the counter: the number R3 is used up.
    undone.srIdA = 4;
    EXPECT_EQ(state(), undone);
    EXPECT_EQ(storedCount<SRItem>(), 0);
    EXPECT_EQ(status(deleteCommand, text("SO") + le32(order) + le32(admin)), -1);

    // Nothing is returned from a cancelled order, nor to a branch that takes no returns.
    EXPECT_EQ(ask(insertCommand, request), le32(-2) + text("找不到銷售單"));
    EXPECT_EQ(state().srIdA, 4);
    EXPECT_EQ(state().returns, 0);
    ASSERT_GT(ReplyReader(orderInsert(orderOfC(), {line(productS, 1, 450)})).int4(), 0);
    withDatabase([&] {
        dbCursor<Branch> branches(dbCursorForUpdate);
        // 0 is a null reference, so branch A no longer names a branch that takes its returns.
        branches.at(dbReference<Branch>(oid_t(branchA)))->srBranch = 0;
        branches.update();
    });
    back.so = dbReference<SO>(lastOrder());
    EXPECT_EQ(ask(insertCommand, document("SR", packed(back), std::vector<SRItem>{}) + text("")),
              le32(-4) + text("找不到分店或退貨分店資料."));
    EXPECT_EQ(state().srIdA, 4);
}

TEST_F(StockDocumentCommands, AReturnTakesBackOnlyWhatItsOrderSold) {
    // Gives the oids of the order's two lines, X first and S second, as they are at the moment of
    // the call.
    auto linesOf = [this](int32_t order) {
        return read<SO>(order, [](const SO& o) { return std::vector<int32_t>{int32_t(o.items.at(0)->getOid()), int32_t(o.items.at(1)->getOid())}; });
    };
    SO order = orderOfC();
    const std::vector<SItem> sold = {line(productX, 2.5f, 300), line(productS, 1, 450)};
    // The order's reply begins with the date the server gave it, which the edit below sends back
    // as part of the order.
    order.transDate = dbDateTime(time_t(ReplyReader(orderInsert(order, sold)).int4()));
    const int32_t first = lastOrder();
    // Noted before the edit, because saving an order again stores new line records. These old oids
    // no longer belong to it afterwards.
    const std::vector<int32_t> replaced = linesOf(first);
    ASSERT_EQ(ask(updateCommand, text("SO") + le32(first) + orderBody(order, sold)), le32(-1));
    const std::vector<int32_t> lines = linesOf(first);  // X 2.5, which took 3, and S 1
    ASSERT_GT(ReplyReader(orderInsert(orderOfC(), {line(productX, 1, 100), line(productS, 1, 10)})).int4(), 0);
    const std::vector<int32_t> otherOrder = linesOf(lastOrder());

    const int32_t x = lines[0];
    // The limit for X is the 3 pieces the line took. 4 is too many, 2 + 2 is too many although
    // each fits alone, and 1 + 2 fits exactly. The order of the cases matters: the last one is
    // refused only because the one before it has used up the 3.
    const struct {
        const char* what;
        std::vector<std::pair<int16_t, int32_t>> returned;  // quantity, order line
        const char* refusal;                                 // null: stored
    } cases[] = {
        {"a line of another order", {{1, otherOrder[0]}}, "退貨貨品不在銷售單內."},
        {"a line the order had before it was saved again", {{1, replaced[0]}}, "退貨貨品不在銷售單內."},
        {"more than the line took", {{4, x}}, "退貨數量太大."},
        {"two lines of it that together take more", {{2, x}, {2, x}}, "退貨數量太大."},
        {"less than nothing", {{-1, x}}, "退貨數量太大."},
        {"all the line took, and one of another line", {{1, x}, {2, x}, {1, lines[1]}}, nullptr},
        {"a second return of what is left: nothing", {{1, x}}, "退貨數量太大."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken anew for each case, since the one accepted return changes the state that the next
        // case has to preserve.
        const ChainState before = state();
        SR back{};
        back.so = dbReference<SO>(first);
        back.refund = 50;
        back.transDate = dbDateTime(0);
        std::vector<SRItem> request;
        for (auto [quantity, item] : c.returned) {
            request.push_back(SRItem{quantity, dbReference<SItem>(oid_t(item))});
        }
        const Bytes reply = ask(insertCommand, document("SR", packed(back), request) + text(""));
        if (c.refusal != nullptr) {
            EXPECT_EQ(reply, le32(-4) + text(c.refusal));
            EXPECT_EQ(state(), before);
        } else {
            EXPECT_GT(ReplyReader(reply).int4(), 0);
            // The two lines of X add 1 + 2 = 3 pieces at the return branch. The returned service
            // moves no stock.
            EXPECT_EQ(state().stockXB, before.stockXB + 3);
            EXPECT_EQ(state().returns, before.returns + 1);
        }
    }
    // All three belong to the one accepted return; the refused ones left no lines.
    EXPECT_EQ(storedCount<SRItem>(), 3);
}

// A return whose order is gone (a clear of the business data keeps returns without their orders), or one
// of whose lines names no line of its order, did what is not known: its delete is refused with a reply,
// nothing moves and the return stays. The order or the line may be of no record, of a record removed or
// of another table's, or another order's line; the connection goes on serving.
TEST_F(StockDocumentCommands, AReturnWhoseReferencesLeadNowhereIsNotDeleted) {
    auto takeOrder = [this](float quantity) {
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_GT(ReplyReader(orderInsert(orderOfC(), {line(productX, quantity, 300)})).int4(), 0);
        const int32_t order = lastOrder();
        return std::pair(order, read<SO>(order, [](const SO& o) { return int32_t(o.items.at(0)->getOid()); }));
    };
    const std::pair<int32_t, int32_t> sold = takeOrder(2), other = takeOrder(1), removed = takeOrder(1);
    const int32_t order = sold.first, soldLine = sold.second, otherLine = other.second;
    const int32_t removedOrder = removed.first, removedLine = removed.second;
    const struct {
        const char* what;
        int32_t so, item;
    } cases[] = {
        {"no order", 0, soldLine},
        {"an order removed", removedOrder, soldLine},
        {"an order of another table", customerC, soldLine},
        {"a line of another order", order, otherLine},
        {"a line removed", order, removedLine},
        {"a line of another table", order, productX},
    };
    std::vector<int32_t> returns;
    for (const auto& c : cases) {
        SR back{};
        back.so = dbReference<SO>(oid_t(c.so));
        back.branch = dbReference<Branch>(branchB);
        back.refund = 10;
        // Written straight into the database, since an insert over the protocol would refuse such
        // lines.
        withDatabase([&] { back.items.append(insert(SRItem{1, dbReference<SItem>(oid_t(c.item))})); });
        returns.push_back(store(back));
    }
    withDatabase([&] {
        // The records are removed only after the returns were stored, so those references did lead
        // somewhere once. Removing them through a cursor books nothing, and the state to compare
        // with is taken afterwards.
        dbCursor<SO> orders(dbCursorForUpdate);
        orders.at(dbReference<SO>(oid_t(removedOrder)));
        orders.removeCurrent();
        dbCursor<SItem> lines(dbCursorForUpdate);
        lines.at(dbReference<SItem>(oid_t(removedLine)));
        lines.removeCurrent();
    });
    const ChainState before = state();
    for (size_t i = 0; i < returns.size(); i++) {
        SCOPED_TRACE(cases[i].what);
        // The whole reply is compared: only the number, without a message.
        EXPECT_EQ(ask(deleteCommand, text("SR") + le32(returns[i]) + le32(admin)), le32(-2));
        EXPECT_EQ(state(), before);
    }
    // A return of the order's own line goes.
    SR back{};
    back.so = dbReference<SO>(oid_t(order));
    back.transDate = dbDateTime(0);
    // Three of the returns stored above also name this line with 1 piece each, but under other
    // orders. They do not count against the 2 pieces sold, so this one is accepted.
    ASSERT_GT(ReplyReader(ask(insertCommand, document("SR", packed(back), std::vector{SRItem{1, dbReference<SItem>(oid_t(soldLine))}}) +
                                                 text("")))
                  .int4(),
              0);
    int32_t returned = 0;
    // Picks the one return whose oid is not among those stored by hand above.
    forEachStored<SR>([&](const SR& r) { returned = std::count(returns.begin(), returns.end(), r.oid) == 0 ? r.oid : returned; });
    EXPECT_EQ(status(deleteCommand, text("SR") + le32(returned) + le32(admin)), -1);
    ChainState after = before;
    // Stock and cash are as before once the return is deleted; only its number stays used.
    after.srIdA++;
    EXPECT_EQ(state(), after);
}

// A refund below 0 would put money into the cash, and one beyond what the customer paid for the order
// take out more than came in, with goods or without; a transfer line below 0 would take stock from the
// receiving branch unchecked; a branch without a line of the product has none of it to send. Each is
// refused and nothing moves.
TEST_F(StockDocumentCommands, ReturnsAndTransfersThatWouldMoveMoneyOrStockBackwardsAreRefused) {
    ASSERT_GT(ReplyReader(orderInsert(orderOfC(), {line(productX, 2, 300)})).int4(), 0);
    const int32_t order = lastOrder();
    const int32_t soldLine = read<SO>(order, [](const SO& o) { return int32_t(o.items.at(0)->getOid()); });
    SR back{};
    back.so = dbReference<SO>(oid_t(order));
    back.refund = -500;
    back.transDate = dbDateTime(0);
    // The same return with a refund of 500, more than was paid for the order. It is sent once with
    // a line of quantity 0 and once with no lines, so the limit cannot hang on goods being
    // returned.
    SR refunded = back;
    refunded.refund = 500;
    Product y = product("Y001", "長褲");
    // Y has a line for B only. Its 10 pieces there must not hide that A, the sending branch, has
    // none.
    withDatabase([&] { y.branchInfos.append(insert(BranchInfo{dbReference<Branch>(branchB), 10, 0, 0, 0, 0})); });
    const int32_t productY = store(y);
    Shift transfer{};
    transfer.from = dbReference<Branch>(branchA);
    transfer.to = dbReference<Branch>(branchB);
    auto shifted = [&](std::vector<ShItem> lines) { return document("Shift", packed(transfer), lines); };
    const dbReference<Product> x(productX);
    // The replies are compared as a whole, so the line number in a message counts too; it starts
    // at 1. In the cases with two lines the first is valid by itself and has to be undone when the
    // second is refused.
    const struct {
        const char* what;
        Bytes request;
        Bytes reply;
    } cases[] = {
        {"a refund below 0",
         document("SR", packed(back), std::vector{SRItem{1, dbReference<SItem>(oid_t(soldLine))}}) + text(""),
         le32(-4) + text("金額錯誤.")},
        {"a refund without goods beyond what was paid",
         document("SR", packed(refunded), std::vector{SRItem{0, dbReference<SItem>(oid_t(soldLine))}}) + text(""),
         le32(-4) + text("金額錯誤.")},
        {"a refund without lines beyond what was paid", document("SR", packed(refunded), std::vector<SRItem>{}) + text(""),
         le32(-4) + text("金額錯誤.")},
        {"a transfer line below 0", shifted({ShItem{-4, x}}), le32(-2) + text("第 1 行的數量不能少於0.")},
        {"a second line below 0", shifted({ShItem{2, x}, ShItem{-1, x}}), le32(-2) + text("第 2 行的數量不能少於0.")},
        {"a product the sending branch has no line of", shifted({ShItem{2, x}, ShItem{3, dbReference<Product>(productY)}}),
         le32(-2) + text("長褲 沒有足夠庫存")},
    };
    const ChainState before = state();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ask(insertCommand, c.request), c.reply);
        EXPECT_EQ(state(), before);
        // Y is checked by itself, as the fields for stock in the state are those of X.
        EXPECT_EQ(branchLine(productY, branchB).quantity, 10);
        EXPECT_EQ(storedCount<Shift>(), 0);
        EXPECT_EQ(storedCount<ShItem>(), 0);
    }
}

// Transfers, returns and adjustments cut anywhere, with line counts far above or below their lines, and
// naming records of the wrong tables: each is refused or ends its connection, and nothing of it is
// stored; the whole request is then stored as usual.
TEST_F(StockDocumentCommands, MalformedTransfersReturnsAndAdjustmentsChangeNothing) {
    withDatabase([] {
        dbCursor<ServerSetup> setups(dbCursorForUpdate);
        setups.selectAll();
        // exchange() below makes its new connection before the old client object is destroyed, so
        // for a moment there are two. The limit is followed from the next start on, hence the
        // restart.
        setups->maxClient = 3;
        setups.update();
    });
    client.reset();
    restart();
    client = std::make_unique<ProtocolClient>(port);
    ASSERT_EQ(loginAdmin(*client), admin);

    ASSERT_GT(ReplyReader(orderInsert(orderOfC(), {line(productX, 2, 300), line(productS, 1, 450)})).int4(), 0);
    const int32_t order = lastOrder();
    const std::vector<int32_t> sold =
        read<SO>(order, [](const SO& o) { return std::vector<int32_t>{int32_t(o.items.at(0)->getOid()), int32_t(o.items.at(1)->getOid())}; });
    const ChainState before = state();
    // The order of the counts is the order of the final comparison: transfers, their lines,
    // returns, their lines, adjustments.
    auto stored = [this] { return std::vector<int>{storedCount<Shift>(), storedCount<ShItem>(), storedCount<SR>(),
                                                   storedCount<SRItem>(), storedCount<Stock>()}; };
    const std::vector<int> none = stored();
    // The reply, or nothing when the server closed the connection (which then logs in again).
    auto exchange = [this](const Bytes& body) {
        // A malformed request may be answered or may end its connection, and both are allowed. The
        // new login after a close also shows that the server still takes connections.
        client->send(insertCommand, body);
        Bytes reply = client->reply();
        if (reply.empty()) {
            client = std::make_unique<ProtocolClient>(port);
            EXPECT_EQ(loginAdmin(*client), admin);
        }
        return reply;
    };

    Shift transfer{};
    transfer.from = dbReference<Branch>(branchA);
    transfer.to = dbReference<Branch>(branchB);
    // Only the name and the record. The line count and the lines are added separately, so that the
    // count can be made to disagree with them.
    const Bytes shiftHead = text("Shift") + packed(transfer);
    const Bytes shiftLines = packed(ShItem{2, dbReference<Product>(productX)}) + packed(ShItem{1, dbReference<Product>(productX)});
    SR back{};
    back.so = dbReference<SO>(oid_t(order));
    back.refund = 30;
    back.transDate = dbDateTime(0);
    const Bytes returnHead = text("SR") + packed(back);
    const Bytes returnLines = packed(SRItem{1, dbReference<SItem>(oid_t(sold[0]))}) + packed(SRItem{1, dbReference<SItem>(oid_t(sold[1]))});
    Stock adjustment{};
    adjustment.product = dbReference<Product>(productX);
    adjustment.branch = dbReference<Branch>(branchA);
    adjustment.quantity = 4;
    const Bytes whole[] = {shiftHead + le32(2) + shiftLines, returnHead + le32(2) + returnLines + text("備註"),
                           text("Stock") + packed(adjustment)};

    std::vector<Bytes> malformed;
    // Cut after the name: a name cut short is a request no handler serves.
    for (const Bytes& request : whole) {
        // The name ends with a zero byte; this is the position just after it, for example 6 for
        // "Shift".
        const size_t named = size_t(std::find(request.begin(), request.end(), 0) - request.begin()) + 1;
        // From nothing after the name up to one byte short of the whole, so a cut falls at every
        // place inside the record, the count, the lines and the remark.
        for (size_t n = named; n < request.size(); n++) {
            malformed.push_back(Bytes(request.begin(), request.begin() + n));
        }
    }
    // Two lines follow in each request. A count of 3 runs just past them, into the remark in the
    // case of a return; 2000000000 lines have a size that no longer fits in 32 bits; -1 and the
    // lowest 32-bit number are below 0.
    for (int32_t count : {3, 1000, 2000000000, -1, int32_t(0x80000000)}) {
        malformed.push_back(shiftHead + le32(count) + shiftLines);
        malformed.push_back(returnHead + le32(count) + returnLines + text("備註"));
    }
    // Records of other tables where a product, a branch, an order or an order line belongs.
    Shift lost = transfer;
    // The oid exists but is that of a product, so the server has to check the table and not just
    // whether there is a record.
    lost.from = dbReference<Branch>(oid_t(productX));
    malformed.push_back(text("Shift") + packed(lost) + le32(1) + packed(ShItem{1, dbReference<Product>(productX)}));
    malformed.push_back(shiftHead + le32(1) + packed(ShItem{1, dbReference<Product>(oid_t(branchA))}));
    malformed.push_back(shiftHead + le32(1) + packed(ShItem{1, dbReference<Product>(oid_t(987654))}));
    SR astray = back;
    astray.so = dbReference<SO>(oid_t(customerC));
    malformed.push_back(text("SR") + packed(astray) + le32(1) + packed(SRItem{1, dbReference<SItem>(oid_t(sold[0]))}) + text(""));
    // The order's own oid in the place of one of its lines.
    malformed.push_back(returnHead + le32(1) + packed(SRItem{1, dbReference<SItem>(oid_t(order))}) + text(""));
    Stock misplaced = adjustment;
    misplaced.product = dbReference<Product>(oid_t(branchA));
    malformed.push_back(text("Stock") + packed(misplaced));
    misplaced = adjustment;
    misplaced.branch = dbReference<Branch>(oid_t(productX));
    malformed.push_back(text("Stock") + packed(misplaced));

    for (size_t i = 0; i < malformed.size(); i++) {
        SCOPED_TRACE("request " + std::to_string(i) + " of " + std::to_string(malformed[i].size()) + " bytes");
        const Bytes reply = exchange(malformed[i]);
        if (!reply.empty()) {
            // Below -1, since -1 would mean done and a number above 0 would mean stored.
            EXPECT_LT(ReplyReader(reply).int4(), -1);
        }
        // ASSERT stops at the first request that changed something; each later one is compared
        // with the same state and would fail too.
        ASSERT_EQ(state(), before);
        ASSERT_EQ(stored(), none);
    }
    // The uncut requests go through last, which shows that the refusals above came from the damage
    // and not from the requests themselves.
    for (const Bytes& request : whole) {
        EXPECT_GT(ReplyReader(exchange(request)).int4(), 0);
    }
    // One transfer with two lines, one return with two and one adjustment. These are totals, so
    // nothing from the malformed requests is among them.
    EXPECT_EQ(stored(), (std::vector<int>{1, 2, 1, 2, 1}));
}

TEST_F(StockDocumentCommands, CashEntriesAndExpensesMoveTheBranchCash) {
    const int32_t entry = status(insertCommand, text("Cash") + packed(cashEntry(branchA, 100)));
    ASSERT_GT(entry, 0);
    EXPECT_EQ(state().cashA, 1100);
    // An edit takes the old amount out and books the new one: 1100 - 100 + 150 = 1150.
    Cash edited = cashEntry(branchA, 150);
    EXPECT_EQ(status(updateCommand, text("Cash") + le32(entry) + packed(edited)), -1);
    EXPECT_EQ(state().cashA, 1150);
    Cash moved = cashEntry(branchB, 150);
    // Each accepted edit raises the stored version by one, and the next edit has to name it.
    moved.version = 1;
    EXPECT_EQ(status(updateCommand, text("Cash") + le32(entry) + packed(moved)), -1);
    // The old amount leaves A and the new one goes to B, so moving an entry changes two branches.
    EXPECT_EQ(state().cashA, 1000);
    EXPECT_EQ(state().cashB, 150);
    Cash stale = cashEntry(branchA, 500);
    // The version is still 0 while the stored one is 2, which gives -3, the answer to an edit
    // based on an outdated copy.
    EXPECT_EQ(status(updateCommand, text("Cash") + le32(entry) + packed(stale)), -3);
    Cash lost = cashEntry(987654, 500);
    // The right version, so that the missing branch is the only reason for this refusal.
    lost.version = 2;
    EXPECT_EQ(status(updateCommand, text("Cash") + le32(entry) + packed(lost)), -2);
    EXPECT_EQ(state().cashA, 1000);
    EXPECT_EQ(state().cashB, 150);
    EXPECT_EQ(status(deleteCommand, text("Cash") + le32(entry)), -1);
    EXPECT_EQ(state().cashB, 0);
    EXPECT_EQ(status(insertCommand, text("Cash") + packed(cashEntry(987654, 100))), -2);
    EXPECT_EQ(storedCount<Cash>(), 0);

    // Only the expenses of a category paid from the cash touch it: the old category undoes, the new books.
    ExpenseCategory paidInCash{};
    paidInCash.name = "雜費";
    paidInCash.cash = true;
    const int32_t fromCash = store(paidInCash);
    ExpenseCategory billed{};
    billed.name = "租金";
    // cash stays false, so expenses of this category leave the branch's cash alone.
    const int32_t notFromCash = store(billed);
    Expense expense{};
    expense.branch = dbReference<Branch>(branchA);
    expense.category = dbReference<ExpenseCategory>(fromCash);
    expense.amount = 80;
    const int32_t expenseOid = status(insertCommand, text("Expense") + packed(expense));
    ASSERT_GT(expenseOid, 0);
    EXPECT_EQ(state().cashA, 920);
    // The request carried no date; the server entered one.
    EXPECT_GT(read<Expense>(expenseOid, [](const Expense& e) { return e.transDate.getStamp(); }), 0);
    expense.amount = 30;
    EXPECT_EQ(status(updateCommand, text("Expense") + le32(expenseOid) + packed(expense)), -1);
    // The 80 come back and the 30 go out: 920 + 80 - 30 = 970.
    EXPECT_EQ(state().cashA, 970);
    expense.category = dbReference<ExpenseCategory>(notFromCash);
    expense.version = 1;
    EXPECT_EQ(status(updateCommand, text("Expense") + le32(expenseOid) + packed(expense)), -1);
    // The old category was paid from the cash, so its 30 come back. The new one is not, so nothing
    // goes out.
    EXPECT_EQ(state().cashA, 1000);
    EXPECT_EQ(status(deleteCommand, text("Expense") + le32(expenseOid)), -1);
    // The entry no longer touches the cash, so deleting it must not pay anything in.
    EXPECT_EQ(state().cashA, 1000);
}

TEST_F(StockDocumentCommands, AnExpenseFromTheCashGivesItBackWhenDeleted) {
    ExpenseCategory paidInCash{};
    paidInCash.name = "雜費";
    paidInCash.cash = true;
    Expense expense{};
    expense.branch = dbReference<Branch>(branchA);
    expense.category = dbReference<ExpenseCategory>(oid_t(store(paidInCash)));
    expense.amount = 80;
    const int32_t oid = status(insertCommand, text("Expense") + packed(expense));
    ASSERT_GT(oid, 0);
    EXPECT_EQ(state().cashA, 920);
    // Here the category is still one paid from the cash at the time of the delete, so the 80 come
    // back: 920 + 80 = 1000.
    EXPECT_EQ(status(deleteCommand, text("Expense") + le32(oid)), -1);
    EXPECT_EQ(state().cashA, 1000);
}

// The date stays only for an employee who may change stored orders (bit 4 of the update mask); the
// entry is the logged-in employee's, whoever the request names.
TEST_F(StockDocumentCommands, CashIsDatedNowUnlessTheEmployeeMayChangeThePast) {
    Cash entry = cashEntry(branchA, 10);
    entry.employee = dbReference<Employee>(oid_t(admin));
    entry.transDate = dbDateTime(1600000000);
    const int32_t kept = status(insertCommand, text("Cash") + packed(entry));
    // The administrator may change stored orders, so the date given in the request is kept.
    EXPECT_EQ(read<Cash>(kept, [](const Cash& c) { return c.transDate.getStamp(); }), 1600000000);

    Employee e;
    e.id = e.name = e.password = "C1";
    e.permission = e.updatePermission = e.deletePermission = 1;
    // The clerk has the 4 for inserting, which lets the entry be stored, but updatePermission is
    // only 1. The date therefore becomes the current one.
    e.insertPermission = 1 | 4;  // "現金管理"
    e.hdsn = 0;
    e.productCost = false;
    e.version = 0;
    const int32_t clerk = store(e);
    ASSERT_EQ(relogin("C1", "C1"), clerk);
    const int32_t dated = status(insertCommand, text("Cash") + packed(entry));
    EXPECT_GT(read<Cash>(dated, [](const Cash& c) { return c.transDate.getStamp(); }), 1600000000);
    // The request still names the administrator as the employee, and the stored entry must not.
    EXPECT_EQ(read<Cash>(dated, [](const Cash& c) { return int32_t(c.employee.getOid()); }), clerk);
}

TEST_F(StockDocumentCommands, AdvancedExpensesAndCollectionsNeedTheirBranchAndCategory) {
    // Each call ends with no entry stored and the state equal to the fixture, which is what the
    // next call starts from.
    expectBranchAndCategoryRequired<AExpense, AExpenseCategory>("AExpense");
    expectBranchAndCategoryRequired<RO, ROCategory>("RO");
}

}  // namespace
