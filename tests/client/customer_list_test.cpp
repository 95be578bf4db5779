// The customer list against the server program: opened from the main window with the actions of the
// customer right, its pages and searches, customers added (with the card question), changed across
// another counter's change, deleted one and several at a time, and imported from a workbook.
#include <algorithm>
#include <fstream>

#include "client/printing/rewrite_form.h"
#include "client/shell/setting_form.h"
#include "tests/client/customers_fixture.h"

namespace {

class CustomerListTest : public CustomersTest {};

bool contains(const Texts& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

Texts sorted(Texts texts)
{
    std::sort(texts.begin(), texts.end());
    return texts;
}

// The data row whose name (column 3) is the text; 0 when none is.
int rowNamed(const TStringGrid& grid, const std::string& name)
{
    for (int row = 1; row < grid.rowCount(); ++row)
        if (grid.cell(3, row) == name)
            return row;
    return 0;
}

TEST_F(CustomerListTest, TheMainWindowOpensTheListsAndTheCustomerRightGivesTheActions)
{
    openChain([this] {
        // Customers and the settings menu, but none of the customer right of the masks.
        addEmployee("P6", "A", 1 | 1 << 6 | 1 << 7);
        putCustomer("21000001", "陳大文", vip);
    });
    Texts shown;
    onForm = [&](TForm& form) {
        if (auto* list = dynamic_cast<TCustomerListForm*>(&form)) {
            shown.push_back(form.caption());
            EXPECT_TRUE(list->actionPanel.visible());
            for (TAction* action : {&list->insertAction, &list->updateAction, &list->deleteAction})
                EXPECT_TRUE(action->enabled()) << action->caption();
            EXPECT_TRUE(list->ImportButton.enabled());
            EXPECT_EQ(list->totalRecord.caption(), "總數: 1");
        } else if (auto* menu = dynamic_cast<TSettingForm*>(&form)) {
            EXPECT_TRUE(menu->XiButton4.enabled());
            menu->XiButton4.click();
        } else {
            shown.push_back(form.caption());
        }
        sendKey(form, vkEscape);
        return true;
    };
    EXPECT_TRUE(mainForm->customerAction.enabled());
    mainForm->customerAction.execute();
    mainForm->settingAction.execute();
    EXPECT_EQ(shown, (Texts{"客戶列表", "地址列表"}));
    endProgram();

    // Without right 3 of the masks the list only searches: its keys, the double-click and the import
    // do nothing.
    bool fileChosen = false;
    onForm = [&](TForm& form) {
        auto* list = dynamic_cast<TCustomerListForm*>(&form);
        if (list == nullptr) {
            ADD_FAILURE() << "opened " << form.caption();
            sendKey(form, vkEscape);
            return true;
        }
        processEvents();
        EXPECT_EQ(list->grid.rowCount(), 2);
        queueDialogScript([&](TCommonDialog&) { return fileChosen = true; });
        for (int key : {vkF2, vkF3, vkF4})
            sendKey(form, key);
        clickCell(list->grid, 3, 1, 0, true);
        EXPECT_FALSE(list->ImportButton.enabled());
        list->ImportButtonClick();
        sendKey(form, vkEscape);
        return true;
    };
    logIn("P6", "A").Timer1.setEnabled(false);
    mainForm->customerAction.execute();
    EXPECT_FALSE(fileChosen);
    EXPECT_EQ(messages, Texts{});
}

TEST_F(CustomerListTest, SixtyCustomersShowInPagesOfTwentyFive)
{
    openChain([this] {
        for (int n = 1; n <= 60; ++n) {
            std::string number = (n < 10 ? "0" : "") + std::to_string(n);
            putCustomer("300000" + number, "客" + number, vip);
        }
    });
    std::unique_ptr<TCustomerListForm> list = managingList();
    auto page = [&] {
        return list->totalRecord.caption() + " " + list->displayRecord.caption() + " " + list->grid.cell(3, 1) +
               (list->previousButton.enabled() ? " <" : "") + (list->nextButton.enabled() ? " >" : "");
    };
    EXPECT_EQ(page(), "總數: 60 顯示: 1-25 客01 >");
    list->nextButtonClick();
    EXPECT_EQ(page(), "總數: 60 顯示: 26-50 客26 < >");
    list->nextButtonClick();
    EXPECT_EQ(page(), "總數: 60 顯示: 51-60 客51 <");
    EXPECT_EQ(list->grid.rowCount(), 11);
    list->offset = 10;
    list->previousButtonClick();
    EXPECT_EQ(list->offset, 0);
    EXPECT_EQ(page(), "總數: 60 顯示: 1-25 客01 >");

    // Without a server the list is empty.
    stopServer();
    list->loadList();
    EXPECT_EQ(list->totalRecord.caption(), "總數: 0");
    EXPECT_EQ(list->grid.rowCount(), 1);
    EXPECT_FALSE(list->nextButton.enabled());
}

TEST_F(CustomerListTest, SearchesMatchTheStartOfIdOrCardAndAnyPartOfTheName)
{
    openChain([this] {
        putCustomer("12345678", "甲一", vip, "5001");
        putCustomer("55550000", "乙二", vip, "1299");
        putCustomer("12990000", "丙三", plain, "7001");
        putCustomer("66660000", "O'Brien", plain);
        putCustomer("77770000", "CHAN", plain);
        putCustomer("88880000", "七喜", plain);
    });
    std::unique_ptr<TCustomerListForm> list = managingList();
    const struct {
        int category;
        const char* id;
        const char* name;
        Texts found;  // by name
    } searches[] = {
        {1, "12", "", {"55550000", "12345678"}},
        {0, "12", "", {"55550000", "12990000", "12345678"}},
        {0, " ", "O'Brien", {"66660000"}},
        // A quote stays inside the text; the connection stays up.
        {0, "", "a' or name<>'", {}},
        // "七" ends in the byte of "C".
        {0, "", "C", {"77770000"}},
    };
    for (const auto& search : searches) {
        SCOPED_TRACE(search.name);
        list->id.setText(search.id);
        list->name.setText(search.name);
        list->category.setItemIndex(search.category);
        list->searchButtonClick();
        EXPECT_EQ(sorted(shownIds(list->grid)), sorted(search.found));
        EXPECT_EQ(list->totalRecord.caption(), "總數: " + std::to_string(search.found.size()));
    }
    EXPECT_EQ(messages, Texts{});

    // Picking: Enter with one customer found takes it.
    TCustomerListForm picker(mainForm.get());
    picker.connection = &connection();
    picker.actionPanel.setVisible(false);
    queueModalScript([&](TForm& form) {
        picker.name.setFocus();
        typeText(form, "CHAN");
        sendKey(form, vkReturn);
    });
    EXPECT_EQ(picker.showModal(), mrOk);
    EXPECT_EQ(picker.grid.cell(2, picker.grid.row()), "77770000");
}

TEST_F(CustomerListTest, AnAddedCustomersCardNumberIsWrittenOnACard)
{
    // The card numbers go on from the largest.
    openChain([this] { putCustomer("91230000", "王小明", vip, "1000"); });
    testsupport::ScriptedCardDevice card;
    useCardDevice(&card);
    std::unique_ptr<TCustomerListForm> list = managingList();
    auto fill = [](const char* id, const char* name) {
        return [=](TForm& form) {
            auto& dialog = dynamic_cast<TCustomerForm&>(form);
            dialog.id.setText(id);
            dialog.name.setText(name);
            sendKey(form, vkF2);
        };
    };

    // The telephone typed in the order form is proposed.
    list->presetId = "91234567";
    queueModalScript([](TForm& form) {
        EXPECT_EQ(dynamic_cast<TCustomerForm&>(form).id.text(), "91234567");
        sendKey(form, vkEscape);
    });
    list->insertActionExecute();
    EXPECT_EQ(list->newCustomerOid, 0);
    EXPECT_EQ(list->presetId, "91234567");

    // With a card writer the number the server gave is written when the user says yes, and the card
    // comes out.
    auto setCardPort = [](int port) {
        localDatabase.lock();
        {
            dbCursor<ReceiptSetting> settings(dbCursorForUpdate);
            if (settings.selectAll() == 0) {
                ReceiptSetting setting{};
                setting.rewrite_port = int8_t(port);
                insert(setting);
            } else {
                settings->rewrite_port = int8_t(port);
                settings.update();
            }
        }
        localDatabase.commit();
    };
    setCardPort(1);
    answerYes = true;
    queueModalScript(fill("91234567", "新客"));
    list->insertActionExecute();
    EXPECT_GT(list->newCustomerOid, 0);
    EXPECT_EQ(list->presetId, "");
    EXPECT_EQ(messages, Texts{"寫入咭號: 1001 嗎?"});
    EXPECT_TRUE(contains(card.calls, "open 1 19200 8 E"));
    Texts commands = card.commands();
    auto written = std::find(commands.begin(), commands.end(), "WD :1/1001");
    ASSERT_NE(written, commands.end());
    EXPECT_NE(std::find(commands.begin(), written, "CI"), written);
    EXPECT_NE(std::find(written, commands.end(), "CO"), commands.end());

    // No answers no; without a card port there is no question.
    answerYes = false;
    messages.clear();
    card.calls.clear();
    queueModalScript(fill("91234568", "李小姐"));
    list->insertActionExecute();
    EXPECT_EQ(messages, Texts{"寫入咭號: 1002 嗎?"});
    setCardPort(0);
    queueModalScript(fill("91234569", "張生"));
    list->insertActionExecute();
    EXPECT_EQ(messages, Texts{"寫入咭號: 1002 嗎?"});
    EXPECT_EQ(card.calls, Texts{});

    // An id another customer has: the dialog again with what was typed.
    messages.clear();
    queueModalScript(fill("91230000", "重複"));
    queueBox();
    queueModalScript([](TForm& form) {
        auto& dialog = dynamic_cast<TCustomerForm&>(form);
        EXPECT_EQ(dialog.id.text(), "91230000");
        EXPECT_EQ(dialog.name.text(), "重複");
        sendKey(form, vkEscape);
    });
    list->insertActionExecute();
    EXPECT_EQ(messages, Texts{"無法加入."});
    EXPECT_EQ(list->newCustomerOid, 0);
    list->loadList();
    EXPECT_EQ(sorted(shownIds(list->grid)), (Texts{"91230000", "91234567", "91234568", "91234569"}));
}

TEST_F(CustomerListTest, CustomersAreChangedUnlessAnotherCounterWasFirstAndDeletedUnlessOrdered)
{
    int32_t second = 0;
    openChain([&] {
        putCustomer("11110000", "陳一", vip);
        second = putCustomer("22220000", "陳二", vip);
        putCustomer("33330000", "陳三", vip);
        putCustomer("44440000", "陳四", plain);
        SO order{};
        order.id = 1;
        order.customer = dbReference<Customer>(oid_t(second));
        put(order);
    });
    std::unique_ptr<ProtocolClient> other = otherCounter();
    std::unique_ptr<TCustomerListForm> list = managingList();

    // The dialog shows the stored customer; the row takes what was saved.
    // A double-click changes, as F3 does.
    list->grid.setRow(1);
    queueModalScript([](TForm& form) {
        auto& dialog = dynamic_cast<TCustomerForm&>(form);
        EXPECT_EQ(dialog.name.text(), "陳一");
        EXPECT_EQ(dialog.category.text(), "VIP");
        dialog.category.setItemIndex(1);
        dialog.person.setText("李");
        dialog.address1.setText("海景");
        dialog.address2.setText("3座");
        sendKey(form, vkF2);
    });
    list->grid.OnDblClick();
    EXPECT_EQ((Texts{list->grid.cell(1, 1), list->grid.cell(3, 1), list->grid.cell(4, 1), list->grid.cell(5, 1)}),
              (Texts{"普通", "陳一", "李", "海景3座"}));

    // Another counter changes the second customer while its dialog is open.
    list->grid.setRow(2);
    queueModalScript([&](TForm& form) {
        Customer changed;
        changed.id = "22220000";
        changed.name = "陳二二";
        changed.category = dbReference<CustomerCategory>(oid_t(vip));
        other->send(7, text("Customer") + le32(second) + packed(changed));
        EXPECT_EQ(statusOf(other->reply()), -1);
        dynamic_cast<TCustomerForm&>(form).person.setText("王");
        sendKey(form, vkF2);
    });
    list->updateActionExecute();
    EXPECT_EQ(messages, Texts{"這記錄已有其他使用者更改了, 不能更改."});
    EXPECT_EQ(list->grid.cell(4, 2), "");

    // Three rows, of which the second has an order: the others go, the list is read again.
    messages.clear();
    answerYes = true;
    list->grid.setSelection({0, 1, 5, 3});
    list->deleteActionExecute();
    EXPECT_EQ(messages, (Texts{"刪除 3 個客戶嗎?", "無法刪除 '陳二"}));
    EXPECT_EQ(shownIds(list->grid), (Texts{"22220000", "44440000"}));

    // One row.
    messages.clear();
    list->grid.setRow(2);
    list->deleteActionExecute();
    EXPECT_EQ(messages, Texts{"刪除客戶 '陳四' 嗎?"});
    EXPECT_EQ(shownIds(list->grid), Texts{"22220000"});
}

TEST_F(CustomerListTest, AWorkbookAddsItsCustomersUntilARowIsRefused)
{
    openChain([this] { putCustomer("90000000", "舊客", vip, "1000"); });
    std::unique_ptr<TCustomerListForm> list = managingList();
    const Texts header{"類別", "編號", "名稱", "地址1", "地址2", "地址3", "地址4", "聯絡人", "電話", "傳真", "電郵", "備註"};

    // An empty row is passed over; a category with blanks around it is found; an empty id is numbered.
    std::string path = workbook("customers.xlsx", {header,
                                                   {"VIP", "81000001", "甲"},
                                                   {"普通", "81000002", "乙"},
                                                   {"VIP ", "81000003", "丙"},
                                                   {},
                                                   {"VIP", "", "丁", "太古城", "A座", "10樓", "B室", "丁生", "", "2345",
                                                    "d@x.hk", "好客"}});
    chooseFile(path);
    list->ImportButtonClick();
    EXPECT_EQ(messages, Texts{"4資料已成功由" + path + "輸入."});
    EXPECT_EQ(sorted(shownIds(list->grid)), (Texts{"81000001", "81000002", "81000003", "90000000", "90000001"}));
    int row = rowNamed(list->grid, "丁");
    EXPECT_EQ(list->grid.cell(1, row), "VIP");
    EXPECT_EQ(list->grid.cell(2, row), "90000001");
    ASSERT_EQ(requestRecord(connection(), "Customer", textToInt(list->grid.cell(0, row))), -1);
    Customer stored;
    ASSERT_TRUE(stored.unpack(connection()));
    EXPECT_EQ((Texts{stored.telephone, stored.address1, stored.address4, stored.person, stored.fax, stored.email,
                     stored.remark, stored.cardNo}),
              (Texts{"90000001", "太古城", "B室", "丁生", "2345", "d@x.hk", "好客", "1004"}));
    EXPECT_LT(stored.lastUpdate.getStamp(), 0);

    // A refused row stops the import; the rows before it are listed.
    const struct {
        Texts row2;
        Texts row3;
        const char* message;
    } stops[] = {
        {{"VIP", "82000001", "戊"}, {"金卡", "82000002", "己"}, "第3行找不到類別金卡, 匯入到這行停止了."},
        {{"VIP", "83000001", "庚"}, {"", "83000002", "辛"}, "第3行找不到類別, 匯入到這行停止了."},
    };
    for (const auto& stop : stops) {
        SCOPED_TRACE(stop.message);
        messages.clear();
        path = workbook("stop.xlsx", {header, stop.row2, stop.row3, {"VIP", stop.row2[1] + "9", "後"}});
        chooseFile(path);
        list->ImportButtonClick();
        EXPECT_EQ(messages, Texts{stop.message});
        Texts ids = shownIds(list->grid);
        EXPECT_TRUE(contains(ids, stop.row2[1]));
        EXPECT_FALSE(contains(ids, stop.row2[1] + "9"));
    }

    // Row 4 with an id that exists: rows 2 and 3 stay stored.
    messages.clear();
    path = workbook("fourth.xlsx", {header, {"VIP", "85000001"}, {"VIP", "85000002"}, {"VIP", "90000000"}});
    chooseFile(path);
    list->ImportButtonClick();
    EXPECT_EQ(messages, Texts{"第4行編號己存在, 匯入到這行停止了."});
    EXPECT_TRUE(contains(shownIds(list->grid), "85000002"));

    // A file that is not a workbook is named, and nothing is sent.
    messages.clear();
    path = top.file("notes.xlsx");
    std::ofstream(path) << "VIP,86000001\n";
    chooseFile(path);
    int32_t before = list->grid.rowCount();
    list->ImportButtonClick();
    EXPECT_EQ(messages, Texts{"無法開啟檔案: " + path});
    list->loadList();
    EXPECT_EQ(list->grid.rowCount(), before);
}

}  // namespace
