// The named queries of command 5 on a running server core, as ADMIN, with records written through the
// engine: products by barcode, prices by branch and quantity, purchase figures, a customer's open orders
// and an employee's new messages.
#include <string>
#include <vector>

#include "tests/server/list_test_support.h"

namespace {

// A product look-up as the counter program reads it.
struct Lookup {
    std::string id, name;
    int16_t quantity, purchase;
    float price, branchPrice;
    int32_t oid, category;
    int16_t miniOrder;
    int8_t piece, needScale;
};

Lookup readLookup(ReplyReader& reader) {
    Lookup l;
    l.id = reader.text();
    l.name = reader.text();
    l.quantity = reader.int2();
    l.purchase = reader.int2();
    l.price = reader.real4();
    l.branchPrice = reader.real4();
    l.oid = reader.int4();
    l.category = reader.int4();
    l.miniOrder = reader.int2();
    l.piece = reader.int1();
    l.needScale = reader.int1();
    return l;
}

class NamedQueries : public ListTest {
  protected:
    // A product with stock and purchase figures besides its branch lines.
    int32_t stockedProduct(const char* id, const char* barcode, bool canSale, std::initializer_list<BranchLine> lines) {
        const int32_t oid = product(id, barcode, lines, goods);
        withDatabase([&] {
            dbCursor<Product> products(dbCursorForUpdate);
            Product* p = products.at(dbReference<Product>(oid_t(oid)));
            p->canSale = canSale;
            p->quantity = 42;
            p->purchaseCost = 12.5f;
            p->purchase = 7;
            p->miniOrder = 3;
            p->piece = 2;
            p->needScale = true;
            products.update();
        });
        return oid;
    }

    void SetUp() override {
        ListTest::SetUp();
        shop = branch("A店");
        other = branch("B店");
        goods = category("洗衣用品");
    }

    int32_t shop = 0, other = 0, goods = 0;
};

TEST_F(NamedQueries, ProductsByBarcodeForSaleAndPurchase) {
    const int32_t quoted = stockedProduct("P1", "12'3", true, {{other, 1, 0, 9, 8}, {shop, 5, 0, 30, 25}});
    stockedProduct("P2", "777", false, {{shop, 6, 0, 30, 25}});

    // At a branch: its stock, and its VIP or normal price; the quote in the barcode is part of it.
    for (auto [vip, price] : {std::pair{0, 30.f}, std::pair{1, 25.f}}) {
        ReplyReader reader(get(text("BS") + le32(shop) + text("12'3") + byte(vip)));
        EXPECT_EQ(reader.int4(), 1);
        Lookup l = readLookup(reader);
        expectReadToTheEnd(reader);
        EXPECT_EQ(l.id, "P1");
        EXPECT_EQ(l.oid, quoted);
        EXPECT_EQ(l.category, goods);
        EXPECT_EQ(l.quantity, 5);
        EXPECT_EQ(l.price, price);
        EXPECT_EQ(l.branchPrice, 30.f);
        EXPECT_EQ(l.piece, 2);
        EXPECT_EQ(l.needScale, 1);
        EXPECT_EQ(l.purchase, 0);
        EXPECT_EQ(l.miniOrder, 0);
    }
    // Without a branch: the stock of all branches and the purchase cost.
    ReplyReader anyBranch(get(text("BS") + le32(0) + text("12'3") + byte(1)));
    EXPECT_EQ(anyBranch.int4(), 1);
    Lookup l = readLookup(anyBranch);
    EXPECT_EQ(l.quantity, 42);
    EXPECT_EQ(l.price, 12.5f);
    EXPECT_EQ(l.branchPrice, 0.f);

    // A crafted barcode is a barcode like any other; products not for sale are not sold.
    EXPECT_EQ(get(text("BS") + le32(shop) + text("' or barcode<>'") + byte(0)), le32(-2));
    EXPECT_EQ(get(text("BS") + le32(shop) + text("777") + byte(0)), le32(-2));

    ReplyReader purchase(get(text("BP") + le32(shop) + text("777")));
    EXPECT_EQ(purchase.int4(), -1);
    l = readLookup(purchase);
    expectReadToTheEnd(purchase);
    EXPECT_EQ(l.id, "P2");
    EXPECT_EQ(l.quantity, 6);
    EXPECT_EQ(l.purchase, 7);
    EXPECT_EQ(l.price, 12.5f);
    EXPECT_EQ(l.miniOrder, 3);
    EXPECT_EQ(l.branchPrice, 0.f);
    EXPECT_EQ(l.piece, 0);
    EXPECT_EQ(get(text("BP") + le32(shop) + text("778")), le32(-2));

    // A barcode that two products share: their number and the look-up of the first the engine selects,
    // which the counter program leaves unused.
    const int32_t sharing[] = {stockedProduct("P3", "555", true, {{shop, 1, 0, 10, 9}}),
                               stockedProduct("P4", "555", true, {{shop, 2, 0, 20, 19}})};
    ReplyReader shared(get(text("BS") + le32(shop) + text("555") + byte(0)));
    EXPECT_EQ(shared.int4(), 2);
    l = readLookup(shared);
    expectReadToTheEnd(shared);
    EXPECT_TRUE(l.oid == sharing[0] || l.oid == sharing[1]) << l.oid;

    // A transfer: the stock of the giving branch and the price of the receiving one, both from one line
    // when the branch gives to itself.
    ReplyReader transfer(get(text("ProductShift") + le32(quoted) + le32(shop) + le32(other)));
    EXPECT_EQ(transfer.int4(), -1);
    l = readLookup(transfer);
    EXPECT_EQ(l.quantity, 5);
    EXPECT_EQ(l.price, 9.f);
    ReplyReader itself(get(text("ProductShift") + le32(quoted) + le32(shop) + le32(shop)));
    EXPECT_EQ(itself.int4(), -1);
    l = readLookup(itself);
    EXPECT_EQ(l.quantity, 5);
    EXPECT_EQ(l.price, 30.f);
    EXPECT_EQ(get(text("ProductShift") + le32(quoted + 1000) + le32(shop) + le32(other)), le32(-2));
}

TEST_F(NamedQueries, PricesOfABranchAndOfAQuantity) {
    const int32_t priced = product("P1", "111", {{shop, 0, 0, 1234.5f, 1000}, {other, 0, 0, 30, 25}});
    EXPECT_EQ(get(text("ProductPrice") + le32(priced) + le32(shop)), text("1,234.50"));
    EXPECT_EQ(get(text("ProductPrice") + le32(priced) + le32(other)), text("30"));
    EXPECT_EQ(get(text("ProductPrice") + le32(priced) + le32(0)), text(""));
    EXPECT_EQ(get(text("ProductPrice") + le32(priced + 1000) + le32(shop)), text(""));

    std::vector<int32_t> breaks;
    for (float quantity : {1.f, 5.f, 10.f}) {
        ProductPrice priceBreak{};
        priceBreak.quantity = quantity;
        priceBreak.price = 100 - quantity;
        priceBreak.vip = 50 - quantity;
        breaks.push_back(store(priceBreak));
    }
    withDatabase([&] {
        dbCursor<Product> products(dbCursorForUpdate);
        products.at(dbReference<Product>(oid_t(priced)))->prices = referencesTo<ProductPrice>(breaks);
        products.update();
    });
    const struct {
        float quantity;
        int vip;
        float price, basePrice;
    } cases[] = {{6, 0, 90, 90}, {6, 1, 40, 90}, {3, 0, 95, 95}, {1, 0, 99, 99}, {11, 1, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(get(text("ProductPriceQuantity") + le32(priced) + real4(c.quantity) + byte(c.vip)),
                  real4(c.price) + real4(c.basePrice))
            << c.quantity << " " << c.vip;
    }
    EXPECT_EQ(get(text("ProductPriceQuantity") + le32(priced + 1000) + real4(1) + byte(0)), real4(0) + real4(0));
}

TEST_F(NamedQueries, PurchaseFiguresOfAProduct) {
    const int32_t bought = product("P1", "111", {{shop, 5}, {other, -2}});
    withDatabase([&] {
        dbCursor<Product> products(dbCursorForUpdate);
        products.at(dbReference<Product>(oid_t(bought)))->purchase = 7;
        products.update();
    });
    ReplyReader never(get(text("ProductPurchase") + le32(bought)));
    EXPECT_EQ(never.int4(), -1);
    EXPECT_EQ(never.texts(), (std::vector<std::string>{"3", "7", "0", "90天內沒有入貨."}));

    Supplier supplier{};
    supplier.name = "供應商";
    const int32_t supplierOid = store(supplier);
    withDatabase([&] {
        dbCursor<Product> products(dbCursorForUpdate);
        Product* p = products.at(dbReference<Product>(oid_t(bought)));
        p->lowestSupplier = dbReference<Supplier>(oid_t(supplierOid));
        p->lowestCost = 1500;
        products.update();
    });
    ReplyReader cheapest(get(text("ProductPurchase") + le32(bought)));
    EXPECT_EQ(cheapest.int4(), -1);
    EXPECT_EQ(cheapest.texts().back(), "供應商: 1,500");
    EXPECT_EQ(get(text("ProductPurchase") + le32(bought + 1000)), le32(-2));
}

TEST_F(NamedQueries, OpenOrdersOfACustomerAndNewMessages) {
    const int32_t buyer = customer("王小明");
    for (auto [status, cancelled] : {std::pair{3, false}, std::pair{3, true}, std::pair{1, false},
                                     std::pair{0, false}, std::pair{0, true}, std::pair{7, false}}) {
        SO o{};
        o.customer = dbReference<Customer>(oid_t(buyer));
        o.status = int8_t(status);
        o.cancel = cancelled;
        order(o, {});
    }
    EXPECT_EQ(get(text("CustomerTake") + le32(buyer)), le32(1) + le32(2));
    EXPECT_EQ(get(text("CustomerTake") + le32(buyer + 1000)), le32(0) + le32(0));

    const int32_t reader = employee("E1");
    const int32_t writer = employee("E2");
    dbDateTime seen(dbDateTime::current().getStamp() - 100);
    withDatabase([&] {
        dbCursor<Employee> employees(dbCursorForUpdate);
        employees.at(dbReference<Employee>(oid_t(reader)))->messageDate = seen;
        employees.update();
    });
    // New: to all (his own too) and to him; not: to another, and what he had seen.
    const struct {
        int32_t from, to;
        int secondsAfterSeen;
    } messages[] = {{writer, 0, 10}, {reader, 0, 10}, {writer, reader, 10}, {reader, writer, 10}, {writer, reader, 0}};
    for (const auto& m : messages) {
        EmpMsg message{};
        message.from = dbReference<Employee>(oid_t(m.from));
        message.to = dbReference<Employee>(oid_t(m.to));
        message.transDate = dbDateTime(seen.getStamp() + m.secondsAfterSeen);
        store(message);
    }
    // The logged-in employee's own, whatever employee the request names.
    core->sessionLimit = 2;
    ProtocolClient readersCounter(port);
    readersCounter.send(1, loginBody(170, 1, "E1", "pw"));
    ASSERT_EQ(ReplyReader(readersCounter.reply()).int4(), reader);
    auto check = [&](int32_t named) {
        readersCounter.send(getCommand, text("EmpMsgCheck") + le32(named));
        return readersCounter.reply();
    };
    EXPECT_EQ(check(reader), le32(3));
    EXPECT_EQ(check(reader), le32(3));
    EXPECT_EQ(check(writer), le32(3));
}

}  // namespace
