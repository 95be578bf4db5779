// The books stay exact over the protocol: only numbers in their ranges are booked, every cancel and
// delete takes back what its booking moved, average costs stay at 0 or above, stock totals stay the sum
// of the branch lines, and cash is kept to the cent.
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/server/chain_fixture.h"

namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
// The largest real4 amount that is in range, and the smallest above it.
constexpr float largestIn = 999999936.0f;
constexpr float firstOut = 1e9f;

class ExactBooks : public ChainTest {
  protected:
    // Everything a refused request could have touched.
    struct Books {
        ChainState chain;
        int cash, expenses, advances, customers, offers, pointRules, products, adjustments, purchases, categories,
            pointSteps;
        float urgentRate;
        bool operator==(const Books&) const = default;
    };
    Books books() {
        return {state(), storedCount<Cash>(), storedCount<Expense>(), storedCount<AExpense>(),
                storedCount<Customer>(), storedCount<CouponBuy>(), storedCount<MarkUse>(), storedCount<Product>(),
                storedCount<Stock>(), storedCount<Purchase>(), storedCount<ProductCategory>(),
                storedCount<ProductCoupon>(), urgentRate()};
    }
    float urgentRate() {
        float rate = 0;
        withDatabase([&] {
            dbCursor<SystemOption> options;
            options.selectAll();
            rate = options->urgentRate;
        });
        return rate;
    }

    SO walkInOrder() {
        SO order{};
        order.transDate = dbDateTime(0);
        order.branch = dbReference<Branch>(branchA);
        order.payment = dbReference<PaymentMethod>(cashMethod);
        order.payment2 = dbReference<PaymentMethod>(cardMethod);
        return order;
    }
    Product stockProduct(const char* barcode, int16_t atA) {
        Product p = product(barcode, barcode);
        p.quantity = atA;
        withDatabase([&] {
            p.branchInfos.append(insert(BranchInfo{dbReference<Branch>(branchA), atA, 0, 0, 0, 0}));
        });
        return p;
    }
    int32_t expenseCategory(bool cash) {
        ExpenseCategory category{};
        category.name = cash ? "零用" : "月結";
        category.cash = cash;
        return store(category);
    }
    // Logs in an employee with every right but the update rights of the mask `leftOut`, working for the
    // branch (0: every branch).
    void loginWithout(int32_t leftOut, int32_t branch) {
        static int n = 0;
        const std::string id = "E" + std::to_string(++n);
        Employee clerk;
        clerk.id = id.c_str();
        clerk.name = id.c_str();
        clerk.password = "pw";
        clerk.permission = clerk.insertPermission = clerk.deletePermission = 0x7fffffff;
        clerk.updatePermission = 0x7fffffff & ~leftOut;
        clerk.branch = dbReference<Branch>(oid_t(branch));
        clerk.hdsn = 0;
        clerk.productCost = true;
        clerk.version = 0;
        store(clerk);
        ASSERT_NE(relogin(id.c_str(), "pw"), 0);
    }
    // A purchase order of X at 5; its oid (0 or below when refused).
    int32_t purchaseOfX(int16_t quantity) {
        Purchase order{};
        order.supplier = dbReference<Supplier>(supplierOid);
        PurchaseItem l;
        l.product = dbReference<Product>(productX);
        l.quantity = quantity;
        l.price = 5;
        return ReplyReader(ask(insertCommand, document("Purchase", packed(order), std::vector{l}))).int4();
    }
    Stock adjustment(int32_t productOid, int32_t branch, int16_t quantity) {
        Stock s{};
        s.product = dbReference<Product>(oid_t(productOid));
        s.branch = dbReference<Branch>(oid_t(branch));
        s.quantity = quantity;
        return s;
    }
};

// Every figure of the table: not a number, infinite either way, just out of range and just in range.
TEST_F(ExactBooks, OnlyFiguresInTheirRangesAreBooked) {
    ExpenseCategory till{};
    till.name = "零用";
    till.cash = true;
    const int32_t tillCategory = store(till);
    AExpenseCategory advance{};
    advance.name = "預支";
    const int32_t advanceCategory = store(advance);
    const auto customerCategory = read<Customer>(customerC, [](const Customer& c) { return c.category; });

    using Request = std::function<Bytes(float)>;
    auto header = [this](float SO::*field) -> Request {
        return [this, field](float v) {
            SO o = walkInOrder();
            o.*field = v;
            return text("SO") + orderBody(o, {line(productS, 1, 0)});
        };
    };
    // Orders whose money adds up: old debt paid in cash by a customer who owes the most an amount holds,
    // vouchers that cover the lines, an urgent surcharge of the whole sale (the rate set to 100) paid by
    // card and vouchers.
    Customer debtor;
    debtor.id = "D1";
    debtor.name = "欠款客";
    debtor.category = customerCategory;
    debtor.balance = largestIn;
    debtor.markLeft = debtor.couponLeft = 0;
    const int32_t debtorOid = store(debtor);
    withDatabase([] {
        dbCursor<SystemOption> options(dbCursorForUpdate);
        options.selectAll();
        options->urgentRate = 100;
        options.update();
    });
    const Request debtPaid = [this, debtorOid](float v) {
        SO o = walkInOrder();
        o.customer = dbReference<Customer>(oid_t(debtorOid));
        o.pay = o.receive1 = v;
        return text("SO") + orderBody(o, {line(productS, 1, 0)});
    };
    // Orders owing, and with a points discount of a rule of no points.
    const Request owed = [this](float v) {
        SO o = orderOfC();
        o.receive1 = o.receive2 = o.couponUse = o.markUse = 0;
        o.ar = v;
        return text("SO") + orderBody(o, {line(productS, 1, v)});
    };
    store(MarkUse{0, -largestIn, 0, 0});
    const Request vouchers = [this](float v) {
        SO o = walkInOrder();
        o.couponDiscount = v;
        return text("SO") + orderBody(o, {line(productS, 1, v)});
    };
    const Request urgent = [this](float v) {
        SO o = walkInOrder();
        o.urgentAmount = v;
        o.receive2 = largestIn;
        return text("SO") + orderBody(o, {line(productS, 1, largestIn)});
    };
    auto orderLine = [this](float SItem::*field) -> Request {
        return [this, field](float v) {
            SItem l = line(productS, 1, 10);
            l.*field = v;
            return text("SO") + orderBody(walkInOrder(), {l});
        };
    };
    const Request cash = [this](float v) {
        Cash entry{};
        entry.branch = dbReference<Branch>(branchB);
        entry.employee = dbReference<Employee>(oid_t(admin));
        entry.amount = v;
        return text("Cash") + packed(entry);
    };
    const Request expense = [&](float v) {
        Expense entry{};
        entry.branch = dbReference<Branch>(branchB);
        entry.category = dbReference<ExpenseCategory>(oid_t(tillCategory));
        entry.amount = v;
        return text("Expense") + packed(entry);
    };
    const Request advanced = [&](float v) {
        AExpense entry{};
        entry.branch = dbReference<Branch>(branchB);
        entry.category = dbReference<AExpenseCategory>(oid_t(advanceCategory));
        entry.amount = v;
        return text("AExpense") + packed(entry);
    };
    auto offer = [](float CouponBuy::*field) -> Request {
        return [field](float v) {
            CouponBuy o{10, 10, 0, 0};
            o.*field = v;
            return text("CouponBuy") + packed(o);
        };
    };
    auto pointRule = [](float MarkUse::*field) -> Request {
        return [field](float v) {
            MarkUse r{10, 10, 0, 0};
            r.*field = v;
            return text("MarkUse") + packed(r);
        };
    };
    auto goodsIn = [this](std::function<void(PO&, PItem&)> set) {
        PO note{};
        note.supplier = dbReference<Supplier>(supplierOid);
        note.branch = dbReference<Branch>(branchA);
        note.ratio = 1;
        PItem l;
        l.product = dbReference<Product>(productX);
        l.quantity = 1;
        l.price = 1;
        set(note, l);
        return document("PO", packed(note), std::vector{l});
    };
    const Request ratio = [&](float v) { return goodsIn([v](PO& n, PItem&) { n.ratio = v; }); };
    const Request goodsPrice = [&](float v) { return goodsIn([v](PO&, PItem& l) { l.price = v; }); };
    const Request goodsQuantity = [&](float v) { return goodsIn([v](PO&, PItem& l) { l.quantity = int16_t(v); }); };
    auto purchase = [this](bool quantity) -> Request {
        return [this, quantity](float v) {
            Purchase order{};
            order.supplier = dbReference<Supplier>(supplierOid);
            PurchaseItem l;
            l.product = dbReference<Product>(productX);
            l.quantity = quantity ? int16_t(v) : 1;
            l.price = quantity ? 1 : v;
            return document("Purchase", packed(order), std::vector{l});
        };
    };
    const Request adjusted = [this](float v) { return text("Stock") + packed(adjustment(productX, branchA, int16_t(v))); };
    // The urgent rate the order form multiplies the sale by, in percent; the rows keep it at 100.
    const Request urgentRate = [](float v) {
        SystemOption options{};
        options.urgentRate = v;
        return text("SystemOption") + le32(0) + packed(options);
    };
    auto productCost = [this](std::function<void(Product&, float)> set) -> Request {
        return [this, set](float v) {
            static int n = 0;
            const std::string code = "C" + std::to_string(++n);
            Product p = product(code.c_str(), code.c_str());
            set(p, v);
            return text("Product") + packed(p) + le32(0) + le32(0) + le32(0);
        };
    };

    // A category's point step, in a new category and in the category "衣物" saved again.
    auto pointStep = [this](bool saved, float ProductCoupon::*field) -> Request {
        return [this, saved, field](float v) {
            static int n = 0;
            ProductCoupon step{100, 5};
            step.*field = v;
            ProductCategory c{};
            if (saved) {
                c = read<ProductCategory>(category, [](const ProductCategory& stored) { return stored; });
                return text("ProductCategory") + le32(category) + packed(c) + le32(1) + packed(step);
            }
            const std::string name = "類" + std::to_string(++n);
            c.name = c.id = name.c_str();
            return text("ProductCategory") + packed(c) + le32(1) + packed(step) + le32(0);
        };
    };

    const char* amount = "金額錯誤.";
    const char* quantity = "數量錯誤.";
    const struct {
        const char* field;
        Request request;
        bool real;  // a real4 field: not a number and infinities too
        float out, in;
        const char* refusal;
        int32_t command = insertCommand;
    } rows[] = {
        {"SO receive1", header(&SO::receive1), true, firstOut, largestIn, amount},
        {"SO receive1 below 0", header(&SO::receive1), true, -1000, 0, amount},
        {"SO receive2", header(&SO::receive2), true, firstOut, largestIn, amount},
        {"SO ar below 0", header(&SO::ar), true, -0.01f, 0, amount},
        {"SO ar", owed, true, firstOut, largestIn, amount},
        {"SO pay", debtPaid, true, firstOut, largestIn, amount},
        {"SO couponBuy", header(&SO::couponBuy), true, -0.01f, 0, amount},
        {"SO couponValue with nothing paid", header(&SO::couponValue), true, 9999, 0, amount},
        {"SO couponUse", header(&SO::couponUse), true, -0.01f, 0, amount},
        {"SO couponDiscount", vouchers, true, firstOut, largestIn, amount},
        {"SO markUse", header(&SO::markUse), true, -5000, 0, amount},
        {"SO markDiscount", header(&SO::markDiscount), true, -firstOut, -largestIn, amount},
        {"SO mark", header(&SO::mark), true, -0.01f, largestIn, amount},
        {"SO urgentAmount", urgent, true, firstOut, largestIn, amount},
        {"SItem price", orderLine(&SItem::price), true, firstOut, largestIn, amount},
        {"SItem price below 0", orderLine(&SItem::price), true, -0.01f, 0, amount},
        {"SItem oPrice", orderLine(&SItem::oPrice), true, -firstOut, -largestIn, amount},
        {"SItem quantity", orderLine(&SItem::quantity), true, -0.01f, 0, quantity},
        {"SItem quantity up", orderLine(&SItem::quantity), true, 32768, 32767, quantity},
        {"Cash amount", cash, true, -firstOut, -largestIn, amount},
        {"Expense amount", expense, true, -0.01f, largestIn, amount},
        {"AExpense amount", advanced, true, -0.01f, largestIn, amount},
        {"CouponBuy price", offer(&CouponBuy::price), true, -0.01f, 0, amount},
        {"CouponBuy value", offer(&CouponBuy::value), true, firstOut, largestIn, amount},
        {"MarkUse mark", pointRule(&MarkUse::mark), true, -0.01f, 0, amount},
        {"MarkUse discount", pointRule(&MarkUse::discount), true, firstOut, largestIn, amount},
        {"PO ratio", ratio, true, -0.01f, 0, amount},
        {"PItem price", goodsPrice, true, -0.01f, 0, amount},
        {"PItem quantity", goodsQuantity, false, -20, 1, quantity},
        {"PurchaseItem price", purchase(false), true, firstOut, largestIn, amount},
        {"PurchaseItem quantity", purchase(true), false, 0, 1, quantity},
        {"Stock quantity", adjusted, false, 0, 1, quantity},
        {"Product purchaseCost", productCost([](Product& p, float v) { p.purchaseCost = v; }), true, -0.01f, 0, amount},
        {"Product averageCost", productCost([](Product& p, float v) { p.averageCost = v; }), true, firstOut, largestIn,
         amount},
        {"Product lowestCost", productCost([](Product& p, float v) { p.lowestCost = v; }), true, -0.01f, 0, amount},
        {"SystemOption urgentRate", urgentRate, true, 100.01f, 100, amount, updateCommand},
        {"SystemOption urgentRate below 0", urgentRate, true, -0.01f, 100, amount, updateCommand},
        {"ProductCoupon price", pointStep(false, &ProductCoupon::price), true, 0, 1e-30f, amount},
        {"ProductCoupon price up", pointStep(false, &ProductCoupon::price), true, firstOut, largestIn, amount},
        {"ProductCoupon coupon", pointStep(false, &ProductCoupon::coupon), true, -0.01f, 0, amount},
        {"ProductCoupon coupon up", pointStep(false, &ProductCoupon::coupon), true, 10000.01f, 10000, amount},
        {"ProductCoupon price saved", pointStep(true, &ProductCoupon::price), true, 0, 0.01f, amount, updateCommand},
        {"ProductCoupon coupon saved", pointStep(true, &ProductCoupon::coupon), true, 10000.01f, 10000, amount,
         updateCommand},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.field);
        std::vector<float> refused{row.out};
        if (row.real) {
            refused.insert(refused.end(), {nan, inf, -inf});
        }
        for (float value : refused) {
            SCOPED_TRACE(value);
            const Books before = books();
            EXPECT_EQ(ask(row.command, row.request(value)), le32(-2) + text(row.refusal));
            EXPECT_EQ(books(), before);
        }
        const Bytes taken = ask(row.command, row.request(row.in));
        EXPECT_NE(taken, le32(-2) + text(row.refusal));
        if (row.command == insertCommand) {
            EXPECT_GT(ReplyReader(taken).int4(), 0);
        } else {
            EXPECT_EQ(taken, le32(-1));
        }
    }
}

// A point step stored before its figures were checked mints nothing: an order whose points would be no
// figure of 0 to M (too small a price, points without end, no number, below 0, or too many) is refused,
// and so is an order of a customer whose points are no finite figure, which they would pay for or add to,
// and the cancel of one of his orders. Nothing of a refused request is kept.
TEST_F(ExactBooks, PointStepsStoredBeforeTheirCheckMintNothing) {
    const struct {
        const char* what;
        float price, coupon;
    } steps[] = {
        {"a step of a price near 0", 1e-30f, 1},     {"points without end", 1, inf},
        {"points of no number", 1, nan},            {"points below 0", 1, -1e6f},
        {"more points than M", 0.01f, 3.4e38f},
    };
    SO sale{};
    sale.transDate = dbDateTime(0);
    sale.customer = dbReference<Customer>(customerC);
    sale.branch = dbReference<Branch>(branchA);
    sale.payment = sale.payment2 = dbReference<PaymentMethod>(cashMethod);
    sale.receive1 = 1;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        ProductCategory c{};
        c.name = c.id = step.what;
        withDatabase([&] { c.coupons.append(insert(ProductCoupon{step.price, step.coupon})); });
        Product service = product(step.what, step.what);
        service.category = dbReference<ProductCategory>(oid_t(store(c)));
        service.noStock = true;
        const int32_t sold = store(service);
        const Books before = books();
        EXPECT_EQ(orderInsert(sale, {line(sold, 1, 1)}), le32(-2) + text("金額錯誤."));
        EXPECT_EQ(books(), before);
    }

    SO spending = sale;
    spending.markUse = 1000;
    spending.receive1 = 0;
    ASSERT_GT(ReplyReader(orderInsert(sale, {line(productS, 1, 1)})).int4(), 0);
    const int32_t earlier = lastOrder();
    for (float held : {inf, nan}) {
        SCOPED_TRACE(held);
        withDatabase([&] {
            dbCursor<Customer> customers(dbCursorForUpdate);
            customers.at(dbReference<Customer>(customerC))->markLeft = held;
            customers.update();
        });
        // The points held compare as nothing is equal to no number.
        auto booksBesidesPoints = [this] {
            Books b = books();
            b.chain.markLeft = 0;
            return b;
        };
        const Books before = booksBesidesPoints();
        EXPECT_EQ(orderInsert(sale, {line(productS, 1, 1)}), le32(-2) + text("金額錯誤."));
        EXPECT_EQ(orderInsert(spending, {line(productS, 1, 100)}), le32(-2) + text("金額錯誤."));
        // Nor does an order of his taken before go back to points that are no figure.
        EXPECT_EQ(ask(deleteCommand, text("SO") + le32(earlier) + le32(admin)), le32(-2) + text("金額錯誤."));
        EXPECT_EQ(booksBesidesPoints(), before);
        EXPECT_EQ(std::isnan(state().markLeft), std::isnan(held));
    }
}

// Stored value bought must be an offer of the stored-value table and paid within what the order takes
// in; saved again, an order is held to the same ranges.
TEST_F(ExactBooks, StoredValueIsBoughtAtItsPriceAndASavedOrderKeepsItsRanges) {
    CouponBuy offer{100, 120, 0, 0};
    store(offer);
    SO bought = orderOfC();
    bought.couponBuy = 100;
    bought.couponValue = 120;
    bought.receive1 = bought.receive2 = bought.ar = 0;
    const Books before = books();
    EXPECT_EQ(orderInsert(bought, {}), le32(-2) + text("金額錯誤."));
    bought.couponValue = 9999;
    bought.receive1 = 100;
    EXPECT_EQ(orderInsert(bought, {}), le32(-2) + text("金額錯誤."));
    EXPECT_EQ(books(), before);
    bought.couponValue = 120;
    ASSERT_GT(ReplyReader(orderInsert(bought, {})).int4(), 0);
    EXPECT_EQ(state().couponLeft, before.chain.couponLeft + 120 - 30);

    const ChainState saved = state();
    SO resaved = orderOfC();
    resaved.transDate = dbDateTime(1700000000);
    resaved.receive1 = -5000;
    resaved.receive2 = 0;
    EXPECT_EQ(ask(updateCommand, text("SO") + le32(lastOrder()) + orderBody(resaved, {line(productX, 1, 10)})),
              le32(-2) + text("金額錯誤."));
    EXPECT_EQ(state(), saved);
}

// A cancel or delete takes back what its booking moved: the cash flag of an expense category or a
// payment method stays while entries or orders hang on it.
TEST_F(ExactBooks, AFlagThatEntriesHangOnStaysSoTheirReversalIsExact) {
    const int32_t tillCategory = expenseCategory(true);
    Expense spent{};
    spent.branch = dbReference<Branch>(branchA);
    spent.category = dbReference<ExpenseCategory>(oid_t(tillCategory));
    spent.amount = 40;
    const int32_t expense = status(insertCommand, text("Expense") + packed(spent));
    ASSERT_GT(expense, 0);
    EXPECT_EQ(state().cashA, 960);
    ExpenseCategory cleared{};
    withDatabase([&] {
        dbCursor<ExpenseCategory> c;
        cleared = *c.at(dbReference<ExpenseCategory>(oid_t(tillCategory)));
    });
    cleared.cash = false;
    EXPECT_EQ(status(updateCommand, text("ExpenseCategory") + le32(tillCategory) + packed(cleared)), -2);
    EXPECT_EQ(status(deleteCommand, text("Expense") + le32(expense)), -1);
    EXPECT_EQ(state().cashA, 1000);
    // With no expense left the flag may change.
    EXPECT_EQ(status(updateCommand, text("ExpenseCategory") + le32(tillCategory) + packed(cleared)), -1);

    SO paidByCard = orderOfC();
    paidByCard.payment = paidByCard.payment2 = dbReference<PaymentMethod>(cardMethod);
    paidByCard.receive1 = 60;
    paidByCard.receive2 = 0;
    ASSERT_GT(ReplyReader(orderInsert(paidByCard, {})).int4(), 0);
    const int32_t order = lastOrder();
    PaymentMethod card{};
    withDatabase([&] {
        dbCursor<PaymentMethod> m;
        card = *m.at(dbReference<PaymentMethod>(oid_t(cardMethod)));
    });
    card.cash = true;
    EXPECT_EQ(status(updateCommand, text("PaymentMethod") + le32(cardMethod) + packed(card)), -2);
    EXPECT_EQ(status(deleteCommand, text("SO") + le32(order) + le32(admin)), -1);
    EXPECT_EQ(state().cashA, 1000);
    // A cancelled order moves no cash again.
    EXPECT_EQ(status(updateCommand, text("PaymentMethod") + le32(cardMethod) + packed(card)), -1);
}

// An adjustment that adds units to a product without an average cost values them at the purchase cost
// and folds them into the average; its cancel takes them out at the same cost.
TEST_F(ExactBooks, AnAdjustmentAndItsCancelMoveTheAverageCostAlike) {
    Product y = stockProduct("Y001", 10);
    y.purchaseCost = 12.5;
    const int32_t productY = store(y);
    const int32_t added = status(insertCommand, text("Stock") + packed(adjustment(productY, branchA, 5)));
    ASSERT_GT(added, 0);
    EXPECT_EQ(read<Stock>(added, [](const Stock& s) { return s.cost; }), 12.5);
    EXPECT_DOUBLE_EQ(read<Product>(productY, [](const Product& p) { return p.averageCost; }), 62.5 / 15);
    EXPECT_EQ(status(deleteCommand, text("Stock") + le32(added) + le32(admin)), -1);
    EXPECT_EQ(read<Product>(productY, [](const Product& p) { return p.quantity; }), 10);
    EXPECT_NEAR(read<Product>(productY, [](const Product& p) { return p.averageCost; }), 0, 1e-12);
    EXPECT_GE(read<Product>(productY, [](const Product& p) { return p.averageCost; }), 0);
}

// A goods-in takes off order only what was on order, and its cancel puts back only that.
TEST_F(ExactBooks, CancellingAGoodsInPutsBackOnlyWhatItTookOffOrder) {
    withDatabase([&] {
        dbCursor<Product> products(dbCursorForUpdate);
        products.at(dbReference<Product>(oid_t(productX)))->purchase = 3;
        products.update();
    });
    PO note{};
    note.supplier = dbReference<Supplier>(supplierOid);
    note.branch = dbReference<Branch>(branchA);
    note.ratio = 1;
    PItem five;
    five.product = dbReference<Product>(productX);
    five.quantity = 5;
    five.price = 6;
    for (int round = 0; round < 2; round++) {
        const int32_t received = ReplyReader(ask(insertCommand, document("PO", packed(note), std::vector{five}))).int4();
        ASSERT_GT(received, 0);
        EXPECT_EQ(state().purchaseX, 0);
        EXPECT_EQ(status(deleteCommand, text("PO") + le32(received) + le32(admin)), -1);
        EXPECT_EQ(state().purchaseX, 3);
    }
}

// Stock moved into a branch without a line of the product makes the line; out of it, it is short.
TEST_F(ExactBooks, TotalsAndBranchLinesStayInStep) {
    Branch c{};
    c.name = "C";
    const int32_t branchC = store(c);
    auto lineAtC = [&] { return branchLine(productX, branchC).quantity; };
    const auto sumOfLines = [&] { return state().stockXA + state().stockXB + lineAtC(); };

    Shift transfer{};
    transfer.from = dbReference<Branch>(branchA);
    transfer.to = dbReference<Branch>(oid_t(branchC));
    const int32_t moved = ReplyReader(ask(insertCommand, document("Shift", packed(transfer), std::vector{ShItem{2, dbReference<Product>(productX)}}))).int4();
    ASSERT_GT(moved, 0);
    EXPECT_EQ(lineAtC(), 2);
    EXPECT_EQ(state().stockX, sumOfLines());

    PO note{};
    note.supplier = dbReference<Supplier>(supplierOid);
    note.branch = dbReference<Branch>(oid_t(branchC));
    note.ratio = 1;
    PItem three;
    three.product = dbReference<Product>(productX);
    three.quantity = 3;
    three.price = 6;
    ASSERT_GT(ReplyReader(ask(insertCommand, document("PO", packed(note), std::vector{three}))).int4(), 0);
    EXPECT_EQ(lineAtC(), 5);
    EXPECT_EQ(state().stockX, sumOfLines());

    Branch d{};
    d.name = "D";
    const int32_t branchD = store(d);
    const ChainState before = state();
    EXPECT_EQ(status(insertCommand, text("Stock") + packed(adjustment(productX, branchD, -4))), -2);
    Shift outOfD = transfer;
    outOfD.from = dbReference<Branch>(oid_t(branchD));
    EXPECT_EQ(ask(insertCommand, document("Shift", packed(outOfD), std::vector{ShItem{1, dbReference<Product>(productX)}})),
              le32(-2) + text("外套 沒有足夠庫存"));
    SO sold = walkInOrder();
    sold.branch = dbReference<Branch>(oid_t(branchD));
    EXPECT_EQ(ReplyReader(orderInsert(sold, {line(productX, 1, 10)})).int4(), -2);
    EXPECT_EQ(ask(insertCommand, text("Stock") + packed(adjustment(productX, branchA, 0))), le32(-2) + text("數量錯誤."));
    EXPECT_EQ(state(), before);
    EXPECT_EQ(branchLine(productX, branchD).branch.getOid(), 0u);
}

// Amounts are booked into branch cash and the customer's figures to the cent.
TEST_F(ExactBooks, CashIsKeptToTheCent) {
    Cash entry{};
    entry.branch = dbReference<Branch>(branchB);
    entry.employee = dbReference<Employee>(oid_t(admin));
    entry.amount = 0.3f;
    for (int i = 0; i < 3; i++) {
        ASSERT_GT(status(insertCommand, text("Cash") + packed(entry)), 0);
    }
    EXPECT_EQ(state().cashB, 0.9);
    SO order = orderOfC();
    order.receive1 = 0.1f;
    order.receive2 = 0;
    order.ar = 0.7f;
    order.markUse = order.couponUse = 0;
    ASSERT_GT(ReplyReader(orderInsert(order, {})).int4(), 0);
    EXPECT_EQ(state().cashA, 1000.1);
    EXPECT_EQ(state().balance, 10.7f);
}

// A product added by an employee without the cost right starts with costs 0 and no stock.
TEST_F(ExactBooks, AProductAddedWithoutTheCostRightHasNoCostsNorStock) {
    storeClerkWithoutCostRight("CLERK");
    ASSERT_NE(relogin("CLERK", "pw"), 0);
    Product p = product("Z001", "新貨");
    p.averageCost = 99999;
    p.purchaseCost = p.lowestCost = 50;
    p.quantity = 30000;
    BranchInfo atA{dbReference<Branch>(branchA), 30000, 0, 0, 0, 0};
    const int32_t oid =
        status(insertCommand, text("Product") + packed(p) + le32(1) + packed(atA) + le32(0) + le32(0));
    ASSERT_GT(oid, 0);
    EXPECT_EQ(read<Product>(oid, [](const Product& r) { return r.averageCost + r.purchaseCost + r.lowestCost; }), 0);
    EXPECT_EQ(read<Product>(oid, [](const Product& r) { return r.quantity; }), 0);
    EXPECT_EQ(branchLine(oid, branchA).quantity, 0);
}


// Orders are dated like cash entries: when the server stores them, unless the employee may change past
// records ("洗衣記錄"); an entry saved again keeps its date then. An order state outside the states of an
// order is refused.
TEST_F(ExactBooks, OrdersAndCashEntriesAreDatedInThePastOnlyWithTheRight) {
    const int32_t past = 1577836800;  // 2020-01-01
    auto addOrder = [&](int32_t date) {
        SO o = walkInOrder();
        o.transDate = dbDateTime(time_t(date));
        o.receive1 = 50;
        return ReplyReader(orderInsert(o, {line(productS, 1, 50)})).int4() > 0 ? lastOrder() : 0;
    };
    auto resave = [&](int32_t oid, int32_t date) {
        SO o = walkInOrder();
        o.transDate = dbDateTime(time_t(date));
        o.receive1 = 60;
        return status(updateCommand, text("SO") + le32(oid) + orderBody(o, {line(productS, 1, 60)}));
    };
    auto cashEntry = [&](int32_t date, int8_t version) {
        Cash e{};
        e.branch = dbReference<Branch>(branchA);
        e.transDate = dbDateTime(time_t(date));
        e.amount = 5;
        e.version = version;
        return packed(e);
    };
    auto orderDate = [&](int32_t oid) { return read<SO>(oid, [](const SO& o) { return o.transDate.getStamp(); }); };
    auto cashDate = [&](int32_t oid) { return read<Cash>(oid, [](const Cash& c) { return c.transDate.getStamp(); }); };
    auto cashVersion = [&](int32_t oid) { return read<Cash>(oid, [](const Cash& c) { return c.version; }); };

    // With the right, as sent.
    const int32_t dated = addOrder(past);
    ASSERT_GT(dated, 0);
    EXPECT_EQ(orderDate(dated), past);
    EXPECT_EQ(resave(dated, past + 86400), -1);
    EXPECT_EQ(orderDate(dated), past + 86400);
    const int32_t entry = status(insertCommand, text("Cash") + cashEntry(past, 0));
    ASSERT_GT(entry, 0);
    EXPECT_EQ(cashDate(entry), past);
    EXPECT_EQ(status(updateCommand, text("Cash") + le32(entry) + cashEntry(past + 86400, cashVersion(entry))), -1);
    EXPECT_EQ(cashDate(entry), past + 86400);

    // Without it: a new one is dated now, one saved again stays where it is.
    loginWithout(16, 0);
    const int32_t now = dbDateTime::current().getStamp();
    const int32_t today = addOrder(past);
    ASSERT_GT(today, 0);
    EXPECT_GE(orderDate(today), now);
    const int32_t todays = status(insertCommand, text("Cash") + cashEntry(past, 0));
    ASSERT_GT(todays, 0);
    const int32_t stamped = cashDate(todays);
    EXPECT_GE(stamped, now);
    EXPECT_EQ(status(updateCommand, text("Cash") + le32(todays) + cashEntry(past, cashVersion(todays))), -1);
    EXPECT_EQ(cashDate(todays), stamped);
    EXPECT_EQ(status(updateCommand, text("Cash") + le32(entry) + cashEntry(now, cashVersion(entry))), -1);
    EXPECT_EQ(cashDate(entry), past + 86400);
    // So does an expense saved again.
    ExpenseCategory monthly{};
    monthly.name = "月結";
    Expense spent{};
    spent.branch = dbReference<Branch>(branchA);
    spent.category = dbReference<ExpenseCategory>(oid_t(store(monthly)));
    spent.amount = 8;
    const int32_t expense = status(insertCommand, text("Expense") + packed(spent));
    ASSERT_GT(expense, 0);
    const int32_t spentOn = read<Expense>(expense, [](const Expense& e) { return e.transDate.getStamp(); });
    spent.transDate = dbDateTime(time_t(past));
    spent.version = read<Expense>(expense, [](const Expense& e) { return e.version; });
    EXPECT_EQ(status(updateCommand, text("Expense") + le32(expense) + packed(spent)), -1);
    EXPECT_EQ(read<Expense>(expense, [](const Expense& e) { return e.transDate.getStamp(); }), spentOn);
    EXPECT_EQ(state().cashA, 1000 + 60 + 50 + 5 + 5);

    // The states of an order run from 0 to 8.
    const int32_t number = read<SO>(today, [](const SO& o) { return o.id; });
    for (int state : {-1, 9, 127}) {
        SCOPED_TRACE(state);
        EXPECT_EQ(ask(updateCommand, text("SO_Status") + le32(number) + le32(0) + byte(state) + text("")), le32(-2));
        EXPECT_EQ(read<SO>(today, [](const SO& o) { return o.status; }), 0);
    }
    EXPECT_EQ(status(updateCommand, text("SO_Status") + le32(number) + le32(0) + byte(8) + text("")), -4);  // ready
    EXPECT_EQ(read<SO>(today, [](const SO& o) { return o.status; }), 8);
}

// No step leaves stock below 0 or a product's stock other than the sum of its lines: a return whose
// goods moved on stays, and a product comes in with its lines adding up. A branch's cash is a figure in
// range.
TEST_F(ExactBooks, StockNeverGoesBelowZeroNorBranchCashOutOfRange) {
    ASSERT_GT(ReplyReader(orderInsert(walkInOrder(), {line(productX, 2, 40)})).int4(), 0);
    SR back{};
    back.transDate = dbDateTime(0);
    back.so = dbReference<SO>(oid_t(lastOrder()));
    const dbReference<SItem> sold = read<SO>(lastOrder(), [](const SO& o) { return *o.items.at(0); });
    ASSERT_GT(ReplyReader(ask(insertCommand, document("SR", packed(back), std::vector{SRItem{1, sold}}) + text(""))).int4(), 0);
    int32_t returned = 0;
    forEachStored<SR>([&returned](const SR& r) { returned = r.oid; });
    EXPECT_EQ(state().stockXB, 11);
    Shift away{};
    away.from = dbReference<Branch>(branchB);
    away.to = dbReference<Branch>(branchA);
    const int32_t moved =
        ReplyReader(ask(insertCommand, document("Shift", packed(away), std::vector{ShItem{11, dbReference<Product>(productX)}}))).int4();
    ASSERT_GT(moved, 0);
    const ChainState emptied = state();
    EXPECT_EQ(status(deleteCommand, text("SR") + le32(returned)), -2);
    EXPECT_EQ(state(), emptied);
    EXPECT_EQ(status(deleteCommand, text("Shift") + le32(moved) + le32(admin)), -1);
    EXPECT_EQ(status(deleteCommand, text("SR") + le32(returned)), -1);
    EXPECT_EQ(state().stockXB, 10);

    const struct {
        int16_t total;
        std::vector<int16_t> lines;
        bool taken;
    } products[] = {{50, {-7, 3}, false}, {-4, {-4}, false}, {5, {2, 2}, false}, {0, {0, -1}, false},
                    {4, {1, 3}, true},    {0, {}, true},      {7, {7}, true}};
    int n = 0;
    for (const auto& row : products) {
        SCOPED_TRACE(row.total);
        const std::string code = "L" + std::to_string(++n);
        Product p = product(code.c_str(), code.c_str());
        p.quantity = row.total;
        p.purchase = 50;
        Bytes body = text("Product") + packed(p) + le32(int32_t(row.lines.size()));
        for (size_t i = 0; i < row.lines.size(); i++) {
            body = body + packed(BranchInfo{dbReference<Branch>(i % 2 == 0 ? branchA : branchB), row.lines[i], 0, 0, 0, 0});
        }
        const int before = storedCount<Product>();
        const Bytes reply = ask(insertCommand, body + le32(0) + le32(0));
        if (row.taken) {
            const int32_t oid = ReplyReader(reply).int4();
            ASSERT_GT(oid, 0);
            EXPECT_EQ(read<Product>(oid, [](const Product& r) { return r.quantity; }), row.total);
            EXPECT_EQ(read<Product>(oid, [](const Product& r) { return r.purchase; }), 0);  // no purchase order yet
        } else {
            EXPECT_EQ(reply, le32(-2) + text("數量錯誤."));
            EXPECT_EQ(storedCount<Product>(), before);
        }
    }

    const int branches = storedCount<Branch>();
    for (double cash : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e30, -5e9}) {
        SCOPED_TRACE(cash);
        Branch d{};
        d.name = "D";
        d.cash = cash;
        EXPECT_EQ(ask(insertCommand, text("Branch") + packed(d)), le32(-2) + text("金額錯誤."));
        Branch a{};
        a.name = "A";
        a.cash = cash;
        a.version = read<Branch>(branchA, [](const Branch& b) { return b.version; });
        EXPECT_EQ(ask(updateCommand, text("Branch") + le32(branchA) + packed(a)), le32(-2) + text("金額錯誤."));
    }
    EXPECT_EQ(storedCount<Branch>(), branches);
    EXPECT_EQ(state().cashA, 1000);
    Branch d{};
    d.name = "D";
    d.cash = 250.5;
    const int32_t branchD = status(insertCommand, text("Branch") + packed(d));
    ASSERT_GT(branchD, 0);
    EXPECT_EQ(read<Branch>(branchD, [](const Branch& b) { return b.cash; }), 250.5);
}

// A transfer goes to another branch and moves some units on each line; an employee of one branch keeps
// his branch's own record and no other.
TEST_F(ExactBooks, ATransferGoesElsewhereAndABranchKeepsItsOwnRecord) {
    Shift transfer{};
    transfer.from = dbReference<Branch>(branchA);
    transfer.to = dbReference<Branch>(branchA);
    const ChainState before = state();
    EXPECT_EQ(ask(insertCommand, document("Shift", packed(transfer), std::vector{ShItem{2, dbReference<Product>(productX)}})),
              le32(-2) + text("分行不能相同."));
    transfer.to = dbReference<Branch>(branchB);
    EXPECT_EQ(ask(insertCommand, document("Shift", packed(transfer),
                                          std::vector{ShItem{2, dbReference<Product>(productX)}, ShItem{0, dbReference<Product>(productX)}})),
              le32(-2) + text("第 2 行的數量不能少於0."));
    EXPECT_EQ(state(), before);
    EXPECT_EQ(storedCount<Shift>(), 0);

    loginWithout(0, branchB);
    auto renamed = [&](int32_t oid, const char* name) {
        Branch b{};
        b.name = name;
        b.version = read<Branch>(oid, [](const Branch& r) { return r.version; });
        for (const BranchCounter& counter : branchCounters) {
            b.*counter.field = read<Branch>(oid, [&](const Branch& r) { return r.*counter.field; });
        }
        return text("Branch") + le32(oid) + packed(b);
    };
    EXPECT_EQ(ask(updateCommand, renamed(branchA, "A2")), le32(-2) + text("沒有權限."));
    EXPECT_EQ(read<Branch>(branchA, [](const Branch& b) { return std::string(b.name); }), "A");
    EXPECT_EQ(ask(updateCommand, renamed(branchB, "B2")), le32(-1));
    EXPECT_EQ(read<Branch>(branchB, [](const Branch& b) { return std::string(b.name); }), "B2");
}

// On order is what the open purchase orders have not yet received, whatever the order of goods in and
// cancels: a goods-in receives against the oldest open order first, and what it received of an order
// cancelled since is on order no more.
TEST_F(ExactBooks, OnOrderIsWhatOpenPurchaseOrdersStillWaitFor) {
    auto purchase = [&](int16_t quantity) {
        const int32_t oid = purchaseOfX(quantity);
        EXPECT_GT(oid, 0);
        return oid;
    };
    auto goodsIn = [&](int16_t quantity) {
        const int32_t oid = goodsInOfX(branchA, 1, quantity, 5);
        EXPECT_GT(oid, 0);
        return oid;
    };
    auto cancel = [&](const char* name, int32_t oid) {
        EXPECT_EQ(status(deleteCommand, text(name) + le32(oid) + le32(admin)), -1) << name;
    };
    auto onOrder = [&] { return state().purchaseX; };

    // Ordered 3, 5 came in, the order cancelled, then the goods-in: nothing is open.
    int32_t ordered = purchase(3);
    int32_t received = goodsIn(5);
    EXPECT_EQ(onOrder(), 0);
    cancel("Purchase", ordered);
    cancel("PO", received);
    EXPECT_EQ(onOrder(), 0);

    // Ordered 3 and 4, 3 came in, the order of 3 cancelled: the 4 are open.
    const int32_t three = purchase(3);
    const int32_t four = purchase(4);
    received = goodsIn(3);
    EXPECT_EQ(onOrder(), 4);
    cancel("Purchase", three);
    EXPECT_EQ(onOrder(), 4);
    cancel("PO", received);
    EXPECT_EQ(onOrder(), 4);
    // Part of an open order in, then cancelled: on order again; a goods-in across two orders.
    received = goodsIn(1);
    EXPECT_EQ(onOrder(), 3);
    cancel("PO", received);
    EXPECT_EQ(onOrder(), 4);
    ordered = purchase(2);
    received = goodsIn(5);
    EXPECT_EQ(onOrder(), 1);
    cancel("Purchase", four);
    EXPECT_EQ(onOrder(), 1);
    cancel("PO", received);
    EXPECT_EQ(onOrder(), 2);
    cancel("Purchase", ordered);
    EXPECT_EQ(onOrder(), 0);

    // Saving the product does not set it.
    purchase(6);
    Product x = product("X001", "外套");
    x.purchase = 99;
    x.version = read<Product>(productX, [](const Product& p) { return p.version; });
    Bytes body = text("Product") + le32(productX) + packed(x);
    for (int32_t branch : {branchA, branchB}) {
        body = body + packed(branchLine(productX, branch));
    }
    EXPECT_EQ(status(updateCommand, body + le32(0) + byte(0)), -1);
    EXPECT_EQ(onOrder(), 6);
}

}  // namespace

namespace {

// A random run of orders as the order form makes them (lines of parts of units, urgent, with vouchers,
// owing, paid in full or with change; saved again), goods-in, transfers, returns, adjustments, cash
// entries, expenses and flag changes, then all their cancels and deletes, last first. Each step is taken
// or refused as the books say it must be. After every step each figure is a number in range, the
// product's stock is the sum of its branch lines and each branch's cash is its opening plus what its
// entries moved; at the end every figure is back where it started.
class BooksInvariant : public ExactBooks {
  protected:
    struct Undo {
        std::function<bool()> step;  // true when the server took it
        int32_t branch;
        int64_t cents;  // what undoing moves in that branch's cash
    };

    static int64_t centsOf(double amount) { return std::llround(amount * 100); }

    void expectInvariants(const char* after) {
        SCOPED_TRACE(after);
        const ChainState s = state();
        EXPECT_EQ(s.stockX, s.stockXA + s.stockXB);
        EXPECT_TRUE(std::isfinite(s.averageX) && s.averageX >= 0) << s.averageX;
        for (float figure : {s.balance, s.markLeft, s.couponLeft}) {
            EXPECT_TRUE(std::isfinite(figure) && std::fabs(figure) < firstOut) << figure;
        }
        EXPECT_EQ(s.cashA, double(openingA + movedA) / 100);
        EXPECT_EQ(s.cashB, double(openingB + movedB) / 100);
        EXPECT_GE(s.stockXA, 0);
        EXPECT_GE(s.stockXB, 0);
    }
    void moveCash(int32_t branch, int64_t cents) { (branch == branchA ? movedA : movedB) += cents; }

    // Goods in of `units` of X at 7.25 at each branch, enough that no step empties them.
    void stockBothBranches(int16_t units) {
        for (int32_t branch : {branchA, branchB}) {
            ASSERT_GT(goodsInOfX(branch, 1, units, 7.25f), 0);
        }
    }

    // The steps' choices, from `random` as the test seeded it: one of n, a branch, an amount of the
    // cents from..to.
    int pick(int n) { return int(random() % uint32_t(n)); }
    int32_t branchAt() { return pick(2) == 0 ? branchA : branchB; }
    double cents(int64_t from, int64_t to) { return double(from + pick(int(to - from + 1))) / 100; }

    // The lines of a random order: some of X, in halves (none of it too), and a service of S.
    std::vector<SItem> randomLines() {
        return {line(productX, float(pick(5)) / 2, float(cents(100, 9999))), line(productS, 1, float(cents(0, 999)))};
    }
    // How the order is paid on the form besides what `typed` holds already: all that is due, or more
    // with the change given, part of it by card; or, when it may owe (it has a customer), nothing now or
    // part by card.
    void pickPayments(FormEntry& typed, const std::vector<SItem>& lines, bool mayOwe) {
        const int64_t due = centsOf(orderTotals(formAmounts(lines, typed)).due);
        const int way = pick(mayOwe ? 3 : 2);
        if (way == 0) {
            typed.paidInFull = true;
        } else if (way == 1) {
            typed.receive2 = cents(0, due + 5000);
            typed.receive = std::max(0.0, double(due) / 100 - typed.receive2) + cents(0, 2000);
        } else {
            typed.receive2 = pick(2) == 0 ? 0 : cents(0, std::max<int64_t>(due - 1, 0));
        }
    }

    // Undoing a booking: deleting its record, with the employee where the table asks for one.
    std::function<bool()> cancelOf(const char* table, int32_t oid, bool withEmployee) {
        return [this, table, oid, withEmployee] {
            return status(deleteCommand, text(table) + le32(oid) + (withEmployee ? le32(admin) : Bytes())) == -1;
        };
    }

    // Goods in of 1 to 20 units of X at a branch, at a ratio of 1 or 1.5 and a price from 1.00 to the
    // highest (in cents); its oid (0 or below when refused) and its units.
    std::pair<int32_t, int16_t> goodsIn(int highestCents) {
        const int32_t branch = branchAt();
        const double ratio = pick(2) == 0 ? 1 : 1.5;
        const int16_t units = int16_t(1 + pick(20));
        const float price = float(100 + pick(highestCents - 99)) / 100;
        return {goodsInOfX(branch, ratio, units, price), units};
    }

    // Sends units of X from the branch to the other one; the transfer's oid (0 or below when refused).
    int32_t transfer(int32_t from, int16_t units) {
        Shift moved{};
        moved.from = dbReference<Branch>(oid_t(from));
        moved.to = dbReference<Branch>(oid_t(from == branchA ? branchB : branchA));
        return ReplyReader(ask(insertCommand, document("Shift", packed(moved),
                                                       std::vector{ShItem{units, dbReference<Product>(productX)}})))
            .int4();
    }

    // What is left of the order's first line.
    float firstLineUnits(int32_t order) {
        const dbReference<SItem> first = read<SO>(order, [](const SO& o) { return *o.items.at(0); });
        return read<SItem>(int32_t(first.getOid()), [](const SItem& l) { return l.quantity; });
    }
    // A return of one unit of the order's first line, refunding `refund`; its oid, 0 when refused.
    int32_t returnOne(int32_t order, int32_t refund) {
        SR back{};
        back.transDate = dbDateTime(0);
        back.so = dbReference<SO>(oid_t(order));
        back.refund = refund;
        const dbReference<SItem> first = read<SO>(order, [](const SO& o) { return *o.items.at(0); });
        if (ReplyReader(ask(insertCommand, document("SR", packed(back), std::vector{SRItem{1, first}}) + text(""))).int4() <= 0) {
            return 0;
        }
        int32_t oid = 0;
        forEachStored<SR>([&oid](const SR& r) { oid = std::max(oid, r.oid); });
        return oid;
    }

    // Cash in or out at a branch, of -50.00 to 50.00.
    Cash cashEntry() {
        Cash entry{};
        entry.branch = dbReference<Branch>(oid_t(branchAt()));
        entry.amount = float(pick(10001) - 5000) / 100;
        return entry;
    }
    // An expense of the till's category at a branch, of 0.01 to 30.00.
    Expense tillExpense(int32_t till) {
        Expense spent{};
        spent.branch = dbReference<Branch>(oid_t(branchAt()));
        spent.category = dbReference<ExpenseCategory>(oid_t(till));
        spent.amount = float(1 + pick(3000)) / 100;
        return spent;
    }
    ExpenseCategory storedCategory(int32_t oid) {
        ExpenseCategory category{};
        withDatabase([&] {
            dbCursor<ExpenseCategory> c;
            category = *c.at(dbReference<ExpenseCategory>(oid_t(oid)));
        });
        return category;
    }

    // Every figure that all the undoing brings back to where it was at the start.
    void expectBackAtStart(const ChainState& start) {
        const ChainState end = state();
        EXPECT_EQ(end.cashA, start.cashA);
        EXPECT_EQ(end.cashB, start.cashB);
        EXPECT_EQ(end.balance, start.balance);
        EXPECT_EQ(end.markLeft, start.markLeft);
        EXPECT_EQ(end.couponLeft, start.couponLeft);
        EXPECT_EQ(end.stockXA, start.stockXA);
        EXPECT_EQ(end.stockXB, start.stockXB);
    }

    int64_t openingA = 0, openingB = 0, movedA = 0, movedB = 0;
    std::mt19937 random;
};

TEST_F(BooksInvariant, EveryReversalTakesBackWhatItsBookingMoved) {
    ASSERT_NO_FATAL_FAILURE(stockBothBranches(300));
    const int32_t till = expenseCategory(true);
    withDatabase([] {
        dbCursor<SystemOption> options(dbCursorForUpdate);
        options.selectAll();
        options->urgentRate = 10;
        options.update();
    });
    const ChainState start = state();
    openingA = centsOf(start.cashA);
    openingB = centsOf(start.cashB);

    random.seed(57);
    std::vector<Undo> undo;
    std::vector<int32_t> openOrders;  // orders without a return, newest last
    int expenses = 0;
    // An order of C or a walk-in as the form makes it.
    auto orderMade = [&](const SO& base, const std::vector<SItem>& lines) {
        FormEntry typed;
        typed.urgent = pick(4) == 0;
        if (pick(4) == 0) {
            typed.couponDiscount = cents(0, centsOf(orderTotals(formAmounts(lines, typed)).due));
        }
        pickPayments(typed, lines, base.customer.getOid() != 0);
        return formOrder(base, lines, typed);
    };

    for (int step = 0; step < 120; step++) {
        const int kind = pick(9);
        SCOPED_TRACE("step " + std::to_string(step) + " kind " + std::to_string(kind));
        std::string what = "step " + std::to_string(step) + " kind " + std::to_string(kind);
        if (kind == 0 || kind == 1) {  // an order, of C or a walk-in, with lines of parts of units
            SO base = pick(2) == 0 ? orderOfC() : walkInOrder();
            base.branch = dbReference<Branch>(oid_t(branchAt()));
            const std::vector<SItem> lines = randomLines();
            const SO order = orderMade(base, lines);
            ASSERT_GT(ReplyReader(ask(insertCommand, text("SO") + exactOrderBody(order, lines))).int4(), 0);
            const int32_t oid = lastOrder();
            const int32_t branch = int32_t(order.branch.getOid());
            moveCash(branch, centsOf(order.receive1));
            undo.push_back({cancelOf("SO", oid, true), branch, -centsOf(order.receive1)});
            openOrders.push_back(oid);
            if (pick(2) == 0) {  // saved again with other lines and figures: undone by saving it as it was
                SO before = order;
                before.transDate = read<SO>(oid, [](const SO& o) { return o.transDate; });
                const std::vector<SItem> other = randomLines();
                const SO again = orderMade(before, other);
                ASSERT_EQ(status(updateCommand, text("SO") + le32(oid) + exactOrderBody(again, other)), -1);
                const int64_t change = centsOf(again.receive1) - centsOf(order.receive1);
                moveCash(branch, change);
                undo.push_back({[this, oid, before, lines] {
                                    return status(updateCommand, text("SO") + le32(oid) + exactOrderBody(before, lines)) == -1;
                                },
                                branch, -change});
            }
        } else if (kind == 2) {  // goods in
            const int32_t oid = goodsIn(2000).first;
            ASSERT_GT(oid, 0);
            undo.push_back({cancelOf("PO", oid, true), branchA, 0});
        } else if (kind == 3) {  // a transfer
            const int32_t oid = transfer(branchAt(), int16_t(1 + pick(5)));
            ASSERT_GT(oid, 0);
            undo.push_back({cancelOf("Shift", oid, true), branchA, 0});
        } else if (kind == 4 && !openOrders.empty()) {  // a return of one unit of an order's first line
            const int32_t order = openOrders.back();
            if (firstLineUnits(order) > 0) {
                // Nothing was paid of what the order owes: the refund may be what its payments brought.
                // Only A sends returned goods somewhere (to B).
                const int32_t refund = 1 + pick(20);
                const bool paid = int64_t(refund) * 100 <=
                                  read<SO>(order, [](const SO& o) { return centsOf(o.receive1) + centsOf(o.receive2); });
                const bool ofA = read<SO>(order, [](const SO& o) { return int32_t(o.branch.getOid()); }) == branchA;
                const Books before = books();
                const int32_t oid = returnOne(order, refund);
                ASSERT_EQ(oid > 0, paid && ofA) << refund;
                if (oid > 0) {
                    const int32_t branch = read<SO>(order, [](const SO& o) { return int32_t(o.branch.getOid()); });
                    moveCash(branch, -int64_t(refund) * 100);
                    openOrders.pop_back();
                    undo.push_back({cancelOf("SR", oid, false), branch, int64_t(refund) * 100});
                } else {
                    EXPECT_EQ(books(), before);
                }
            }
        } else if (kind == 5) {  // a stock adjustment
            int16_t change = int16_t(1 + pick(5));
            if (pick(2) == 0) {
                change = int16_t(-change);
            }
            const int32_t oid = status(insertCommand, text("Stock") + packed(adjustment(productX, branchAt(), change)));
            ASSERT_GT(oid, 0);
            undo.push_back({cancelOf("Stock", oid, true), branchA, 0});
        } else if (kind == 6) {  // cash in or out
            Cash entry = cashEntry();
            entry.employee = dbReference<Employee>(oid_t(admin));
            const int32_t oid = status(insertCommand, text("Cash") + packed(entry));
            ASSERT_GT(oid, 0);
            moveCash(int32_t(entry.branch.getOid()), centsOf(entry.amount));
            undo.push_back({cancelOf("Cash", oid, false), int32_t(entry.branch.getOid()), -centsOf(entry.amount)});
        } else if (kind == 7) {  // an expense paid from the till
            const Expense spent = tillExpense(till);
            const int32_t oid = status(insertCommand, text("Expense") + packed(spent));
            ASSERT_GT(oid, 0);
            expenses++;
            const bool fromTill = read<ExpenseCategory>(till, [](const ExpenseCategory& c) { return c.cash; });
            const int64_t paid = fromTill ? centsOf(spent.amount) : 0;
            moveCash(int32_t(spent.branch.getOid()), -paid);
            undo.push_back({cancelOf("Expense", oid, false), int32_t(spent.branch.getOid()), paid});
        } else if (kind == 8) {  // the till category's flag turned: refused while expenses are of it
            ExpenseCategory category = storedCategory(till);
            category.cash = !category.cash;
            const bool turned = status(updateCommand, text("ExpenseCategory") + le32(till) + packed(category)) == -1;
            ASSERT_EQ(turned, expenses == 0);
            if (turned) {  // undone by turning it back, as it stands then
                undo.push_back({[this, till] {
                                    ExpenseCategory back = storedCategory(till);
                                    back.cash = !back.cash;
                                    return status(updateCommand, text("ExpenseCategory") + le32(till) + packed(back)) == -1;
                                },
                                branchA, 0});
            }
        }
        expectInvariants(what.c_str());
    }
    while (!undo.empty()) {
        ASSERT_TRUE(undo.back().step()) << undo.size();
        moveCash(undo.back().branch, undo.back().cents);
        undo.pop_back();
        expectInvariants("undoing");
    }
    expectBackAtStart(start);
    const ChainState end = state();
    EXPECT_EQ(end.stockX, start.stockX);
    EXPECT_EQ(end.purchaseX, start.purchaseX);
    EXPECT_NEAR(end.averageX, start.averageX, 1e-9);
}

}  // namespace

namespace {

// Bookings and their undoing interleaved and in random order, as a chain's counters send them: orders of
// two customers or walk-in as the order form makes them (urgent, with vouchers, points, stored value used
// and bought, old debt paid, owing or with change), saved again with other lines, figures and customer;
// returns refunding what was paid, and more; purchase orders and goods in; transfers and adjustments,
// some emptying a branch; cash entries, expenses and flag changes. Each step is taken or refused as the
// books say it must be. After every step each branch's cash is its opening plus the bookings stored,
// each branch's stock is its opening plus the stock documents stored, none below 0, the product's stock
// is the sum of its lines, on order is what the open purchase orders have not received, and each
// customer's balance, points and stored value are his opening ones plus what his orders stored moved,
// the points and stored value not below 0. A refused undo changes nothing, and at the end every figure
// is back.
class BooksInAnyOrder : public BooksInvariant {
  protected:
    struct Pending {
        std::string what;
        int32_t oid;
        std::function<bool()> step;
    };
    // A purchase order as the books should see it: open, and what its goods-in received of it.
    struct Ordered {
        int32_t oid;
        bool open;
        int quantity, received;
    };
    // A goods-in: its units received against each purchase order (an index into `ordered`).
    struct Received {
        int32_t oid;
        std::vector<std::pair<size_t, int> > receipts;
    };

    // What the stored bookings put into the branch's cash, in cents.
    int64_t bookedCash(int32_t branch) {
        int64_t sum = 0;
        std::map<int32_t, bool> cashMethods;
        forEachStored<PaymentMethod>([&](const PaymentMethod& m) { cashMethods[m.oid] = m.cash; });
        std::map<int32_t, bool> tillCategories;
        forEachStored<ExpenseCategory>([&](const ExpenseCategory& c) { tillCategories[c.oid] = c.cash; });
        std::map<int32_t, int32_t> orderBranch;
        forEachStored<SO>([&](const SO& o) {
            orderBranch[o.oid] = int32_t(o.branch.getOid());
            if (!o.cancel && int32_t(o.branch.getOid()) == branch) {
                sum += (cashMethods[int32_t(o.payment.getOid())] ? centsOf(o.receive1) : 0) +
                       (cashMethods[int32_t(o.payment2.getOid())] ? centsOf(o.receive2) : 0);
            }
        });
        forEachStored<SR>([&](const SR& r) {
            if (orderBranch[int32_t(r.so.getOid())] == branch) {
                sum -= int64_t(r.refund) * 100;
            }
        });
        forEachStored<Cash>([&](const Cash& e) {
            if (int32_t(e.branch.getOid()) == branch) {
                sum += centsOf(e.amount);
            }
        });
        forEachStored<Expense>([&](const Expense& e) {
            if (int32_t(e.branch.getOid()) == branch && tillCategories[int32_t(e.category.getOid())]) {
                sum -= centsOf(e.amount);
            }
        });
        return sum;
    }

    // What the stored stock documents moved of X at the branch.
    int bookedStock(int32_t branch) {
        int sum = 0;
        const dbReference<Product> x{oid_t(productX)};
        withDatabase([&] {
            dbCursor<PO> notes;
            dbCursor<PItem> noteLines;
            if (notes.selectAll() != 0) {
                do {
                    for (uint32_t i = 0; !notes->cancel && int32_t(notes->branch.getOid()) == branch && i < notes->pItems.length(); i++) {
                        const PItem* l = noteLines.at(*notes->pItems.at(i));
                        sum += l->product == x ? l->quantity : 0;
                    }
                } while (notes.next() != nullptr);
            }
            dbCursor<Shift> transfers;
            dbCursor<ShItem> moved;
            if (transfers.selectAll() != 0) {
                do {
                    const int sign = int32_t(transfers->to.getOid()) == branch ? 1 : int32_t(transfers->from.getOid()) == branch ? -1 : 0;
                    for (uint32_t i = 0; !transfers->cancel && i < transfers->items.length(); i++) {
                        sum += sign * moved.at(*transfers->items.at(i))->quantity;
                    }
                } while (transfers.next() != nullptr);
            }
            dbCursor<SO> orders;
            dbCursor<SItem> sold;
            if (orders.selectAll() != 0) {
                do {
                    for (uint32_t i = 0; !orders->cancel && int32_t(orders->branch.getOid()) == branch && i < orders->items.length(); i++) {
                        const SItem* l = sold.at(*orders->items.at(i));
                        sum -= l->product == x ? int(std::ceil(double(l->quantity))) : 0;
                    }
                } while (orders.next() != nullptr);
            }
            dbCursor<SR> returns;
            dbCursor<SRItem> back;
            if (returns.selectAll() != 0) {
                do {
                    for (uint32_t i = 0; int32_t(returns->branch.getOid()) == branch && i < returns->items.length(); i++) {
                        const SRItem* l = back.at(*returns->items.at(i));
                        sum += sold.at(l->item)->product == x ? l->quantity : 0;
                    }
                } while (returns.next() != nullptr);
            }
            dbCursor<Stock> adjustments;
            if (adjustments.selectAll() != 0) {
                do {
                    if (!adjustments->cancel && int32_t(adjustments->branch.getOid()) == branch && adjustments->product == x) {
                        sum += adjustments->quantity;
                    }
                } while (adjustments.next() != nullptr);
            }
        });
        return sum;
    }

    int sumOfLines() {
        int sum = 0;
        withDatabase([&] {
            dbCursor<Product> products;
            dbCursor<BranchInfo> lines;
            const Product* x = products.at(dbReference<Product>(oid_t(productX)));
            for (uint32_t i = 0; i < x->branchInfos.length(); i++) {
                const int16_t stock = lines.at(*x->branchInfos.at(i))->quantity;
                EXPECT_GE(stock, 0);
                sum += stock;
            }
        });
        return sum;
    }

    int onOrder() const {
        int sum = 0;
        for (const Ordered& o : ordered) {
            sum += o.open ? o.quantity - o.received : 0;
        }
        return sum;
    }

    // A customer's balance, points and stored value, in cents.
    struct Holdings {
        int64_t balance = 0, markLeft = 0, couponLeft = 0;
        Holdings operator+(const Holdings& o) const {
            return {balance + o.balance, markLeft + o.markLeft, couponLeft + o.couponLeft};
        }
        Holdings operator-(const Holdings& o) const {
            return {balance - o.balance, markLeft - o.markLeft, couponLeft - o.couponLeft};
        }
        bool operator==(const Holdings&) const = default;
    };
    Holdings holdingsOf(int32_t customer) {
        return read<Customer>(customer, [](const Customer& c) {
            return Holdings{centsOf(c.balance), centsOf(c.markLeft), centsOf(c.couponLeft)};
        });
    }
    // What the order moves on its customer.
    static Holdings movedBy(const SO& o) {
        return {centsOf(o.ar) - centsOf(o.pay), centsOf(o.mark) - centsOf(o.markUse),
                centsOf(o.couponValue) - centsOf(o.couponUse)};
    }
    // What the customer's orders not cancelled moved, to the cent.
    Holdings movedByOrdersOf(int32_t customer) {
        Holdings sum;
        forEachStored<SO>([&](const SO& o) {
            if (!o.cancel && int32_t(o.customer.getOid()) == customer) {
                sum = sum + movedBy(o);
            }
        });
        return sum;
    }
    // The points that lines of these fees earn by the rules of their category: (300, 20), then (100, 5).
    static double pointsFor(double fees) {
        double points = 0;
        for (auto [price, coupon] : {std::pair(300.0, 20.0), std::pair(100.0, 5.0)}) {
            const double steps = std::floor(fees / price);
            points += steps * coupon;
            fees -= steps * price;
        }
        return points;
    }

    void expectBooks(const std::string& after) {
        SCOPED_TRACE(after);
        for (const auto& [customer, start] : customers) {
            SCOPED_TRACE(customer);
            const Holdings now = holdingsOf(customer);
            EXPECT_EQ(now, start + movedByOrdersOf(customer));
            EXPECT_GE(now.markLeft, 0);
            EXPECT_GE(now.couponLeft, 0);
        }
        const ChainState s = state();
        EXPECT_EQ(centsOf(s.cashA), centsOf(opening.cashA) + bookedCash(branchA));
        EXPECT_EQ(centsOf(s.cashB), centsOf(opening.cashB) + bookedCash(branchB));
        EXPECT_EQ(s.stockXA, opening.stockXA + bookedStock(branchA));
        EXPECT_EQ(s.stockXB, opening.stockXB + bookedStock(branchB));
        EXPECT_EQ(s.stockX, sumOfLines());
        EXPECT_EQ(s.purchaseX, onOrder());
        EXPECT_TRUE(std::isfinite(s.averageX) && s.averageX >= 0) << s.averageX;
    }

    ChainState opening{};
    std::map<int32_t, Holdings> customers;  // each customer's figures at the start
    std::vector<Ordered> ordered;
    std::vector<Received> received;
};

TEST_F(BooksInAnyOrder, EveryStepAndUndoKeepsTheBooks) {
    opening = state();
    ASSERT_NO_FATAL_FAILURE(stockBothBranches(40));
    const int32_t till = expenseCategory(true);
    withDatabase([] {
        dbCursor<SystemOption> options(dbCursorForUpdate);
        options.selectAll();
        options->urgentRate = 10;
        options.update();
    });
    store(CouponBuy{100, 120, 0, 0});
    store(MarkUse{10, 20, 0, 0});
    // A second customer: what he is added with is not his.
    const int32_t customerD = addCustomerClaimingCredit("D1", "丁先生");
    ASSERT_GT(customerD, 0);
    customers = {{customerC, holdingsOf(customerC)}, {customerD, holdingsOf(customerD)}};
    EXPECT_EQ(customers[customerD], Holdings{});
    const ChainState start = state();

    random.seed(91);
    std::vector<Pending> pending;
    // What each order was saved with, the one in force last; returns are taken of the orders of A.
    struct Saved {
        SO header;
        std::vector<SItem> lines;
    };
    std::map<int32_t, std::vector<Saved> > versions;
    // Everything a refused step could have touched.
    auto everything = [&] { return std::pair(books(), holdingsOf(customerD)); };

    // An order of the customer (0: a walk-in) as the order form makes it, of what the customer holds
    // without it; `keptPay` is the old debt that an order saved again keeps paying (below 0 for a new
    // order). Stored value and vouchers go no further than the lines, the surcharge and the old debt,
    // less the points discount.
    auto orderMade = [&](int32_t customer, int32_t branch, int32_t date, double keptPay, const Holdings& held) {
        Saved made{customer != 0 ? orderOfC() : walkInOrder(), randomLines()};
        SO& o = made.header;
        o.customer = dbReference<Customer>(oid_t(customer));
        o.branch = dbReference<Branch>(oid_t(branch));
        o.transDate = dbDateTime(time_t(date));
        o.payment = dbReference<PaymentMethod>(oid_t(pick(3) == 0 ? cardMethod : cashMethod));
        o.payment2 = dbReference<PaymentMethod>(oid_t(pick(2) == 0 ? cardMethod : cashMethod));
        FormEntry typed;
        typed.urgent = pick(4) == 0;
        if (customer != 0) {
            typed.pay = keptPay >= 0 ? keptPay : held.balance > 0 && pick(3) == 0 ? cents(0, held.balance) : 0;
            const int64_t work = centsOf(orderTotals(formAmounts(made.lines, typed)).due);
            if (held.markLeft >= 1000 && work >= 2000 && pick(3) == 0) {
                typed.markUse = 10;
                typed.markDiscount = 20;
            }
            if (pick(4) == 0) {
                typed.couponBuy = 100;
                typed.couponValue = 120;
            }
            const int64_t left = work - centsOf(typed.markDiscount);
            if (held.couponLeft > 0 && pick(3) == 0) {
                typed.couponUse = cents(0, std::min(left, held.couponLeft));
            }
            if (pick(4) == 0) {
                typed.couponDiscount = cents(0, left - centsOf(typed.couponUse));
            }
        } else if (pick(4) == 0) {
            typed.couponDiscount = cents(0, centsOf(orderTotals(formAmounts(made.lines, typed)).due));
        }
        pickPayments(typed, made.lines, customer != 0);
        o = formOrder(o, made.lines, typed);
        return made;
    };
    auto storedDate = [&](int32_t order) { return read<SO>(order, [](const SO& o) { return o.transDate.getStamp(); }); };
    auto stockAt = [&](int32_t branch) { return branch == branchA ? state().stockXA : state().stockXB; };
    auto customerAt = [&](int n) { return n == 0 ? customerC : n == 1 ? customerD : 0; };

    // Undoes the pending step at the index when the server takes it; true when it did.
    auto undo = [&](size_t at) {
        const Pending p = pending[at];
        const auto before = everything();
        if (!p.step()) {
            EXPECT_EQ(everything(), before) << "refused " << p.what;
            return false;
        }
        pending.erase(pending.begin() + std::ptrdiff_t(at));
        if (p.what == "order") {  // its figures are all taken back with it: nothing of it is left to undo
            std::erase_if(pending, [&](const Pending& q) { return q.what == "re-save" && q.oid == p.oid; });
            versions.erase(p.oid);
        } else if (p.what == "re-save") {
            versions[p.oid].pop_back();
        } else if (p.what == "purchase") {
            for (Ordered& o : ordered) {
                o.open = o.open && o.oid != p.oid;
            }
        } else if (p.what == "goods-in") {
            for (const Received& r : received) {
                if (r.oid != p.oid) {
                    continue;
                }
                for (const auto& [index, units] : r.receipts) {
                    if (ordered[index].open) {
                        ordered[index].received -= units;
                    }
                }
            }
        }
        return true;
    };

    for (int step = 0; step < 250; step++) {
        const int kind = pick(12);
        const std::string what = "step " + std::to_string(step) + " kind " + std::to_string(kind);
        SCOPED_TRACE(what);
        if (kind == 0 && !pending.empty()) {  // an undo in between
            undo(size_t(pick(int(pending.size()))));
        } else if (kind == 1) {  // an order, stored unless its branch is short of X
            const int32_t customer = customerAt(pick(3));
            const int32_t branch = branchAt();
            const Saved made = orderMade(customer, branch, 0, -1, customer != 0 ? holdingsOf(customer) : Holdings{});
            const bool held = made.lines[0].quantity <= stockAt(branch);
            const auto before = everything();
            const bool stored = ReplyReader(ask(insertCommand, text("SO") + exactOrderBody(made.header, made.lines))).int4() > 0;
            ASSERT_EQ(stored, held);
            if (stored) {
                const int32_t oid = lastOrder();
                versions[oid] = {made};
                pending.push_back({"order", oid, cancelOf("SO", oid, true)});
            } else {
                EXPECT_EQ(everything(), before);
            }
        } else if (kind == 2 && !versions.empty()) {  // saved again: other lines, figures and customer
            auto it = versions.begin();
            std::advance(it, pick(int(versions.size())));
            const int32_t oid = it->first;
            const SO was = it->second.back().header;
            const int32_t branch = int32_t(was.branch.getOid());
            const int32_t storedCustomer = int32_t(was.customer.getOid());
            const float storedPay = read<SO>(oid, [](const SO& o) { return o.pay; });
            const Holdings storedMoved = movedBy(read<SO>(oid, [](const SO& o) {
                SO figures{};
                figures.ar = o.ar, figures.pay = o.pay, figures.mark = o.mark, figures.markUse = o.markUse;
                figures.couponValue = o.couponValue, figures.couponUse = o.couponUse;
                return figures;
            }));
            // The old debt it paid stays with the customer it paid it for.
            const int32_t customer = storedPay > 0 ? storedCustomer : customerAt(pick(3));
            Holdings held = customer != 0 ? holdingsOf(customer) : Holdings{};
            if (customer != 0 && customer == storedCustomer) {
                held = held - storedMoved;
            }
            const Saved made = orderMade(customer, branch, storedDate(oid), storedPay, held);
            // Refused when goods were returned from it, when its branch is short of X once its own lines
            // are back, and when taking it back leaves its customer's points or stored value below 0.
            bool returned = false;
            forEachStored<SR>([&](const SR& r) { returned = returned || int32_t(r.so.getOid()) == oid; });
            int32_t back = 0;
            withDatabase([&] {
                dbCursor<SO> orders;
                dbCursor<SItem> lines;
                const SO* stored = orders.at(dbReference<SO>(oid_t(oid)));
                for (uint32_t i = 0; i < stored->items.length(); i++) {
                    const SItem* l = lines.at(*stored->items.at(i));
                    back += l->product == dbReference<Product>(oid_t(productX)) ? int32_t(std::ceil(double(l->quantity))) : 0;
                }
            });
            const bool short_ = made.lines[0].quantity > float(stockAt(branch) + back);
            bool lowered = false;
            if (storedCustomer != 0) {
                const Holdings now = holdingsOf(storedCustomer);
                Holdings after = now - storedMoved;
                if (customer == storedCustomer) {
                    const double fees = double(made.lines[0].price) + made.lines[1].price;
                    SO figures = made.header;
                    figures.mark = float(pointsFor(fees));
                    after = after + movedBy(figures);
                }
                lowered = (after.markLeft < 0 && after.markLeft < now.markLeft) ||
                          (after.couponLeft < 0 && after.couponLeft < now.couponLeft);
            }
            const auto before = everything();
            const bool stored = status(updateCommand, text("SO") + le32(oid) + exactOrderBody(made.header, made.lines)) == -1;
            ASSERT_EQ(stored, !returned && !short_ && !lowered) << returned << short_ << lowered;
            if (stored) {
                it->second.push_back(made);
                // Undone by saving it as it was before, at its stored date.
                pending.push_back({"re-save", oid, [this, oid, &versions, &storedDate] {
                                       const std::vector<Saved>& v = versions[oid];
                                       Saved previous = v[v.size() - 2];
                                       previous.header.transDate = dbDateTime(time_t(storedDate(oid)));
                                       return status(updateCommand, text("SO") + le32(oid) +
                                                                        exactOrderBody(previous.header, previous.lines)) == -1;
                                   }});
            } else {
                EXPECT_EQ(everything(), before);
            }
        } else if (kind == 3) {  // a return of one unit of an order of A: what was paid, or more
            std::vector<int32_t> ofA;
            for (const auto& [oid, saved] : versions) {
                if (read<SO>(oid, [](const SO& o) { return int32_t(o.branch.getOid()); }) == branchA && firstLineUnits(oid) > 0) {
                    ofA.push_back(oid);
                }
            }
            if (!ofA.empty()) {
                const int32_t order = ofA[size_t(pick(int(ofA.size())))];
                // What the customer paid with money lies between what the payments and the stored value
                // brought, and that and all it left owing.
                const int64_t paid = read<SO>(order, [](const SO& o) {
                    return centsOf(o.receive1) + centsOf(o.receive2) + (o.customer.getOid() != 0 ? centsOf(o.couponUse) : 0) -
                           centsOf(o.pay) - centsOf(o.couponBuy);
                });
                const int64_t owed = read<SO>(order, [](const SO& o) { return centsOf(o.ar); });
                int64_t refunded = 0;
                forEachStored<SR>([&](const SR& r) { refunded += int32_t(r.so.getOid()) == order ? int64_t(r.refund) * 100 : 0; });
                const dbReference<SItem> first = read<SO>(order, [](const SO& o) { return *o.items.at(0); });
                int32_t unitsBack = 0;
                forEachStored<SRItem>([&](const SRItem& l) { unitsBack += l.item == first ? l.quantity : 0; });
                const bool room = unitsBack < std::ceil(double(firstLineUnits(order)));
                const bool within = pick(2) == 0;
                const int64_t left = paid - refunded;
                const int32_t refund = within ? int32_t(std::max<int64_t>(left, 0) / 100)
                                              : int32_t((left + owed + 99) / 100 + 1 + pick(3));
                const auto before = everything();
                const int32_t oid = returnOne(order, refund);
                ASSERT_EQ(oid > 0, within && room) << refund << " of " << left << " and " << owed << " owed";
                if (oid > 0) {
                    pending.push_back({"return", oid, cancelOf("SR", oid, false)});
                } else {
                    EXPECT_EQ(everything(), before);
                }
            }
        } else if (kind == 4) {  // a purchase order
            const int16_t units = int16_t(1 + pick(8));
            const int32_t oid = purchaseOfX(units);
            ASSERT_GT(oid, 0);
            ordered.push_back({oid, true, units, 0});
            pending.push_back({"purchase", oid, cancelOf("Purchase", oid, true)});
        } else if (kind == 5) {  // goods in, received against the open purchase orders, oldest first
            const auto [oid, units] = goodsIn(1999);
            ASSERT_GT(oid, 0);
            Received r{oid, {}};
            int left = units;
            for (size_t i = 0; i < ordered.size() && left > 0; i++) {
                const int units = ordered[i].open ? std::min(left, ordered[i].quantity - ordered[i].received) : 0;
                if (units > 0) {
                    ordered[i].received += units;
                    left -= units;
                    r.receipts.push_back({i, units});
                }
            }
            received.push_back(r);
            pending.push_back({"goods-in", oid, cancelOf("PO", oid, true)});
        } else if (kind == 6 || kind == 7 || kind == 11) {  // a transfer of a few units, or an adjustment, now
                                                              // and then of all a branch holds (B, where
                                                              // returns come back); refused when the branch
                                                              // holds less than it would send or lose
            const int32_t branch = kind == 11 ? branchB : branchAt();
            const int16_t held = stockAt(branch);
            if (kind == 6) {
                const int16_t units = int16_t(1 + pick(5));
                const int32_t oid = transfer(branch, units);
                ASSERT_EQ(oid > 0, units <= held) << units;
                if (oid > 0) {
                    pending.push_back({"transfer", oid, cancelOf("Shift", oid, true)});
                }
            } else {
                const bool all = kind == 11 || pick(5) == 0;
                const int16_t units = all ? int16_t(-held) : int16_t((pick(2) == 0 ? -1 : 1) * (1 + pick(5)));
                if (units != 0) {
                    const int32_t oid = status(insertCommand, text("Stock") + packed(adjustment(productX, branch, units)));
                    ASSERT_EQ(oid > 0, held + units >= 0) << units;
                    if (oid > 0) {
                        pending.push_back({"adjustment", oid, cancelOf("Stock", oid, true)});
                    }
                }
            }
        } else if (kind == 8) {  // cash in or out
            const int32_t oid = status(insertCommand, text("Cash") + packed(cashEntry()));
            ASSERT_GT(oid, 0);
            pending.push_back({"cash", oid, cancelOf("Cash", oid, false)});
        } else if (kind == 9) {  // an expense, paid from the till while its category says so
            const int32_t oid = status(insertCommand, text("Expense") + packed(tillExpense(till)));
            ASSERT_GT(oid, 0);
            pending.push_back({"expense", oid, cancelOf("Expense", oid, false)});
        } else if (kind == 10) {  // the till category's flag turned: refused while expenses are of it
            ExpenseCategory category = storedCategory(till);
            category.name = "零用";
            category.cash = !category.cash;
            bool spent = false;
            forEachStored<Expense>([&](const Expense& e) { spent = spent || int32_t(e.category.getOid()) == till; });
            EXPECT_EQ(status(updateCommand, text("ExpenseCategory") + le32(till) + packed(category)) == -1, !spent);
        }
        expectBooks(what);
        if (HasFailure()) {
            return;
        }
    }
    // Everything left undone, in random order; a step refused now is tried again after the others.
    for (int round = 0; !pending.empty(); round++) {
        ASSERT_LT(round, 1000) << pending.size() << " steps that nothing lets undo, the first " << pending.front().what;
        bool progress = false;
        for (size_t tries = pending.size(); tries > 0 && !pending.empty(); tries--) {
            progress = undo(size_t(pick(int(pending.size())))) || progress;
            expectBooks("undoing");
        }
        ASSERT_TRUE(progress || pending.empty()) << pending.size() << " steps that nothing lets undo";
    }
    expectBackAtStart(start);
    EXPECT_EQ(state().purchaseX, 0);
}

}  // namespace
