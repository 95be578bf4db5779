// The simple code lists and their edit dialogs, and the settings menu that opens the code lists, against
// the server program.
#include <filesystem>
#include <fstream>

#include "client/codes/code_form.h"
#include "client/codes/code_list_form.h"
#include "client/codes/code_windows.h"
#include "client/codes/palette_list_form.h"
#include "client/codes/product_category_list_form.h"
#include "client/shell/setting_form.h"
#include "client/shell/shell_windows.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "tables/customers.h"
#include "tables/garment_codes.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/returns.h"
#include "tests/client/code_tables_fixture.h"

namespace {

class CodeListsTest : public CodeTablesTest {};

// Types the dialog's two fields: the name and, when it can be typed, the code; or the two amounts.
void fill(TForm& dialog, const std::string& first, const std::string& second)
{
    // The dialog's real type decides which fields are filled. An empty second text leaves the code
    // alone, as it must when adding, where that field is disabled; for amounts it is typed as an
    // empty field. A form of no known kind makes the reference cast throw, which fails the test.
    if (auto* text = dynamic_cast<TCodeTextForm*>(&dialog)) {
        text->name.setText(first);
        if (!second.empty())
            text->id.setText(second);
    } else if (auto* offer = dynamic_cast<TCouponBuyForm*>(&dialog)) {
        offer->price.setText(first);
        offer->value.setText(second);
    } else {
        auto& rule = dynamic_cast<TMarkUseForm&>(dialog);
        rule.mark.setText(first);
        rule.discount.setText(second);
    }
}

// What one simple list shows and sends.
struct SimpleList {
    const char* table;
    std::unique_ptr<TCodeListForm> (*create)(TForm* owner);
    bool amounts;  // a rule of two amounts rather than a name and a code
    const char* question;
    // Grid column whose text the delete question quotes: 2, the name, for a row such as "101|乙",
    // and 1, the first amount, for a rule.
    int quotedColumn;
    const char* helpPage;
    // A record of the table that another counter stores over the one with the oid.
    Bytes (*otherRecord)(int32_t oid);
};

template <class Record>
void removeAll()
{
    dbCursor<Record> records(dbCursorForUpdate);
    if (records.selectAll() != 0)
        records.removeSelected();
}

// Gives each list class a factory of one signature, so that the table below can hold them as plain
// function pointers.
template <class List>
std::unique_ptr<TCodeListForm> create(TForm* owner)
{
    return std::make_unique<List>(owner);
}

// Version 0 matches a record that has not been changed since it was added, so the server takes
// this update and the copy held by an open dialog becomes outdated.
template <class Record>
Bytes otherNamed(int32_t oid)
{
    Record record{};
    record.id = "999";
    record.name = "別的";
    record.oid = oid;
    record.version = 0;
    return packed(record);
}

// The oid is unused here, since the request carries it ahead of the record; the parameter only
// keeps the signature that the table's pointer needs.
template <class Record>
Bytes otherAmounts(int32_t)
{
    Record record{};
    record.version = 0;
    return packed(record);
}

// The question's wording and the help folder differ from list to list, so take them from the list
// itself when adding a row, not from its neighbour.
const SimpleList simpleLists[] = {
    {"SOStatus", create<TSOStatusListForm>, false, "刪除資金 '", 2, "help/setting.htm", otherNamed<SOStatus>},
    {"ROCategory", create<TROCategoryListForm>, false, "刪除資料 '", 2, "client_help/setting.htm",
     otherNamed<ROCategory>},
    {"AExpenseCategory", create<TAExpenseCategoryListForm>, false, "刪除資料 '", 2, "client_help/setting.htm",
     otherNamed<AExpenseCategory>},
    {"CouponBuy", create<TCouponBuyListForm>, true, "刪除資料 '", 1, "client_help/setting.htm",
     otherAmounts<CouponBuy>},
    {"PaymentMethod", create<TPaymentMethodListForm>, false, "刪除資料 '", 2, "client_help/setting.htm",
     otherNamed<PaymentMethod>},
    {"MarkUse", create<TMarkUseListForm>, true, "刪除資料 '", 1, "client_help/setting.htm", otherAmounts<MarkUse>},
    {"CustomerCategory", create<TCustomerCategoryListForm>, false, "刪除資金 '", 2, "help/setting.htm",
     otherNamed<CustomerCategory>},
    {"Factory", create<TFactoryListForm>, false, "刪除資金 '", 2, "help/setting.htm", otherNamed<Factory>},
    {"ExpenseCategory", create<TExpenseCategoryListForm>, false, "刪除資料 '", 2, "client_help/setting.htm",
     otherNamed<ExpenseCategory>},
    {"SOCategory", create<TSOCategoryListForm>, false, "刪除資金 '", 2, "help/setting.htm", otherNamed<SOCategory>},
};

// Each pass takes one list from empty to one remaining record. The passes share the server, the
// recorded messages and the yes/no answer, so a pass clears the messages before it compares them
// and leaves the answer at no.
TEST_F(CodeListsTest, EachSimpleListAddsChangesAndDeletesThroughItsDialog)
{
    open([] {
        // Every table starts empty: the first payment method, pick-up method and factory of a new database go.
        removeAll<PaymentMethod>();
        removeAll<SOCategory>();
        removeAll<Factory>();
    });
    for (const char* page : {"help/setting.htm", "client_help/setting.htm"}) {
        // The folders come first, because an ofstream creates a file but not the directories above
        // it.
        std::filesystem::create_directories(std::filesystem::path(clientFolder + "/" + page).parent_path());
        std::ofstream(clientFolder + "/" + page) << "<html></html>";
    }
    std::unique_ptr<ProtocolClient> other = otherCounter();
    for (const SimpleList& member : simpleLists) {
        SCOPED_TRACE(member.table);
        std::unique_ptr<TCodeListForm> list = member.create(mainForm.get());
        TStringGrid& grid = list->grid;
        list->connection = &connection();
        EXPECT_TRUE(list->updateButton.visible());  // F3 changes a row, and its button shows it
        list->loadList();
        EXPECT_EQ(grid.rowCount(), 1);
        // With only the title row left, no row is fixed; the title becomes fixed again once there
        // are records, as checked after the two additions.
        EXPECT_EQ(grid.fixedRows(), 0);
        messages.clear();
        // No dialog script is queued for these calls: with no record selected, both actions must
        // stop at their message.
        list->updateActionExecute();
        list->deleteActionExecute();
        EXPECT_EQ(messages, (Texts{"沒有選擇資料.", "沒有選擇資料."}));

        // Two records; the server numbers those with a code and sends them in its own order.
        const Texts firsts = member.amounts ? Texts{"300", "100"} : Texts{"乙", "甲"};
        const Texts seconds = member.amounts ? Texts{"330", "110"} : Texts{"", ""};
        for (size_t i = 0; i < 2; ++i) {
            // A script has to be queued before the action that opens its dialog, because the
            // action returns only after the dialog has closed.
            queueModalScript([&, i](TForm& dialog) {
                if (auto* text = dynamic_cast<TCodeTextForm*>(&dialog)) {
                    EXPECT_FALSE(text->id.enabled());
                }
                fill(dialog, firsts[i], seconds[i]);
                sendKey(dialog, vkF2);
            });
            list->insertActionExecute();
        }
        // The amounts were added as 300, then 100, but come back with 100 first, so the rows
        // follow the value and not the order of entry. Among the names 乙 was added first and gets
        // 101, and 甲 gets 102.
        const Texts stored = member.amounts ? Texts{"100.00|110.00", "300.00|330.00"} : Texts{"101|乙", "102|甲"};
        EXPECT_EQ(shownRows(grid), stored);
        EXPECT_EQ(grid.fixedRows(), 1);

        if (!member.amounts) {
            // A name the table holds is refused; the dialog comes back as typed, and cancelling sends nothing.
            messages.clear();
            queueModalScript([&](TForm& dialog) {
                fill(dialog, "甲", "");
                sendKey(dialog, vkF2);
            });
            // The queue must match the order in which things appear: the dialog that sends the
            // duplicate, the message box that refuses it, then the dialog shown again with the
            // text still in it.
            queueBox();
            queueModalScript([](TForm& dialog) {
                EXPECT_EQ(dynamic_cast<TCodeTextForm&>(dialog).name.text(), "甲");
                sendKey(dialog, vkEscape);
            });
            list->insertActionExecute();
            EXPECT_EQ(messages, Texts{"編號已存在."});
            // Loading again compares with what the server holds, so a duplicate that was stored
            // but not shown would be noticed.
            list->loadList();
            EXPECT_EQ(shownRows(grid), stored);
        }

        // A change shows the texts as typed in its row.
        grid.setRow(1);
        queueModalScript([&](TForm& dialog) {
            // The cash setting of a payment method or an expense category cannot be altered once
            // the record exists.
            if (auto* method = dynamic_cast<TPaymentMethodForm*>(&dialog)) {
                EXPECT_FALSE(method->cash.enabled());
            }
            if (auto* category = dynamic_cast<TExpenseCategoryForm*>(&dialog)) {
                EXPECT_FALSE(category->cash.enabled());
            }
            if (member.amounts)
                fill(dialog, "150", "165");
            else
                fill(dialog, " 乙改", "101");
            sendKey(dialog, vkF2);
        });
        list->updateActionExecute();
        // The row takes the typed text and is not read back from the server: "150" stays "150"
        // rather than turning into "150.00", and the blank before 乙改 is kept.
        const std::string changed = member.amounts ? "150|165" : "101| 乙改";
        EXPECT_EQ(shownRows(grid)[0], changed);

        // Another counter changes the second record while its dialog is open.
        messages.clear();
        grid.setRow(2);
        // Column 0 holds the record's oid as text; it does not appear in the texts compared above.
        int32_t oid = textToInt(grid.cell(0, 2));
        queueModalScript([&](TForm& dialog) {
            // The other update has to go out from inside the script: the dialog has already taken
            // its copy of the record, and F2 has not yet sent it. Sent any earlier or later, the
            // two would not conflict.
            other->send(7, text(member.table) + le32(oid) + member.otherRecord(oid));
            EXPECT_EQ(statusOf(other->reply()), -1);
            fill(dialog, member.amounts ? "1" : "丁", "");
            sendKey(dialog, vkF2);
        });
        list->updateActionExecute();
        EXPECT_EQ(messages, Texts{"版本錯誤, 這資料已被其他用戶更改了."});
        // The refused change leaves the row as it was, with neither the text typed here nor the
        // values from the other counter.
        EXPECT_EQ(shownRows(grid)[1], stored[1]);

        // Deleting asks first, quoting the member's column.
        messages.clear();
        grid.setRow(1);
        // Read before deleting, since the row is gone afterwards. For a named list this is " 乙改",
        // so the question ends in "' 乙改' 嗎?".
        const std::string quoted = grid.cell(member.quotedColumn, 1);
        // The first question is answered no and must leave the record, the second yes. Both put
        // the same question, and the two rows left are the title and the second record.
        answerYes = false;
        list->deleteActionExecute();
        answerYes = true;
        list->deleteActionExecute();
        answerYes = false;
        const std::string question = member.question + quoted + "' 嗎?";
        EXPECT_EQ(messages, (Texts{question, question}));
        EXPECT_EQ(grid.rowCount(), 2);

        opened.clear();
        sendKey(*list, vkF1);
        EXPECT_EQ(opened, Texts{clientFolder + "/" + member.helpPage});
    }
}

TEST_F(CodeListsTest, AmountsAreNumbersARealHoldsAndNotBelowZero)
{
    open();
    for (bool offers : {true, false}) {
        SCOPED_TRACE(offers ? "CouponBuy" : "MarkUse");
        std::unique_ptr<TCodeListForm> list = offers ? create<TCouponBuyListForm>(mainForm.get())
                                                     : create<TMarkUseListForm>(mainForm.get());
        list->connection = &connection();
        messages.clear();
        queueModalScript([&](TForm& dialog) {
            // The first text has a letter O in place of a zero, and 1e39 is beyond the largest
            // float, about 3.4e38. The negative amount gets a message of its own. A refusal leaves
            // the dialog open with no modal result, so one script can try all three and then a
            // valid entry.
            for (const char* refused : {"1O0", "1e39", "-5"}) {
                fill(dialog, refused, "10");
                sendKey(dialog, vkF2);
                EXPECT_EQ(dialog.modalResult(), mrNone) << refused;
            }
            // Separators are dropped; an empty amount is 0.
            fill(dialog, "1,000", "");
            sendKey(dialog, vkF2);
        });
        list->insertActionExecute();
        EXPECT_EQ(messages, (Texts{"'1O0' 不是有效的數字.",
                                   "'1e39' 不是有效的數字.", "不能輸入少於0."}));
        // The next add on the connection goes out whole.
        queueModalScript([](TForm& dialog) {
            // Had a refused entry left part of a request on the connection, the server would
            // misread this one.
            fill(dialog, "20", "2");
            sendKey(dialog, vkF2);
        });
        list->insertActionExecute();
        // 20 comes before 1000 although it was added later, so amounts are ordered as numbers; as
        // text, "1000" would come first.
        EXPECT_EQ(shownRows(list->grid), (Texts{"20.00|2.00", "1000.00|0"}));
    }
}

TEST_F(CodeListsTest, RecordsThatOrdersUseStayAndTheChoosersPickRows)
{
    open([] {
        // The first payment method is paid with by an order.
        dbCursor<PaymentMethod> methods;
        // A new database already holds one payment method, 現金. The cursor must stand on it for the
        // reference taken below. A failed assertion here leaves only this lambda, not the whole
        // test.
        ASSERT_EQ(methods.selectAll(), 1);
        SO order{};
        order.payment = methods.currentReference();
        insert(order);
        for (auto [id, name] : {std::pair{"1", "甲"}, {"2", "乙"}, {"3", "丙"}, {"4", "丁"}}) {
            SOStatus remark{};
            remark.id = id;
            remark.name = name;
            insert(remark);
        }
        for (float mark : {300.f, 100.f, 200.f}) {
            MarkUse rule{};
            rule.mark = mark;
            rule.discount = mark / 10;
            insert(rule);
        }
    });
    TPaymentMethodListForm methods(mainForm.get());
    methods.connection = &connection();
    methods.loadList();
    // With the question answered yes, only the order that refers to the method can keep it from
    // being deleted.
    answerYes = true;
    methods.deleteActionExecute();
    EXPECT_EQ(messages, (Texts{"刪除資料 '現金' 嗎?", "無法刪除 '現金"}));
    EXPECT_EQ(shownRows(methods.grid), Texts{"101|現金"});

    // Rows 2 and 4 of the remarks marked, then "選擇".
    TSOStatusListForm remarks(mainForm.get());
    remarks.connection = &connection();
    // Hiding the action panel and showing the selection panel turns the ordinary list into a
    // chooser.
    remarks.actionPanel.setVisible(false);
    remarks.selectPanel.setVisible(true);
    remarks.loadList();
    // The script runs inside showModal further down, and its click on the button is what ends that
    // call with mrOk. Row 4 is clicked twice and still ends as 是, so two clicks do not cancel each
    // other out.
    queueModalScript([&](TForm&) {
        clickCell(remarks.grid, 2, 2);
        clickCell(remarks.grid, 2, 4);
        clickCell(remarks.grid, 2, 4);
        // Adding, changing and deleting do nothing in a chooser.
        for (int key : {vkF2, vkF3, vkF4})
            sendKey(remarks, key);
        remarks.XiButton3.click();
    });
    EXPECT_EQ(remarks.showModal(), mrOk);
    Texts marks;
    // Row 0 is included on purpose, since column 3 has a title of its own; the marks start at row
    // 1.
    for (int row = 0; row < remarks.grid.rowCount(); ++row)
        marks.push_back(remarks.grid.cell(3, row));
    EXPECT_EQ(marks, (Texts{"選擇", "否", "是", "否", "是"}));

    // The point-use rules loaded unshown: the fewest points first.
    TMarkUseListForm rules(mainForm.get());
    rules.connection = &connection();
    rules.loadList();
    EXPECT_EQ(rules.grid.cell(1, 1), "100.00");

    // An empty chooser keeps its title row alone and picks nothing.
    TROCategoryListForm places(mainForm.get());
    places.connection = &connection();
    places.actionPanel.setVisible(false);
    places.loadList();
    EXPECT_EQ(places.grid.rowCount(), 1);
    queueModalScript([&](TForm&) { clickCell(places.grid, 1, 0, 0, true); });
    EXPECT_EQ(places.showModal(), mrCancel);
    // Bringing the action panel back ends the chooser mode, so F3 acts again and reports that no
    // record is selected.
    places.actionPanel.setVisible(true);
    messages.clear();
    sendKey(places, vkF3);
    EXPECT_EQ(messages, Texts{"沒有選擇資料."});
}

TEST_F(CodeListsTest, AListWhoseReplyIsLostShowsNoRows)
{
    open();
    TFactoryListForm factories(mainForm.get());
    TProductColorListForm colours(mainForm.get());
    TProductCategoryListForm categories(mainForm.get());
    for (TCodeListForm* list : {static_cast<TCodeListForm*>(&factories), static_cast<TCodeListForm*>(&categories)})
        list->connection = &connection();
    colours.connection = &connection();
    factories.loadList();
    // Two rows, the title and the factory of a new database, prove that the list had something to
    // lose before the server stops.
    ASSERT_EQ(factories.grid.rowCount(), 2);
    stopServer();
    for (TCodeListForm* list : {static_cast<TCodeListForm*>(&factories), static_cast<TCodeListForm*>(&categories)}) {
        list->loadList();
        EXPECT_EQ(list->grid.rowCount(), 1);
        EXPECT_EQ(list->grid.fixedRows(), 0);
    }
    colours.loadList();
    EXPECT_EQ(colours.grid.rowCount(), 1);
    colours.actionPanel.setVisible(false);
    colours.loadList();
    // As a chooser the colour list blanks its title cells too when the load fails, so all ten
    // columns are checked in the one row left.
    ASSERT_EQ(colours.grid.rowCount(), 1);
    for (int col = 0; col < 10; ++col)
        EXPECT_EQ(colours.grid.cell(col, 0), "");
}

TEST_F(CodeListsTest, TheSettingsMenuOpensTheEighteenCodeLists)
{
    // The shift binds tighter than the or, so the mask is 1 + 128 = 129: bits 0 and 7.
    open([] { addEmployee("P7", "A", 1 | 1 << 7); });
    installCodeWindows();
    std::vector<std::string> shown;
    // One handler serves both levels. Clicking a button in the menu opens a list, which comes back
    // here through the other branch and is closed before the click returns, so the captions are
    // recorded in the order of the buttons.
    onForm = [&](TForm& form) {
        if (auto* menu = dynamic_cast<TSettingForm*>(&form)) {
            for (TButton* button : {&menu->statusButton, &menu->XiButton8, &menu->aExpenseCatButton,
                                    &menu->XiButton6, &menu->paymentButton, &menu->XiButton5,
                                    &menu->customerCategoryButton, &menu->XiButton9, &menu->expenseButton,
                                    &menu->soButton, &menu->coloriButton, &menu->brandButton,
                                    &menu->instructionButton, &menu->partButton, &menu->XiButton7,
                                    &menu->XiButton10, &menu->XiButton3, &menu->productCategoryButton}) {
                EXPECT_TRUE(button->enabled()) << button->caption();
                button->click();
            }
            sendKey(form, vkEscape);
        } else {
            shown.push_back(form.caption());
            sendKey(form, vkEscape);
        }
        return true;
    };
    mainForm->settingAction.execute();
    // Each caption stands at the same position as its button above, the first being statusButton
    // with 銷售備註列表. A button added to the menu needs an entry at the same place in both lists.
    EXPECT_EQ(shown, (Texts{"銷售備註列表", "收衫地點列表", "進階支出類別列表", "儲值購買列表", "付款列表",
                            "積分使用列表", "客戶類別列表", "工場列表", "支出類別列表", "取貨方式列表", "顏色列表",
                            "牌子列表", "洗衣提示列表", "配件列表", "貨品備註列表", "取衣時間列表", "姓氏列表",
                            "貨品類別列表"}));
    endProgram();

    // Without right 1 of the insert mask the colours can be neither added nor imported.
    bool chosen = false;
    onForm = [&](TForm& form) {
        if (auto* menu = dynamic_cast<TSettingForm*>(&form)) {
            menu->coloriButton.click();
            sendKey(form, vkEscape);
        } else if (auto* colours = dynamic_cast<TProductColorListForm*>(&form)) {
            // This script runs only if a file dialog opens, so the flag stays false as long as the
            // import is refused. An add dialog opened by F2 would instead reach the last branch,
            // which fails the test.
            queueDialogScript([&](TCommonDialog&) { return chosen = true; });
            sendKey(form, vkF2);
            colours->importButton.click();
            EXPECT_FALSE(colours->deleteAction.enabled());
            EXPECT_TRUE(colours->updateAction.enabled());
            sendKey(form, vkEscape);
        } else {
            ADD_FAILURE() << "opened " << form.caption();
            sendKey(form, vkEscape);
        }
        return true;
    };
    TMainForm& clerk = logIn("P7", "A");
    // The timer was stopped on the earlier main window only; this login has a new one.
    clerk.Timer1.setEnabled(false);
    clerk.settingAction.execute();
    EXPECT_FALSE(chosen);
}

}  // namespace
