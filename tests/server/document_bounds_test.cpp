// The bounds of the documents with lines: a document of more lines than its form makes comes from an
// employee who may import sales alone, and a long one counts toward its employee's pause, stored or
// refused; a return's work is counted in the command's budget; a goods-in reads the open purchase lines
// of its product alone.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/commands/document_steps.h"
#include "server/core/text_limits.h"
#include "server/core/work_pauses.h"
#include "tests/server/chain_fixture.h"

namespace {

const Bytes tooLong = le32(-2) + text("資料太長.");
const Bytes refusedCondition = le32(-2) + text("查詢條件錯誤.");

// A clock that moves on a second at every reading: a request's work, from the reading when it starts
// to the one when it ends, takes a second whether or not it still holds the lock when it ends.
class TickingClock {
  public:
    explicit TickingClock(ServingCore& core) {
        auto ticks = counted;
        const WorkPauses::Clock::time_point from = start;
        core.workPauses().setClock([ticks, from] { return from + std::chrono::seconds((*ticks)++); });
    }
    // What the next reading gives.
    WorkPauses::Clock::time_point now() const { return start + std::chrono::seconds(counted->load()); }
    void moveOn(std::chrono::seconds by) { *counted += by.count(); }

  private:
    std::shared_ptr<std::atomic<int64_t>> counted = std::make_shared<std::atomic<int64_t>>(0);
    const WorkPauses::Clock::time_point start = WorkPauses::Clock::now();
};

class DocumentBounds : public ChainTest {
  protected:
    void SetUp() override {
        ChainTest::SetUp();
        allowSessions(2);
        // A clerk with every right but the one to import sales (function right 1).
        Employee clerk{};
        clerk.id = clerk.name = "CLERK";
        clerk.password = "pw";
        clerk.permission = 0x7fffffff & ~(1 << 1);
        clerk.insertPermission = clerk.updatePermission = clerk.deletePermission = 0x7fffffff;
        clerk.hdsn = 0;
        clerk.productCost = true;
        clerk.version = 0;
        clerkOid = store(clerk);
        counter = std::make_unique<ProtocolClient>(port);
        ASSERT_EQ(login(*counter, "CLERK", "pw"), clerkOid);
    }
    void TearDown() override {
        counter.reset();
        ChainTest::TearDown();
    }

    // The request from the client, of any length: above one transfer piece, the server acknowledges each
    // piece with a byte.
    static Bytes askOn(ProtocolClient& on, int32_t command, const Bytes& body) {
        on.send(command, body);
        if (body.size() > size_t(WWWconnection::pieceSize)) {
            const size_t pieces = (body.size() + WWWconnection::pieceSize - 1) / WWWconnection::pieceSize;
            EXPECT_EQ(on.read(pieces), Bytes(pieces, 1));
        }
        return on.reply();
    }
    Bytes askAsClerk(int32_t command, const Bytes& body) { return askOn(*counter, command, body); }

    // X's stock at A, and so its total, raised by the units.
    void stockUpXAtA(int16_t units) {
        withDatabase([&] {
            dbCursor<Product> products(dbCursorForUpdate);
            Product* x = products.at(dbReference<Product>(oid_t(productX)));
            x->quantity = int16_t(x->quantity + units);
            products.update();
            dbCursor<BranchInfo> lines(dbCursorForUpdate);
            for (uint32_t i = 0; i < x->branchInfos.length(); i++) {
                if (lines.at(*x->branchInfos.at(i))->branch.getOid() == oid_t(branchA)) {
                    lines->quantity = int16_t(lines->quantity + units);
                    lines.update();
                }
            }
        });
    }
    // An order of A stored as it stands, of `count` lines of X of the quantity; its oid. Its lines' oids go
    // to `lines`.
    int32_t storeOrderOfX(int count, float quantity, std::vector<int32_t>& lines) {
        SO order{};
        order.branch = dbReference<Branch>(branchA);
        order.transDate = dbDateTime::current();
        withDatabase([&] {
            for (int i = 0; i < count; i++) {
                const dbReference<SItem> ref = insert(line(productX, quantity, 10));
                order.items.append(ref);
                lines.push_back(int32_t(ref.getOid()));
            }
        });
        return store(order);
    }
    // A return against the order of `count` lines: the first takes back one unit of the order's line,
    // the others none.
    static Bytes returnOf(int32_t order, int32_t orderLine, int32_t count) {
        SR sale{};
        sale.transDate = dbDateTime(0);  // the server dates it
        sale.so = dbReference<SO>(oid_t(order));
        std::vector<SRItem> lines(size_t(count), SRItem{0, dbReference<SItem>(oid_t(orderLine))});
        lines[0].quantity = 1;
        return document("SR", packed(sale), lines) + text("");
    }
    // A goods-in of X at branch A: `lines` lines of the quantity each.
    Bytes goodsInOfX(int16_t quantity, int32_t lines = 1) {
        PO note{};
        note.supplier = dbReference<Supplier>(supplierOid);
        note.branch = dbReference<Branch>(branchA);
        note.ratio = 1;
        PItem l;
        l.product = dbReference<Product>(productX);
        l.quantity = quantity;
        l.price = 1;
        return document("PO", packed(note), std::vector<PItem>(size_t(lines), l));
    }
    // What the line of the purchase order, by its place, has received.
    int16_t receivedOf(int32_t purchase, uint32_t line) {
        const int32_t item = read<Purchase>(purchase, [line](const Purchase& p) { return int32_t(p.items.at(line)->getOid()); });
        return read<PurchaseItem>(item, [](const PurchaseItem& l) { return l.received; });
    }

    std::unique_ptr<ProtocolClient> counter;  // the clerk's
    int32_t clerkOid = 0;
};

// A return of every line of an imported order, from a clerk who may not import sales (the return form lists
// every line of its order), is served, and its work is counted in the command's budget: under a budget of 2M steps in place of the server's 128M (of which the first million is handed out
// whole) one of 10,000 lines is refused for its work, and the clerk, refused twice, waits out a pause of
// nine times its work (a second on the clock, each); under the server's budget it is stored.
TEST_F(DocumentBounds, AReturnOfManyLinesIsServedWithItsWorkCounted) {
    WorkClock clock(*core);
    const int lines = 10 * orderFormLines;
    std::vector<int32_t> orderLines;
    const int32_t order = storeOrderOfX(lines, 1, orderLines);
    const ChainState before = state();
    SR sale{};
    sale.transDate = dbDateTime(0);
    sale.so = dbReference<SO>(oid_t(order));
    std::vector<SRItem> returned;
    for (int32_t line : orderLines) {
        returned.push_back(SRItem{1, dbReference<SItem>(oid_t(line))});
    }
    const Bytes request = document("SR", packed(sale), returned) + text("");

    core->setWorkBudget(int64_t(1) << 21);
    for (int refusal = 0; refusal < WorkPauses::refusalsToPause; refusal++) {
        ASSERT_EQ(askAsClerk(insertCommand, request), refusedCondition) << "refusal " << refusal;
    }
    EXPECT_EQ(storedCount<SR>() + storedCount<SRItem>(), 0);
    EXPECT_EQ(state(), before);
    EXPECT_EQ(core->workPauses().turnOf(clerkOid) - clock.now(), WorkPauses::pauseFactor * std::chrono::seconds(1));

    core->setWorkBudget(ServingCore::commandWorkBudget);
    clock.moveOn(std::chrono::hours(1));
    ReplyReader stored(askAsClerk(insertCommand, request));
    EXPECT_GT(stored.int4(), 0);
    EXPECT_EQ(stored.text(), "R3");
    EXPECT_EQ(storedCount<SRItem>(), lines);
    EXPECT_EQ(state().stockXB, fixture.stockXB + lines);
    EXPECT_EQ(state().stockX, fixture.stockX + lines);
}

// Each document takes as many lines as its form makes, from any employee with its right: a document of
// products a line for each product besides the lines typed, a return a line for each line of its order,
// a product's prices by quantity a line for each row of a sheet, a category's point steps and types as
// many lines as the order form.
// One more line comes only from an employee who may import sales, and is refused before a line is read
// from another, counting toward nothing. A document of more lines than the order form makes counts toward
// the pause of whoever stores it: two of the importer's, each a second of work on the clock, pause him
// nine seconds.
TEST_F(DocumentBounds, DocumentsLongerThanTheirFormsMakeComeFromImportersAlone) {
    WorkClock clock(*core);
    stockUpXAtA(10000);
    const int32_t priced = store(product("P001", "西裝"));  // without branch lines
    // The bounds are the figures that docs/security.md gives, written out: a bound the code moves fails.
    const int32_t formLines = 1000;
    const int32_t priceLines = 65535;
    const int32_t productLines = formLines + storedCount<Product>();
    std::vector<int32_t> orderLines;
    const int32_t order = storeOrderOfX(3, 5, orderLines);
    Discount stored{};
    stored.name = "換季";
    const int32_t scheme = store(stored);
    int schemes = 0;
    ProductCategory kept{};
    kept.name = kept.id = "皮革";
    const int32_t keptCategory = store(kept);
    int added = 0;
    auto newCategory = [&added] {
        ProductCategory c{};
        static std::string name;
        name = "類" + std::to_string(++added);
        c.name = c.id = name.c_str();
        return packed(c);
    };
    auto linesOf = [](const Bytes& line, int32_t n) {
        Bytes lines = le32(n);
        for (int32_t i = 0; i < n; i++) {
            lines.insert(lines.end(), line.begin(), line.end());
        }
        return lines;
    };
    const Bytes price = packed(ProductPrice{10, 1, 9});
    const Bytes step = packed(ProductCoupon{100, 5});
    const Bytes type = packed(ProductType{"款", 0});

    struct Case {
        const char* name;
        int32_t command;
        int32_t bound;
        std::function<Bytes(int32_t lines)> request;
        std::function<int()> stored;
        // A product is committed before its photo is read: the request gives the lock up before it ends,
        // and the test's clock, which counts the work under the lock alone, sees none of its work. Its
        // pause is then as long as that.
        bool givesTheLockUp = false;
    };
    const Case cases[] = {
        {"goods-in", insertCommand, productLines,
         [&](int32_t n) { return goodsInOfX(1, n); },
         [&] { return storedCount<PO>(); }},
        {"purchase order", insertCommand, productLines,
         [&](int32_t n) { return purchaseOf(std::vector<std::pair<int32_t, int16_t> >(size_t(n), {productX, 1})); },
         [&] { return storedCount<Purchase>(); }},
        {"transfer", insertCommand, productLines,
         [&](int32_t n) {
             Shift transfer{};
             transfer.from = dbReference<Branch>(branchA);
             transfer.to = dbReference<Branch>(branchB);
             return document("Shift", packed(transfer), std::vector<ShItem>(size_t(n), ShItem{1, dbReference<Product>(productX)}));
         },
         [&] { return storedCount<Shift>(); }},
        {"return", insertCommand, formLines, [&](int32_t n) { return returnOf(order, orderLines[0], n); },
         [&] { return storedCount<SR>(); }},
        {"discount scheme", insertCommand, productLines,
         [&](int32_t n) {
             Discount added{};
             const std::string name = "特價" + std::to_string(++schemes);
             added.name = name.c_str();
             return document("Discount", packed(added), std::vector<DiscountItem>(size_t(n), DiscountItem{1, 1, dbReference<Product>(productX)}));
         },
         [&] { return storedCount<Discount>(); }},
        {"discount scheme saved again", updateCommand, productLines,
         [&](int32_t n) {
             Discount changed{};
             changed.name = "換季";
             changed.version = read<Discount>(scheme, [](const Discount& d) { return d.version; });
             const Bytes body = document("Discount", le32(scheme) + packed(changed),
                                         std::vector<DiscountItem>(size_t(n), DiscountItem{1, 1, dbReference<Product>(productX)}));
             return body;
         },
         [&] { return int(read<Discount>(scheme, [](const Discount& d) { return d.items.length(); })); }},
        {"product prices", insertCommand, priceLines,
         [&](int32_t n) {
             const std::string code = "Q" + std::to_string(++added);
             return text("Product") + packed(product(code.c_str(), "襯衫")) + le32(0) + linesOf(price, n) + le32(0);
         },
         [&] { return storedCount<Product>(); }, true},
        {"product prices saved again", updateCommand, priceLines,
         [&](int32_t n) {
             const Product p = read<Product>(priced, [](const Product& stored) { return stored; });
             return text("Product") + le32(priced) + packed(p) + linesOf(price, n) + byte(0);
         },
         [&] { return int(read<Product>(priced, [](const Product& p) { return p.prices.length(); })); }, true},
        {"point steps", insertCommand, formLines,
         [&](int32_t n) { return text("ProductCategory") + newCategory() + linesOf(step, n) + le32(0); },
         [&] { return storedCount<ProductCategory>(); }},
        {"point steps saved again", updateCommand, formLines,
         [&](int32_t n) {
             const ProductCategory c = read<ProductCategory>(keptCategory, [](const ProductCategory& stored) { return stored; });
             return text("ProductCategory") + le32(keptCategory) + packed(c) + linesOf(step, n);
         },
         [&] {
             return int(read<ProductCategory>(keptCategory, [](const ProductCategory& c) { return c.coupons.length(); }));
         }},
        {"category types", insertCommand, formLines,
         [&](int32_t n) { return text("ProductCategory") + newCategory() + le32(0) + linesOf(type, n); },
         [&] { return storedCount<ProductCategory>(); }},
    };
    auto accepted = [](const Case& c, const Bytes& reply) {
        const int32_t status = ReplyReader(reply).int4();
        return c.command == updateCommand ? status == -1 : status > 0;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = c.stored();
        EXPECT_EQ(askAsClerk(c.command, c.request(c.bound + 1)), tooLong);
        EXPECT_EQ(c.stored(), before);
        EXPECT_EQ(core->workPauses().turnOf(clerkOid), WorkPauses::Clock::time_point{});
        EXPECT_TRUE(accepted(c, askAsClerk(c.command, c.request(c.bound))));

        for (int i = 0; i < WorkPauses::refusalsToPause; i++) {
            EXPECT_TRUE(accepted(c, askOn(*client, c.command, c.request(c.bound + 1)))) << i;
        }
        EXPECT_EQ(core->workPauses().turnOf(admin) - clock.now(),
                  WorkPauses::pauseFactor * std::chrono::seconds(c.givesTheLockUp ? 0 : 1));
        // The pauses end and the refusals no longer count.
        clock.moveOn(std::chrono::hours(1));
    }
    EXPECT_EQ(read<Discount>(scheme, [](const Discount& d) { return d.items.length(); }), uint32_t(productLines + 1));
}

// A long request refused at its end, after its lines were read and booked, counts toward the pause of the
// employee who may send it as a stored one does: the importer's order whose money does not add up, his
// transfer whose last line finds no stock. A short one refused alike counts toward nothing.
TEST_F(DocumentBounds, ALongRequestRefusedAtItsEndCountsTowardThePause) {
    TickingClock clock(*core);
    stockUpXAtA(2000);
    const ChainState before = state();
    const int32_t productLines = orderFormLines + storedCount<Product>();
    SO sale{};
    sale.transDate = dbDateTime(0);
    sale.branch = dbReference<Branch>(branchA);
    sale.payment = sale.payment2 = dbReference<PaymentMethod>(cashMethod);
    sale.receive1 = 5;  // for lines of no fee
    auto order = [&](int32_t lines) {
        return text("SO") + exactOrderBody(sale, std::vector<SItem>(size_t(lines), line(productS, 1, 0)));
    };
    auto transfer = [&](int32_t lines) {
        Shift t{};
        t.from = dbReference<Branch>(branchA);
        t.to = dbReference<Branch>(branchB);
        // A unit each, and the last line more than A holds.
        std::vector<ShItem> items(size_t(lines), ShItem{1, dbReference<Product>(productX)});
        items.back().quantity = 20000;
        return document("Shift", packed(t), items);
    };
    const struct {
        const char* name;
        Bytes request;
        Bytes refusal;
        bool counts;
    } cases[] = {
        {"long order", order(orderFormLines + 1), le32(-2) + text("金額錯誤."), true},
        {"short order", order(1), le32(-2) + text("金額錯誤."), false},
        {"long transfer", transfer(productLines + 1), le32(-2) + text("外套 沒有足夠庫存"), true},
        {"short transfer", transfer(2), le32(-2) + text("外套 沒有足夠庫存"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < WorkPauses::refusalsToPause; i++) {
            EXPECT_EQ(ask(insertCommand, c.request), c.refusal) << i;
        }
        EXPECT_EQ(state(), before);
        EXPECT_EQ(storedCount<Shift>() + storedCount<ShItem>(), 0);
        // Paused, or served at once.
        EXPECT_EQ(core->workPauses().turnOf(admin) > clock.now(), c.counts);
        clock.moveOn(std::chrono::hours(1));
    }
}

// A goods-in receives against the open purchase orders of its product, oldest first, reading their lines
// of that product alone: with a purchase order of 20,000 lines of another product open before them, each
// with a remark as long as a line's may be, it is served under a budget of 2M steps (of which the first
// million is handed out whole), which a walk through that order's lines would spend. What its cancel puts
// back waits again, for the next goods-in, oldest order first.
TEST_F(DocumentBounds, AGoodsInReadsTheOpenPurchaseLinesOfItsProductOldestOrderFirst) {
    const int32_t productY = store(product("Y001", "帽"));
    const std::string remark(lineTextLimit, 'r');
    Purchase imported{};
    imported.id = 1;
    imported.supplier = dbReference<Supplier>(supplierOid);
    imported.ratio = 1;
    withDatabase([&] {
        PurchaseItem l;
        l.product = dbReference<Product>(oid_t(productY));
        l.quantity = 1;
        l.price = 1;
        l.remark = remark.c_str();
        for (int i = 0; i < 20000; i++) {
            imported.items.append(insert(l));
        }
    });
    const int32_t huge = store(imported);
    auto stored = [&](const Bytes& request) {
        const int32_t oid = ReplyReader(ask(insertCommand, request)).int4();
        EXPECT_GT(oid, 0);
        return oid;
    };
    // A first order of X, received in full by the first goods-in, which reads every open line once.
    const int32_t first = stored(purchaseOf({{productX, 1}}));
    stored(goodsInOfX(1));
    EXPECT_EQ(receivedOf(first, 0), 1);
    const int32_t older = stored(purchaseOf({{productX, 3}}));
    const int32_t newer = stored(purchaseOf({{productY, 1}, {productX, 4}, {productX, 2}}));
    EXPECT_EQ(state().purchaseX, 9);

    core->setWorkBudget(int64_t(1) << 21);
    const int32_t note = stored(goodsInOfX(8));
    EXPECT_EQ(receivedOf(older, 0), 3);
    EXPECT_EQ(receivedOf(newer, 1), 4);
    EXPECT_EQ(receivedOf(newer, 2), 1);
    EXPECT_EQ(receivedOf(newer, 0), 0);
    EXPECT_EQ(receivedOf(huge, 0), 0);
    EXPECT_EQ(state().purchaseX, 1);

    EXPECT_EQ(status(deleteCommand, text("PO") + le32(note) + le32(admin)), -1);
    EXPECT_EQ(receivedOf(older, 0), 0);
    EXPECT_EQ(receivedOf(newer, 1), 0);
    EXPECT_EQ(receivedOf(newer, 2), 0);
    EXPECT_EQ(state().purchaseX, 9);
    stored(goodsInOfX(2));
    EXPECT_EQ(receivedOf(older, 0), 2);
    EXPECT_EQ(receivedOf(newer, 1), 0);

    // A cancelled order waits for nothing: the next goods-in goes to the newer one.
    EXPECT_EQ(status(deleteCommand, text("Purchase") + le32(older) + le32(admin)), -1);
    stored(goodsInOfX(5));
    EXPECT_EQ(receivedOf(older, 0), 2);
    EXPECT_EQ(receivedOf(newer, 1), 4);
    EXPECT_EQ(receivedOf(newer, 2), 1);
    EXPECT_EQ(state().purchaseX, 1);
}

}  // namespace
