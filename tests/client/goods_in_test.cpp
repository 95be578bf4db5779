// Goods-in against the server program: a purchase order turned into a goods-in note raises the branch's
// stock and the average cost, and cancelling the note in "入貨管理" restores both; a note whose goods have
// left the branch stays; payment; the rights to add goods-in notes and to mark them paid.
#include <gtest/gtest.h>

#include "client/products/po_form.h"
#include "client/products/product_form.h"
#include "client/products/po_list_form.h"
#include "client/products/purchase_form.h"
#include "client/products/purchase_list_form.h"
#include "client/shell/server_connection.h"
#include "client/shell/session.h"
#include "client/shell/shell_windows.h"
#include "engine/net/connection.h"
#include "platform/ui/ui_script.h"
#include "tables/purchasing.h"
#include "tests/client/purchasing_fixture.h"

namespace {

using namespace purchasing;
using GoodsInTest = PurchasingTest;

TEST_F(GoodsInTest, APurchaseOrderTurnedIntoGoodsInRaisesStockAndItsCancelRestoresIt)
{
    open("ADMIN", "PAVOK");
    int32_t order = sendPurchase(chain.x, 10, 8);
    ASSERT_GT(order, 0);
    EXPECT_EQ(stockOf(chain.x).onOrder, 10);
    std::string number;
    Texts shown;
    script<TPOForm>([&](TPOForm& form) {
        if (!form.saveButton.visible()) {
            number = form.id.text();
            EXPECT_FALSE(form.branch.enabled());
            shown = {form.branch.text(), std::to_string(form.branch.itemCount()), form.supplier.text(),
                     form.ratio.text(), form.grid.cell(7, 1)};
            return;
        }
        EXPECT_EQ(form.branch.text(), "A店");
        EXPECT_FALSE(form.branch.enabled());
        EXPECT_EQ(form.supplier.text(), "甲供應");
        EXPECT_EQ(column(form.grid, 1), Texts{"X01"});
        EXPECT_EQ(column(form.grid, 4), Texts{"10"});
        EXPECT_EQ(column(form.grid, 5), Texts{"8.00"});
        EXPECT_EQ(form.totalAmount.caption(), "80.00");
        EXPECT_TRUE(form.ratio.enabled());
        form.ratio.setText("1.5");
        sendKey(form, vkF2);
        EXPECT_EQ(form.modalResult(), mrOk);
        EXPECT_EQ(column(form.grid, 7), Texts{"12.00"});
    });
    script<TPurchaseListForm>([&](TPurchaseListForm& list) {
        int row = rowWith(list.grid, 0, std::to_string(order));
        ASSERT_GT(row, 0);
        selectRow(list.grid, row);
        sendKey(list, vkF6);
    });
    mainForm->purchaseButton.click();
    EXPECT_EQ(number, "P7");
    GoodsInStock booked = stockOf(chain.x);
    EXPECT_EQ(booked.atA, 20);
    EXPECT_EQ(booked.total, 20);
    EXPECT_EQ(booked.onOrder, 0);
    EXPECT_NEAR(booked.averageCost, 9, 1e-9);

    answerYes = true;
    int32_t note = 0;
    script<TPOListForm>([&](TPOListForm& list) {
        EXPECT_EQ(list.branch.text(), "所有");
        int row = rowWith(list.grid, 2, "P7");
        ASSERT_GT(row, 0);
        note = std::atoi(list.grid.cell(0, row).c_str());
        EXPECT_EQ(list.grid.cell(3, row), "甲供應");
        EXPECT_EQ(list.grid.cell(7, row), "30");
        // The stored note, shown.
        shown.clear();
        list.gridDblClick(2, row);
        EXPECT_EQ(shown, (Texts{"A店", "1", "甲供應", "1.5", "12.00"}));
        selectRow(list.grid, row);
        sendKey(list, vkF4);
        EXPECT_EQ(list.grid.cell(4, row), "是");
        // Cancelled already: nothing is asked or sent.
        sendKey(list, vkF4);
    });
    mainForm->poButton.click();
    EXPECT_EQ(messages, Texts{"注消入貨編號'P7'?"});
    GoodsInStock restored = stockOf(chain.x);
    EXPECT_EQ(restored.atA, 10);
    EXPECT_EQ(restored.total, 10);
    EXPECT_EQ(restored.onOrder, 10);
    EXPECT_NEAR(restored.averageCost, 6, 1e-9);
    EXPECT_EQ(nextGoodsIn(chain.branchA), 8);

    // The server refuses a second cancel of the note.
    WWWconnection& con = mainForm->connection;
    con.appendString("PO");
    con.appendInt4(note);
    con.appendInt4(loginEmployee.oid);
    con.sendCommand(deleteCommand);
    con.receiveMessage();
    EXPECT_EQ(con.readInt4(), statusRefused);
    EXPECT_EQ(stockOf(chain.x).atA, 10);
}

TEST_F(GoodsInTest, ANoteWhoseGoodsLeftTheBranchStaysAndIsPaid)
{
    open("ADMIN", "PAVOK");
    script<TPOForm>([&](TPOForm& form) {
        if (!form.saveButton.visible())
            return;
        pickSupplier("甲供應");
        form.searchButton.click();
        // A scanned product comes in one at a time, with the receiving branch's stock.
        scan(form, "4890111");
        scan(form, "4890111");
        EXPECT_EQ(column(form.grid, 4)[0], "2");
        EXPECT_EQ(form.stockLeft.caption(), "貨品庫存量: 10");
        form.grid.setCell(4, 1, "3");
        sendKey(form, vkF2);
    });
    answerYes = true;
    script<TPOListForm>([&](TPOListForm& list) {
        sendKey(list, vkF2);
        ASSERT_EQ(list.grid.cell(2, 1), "P7");
        EXPECT_EQ(list.grid.cell(5, 1), "3");

        // The goods leave branch A.
        WWWconnection& con = mainForm->connection;
        Stock adjustment{};
        adjustment.transDate = dbDateTime::current();
        adjustment.product = dbReference<Product>(oid_t(chain.x));
        adjustment.employee = dbReference<Employee>(oid_t(loginEmployee.oid));
        adjustment.branch = dbReference<Branch>(oid_t(chain.branchA));
        adjustment.quantity = -13;
        con.appendString("Stock");
        adjustment.pack(con);
        con.sendCommand(insertCommand);
        con.receiveMessage();
        ASSERT_GT(con.readInt4(), 0);

        list.searchButtonClick();
        int row = rowWith(list.grid, 2, "P7");
        ASSERT_GT(row, 0);
        selectRow(list.grid, row);
        sendKey(list, vkF4);
        EXPECT_EQ(list.grid.cell(4, row), "否");

        // Paid today: the note leaves the unpaid ones.
        sendKey(list, vkF6);
        EXPECT_EQ(rowWith(list.grid, 2, "P7"), -1);
        list.noPay.setChecked(false);
        EXPECT_NE(rowWith(list.grid, 2, "P7"), -1);
    });
    mainForm->poButton.click();
    EXPECT_EQ(messages, (Texts{"注消入貨編號'P7'?", "無法注消入貨編號'P7'", "把入貨編號 'P7' 改為今天已付款?"}));
    EXPECT_EQ(stockOf(chain.x).atA, 0);
}

TEST_F(GoodsInTest, WithoutTheGoodsInRightsAnOrderIsNotTurnedIntoGoodsInNorANotePaid)
{
    open("BUYER", "PW");
    ASSERT_GT(sendPurchase(chain.x, 4, 8), 0);
    int goodsIn = 0;
    script<TPOForm>([&](TPOForm&) { ++goodsIn; });
    answerYes = true;
    script<TPurchaseListForm>([&](TPurchaseListForm& list) {
        EXPECT_TRUE(list.insertAction.enabled());
        EXPECT_TRUE(list.deleteAction.enabled());
        EXPECT_FALSE(list.poAction.enabled());
        int row = rowWith(list.grid, 2, "10000");
        ASSERT_GT(row, 0);
        selectRow(list.grid, row);
        sendKey(list, vkF6);
        list.poActionExecute();
        // Cancelled, the order's goods are no longer on order.
        sendKey(list, vkF4);
        EXPECT_EQ(list.grid.cell(4, row), "是");
    });
    mainForm->purchaseButton.click();
    EXPECT_EQ(goodsIn, 0);
    EXPECT_EQ(messages, Texts{"注消採購編號'10000'?"});
    EXPECT_EQ(stockOf(chain.x).onOrder, 0);

    // Nor is a goods-in note marked paid.
    script<TPOListForm>([&](TPOListForm& list) {
        EXPECT_FALSE(list.insertAction.enabled());
        EXPECT_FALSE(list.payAction.enabled());
    });
    mainForm->poButton.click();
}

// A stored note or purchase order is shown to anybody; the product report of its lines' products only to
// an employee who may enter one of its kind, as from the lines of a new one. BUYER adds purchase orders,
// not goods-in notes.
TEST_F(GoodsInTest, AStoredDocumentsProductReportIsForWhoMayEnterOneOfItsKind)
{
    open("BUYER", "PW", [&] {
        PItem line;
        line.product = dbReference<Product>(oid_t(chain.x));
        line.price = 8;
        line.quantity = 2;
        PO note{};
        note.id = 1;
        note.transDate = dbDateTime::current();
        note.supplier = dbReference<Supplier>(oid_t(chain.supplierS));
        note.branch = dbReference<Branch>(oid_t(chain.branchA));
        note.payDate = dbDateTime(0);
        note.ratio = 1;
        note.pItems.append(insert(line));
        insertWithOid(note);
    });
    ASSERT_GT(sendPurchase(chain.x, 4, 8), 0);
    shellWindows().productReport = [](TForm&, WWWconnection&, int32_t, const std::string&) {};
    std::vector<bool> reportEnabled;
    script<TProductForm>([&](TProductForm& dialog) { reportEnabled.push_back(dialog.reportButton.enabled()); });
    script<TSupplierDocumentForm>([](TSupplierDocumentForm& form) {
        ASSERT_FALSE(form.saveButton.visible());
        form.grid.setRow(1);
        form.currentRow = 1;
        form.gridDblClick();
    });
    // The view is on F3, and its button shows it.
    script<TPurchaseListForm>([](TPurchaseListForm& list) {
        ASSERT_GT(list.grid.rowCount(), 1);
        EXPECT_TRUE(list.viewButton.visible());
        EXPECT_EQ(list.viewButton.caption(), "檢視 F3");
        selectRow(list.grid, 1);
        sendKey(list, vkF3);
    });
    mainForm->purchaseButton.click();
    script<TPOListForm>([](TPOListForm& list) {
        ASSERT_GT(list.grid.rowCount(), 1);
        list.gridDblClick(2, 1);
    });
    mainForm->poButton.click();
    script<TPOListForm>([](TPOListForm& list) {
        ASSERT_GT(list.grid.rowCount(), 1);
        EXPECT_EQ(list.viewButton.caption(), "檢視 F3");
        selectRow(list.grid, 1);
        sendKey(list, vkF3);
    });
    mainForm->poButton.click();
    EXPECT_EQ(reportEnabled, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(messages, Texts{});
}

}  // namespace
