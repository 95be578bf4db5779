// Discount schemes offered on the order form, against the server program: the washing category has a
// scheme by amount, one by quantity and a stopped one. An offer shows while the order reaches the figure
// and has not been chosen or declined; a chosen scheme's product comes in at the scheme's price and
// quantity; an offer left open holds the save; a stored order is offered schemes once its lines change.
#include <gtest/gtest.h>

#include "tests/client/discount_records.h"
#include "tests/client/order_desk_fixture.h"

namespace {

class OrderDiscounts : public OrderDesk {
  protected:
    void seedMore() override
    {
        int32_t household = put(ProductType{"用品", 0});
        ProductCategory goods{};
        goods.id = "03";
        goods.name = "貨品";
        goods.types.append(dbReference<ProductType>(oid_t(household)));
        soap = chain.product("G001", "3001", "洗衣液", put(goods), household, 20, false, {});
        scheme("滿百優惠", 100, 0, false, {{soap, 5, 2}});
        scheme("三件優惠", 0, 3, false, {{chain.shirt, 5, 1}});
        // Its figure is reached by any washing, but it is stopped.
        scheme("停用優惠", 10, 0, true, {{soap, 1, 1}});
    }

    void scheme(const char* name, float amount, int16_t quantity, bool stopped, const std::vector<SchemeLine>& lines)
    {
        put(discountScheme(name, chain.washing, stopped, amount, quantity, lines));
    }

    // The names on offer; none while the offers and their caption are hidden.
    static Texts offers(const TSOForm& f)
    {
        EXPECT_EQ(f.discountLabel.visible(), f.discount.visible());
        Texts names;
        for (int row = 0; f.discount.visible() && row < f.discount.rowCount(); ++row) {
            names.push_back(f.discount.cell(0, row));
            EXPECT_EQ(f.discount.cell(1, row), "不選用 Del");
        }
        return names;
    }

    // The cells of a grid's row from one column to another.
    static Texts lineOf(const TStringGrid& grid, int row, int from, int to)
    {
        Texts cells;
        for (int col = from; col <= to; ++col)
            cells.push_back(grid.cell(col, row));
        return cells;
    }

    // An order line from its code to its regular amount.
    static Texts lineOf(const TSOForm& f, int row) { return lineOf(f.grid, row, 1, 6); }

    // Pays what is due and tries the save, then takes back its result: true when the check let the order
    // through.
    static bool saves(TSOForm& f)
    {
        enter(f.receive, f.payable.caption());
        sendKey(f, vkF2);
        bool saved = f.modalResult() == mrOk;
        f.setModalResult(mrNone);
        return saved;
    }

    int32_t soap = 0;
};

}  // namespace

TEST_F(OrderDiscounts, AnOrderBelowTheFiguresIsOfferedNothingAndAStoppedSchemeNever)
{
    TSOForm& f = openOrderForm();
    EXPECT_EQ(offers(f), Texts{});
    // One shirt: 30 and one piece of washing reach only the stopped scheme's 10.
    enter(f.barcode, "1001");
    EXPECT_EQ(offers(f), Texts{});
    EXPECT_TRUE(saves(f));
    EXPECT_EQ(messages, Texts{});
}

// A scheme is offered from its figure on: four shirts at a rate of 83% come to exactly 100 of washing (fees
// of 25), at 81% to 96 (fees of 24).
TEST_F(OrderDiscounts, AnAmountSchemeIsOfferedFromItsFigureOn)
{
    TSOForm& f = openOrderForm();
    for (int n = 0; n < 4; ++n)
        enter(f.barcode, "1001");
    const struct {
        const char* rate;
        const char* fee;
        Texts offered;
    } rates[] = {{"81", "24.00", {"三件優惠"}}, {"83", "25.00", {"滿百優惠", "三件優惠"}}};
    for (const auto& r : rates) {
        SCOPED_TRACE(r.rate);
        enter(f.discountRate, r.rate);
        EXPECT_EQ(f.grid.cell(4, 4), r.fee);
        EXPECT_EQ(offers(f), r.offered);
    }
}

// A quantity typed into the line and not yet confirmed counts at the save: the offer it brings holds it.
TEST_F(OrderDiscounts, AQuantityLeftInItsCellStillBringsItsOfferToTheSave)
{
    TSOForm& f = openOrderForm();
    enter(f.barcode, "1001");
    enter(f.receive, "30");
    f.grid.setCell(3, 1, "3");
    sendKey(f, vkF2);
    EXPECT_EQ(f.modalResult(), mrNone);
    EXPECT_EQ(messages, Texts{"還有優惠沒選, 不能儲存."});
    EXPECT_EQ(offers(f), Texts{"三件優惠"});
}

// The order reaches 100 of washing: the scheme is offered and holds the save until it is chosen; its
// washing liquid comes in at the scheme's price for the scheme's quantity, once; the server stores the
// lines as the counter sent them.
TEST_F(OrderDiscounts, ReachingTheAmountOffersTheSchemeWhoseProductComesAtItsPriceAndQuantity)
{
    orderScripts.push_back([this](TSOForm& f) {
        enter(f.barcode, "1002");
        ASSERT_EQ(offers(f), Texts{"滿百優惠"});
        EXPECT_FALSE(saves(f));
        EXPECT_EQ(messages, Texts{"還有優惠沒選, 不能儲存."});
        EXPECT_TRUE(f.discount.focused());

        clickCell(f.discount, 0, 0);
        EXPECT_EQ(offers(f), Texts{});
        ASSERT_TRUE(f.product.visible());
        EXPECT_EQ(lineOf(f.product, 0, 0, 5), (Texts{"關閉", "洗衣液", "", "", "", ""}));
        clickCell(f.product, 1, 0);
        EXPECT_EQ(lineOf(f, 2), (Texts{"G001", "洗衣液", "2", "10.00", "75%", "40"}));
        // The garment codes follow, as for any product picked.
        EXPECT_EQ(f.currentCol, 7);
        EXPECT_EQ(f.product.cell(0, 0), "關閉");
        // The scheme's quantity is entered: the same product again is charged as usual.
        enter(f.barcode, "3001");
        EXPECT_EQ(lineOf(f, 3), (Texts{"G001", "洗衣液", "1", "20.00", "0%", "20"}));
        EXPECT_EQ(f.saleAmount.caption(), "180.55");
        messages.clear();
        enter(f.receive, "200");
        sendKey(f, vkF2);
        EXPECT_EQ(messages, Texts{});
    });
    orderScripts.push_back([](TSOForm& f) { sendKey(f, vkEscape); });
    mainForm->quickSaleAction.execute();
    EXPECT_TRUE(orderScripts.empty());

    endProgram();
    stopServer();
    withServerDatabase([&] {
        dbCursor<SO> orders;
        dbQuery query;
        query.assign("id=1500");
        ASSERT_EQ(orders.select(query), 1);
        struct Stored {
            oid_t product;
            float quantity, price, regular;
        };
        const Stored expected[] = {{oid_t(chain.trousers), 1, 150.55f, 150.55f},
                                   {oid_t(soap), 2, 10, 40},
                                   {oid_t(soap), 1, 20, 20}};
        ASSERT_EQ(orders->items.length(), std::size(expected));
        dbCursor<SItem> lines;
        for (size_t i = 0; i < std::size(expected); ++i) {
            SCOPED_TRACE(i);
            lines.at(*orders->items.at(i));
            EXPECT_EQ(lines->product.getOid(), expected[i].product);
            EXPECT_FLOAT_EQ(lines->quantity, expected[i].quantity);
            EXPECT_FLOAT_EQ(lines->price, expected[i].price);
            EXPECT_FLOAT_EQ(lines->oPrice, expected[i].regular);
        }
    });
}

// Three shirts reach the quantity scheme. By touch or by keyboard the clerk chooses or declines it; either
// way the save goes through, and a declined scheme's products stay out of the palette.
TEST_F(OrderDiscounts, TheClerkChoosesOrDeclinesAnOfferByTouchOrByKeyboard)
{
    TSOForm& f = openOrderForm();
    const struct {
        const char* way;
        std::function<void()> act;
        bool chosen;
    } ways[] = {
        {"tap the name", [&] { clickCell(f.discount, 0, 0); }, true},
        {"tap decline", [&] { clickCell(f.discount, 1, 0); }, false},
        {"Enter", [&] { sendKey(f, vkReturn); }, true},
        {"Delete", [&] { sendKey(f, vkDelete); }, false},
        {"Enter on decline",
         [&] {
             sendKey(f, vkRight);
             sendKey(f, vkReturn);
         },
         false},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        f.resetForm();
        messages.clear();
        for (int n = 0; n < 3; ++n)
            enter(f.barcode, "1001");
        ASSERT_EQ(offers(f), Texts{"三件優惠"});
        // The refused save leaves the focus on the offer for the keys.
        EXPECT_FALSE(saves(f));
        EXPECT_EQ(messages, Texts{"還有優惠沒選, 不能儲存."});
        ASSERT_TRUE(f.discount.focused());
        way.act();
        EXPECT_EQ(offers(f), Texts{});
        EXPECT_EQ(f.product.visible(), way.chosen);
        if (way.chosen) {
            // The scheme's shirt at 5, not at its price for one piece.
            EXPECT_EQ(f.product.cell(1, 0), "恤衫");
            clickCell(f.product, 1, 0);
            EXPECT_EQ(lineOf(f, 4), (Texts{"P001", "恤衫", "1", "5.00", "83%", "30"}));
        }
        EXPECT_TRUE(saves(f));
    }
}

// Where the clerk scans, Delete in the empty barcode field declines the offer, before any save has been
// refused; with a text in the field it deletes in the text. He goes on scanning.
TEST_F(OrderDiscounts, DeleteWhereTheClerkScansDeclinesTheOffer)
{
    TSOForm& f = openOrderForm();
    for (int n = 0; n < 3; ++n)
        enter(f.barcode, "1001");
    ASSERT_EQ(offers(f), Texts{"三件優惠"});
    f.barcode.setFocus();
    f.barcode.setText("10");
    sendKey(f, vkDelete);
    EXPECT_EQ(offers(f), Texts{"三件優惠"});
    f.barcode.setText("");
    sendKey(f, vkDelete);
    EXPECT_EQ(offers(f), Texts{});
    EXPECT_TRUE(f.barcode.focused());
    EXPECT_FALSE(f.product.visible());
    EXPECT_TRUE(saves(f));
    EXPECT_EQ(messages, Texts{});
}

// An offer leaves as soon as the order falls below the figure; a chosen scheme's line stays where the
// clerk put it, and the scheme is not offered again.
TEST_F(OrderDiscounts, LoweringTheOrderBelowTheFigureWithdrawsTheOffer)
{
    TSOForm& f = openOrderForm();
    answerYes = true;
    enter(f.barcode, "1002");
    ASSERT_EQ(offers(f), Texts{"滿百優惠"});
    f.currentRow = 1;
    f.removeLineClick();
    EXPECT_EQ(offers(f), Texts{});

    enter(f.barcode, "1002");
    ASSERT_EQ(offers(f), Texts{"滿百優惠"});
    clickCell(f.discount, 0, 0);
    clickCell(f.product, 1, 0);
    f.currentRow = 1;
    f.removeLineClick();
    EXPECT_EQ(lineOf(f, 1), (Texts{"G001", "洗衣液", "2", "10.00", "75%", "40"}));
    enter(f.barcode, "1002");
    EXPECT_EQ(offers(f), Texts{});
    EXPECT_TRUE(saves(f));
}

// A stored order that meets a scheme is opened from the order list: looking at it and saving it unchanged
// asks nothing; once a line is added the scheme is offered.
TEST_F(OrderDiscounts, AReopenedOrderIsOfferedSchemesOnlyOnceItsLinesChange)
{
    orderScripts.push_back([](TSOForm& f) {
        for (int n = 0; n < 3; ++n)
            enter(f.barcode, "1001");
        clickCell(f.discount, 1, 0);
        enter(f.receive, "90");
        sendKey(f, vkF2);
    });
    orderScripts.push_back([](TSOForm& f) { sendKey(f, vkEscape); });
    mainForm->quickSaleAction.execute();
    ASSERT_TRUE(orderScripts.empty());

    orderScripts.push_back([](TSOForm& f) {
        EXPECT_EQ(f.grid.cell(2, 3), "恤衫");
        EXPECT_EQ(offers(f), Texts{});
        sendKey(f, vkF2);
    });
    orderScripts.push_back([](TSOForm& f) {
        // A fourth shirt: 120 of washing reaches both schemes; the decline of the first showing was not
        // stored with the order.
        enter(f.barcode, "1001");
        EXPECT_EQ(offers(f), (Texts{"滿百優惠", "三件優惠"}));
        EXPECT_FALSE(saves(f));
        sendKey(f, vkEscape);
    });
    auto standing = onForm;
    onForm = [&](TForm& window) {
        auto* list = dynamic_cast<TSOListForm*>(&window);
        if (list == nullptr)
            return standing(window);
        for (int opening = 0; opening < 2; ++opening) {
            int row = 1;
            while (row < list->grid.rowCount() && list->grid.cell(2, row) != "A1500")
                ++row;
            EXPECT_LT(row, list->grid.rowCount());
            list->grid.clearRowSelect();
            list->grid.setRowSelected(row, true);
            list->gridDblClick(2, row);
        }
        list->setModalResult(mrCancel);
        return true;
    };
    messages.clear();
    mainForm->saleAction.execute();
    EXPECT_TRUE(orderScripts.empty());
    EXPECT_EQ(messages, Texts{"還有優惠沒選, 不能儲存."});
}
