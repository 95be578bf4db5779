// The branch and employee lists against the server program, opened from the settings menu as a new chain
// sets itself up: branches added, changed and deleted with their warehouse and return branch and the
// chain's cash; employees by branch, added, changed and deleted, the logged-in employee's own rights at
// once; the refusals; both lists as pickers.
#include <gtest/gtest.h>

#include <QWidget>

#include "client/codes/branch_list_form.h"
#include "client/codes/employee_list_form.h"
#include "client/documents/branch_form.h"
#include "client/documents/emp_msg_form.h"
#include "client/documents/employee_form.h"
#include "client/orders/order_list_form.h"
#include "client/orders/order_list_windows.h"
#include "client/products/product_list_form.h"
#include "client/shell/main_form.h"
#include "client/shell/print_preview_form.h"
#include "client/shell/server_connection.h"
#include "client/shell/session.h"
#include "client/shell/setting_form.h"
#include "engine/query/typed_cursor.h"
#include "platform/ui/ui_script.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/products.h"
#include "tests/client/chain_setup_fixture.h"

namespace {

using Texts = std::vector<std::string>;

class BranchEmployeeListsTest : public ChainSetupTest {
  protected:
    // Branch A holds stock of a product; B's warehouse and return branch are A; C's warehouse is a
    // branch that is gone. CLERK works at A, E1 for all branches and is named on an order.
    void openChain()
    {
        open([this] {
            branchA = store(branch("A店", "101", 1000));
            Branch b = branch("B店", "102", 250.5);
            b.wBranch = b.srBranch = branchA;
            branchB = store(b);
            Branch c = branch("C店", "103", 0);
            c.wBranch = 99999;
            branchC = store(c);
            clerk = storeEmployee("CLERK", "陳店員", 131071, 131071, branchA);
            e1 = storeEmployee("E1", "員工一", 131071, 131071, 0);
            BranchInfo line{};
            line.branch = dbReference<Branch>(oid_t(branchA));
            line.quantity = 5;
            Product product;
            product.id = product.barcode = "P1";
            product.name = "洗衣液";
            product.branchInfos.append(insert(line));
            store(product);
            SO order{};
            order.employee = dbReference<Employee>(oid_t(e1));
            order.branch = dbReference<Branch>(oid_t(branchA));
            store(order);
        });
    }

    static Branch branch(const char* name, const char* id, double cash)
    {
        Branch record{};
        record.name = name;
        record.id = id;
        record.cash = cash;
        return record;
    }

    // The stored record, read on the main window's connection; its texts are good until the next request.
    template <class Record>
    Record stored(const char* table, int32_t oid)
    {
        Record record{};
        EXPECT_EQ(requestRecord(mainForm->connection, table, oid), statusDone);
        EXPECT_TRUE(record.unpack(mainForm->connection));
        return record;
    }

    // Selects the data row whose column holds the text.
    static void selectRow(TStringGrid& grid, int col, const std::string& text)
    {
        for (int row = 1; row < grid.rowCount(); ++row)
            if (grid.cell(col, row) == text)
                grid.setRow(row);
        ASSERT_EQ(grid.cell(col, grid.selection().top), text);
    }

    int32_t branchA = 0, branchB = 0, branchC = 0;
    int32_t clerk = 0, e1 = 0;
};

TEST_F(BranchEmployeeListsTest, ANewChainAddsItsFirstBranchFromTheSettingsMenu)
{
    open({});
    EXPECT_EQ(mainForm->branch.itemCount(), 0);
    EXPECT_EQ(mainForm->regName.caption(), "");
    int dialogs = 0;
    script<TBranchForm>([&](TBranchForm& dialog) {
        ++dialogs;
        if (dialogs == 4) {
            sendKey(dialog, vkEscape);
            return;
        }
        // A new branch belongs to no warehouse and takes no returns. Its code may be typed; left empty,
        // the server numbers it.
        EXPECT_TRUE(dialog.id.enabled());
        const Texts listed[] = {{"沒有"}, {"沒有", "總店"}, {"沒有", "總店", "倉庫"}};
        EXPECT_EQ(items(dialog.wBranch), listed[dialogs - 1]);
        EXPECT_EQ(dialog.wBranch.itemIndex(), 0);
        EXPECT_EQ(items(dialog.srBranch), Texts{"不能退貨"});
        if (dialogs == 2) {
            dialog.id.setText("W1");
            dialog.name.setText("倉庫");
        } else {
            dialog.name.setText("總店");
        }
        sendKey(dialog, vkF2);
    });
    script<TBranchListForm>([&](TBranchListForm& list) {
        EXPECT_EQ(list.caption(), "分店列表");
        EXPECT_EQ(list.grid.rowCount(), 1);
        EXPECT_EQ(list.totalAmount.caption(), "總現金: 0");
        sendKey(list, vkF10);
        sendKey(list, vkF2);
        EXPECT_EQ(column(list.grid, 1), Texts{"101"});
        EXPECT_EQ(column(list.grid, 2), Texts{"總店"});
        sendKey(list, vkF2);
        EXPECT_EQ(column(list.grid, 1), (Texts{"101", "W1"}));
        // The name is taken: the dialog again, cancelled.
        sendKey(list, vkF2);
        EXPECT_EQ(list.grid.rowCount(), 3);
    });
    fromSettingsMenu([](TSettingForm& menu) {
        EXPECT_TRUE(menu.branchButton.enabled());
        menu.branchButton.click();
    });
    EXPECT_EQ(dialogs, 4);
    EXPECT_EQ(messages, (Texts{"No record.", "編號已存在."}));
    // Closing the list gave the session the new branches, and the first one's layout the company name
    // that the window and the printed titles carry.
    EXPECT_EQ(items(mainForm->branch), (Texts{"總店", "倉庫"}));
    EXPECT_EQ(companyName, "貴公司名稱");
    EXPECT_EQ(mainForm->regName.caption(), "貴公司名稱");
    ASSERT_NE(productListForm, nullptr);
    EXPECT_EQ(items(productListForm->branchList), (Texts{"所有", "總店", "倉庫"}));
    ASSERT_EQ(branchIds.length(), 2u);
    Branch added = stored<Branch>("Branch", *branchIds.at(0));
    EXPECT_STREQ(added.id, "101");
    EXPECT_EQ(added.wBranch, 0);
    EXPECT_EQ(added.srBranch, 0);
    EXPECT_EQ(added.soId, 10000);
    EXPECT_EQ(added.day, 3);
}

TEST_F(BranchEmployeeListsTest, TheBranchListTotalsTheCashAndChangesAndDeletesBranches)
{
    openChain();
    std::vector<std::function<void(TBranchForm&)>> dialogs = {
        // B: its warehouse and return branch as stored; the warehouse becomes C and the name changes.
        [&](TBranchForm& dialog) {
            EXPECT_EQ(items(dialog.wBranch), (Texts{"沒有", "A店", "B店", "C店"}));
            EXPECT_EQ(items(dialog.srBranch), (Texts{"不能退貨", "A店", "B店", "C店"}));
            EXPECT_EQ(dialog.wBranch.itemIndex(), 1);
            EXPECT_EQ(dialog.srBranch.itemIndex(), 1);
            EXPECT_EQ(dialog.cash.text(), "250.50");
            dialog.wBranch.setItemIndex(3);
            dialog.name.setText("B分店");
            sendKey(dialog, vkF2);
        },
        // C: its warehouse is no longer listed. A name that another branch has is refused, the dialog
        // comes again and is cancelled.
        [&](TBranchForm& dialog) {
            EXPECT_EQ(dialog.wBranch.itemIndex(), 0);
            EXPECT_EQ(dialog.srBranch.itemIndex(), 0);
            // The branch that takes its returns can be chosen: a chain set up here can take returns.
            EXPECT_TRUE(dialog.srBranch.visible());
            EXPECT_TRUE(dialog.srBranchLabel.visible());
            dialog.name.setText("A店");
            sendKey(dialog, vkF2);
        },
        [&](TBranchForm& dialog) {
            EXPECT_EQ(dialog.name.text(), "A店");
            sendKey(dialog, vkEscape);
        },
        // A, changed by another counter meanwhile: the change ends with the message.
        [&](TBranchForm& dialog) {
            changeElsewhere("Branch", branchA);
            dialog.name.setText("A總店");
            sendKey(dialog, vkF2);
        },
    };
    size_t shown = 0;
    script<TBranchForm>([&](TBranchForm& dialog) {
        ASSERT_LT(shown, dialogs.size());
        dialogs[shown++](dialog);
    });
    script<TPrintPreviewForm>([&](TPrintPreviewForm& preview) {
        EXPECT_EQ(preview.GmPreview1.orientation(), poPortrait);
        EXPECT_EQ(preview.titleText(0), companyName);
        EXPECT_EQ(preview.titleText(1), "分店列表");
        EXPECT_EQ(preview.titleText(2), "總現金: 1,250.50");
        sendKey(preview, vkEscape);
    });
    answerYes = true;
    script<TBranchListForm>([&](TBranchListForm& list) {
        EXPECT_EQ(column(list.grid, 2), (Texts{"A店", "B店", "C店"}));
        EXPECT_EQ(column(list.grid, 3), (Texts{"1,000.00", "250.50", "0"}));
        EXPECT_EQ(list.totalAmount.caption(), "總現金: 1,250.50");
        sendKey(list, vkF10);
        selectRow(list.grid, 2, "B店");
        sendKey(list, vkF3);
        EXPECT_EQ(column(list.grid, 2), (Texts{"A店", "B分店", "C店"}));
        selectRow(list.grid, 2, "C店");
        clickCell(list.grid, 2, list.grid.selection().top, 0, true);
        selectRow(list.grid, 2, "A店");
        sendKey(list, vkF3);
        EXPECT_EQ(column(list.grid, 2), (Texts{"A店", "B分店", "C店"}));
        // A holds stock of a product; C goes.
        sendKey(list, vkF4);
        selectRow(list.grid, 2, "C店");
        sendKey(list, vkF4);
        EXPECT_EQ(column(list.grid, 2), (Texts{"A店", "B分店"}));
        EXPECT_EQ(list.totalAmount.caption(), "總現金: 1,250.50");
    });
    fromSettingsMenu([](TSettingForm& menu) { menu.branchButton.click(); });
    EXPECT_EQ(shown, dialogs.size());
    EXPECT_EQ(messages, (Texts{"不能更改.", "版本錯誤, 這資料已被其他用戶更改了.", "刪除資料 'A店' 嗎?",
                               "無法刪除 'A店", "刪除資料 'C店' 嗎?"}));
    Branch b = stored<Branch>("Branch", branchB);
    EXPECT_STREQ(b.name, "B分店");
    EXPECT_EQ(b.wBranch, branchC);
    EXPECT_EQ(b.srBranch, branchA);
    EXPECT_EQ(b.cash, 250.5);
    EXPECT_STREQ(stored<Branch>("Branch", branchA).name, "A店");
    EXPECT_EQ(items(mainForm->branch), (Texts{"A店", "B分店"}));
}

// A counter set below the number the branch has reached is refused in the dialog with why, the focus on
// it and the other fields as typed; one that documents moved on while the dialog was open is followed,
// unless the user typed a number of his own.
TEST_F(BranchEmployeeListsTest, ALoweredCounterIsRefusedWhereItIsTyped)
{
    open([this] {
        Branch a = branch("A店", "101", 0);
        a.soId = 10000;
        a.dryId = 500001;
        branchA = store(a);
    });
    int dialogs = 0;
    script<TBranchForm>([&](TBranchForm& dialog) {
        ++dialogs;
        dialog.name.setText("A總店");
        dialog.dryId.setText("10001");
        sendKey(dialog, vkF2);
        EXPECT_EQ(dialog.modalResult(), mrNone);
        EXPECT_EQ(dialog.activeControl(), &dialog.dryId);
        EXPECT_EQ(dialog.name.text(), "A總店");
        dialog.dryId.setText("500002");
        sendKey(dialog, vkF2);
    });
    script<TBranchListForm>([&](TBranchListForm& list) {
        selectRow(list.grid, 2, "A店");
        sendKey(list, vkF3);
    });
    fromSettingsMenu([](TSettingForm& menu) { menu.branchButton.click(); });
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(messages, Texts{"乾洗編號不能小於 500001, 以免編號重複."});
    Branch a = stored<Branch>("Branch", branchA);
    EXPECT_STREQ(a.name, "A總店");
    EXPECT_EQ(a.dryId, 500002);

    TBranchForm dialog(mainForm.get());
    dialog.recordToForm(a);
    dialog.dryId.setText("600000");
    a.soId = 10007;
    a.dryId = 500010;
    dialog.followCounters(a);
    EXPECT_EQ(dialog.soId.text(), "10007");
    EXPECT_EQ(dialog.dryId.text(), "600000");
}

// The dialog that the server refused comes again where the user left it, with the focus on the field he
// was in, so that he goes on from there.
TEST_F(BranchEmployeeListsTest, ARefusedDialogComesBackWhereItWas)
{
    openChain();
    QPoint moved;
    int dialogs = 0;
    script<TBranchForm>([&](TBranchForm& dialog) {
        ++dialogs;
        if (dialogs == 1) {
            moved = dialog.widget()->pos() + QPoint(30, 20);
            dialog.widget()->move(moved);
            dialog.name.setText("A店");
            dialog.name.setFocus();
            sendKey(dialog, vkF2);
            return;
        }
        EXPECT_EQ(dialog.widget()->pos(), moved);
        EXPECT_EQ(dialog.activeControl(), &dialog.name);
        sendKey(dialog, vkEscape);
    });
    script<TBranchListForm>([&](TBranchListForm& list) { sendKey(list, vkF2); });
    fromSettingsMenu([](TSettingForm& menu) { menu.branchButton.click(); });
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(messages, Texts{"編號已存在."});
}

TEST_F(BranchEmployeeListsTest, TheBranchListAsAPickerOnlyPicksAndPrints)
{
    openChain();
    TBranchListForm list(mainForm.get());
    list.connection = &mainForm->connection;
    list.actionPanel.setVisible(false);
    list.loadList();
    int dialogs = 0, previews = 0;
    script<TBranchForm>([&](TBranchForm& dialog) {
        ++dialogs;
        sendKey(dialog, vkEscape);
    });
    script<TPrintPreviewForm>([&](TPrintPreviewForm& preview) {
        ++previews;
        sendKey(preview, vkEscape);
    });
    queueModalScript([&](TForm&) {
        for (int key : {vkF2, vkF3, vkF4, vkF10})
            sendKey(list, key);
        EXPECT_EQ(list.grid.rowCount(), 4);
        clickCell(list.grid, 1, 0, 0, true);
        EXPECT_EQ(list.modalResult(), mrNone);
        clickCell(list.grid, 1, 2, 0, true);
    });
    EXPECT_EQ(list.showModal(), mrOk);
    EXPECT_EQ(list.grid.cell(0, list.grid.selection().top), std::to_string(branchB));
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(previews, 1);
    EXPECT_TRUE(messages.empty());
}

TEST_F(BranchEmployeeListsTest, TheEmployeeListFiltersByBranchAndKeepsTheEmployeesBranch)
{
    openChain();
    int32_t e2 = 0;
    std::vector<std::function<void(TEmployeeForm&)>> dialogs = {
        // A new employee of branch B.
        [&](TEmployeeForm& dialog) {
            EXPECT_EQ(items(dialog.branch), (Texts{"所有", "A店", "B店", "C店"}));
            EXPECT_EQ(dialog.branch.itemIndex(), 0);
            dialog.id.setText("E2");
            dialog.name.setText("員工二");
            dialog.branch.setItemIndex(2);
            sendKey(dialog, vkF2);
        },
        // One for all branches; then one with a taken id, the dialog again, cancelled.
        [&](TEmployeeForm& dialog) {
            dialog.id.setText("E3");
            dialog.name.setText("員工三");
            sendKey(dialog, vkF2);
        },
        [&](TEmployeeForm& dialog) {
            dialog.id.setText("E1");
            dialog.name.setText("又一個");
            sendKey(dialog, vkF2);
        },
        [&](TEmployeeForm& dialog) {
            EXPECT_EQ(dialog.id.text(), "E1");
            sendKey(dialog, vkEscape);
        },
        // E1 moves to branch A; CLERK keeps A.
        [&](TEmployeeForm& dialog) {
            EXPECT_EQ(dialog.branch.itemIndex(), 0);
            dialog.branch.setItemIndex(1);
            sendKey(dialog, vkF2);
        },
        [&](TEmployeeForm& dialog) {
            EXPECT_EQ(dialog.branch.itemIndex(), 1);
            dialog.name.setText("陳大店員");
            sendKey(dialog, vkF2);
        },
        // E2, changed by another counter meanwhile.
        [&](TEmployeeForm& dialog) {
            changeElsewhere("Employee", e2);
            dialog.name.setText("員工貳");
            sendKey(dialog, vkF2);
        },
    };
    size_t shown = 0;
    script<TEmployeeForm>([&](TEmployeeForm& dialog) {
        ASSERT_LT(shown, dialogs.size());
        dialogs[shown++](dialog);
    });
    answerYes = true;
    script<TEmployeeListForm>([&](TEmployeeListForm& list) {
        EXPECT_EQ(list.caption(), "員工資料列表");
        EXPECT_EQ(items(list.branch), (Texts{"所有", "A店", "B店", "C店"}));
        EXPECT_EQ(column(list.grid, 1), (Texts{"ADMIN", "E9", "CLERK", "E1"}));
        EXPECT_EQ(column(list.grid, 2), (Texts{"所有", "所有", "A店", "所有"}));
        list.branch.setItemIndex(1);
        list.branch.OnChange();
        EXPECT_EQ(column(list.grid, 1), Texts{"CLERK"});
        list.branch.setItemIndex(0);
        list.branch.OnChange();
        sendKey(list, vkF2);
        sendKey(list, vkF2);
        sendKey(list, vkF2);
        EXPECT_EQ(column(list.grid, 1), (Texts{"ADMIN", "E9", "CLERK", "E1", "E2", "E3"}));
        EXPECT_EQ(column(list.grid, 2), (Texts{"所有", "所有", "A店", "所有", "B店", "所有"}));
        e2 = std::stoi(list.grid.cell(0, 5));
        selectRow(list.grid, 1, "E1");
        sendKey(list, vkF3);
        selectRow(list.grid, 1, "CLERK");
        sendKey(list, vkF3);
        // Changed rows show what was typed; the list is not loaded again.
        EXPECT_EQ(column(list.grid, 2), (Texts{"所有", "所有", "A店", "A店", "B店", "所有"}));
        EXPECT_EQ(column(list.grid, 3)[2], "陳大店員");
        selectRow(list.grid, 1, "E2");
        sendKey(list, vkF3);
        EXPECT_EQ(column(list.grid, 3)[4], "員工二");
        // E1 is named on an order; E3 goes.
        selectRow(list.grid, 1, "E1");
        sendKey(list, vkF4);
        selectRow(list.grid, 1, "E3");
        sendKey(list, vkF4);
        EXPECT_EQ(column(list.grid, 1), (Texts{"ADMIN", "E9", "CLERK", "E1", "E2"}));
    });
    fromSettingsMenu([](TSettingForm& menu) { menu.employeeButton.click(); });
    EXPECT_EQ(shown, dialogs.size());
    EXPECT_EQ(messages, (Texts{"編號已存在.", "版本錯誤, 這資料已被其他用戶更改了.", "刪除資料編號 'E1' 嗎?",
                               "無法刪除編號 'E1'", "刪除資料編號 'E3' 嗎?"}));
    EXPECT_EQ(int32_t(stored<Employee>("Employee", e2).branch.getOid()), branchB);
    EXPECT_STREQ(stored<Employee>("Employee", e2).name, "員工二");
    EXPECT_EQ(int32_t(stored<Employee>("Employee", e1).branch.getOid()), branchA);
    EXPECT_EQ(int32_t(stored<Employee>("Employee", clerk).branch.getOid()), branchA);
}

TEST_F(BranchEmployeeListsTest, ChangingTheOwnRightsAppliesThemAtOnce)
{
    openChain();
    installOrderListWindows();
    EXPECT_TRUE(mainForm->saleAction.enabled());
    // Without the order list ("送貨列表") and the head-office reports ("進階報表"); then with the order list
    // again but without cancelling orders.
    std::vector<std::function<void(TEmployeeForm&)>> dialogs = {
        [](TEmployeeForm& dialog) {
            dialog.permission.setChecked(1, false);
            dialog.permission.setChecked(9, false);
            sendKey(dialog, vkF2);
        },
        [](TEmployeeForm& dialog) {
            dialog.permission.setChecked(1, true);
            dialog.deletePermission.setChecked(4, false);
            sendKey(dialog, vkF2);
        },
    };
    size_t shown = 0;
    script<TEmployeeForm>([&](TEmployeeForm& dialog) { dialogs.at(shown++)(dialog); });
    script<TEmployeeListForm>([&](TEmployeeListForm& list) {
        selectRow(list.grid, 1, "ADMIN");
        sendKey(list, vkF3);
        EXPECT_EQ(mainForm->saleAction.enabled(), shown == 2);
        EXPECT_FALSE(hasRight(loginEmployee.permission, 9));
        sendKey(list, vkEscape);
    });
    fromSettingsMenu([](TSettingForm& menu) {
        EXPECT_TRUE(menu.reportButton.enabled());
        menu.employeeButton.click();
        EXPECT_FALSE(menu.reportButton.enabled());
        EXPECT_TRUE(menu.employeeButton.enabled());
    });
    EXPECT_FALSE(mainForm->saleAction.enabled());
    fromSettingsMenu([](TSettingForm& menu) { menu.employeeButton.click(); });
    EXPECT_EQ(shown, dialogs.size());
    ASSERT_TRUE(mainForm->saleAction.enabled());
    bool listed = false;
    script<TSOListForm>([&](TSOListForm& list) {
        listed = true;
        EXPECT_FALSE(list.deleteAction.enabled());
        sendKey(list, vkEscape);
    });
    mainForm->saleAction.execute();
    EXPECT_TRUE(listed);
    EXPECT_EQ(loginEmployee.deletePermission & 16, 0);
}

TEST_F(BranchEmployeeListsTest, EmployeeManagementNeedsItsRight)
{
    open([] { storeEmployee("MANAGER", "經理", 1 << 7, 0, 0); }, "MANAGER", "PW");
    fromSettingsMenu([](TSettingForm& menu) {
        EXPECT_FALSE(menu.employeeButton.enabled());
        EXPECT_TRUE(menu.branchButton.enabled());
    });
}

TEST_F(BranchEmployeeListsTest, TheMessageDialogPicksItsReceiverFromEveryEmployee)
{
    openChain();
    TEmpMsgForm dialog(mainForm.get());
    dialog.connection = &mainForm->connection;
    script<TEmployeeListForm>([&](TEmployeeListForm& list) {
        EXPECT_FALSE(list.actionPanel.visible());
        EXPECT_FALSE(list.branch.widget()->isVisibleTo(list.widget()));
        EXPECT_EQ(list.branch.itemIndex(), 0);
        EXPECT_EQ(column(list.grid, 1), (Texts{"ADMIN", "E9", "CLERK", "E1"}));
        sendKey(list, vkF2);
        clickCell(list.grid, 1, 0, 0, true);
        EXPECT_EQ(list.modalResult(), mrNone);
        clickCell(list.grid, 1, 4, 0, true);
        EXPECT_EQ(list.modalResult(), mrOk);
    });
    queueModalScript([&](TForm&) {
        ASSERT_TRUE(dialog.searchButton.enabled());
        dialog.searchButton.click();
        EXPECT_EQ(dialog.to.text(), "員工一");
        EXPECT_EQ(int32_t(dialog.receiver.getOid()), e1);
        sendKey(dialog, vkEscape);
    });
    dialog.showModal();
    EXPECT_TRUE(messages.empty());
}

}  // namespace
