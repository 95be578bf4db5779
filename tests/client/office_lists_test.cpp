// The cash, expense and advanced-expense lists against the server program, each opened by its button: the
// paged list frame on the cash list (pages, totals, sorting, the search field), quotes in search texts,
// the entry flows with the branch's cash kept by the server, the refusals, a dialog whose number does not
// convert, the print, and a server that goes away under an open list.
#include <gtest/gtest.h>

#include <functional>

#include "client/documents/a_expense_form.h"
#include "client/documents/a_expense_list_form.h"
#include "client/documents/cash_form.h"
#include "client/documents/cash_list_form.h"
#include "client/documents/expense_form.h"
#include "client/documents/expense_list_form.h"
#include "client/documents/supplier_list_form.h"
#include "client/orders/ro_list_form.h"
#include "client/shell/main_form.h"
#include "client/shell/print_preview_form.h"
#include "client/shell/server_connection.h"
#include "client/shell/setting_form.h"
#include "engine/query/typed_cursor.h"
#include "platform/big5.h"
#include "platform/ui/ui_script.h"
#include "tables/products.h"
#include "tables/purchasing.h"
#include "tables/returns.h"
#include "tests/client/office_fixture.h"
#include "tests/support/pdf_text.h"

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The data rows' texts of a column.
std::vector<std::string> column(const TStringGrid& grid, int col)
{
    // Row 0 holds the column titles, so reading starts at row 1. A list without entries has a row
    // count of 1 and gives an empty vector.
    std::vector<std::string> cells;
    for (int row = 1; row < grid.rowCount(); ++row)
        cells.push_back(grid.cell(col, row));
    return cells;
}

// The loop sets the index and the handler is then called by hand, so a test drives the same search
// that a user's choice would. An item the combo does not have leaves the index as it was, and the
// search still runs with the old choice.
void choose(TComboBox& combo, const std::string& item)
{
    for (int i = 0; i < combo.itemCount(); ++i)
        if (combo.item(i) == item)
            combo.setItemIndex(i);
    combo.OnChange();
}

// A list selects its first row when it is shown, so the old selection is cleared first. Without
// that, asking for rows 2, 3 and 4 could take row 1 along, and a delete would ask about 4 entries
// instead of 3.
void selectRows(TStringGrid& grid, std::initializer_list<int> rows)
{
    grid.clearRowSelect();
    for (int row : rows)
        grid.setRowSelected(row, true);
}

// Windows here run modally inside the key press or click that opens them. A test therefore
// registers its scripts first, then presses the key, and may capture its locals by reference
// because they outlive the call.
class OfficeListTest : public OfficeTest
{
protected:
    // A new cash entry from the cash list (F9, then F2 in the list) that the first dialog closes by
    // `close`: it is not booked, and the dialog comes back once with `typed` in its amount.
    void expectCashEntryComesBack(const std::function<void(TCashForm&)>& close, const std::string& typed)
    {
        // The counter tells the two runs of the dialog apart, as one script serves both. It is
        // also the proof that the dialog came back: the check after F9 wants exactly 2.
        int dialogs = 0;
        script<TCashForm>([&](TCashForm& dialog) {
            ++dialogs;
            if (dialogs == 1) {
                close(dialog);
            } else {
                // The second run only reads what the dialog kept and leaves by Escape. Closing it
                // with the same amount again would be one more attempt to book and could bring up
                // a third dialog.
                EXPECT_EQ(dialog.amount.text(), typed);
                sendKey(dialog, vkEscape);
            }
        });
        script<TCashListForm>([&](TCashListForm& list) {
            sendKey(list, vkF2);
            // F2 returns once both dialogs are over, so a total of 0 here shows that neither the
            // first attempt nor the Escape booked anything.
            EXPECT_EQ(list.totalRecord.caption(), "總數: 0");
        });
        sendKey(*mainForm, vkF9);
        EXPECT_EQ(dialogs, 2);
    }
};

TEST_F(OfficeListTest, TheOfficeButtonsOpenTheirListsByTheEmployeesRights)
{
    open("ADMIN", "PAVOK");
    std::vector<std::string> shown;
    // The script names the base class of the lists, so the one body takes whichever list a button
    // opens and notes its caption, with a plus when adding is enabled and a minus when deleting
    // is.
    script<TDocumentListForm>([&](TDocumentListForm& list) {
        shown.push_back(list.caption() + (list.insertAction.enabled() ? " +" : "") +
                        (list.deleteAction.enabled() ? " -" : ""));
    });
    // The advanced-expense list has no button of its own on the main window. The settings menu
    // opens it, so this script clicks through the menu and the list then comes to the script
    // above.
    script<TSettingForm>([](TSettingForm& menu) { menu.aExpenseButton.click(); });
    sendKey(*mainForm, vkF9);
    sendKey(*mainForm, vkF10);
    sendKey(*mainForm, vkF6);
    mainForm->empMsgButton.click();
    mainForm->supplierButton.click();
    mainForm->settingButton.click();
    // The order is that of the keys and clicks above. The last entry is the advanced-expense list,
    // which carries the same caption as the expense list of F10, and the supplier list offers no
    // adding even to this employee.
    EXPECT_EQ(shown, (std::vector<std::string>{"現金列表 + -", "支出列表 + -", "收貨列表 + -", "信息列表 + -",
                                               "供應商列表 -", "支出列表 + -"}));

    // Without rights: no cash or expense list, and the others' actions are off.
    endProgram();
    // The names gathered for the first employee go, while the two scripts stay registered and
    // serve the second login too.
    shown.clear();
    logIn("E3", "PW");
    mainForm->Timer1.setEnabled(false);
    EXPECT_FALSE(mainForm->cashAction.enabled());
    EXPECT_FALSE(mainForm->expenseAction.enabled());
    // F9 and F10 are pressed although their actions are off. Neither list may appear in what was
    // shown, and the empty messages at the end prove that the keys are ignored without a word.
    sendKey(*mainForm, vkF9);
    sendKey(*mainForm, vkF10);
    sendKey(*mainForm, vkF6);
    mainForm->empMsgButton.click();
    mainForm->supplierButton.click();
    // Of the lists that do open, the collection list keeps both actions, the message list keeps
    // adding alone, and the supplier list has neither.
    EXPECT_EQ(shown, (std::vector<std::string>{"收貨列表 + -", "信息列表 +", "供應商列表"}));
    EXPECT_TRUE(messages.empty());
}

// A document list of stock adjustments, for the frame's cancelling.
class AdjustmentList : public TDocumentListForm {
  public:
    // The order of the columns matters to the cancelling below, which addresses them by position:
    // counted from 0, the product's name is column 4 and the cancelled mark is column 5.
    explicit AdjustmentList(TForm* owner)
        : TDocumentListForm(owner, "庫存調整列表", "Stock",
                            {{"ID", 1}, {"日期", 80}, {"分店", 60}, {"貨品編號", 80}, {"貨品名稱", 150},
                             {"注銷", 50}, {"數量", 50}, {"員工", 80}, {"備註", 100}},
                            TListDate::date)
    {
    }
    // Replaces the frame's deleting, so F4 in this list marks a document as cancelled and leaves
    // its row standing.
    void deleteActionExecute() override
    {
        // The frame gets the column of the cancelled mark and two functions that word the question
        // and the refusal for a row. Both read the name from the grid, so they speak of the row as
        // it is displayed.
        cancelSelected(
            5, [this](int row) { return "注銷 '" + grid.cell(4, row) + "'?"; },
            [this](int row) { return "無法注銷 '" + grid.cell(4, row) + "'"; });
    }

  protected:
    // Adds no restriction of its own to the search, so both seeded adjustments are listed.
    std::string condition() const override { return ""; }
};

TEST_F(OfficeListTest, TheFrameCancelsADocumentOnceAndKeepsARefusedOne)
{
    open("ADMIN", "PAVOK", [](OfficeChain& c) {
        // Five of 甲貨 and none of 乙貨 came in by adjustments; 乙貨 has since been sold.
        for (auto [id, name, stock, added] : {std::tuple{"P1", "甲貨", 5, 5}, std::tuple{"P2", "乙貨", 0, 10}}) {
            Product product;
            product.id = product.barcode = id;
            product.name = name;
            product.purchaseCost = product.commission = product.lowestCost = 0;
            product.averageCost = 0;
            product.quantity = int16_t(stock);
            product.purchase = product.miniOrder = 0;
            product.printBarcode = product.noStock = false;
            product.version = 0;
            // The quantity is kept twice, on the product and on its line for the branch, and both
            // get the same number. The line is inserted before the product because the product
            // stores a reference to it.
            BranchInfo line{};
            line.branch = dbReference<Branch>(oid_t(c.branchA));
            line.quantity = int16_t(stock);
            product.branchInfos.append(insert(line));
            Stock adjustment{};
            adjustment.product = insertWithOid(product);
            adjustment.branch = line.branch;
            adjustment.employee = dbReference<Employee>(oid_t(c.e1));
            // The quantity added doubles as the minute: 甲貨 is booked at 00:05 and 乙貨 at 00:10. The
            // list puts the newest first, so 乙貨 is row 1 and 甲貨 is row 2.
            adjustment.transDate = todayAt(0, added);
            // Taking 甲貨's 5 back out of a stock of 5 leaves 0. Taking 乙貨's 10 back out of a stock
            // of 0 would leave -10, and that is the cancelling expected to be refused.
            adjustment.quantity = int16_t(added);
            adjustment.remark = "盤點";
            insertWithOid(adjustment);
        }
    });
    AdjustmentList list(mainForm.get());
    // No button of the main window opens this list, so the test lends it the main window's
    // connection. It must be set before the list is shown, since showing it already fills the
    // grid.
    list.connection = &mainForm->connection;
    answerYes = true;
    script<AdjustmentList>([&](AdjustmentList& shown) {
        ASSERT_EQ(shown.grid.rowCount(), 3);
        EXPECT_EQ(shown.grid.cell(4, 2), "甲貨");
        EXPECT_EQ(shown.grid.cell(5, 2), "否");
        selectRows(shown.grid, {2});
        sendKey(shown, vkF4);
        EXPECT_EQ(shown.grid.cell(5, 2), "是");
        // The second F4 meets a document that is already cancelled. It must pass without a
        // question, which is why 甲貨 appears only once among the messages.
        sendKey(shown, vkF4);
        selectRows(shown.grid, {1});
        sendKey(shown, vkF4);
        EXPECT_EQ(shown.grid.cell(5, 1), "否");
        // Searching reads the page again, so the mark seen next comes from the server and not from
        // the cell that F4 changed.
        shown.searchButtonClick();
        EXPECT_EQ(shown.grid.cell(5, 2), "是");
    });
    list.showModal();
    EXPECT_EQ(messages, (std::vector<std::string>{"注銷 '甲貨'?", "注銷 '乙貨'?", "無法注銷 '乙貨'"}));
}

TEST_F(OfficeListTest, TheCashListPagesTotalsSortsAndSearches)
{
    open("ADMIN", "PAVOK");
    // The amounts are 40 times 1 to 30, which makes 40 x 465 = 18,600. The minute rises with the
    // amount, so the newest entry, first in the list, is the one of 1,200.
    for (int i = 1; i <= 30; ++i)
        addCash(chain.branchA, 40.0f * float(i), "收取現金", todayAt(0, i));
    // The checks live inside the script, so a list that never opened would let the test pass. The
    // flag, checked after F9, rules that out.
    bool shown = false;
    script<TCashListForm>([&](TCashListForm& list) {
        shown = true;
        EXPECT_EQ(list.totalRecord.caption(), "總數: 30");
        EXPECT_EQ(list.displayRecord.caption(), "顯示: 1-25");
        EXPECT_TRUE(list.nextButton.enabled());
        EXPECT_FALSE(list.previousButton.enabled());
        EXPECT_EQ(list.totalOutLabel.caption() + list.totalOut.caption(), "總現金收取: 18,600.00");
        // The branch started with 1,000, and 1,000 + 18,600 = 19,600. The totals cover all 30
        // entries and not just the 25 on the page.
        EXPECT_EQ(list.balanceLabel.caption() + list.balance.caption(), "分店現結餘: 19,600.00");
        EXPECT_EQ(list.totalInLabel.caption() + list.totalIn.caption(), "總現金收入: 1,000.00");
        ASSERT_EQ(list.grid.rowCount(), 26);
        EXPECT_EQ(list.grid.cell(1, 1), formatDate(todayAt(0, 30)));
        EXPECT_EQ(list.grid.cell(2, 1), "A店");
        EXPECT_EQ(list.grid.cell(6, 1), "1,200.00");
        EXPECT_TRUE(list.grid.rowSelected(1));

        // "現金收取" sorts by amount and shows the amounts again.
        clickCell(list.grid, 6, 0);
        EXPECT_EQ(list.grid.cell(6, 1), "240.00");
        EXPECT_EQ(list.grid.cell(6, 25), "1,200.00");

        list.nextButton.click();
        EXPECT_EQ(list.displayRecord.caption(), "顯示: 26-30");
        EXPECT_FALSE(list.nextButton.enabled());
        EXPECT_TRUE(list.previousButton.enabled());
        // The next page arrives in the server's order, newest first, and the sorting of the first
        // page is not carried over: entries 5 to 1 run from 200 down to 40.
        EXPECT_EQ(column(list.grid, 6),
                  (std::vector<std::string>{"200.00", "160.00", "120.00", "80.00", "40.00"}));

        // Enter in the remark searches from the first row and empties the field.
        enterText(list.description, "收取");
        EXPECT_EQ(list.displayRecord.caption(), "顯示: 1-25");
        EXPECT_EQ(list.description.text(), "");
        EXPECT_FALSE(list.previousButton.enabled());

        // The other branch has no entries.
        choose(list.branch, "B店");
        EXPECT_EQ(list.totalRecord.caption(), "總數: 0");
        // An empty result is worded as "1-0", the first row being 1 and the last row the count of
        // 0.
        EXPECT_EQ(list.displayRecord.caption(), "顯示: 1-0");
        EXPECT_EQ(list.grid.rowCount(), 1);
        EXPECT_EQ(list.balance.caption(), "0");
        EXPECT_FALSE(list.nextButton.enabled());
        // Printing a list without rows is answered with a message. It is the only one this test
        // expects, so paging, sorting and searching must all stay silent.
        sendKey(list, vkF10);
    });
    sendKey(*mainForm, vkF9);
    EXPECT_TRUE(shown);
    EXPECT_EQ(messages, std::vector<std::string>{"No record."});
}

TEST_F(OfficeListTest, QuotesInSearchTextsAreLettersLikeAnyOther)
{
    open("ADMIN", "PAVOK", [](OfficeChain& c) {
        // One collection is stored for each of the two places and they differ in nothing else, so
        // a search for "Mary's" must give one row of the two.
        for (int32_t place : {c.marys, c.shop}) {
            RO collection{};
            collection.branch = dbReference<Branch>(oid_t(c.branchA));
            collection.category = dbReference<ROCategory>(oid_t(place));
            collection.customer = dbReference<Customer>(oid_t(c.chan));
            collection.transDate = todayAt(0, 5);
            collection.description = "收衫";
            insertWithOid(collection);
        }
    });
    addCash(chain.branchA, 50, "O'Neil 收款", todayAt(0, 1));
    addCash(chain.branchA, 60, "收取現金", todayAt(0, 2));

    using Search = std::function<void(TDocumentListForm&)>;
    // In a row of this table, `open` brings up the list and `search` types the text. `rows` is the
    // number of entries expected, and `col` and `shown` name a cell of the first one; with 0 rows
    // these last two are not read.
    const struct {
        const char* what;
        std::function<void()> open;
        Search search;
        int rows;
        int col;
        const char* shown;
    } cases[] = {
        {"a quote in a remark", [this] { sendKey(*mainForm, vkF9); },
         [](TDocumentListForm& l) { enterText(dynamic_cast<TCashListForm&>(l).description, "'n"); }, 1, 3,
         "O'Neil 收款"},
        {"a remark that would widen the match", [this] { sendKey(*mainForm, vkF9); },
         [](TDocumentListForm& l) { enterText(dynamic_cast<TCashListForm&>(l).description, "x' or description<>'"); },
         0, 0, ""},
        {"a quote in a supplier's name", [this] { mainForm->supplierButton.click(); },
         [](TDocumentListForm& l) { enterText(dynamic_cast<TSupplierListForm&>(l).name, "O'Brien"); }, 1, 2,
         "O'Brien"},
        {"a supplier's name that would widen the match", [this] { mainForm->supplierButton.click(); },
         [](TDocumentListForm& l) { enterText(dynamic_cast<TSupplierListForm&>(l).name, "x' or name<>'"); }, 0, 0,
         ""},
        {"a quote in a collection place", [this] { sendKey(*mainForm, vkF6); },
         [](TDocumentListForm& l) { choose(dynamic_cast<TROListForm&>(l).category, "Mary's"); }, 1, 3, "Mary's"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first script that takes a form runs it, so the script of the case before would take
        // this list too. It also holds a reference to that case's `shown`, which has ended with
        // its round of the loop.
        scripts.clear();
        bool shown = false;
        script<TDocumentListForm>([&](TDocumentListForm& list) {
            shown = true;
            // The total before the search is what the plain search at the end must bring back.
            std::string all = list.totalRecord.caption();
            c.search(list);
            // With the quotes read as letters, the widening texts match nothing and leave the
            // title row alone. Read as part of the condition, they would match the entries whose
            // remark or name is not empty. The first case also shows that case is ignored: "'n"
            // finds "O'Neil".
            ASSERT_EQ(list.grid.rowCount(), c.rows + 1);
            if (c.rows > 0) {
                EXPECT_EQ(list.grid.cell(c.col, 1), c.shown);
            }
            // The connection took the text and answers the next request.
            if (auto* suppliers = dynamic_cast<TSupplierListForm*>(&list))
                suppliers->name.setText("");
            if (auto* collections = dynamic_cast<TROListForm*>(&list))
                collections->category.setItemIndex(0);
            // The remark of the cash list empties itself after a search, so only the supplier's
            // name and the collection place had to be reset by hand before this.
            list.searchButtonClick();
            EXPECT_EQ(list.totalRecord.caption(), all);
        });
        c.open();
        EXPECT_TRUE(shown);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(OfficeListTest, CashEntriesKeepTheBranchsCash)
{
    open("ADMIN", "PAVOK");
    int dialogs = 0;
    script<TCashForm>([&](TCashForm& dialog) {
        ++dialogs;
        EXPECT_EQ(dialog.employee.text(), "Adminstrator");
        EXPECT_TRUE(dialog.transDate.enabled());
        EXPECT_TRUE(dialog.branch.enabled());
        EXPECT_EQ(dialog.branch.itemCount(), 2);
        EXPECT_EQ(dialog.description.text(), "收取現金");
        // An amount of 0 is refused by the dialog itself: the result stays mrNone, the window
        // remains open, and the same run goes on to a valid entry. That is why one dialog is
        // counted and one message is expected.
        dialog.amount.setText("0");
        sendKey(dialog, vkF2);
        EXPECT_EQ(dialog.modalResult(), mrNone);
        dialog.branch.setItemIndex(0);
        dialog.description.setText("取出零錢");
        // A negative amount takes cash out, so the branch goes from 1,000 to 500.
        dialog.amount.setText("-500");
        sendKey(dialog, vkF2);
    });
    script<TCashListForm>([&](TCashListForm& list) {
        EXPECT_EQ(list.balance.caption(), "1,000.00");
        sendKey(list, vkF2);
        ASSERT_EQ(list.grid.rowCount(), 2);
        EXPECT_EQ(list.grid.cell(3, 1), "取出零錢");
        EXPECT_EQ(list.grid.cell(6, 1), "-500.00");
        EXPECT_EQ(list.balance.caption(), "500.00");
        EXPECT_EQ(list.totalOut.caption(), "-500.00");
        // The balance in the list is only what the window displays. This asks for the figure the
        // server keeps, and the two must agree.
        EXPECT_EQ(branchCash(chain.branchA), 500);
    });
    sendKey(*mainForm, vkF9);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(messages, std::vector<std::string>{"金額錯誤."});
}

// An amount the server will not book is refused with the server's own reason, and the dialog comes back
// with what was typed.
TEST_F(OfficeListTest, AnAmountTheServerRefusesIsSaidInItsWords)
{
    open("ADMIN", "PAVOK");
    expectCashEntryComesBack(
        [](TCashForm& dialog) {
            // The number is well formed and passes the dialog's own checks, so the request goes
            // out and the refusal comes back after the dialog has closed. The list then has to
            // open it again with the text kept.
            dialog.amount.setText("99999999999999");
            sendKey(dialog, vkF2);
        },
        "99999999999999");
    EXPECT_EQ(messages, std::vector<std::string>{"金額錯誤."});
    EXPECT_EQ(branchCash(chain.branchA), 1000);
}

TEST_F(OfficeListTest, ExpensesAndAdvancedExpensesTakeTheirAmounts)
{
    open("ADMIN", "PAVOK");
    // An expense paid from the till: "1,000" is no plain number; 30 is.
    script<TExpenseForm>([&](TExpenseForm& dialog) {
        EXPECT_FALSE(dialog.transDate.enabled());
        ASSERT_EQ(dialog.category.itemCount(), 2);
        EXPECT_EQ(dialog.category.itemIndex(), 0);
        // The second category is the one paid from the till. Only with it does the expense lower
        // the branch's cash, from 1,000 to 970; the preselected category would not show this.
        dialog.category.setItemIndex(1);
        dialog.description.setText("買水");
        dialog.amount.setText("1,000");
        sendKey(dialog, vkF2);
        // The refusal leaves the dialog open, so the amount can be corrected within the same run.
        EXPECT_EQ(dialog.modalResult(), mrNone);
        dialog.amount.setText("30");
        sendKey(dialog, vkF2);
    });
    script<TExpenseListForm>([&](TExpenseListForm& list) {
        EXPECT_EQ(list.totalRecord.caption(), "總數: 0");
        sendKey(list, vkF2);
        ASSERT_EQ(list.grid.rowCount(), 2);
        EXPECT_EQ(list.grid.cell(2, 1), "A店");
        EXPECT_EQ(list.grid.cell(3, 1), "現金支出");
        EXPECT_EQ(list.grid.cell(4, 1), "買水");
        EXPECT_EQ(list.grid.cell(5, 1), "Adminstrator");
        EXPECT_EQ(list.grid.cell(6, 1), "30.00");
        EXPECT_EQ(list.totalRecord.caption(), "總數: 1");
        EXPECT_EQ(branchCash(chain.branchA), 970);
    });
    sendKey(*mainForm, vkF10);
    EXPECT_EQ(messages, std::vector<std::string>{"金額錯誤."});

    // An advanced expense takes thousands separators and changes no cash. The page is read again after the
    // add: its totals, the server's format and the new row selected.
    messages.clear();
    int32_t stored = 0;
    script<TAExpenseForm>([&](TAExpenseForm& dialog) {
        EXPECT_EQ(dialog.category.itemCount(), 1);
        EXPECT_EQ(dialog.category.itemIndex(), 0);
        dialog.description.setText("十二月租金");
        dialog.amount.setText("1,000");
        sendKey(dialog, vkF2);
    });
    script<TAExpenseListForm>([&](TAExpenseListForm& list) {
        sendKey(list, vkF2);
        ASSERT_EQ(list.grid.rowCount(), 2);
        EXPECT_EQ(list.grid.cell(2, 1), "租金");
        EXPECT_EQ(list.grid.cell(3, 1), "十二月租金");
        EXPECT_EQ(list.grid.cell(4, 1), "A店");
        EXPECT_EQ(list.grid.cell(5, 1), "1,000.00");
        EXPECT_EQ(list.totalRecord.caption(), "總數: 1");
        EXPECT_EQ(list.displayRecord.caption(), "顯示: 1-1");
        EXPECT_TRUE(list.grid.rowSelected(1));
        // Column 0 carries the record's oid. It is kept beyond the script so that the record can
        // be fetched once the windows are closed.
        stored = std::atoi(list.grid.cell(0, 1).c_str());
    });
    script<TSettingForm>([](TSettingForm& menu) { menu.aExpenseButton.click(); });
    mainForm->settingButton.click();
    AExpense record{};
    // The reply stays on the connection after the request, and unpack reads the record from there.
    // Nothing else may use the connection between the two calls. Reading the record proves that
    // "1,000" was stored as 1000 and not as 1.
    ASSERT_EQ(requestRecord(mainForm->connection, "AExpense", stored), statusDone);
    ASSERT_TRUE(record.unpack(mainForm->connection));
    EXPECT_EQ(record.amount, 1000);
    EXPECT_EQ(branchCash(chain.branchA), 970);
    EXPECT_TRUE(messages.empty());
}

// The date of "進階支出資料": Tab leaves the field at once; what is typed into it becomes the date only as a
// whole date, and a part of one is refused with the field's message, the date left as it was.
TEST_F(OfficeListTest, TheAdvancedExpenseDateTakesWholeDatesAndTabLeavesIt)
{
    open("ADMIN", "PAVOK");
    std::vector<std::string> dates;
    auto date = [](const TDateTimePicker& picker) { return formatDate(makeDbDateTime(picker.dateTime())); };
    script<TAExpenseForm>([&](TAExpenseForm& dialog) {
        // A fixed starting date makes the result independent of the day the test runs.
        dialog.transDate.setDateTime(encodeDateTime(2026, 12, 13));
        dialog.transDate.setFocus();
        typeText(dialog, "5");
        sendKey(dialog, vkTab);
        processEvents();  // the refusal is said once the focus has moved
        EXPECT_FALSE(dialog.transDate.focused());
        dates.push_back(date(dialog.transDate));
        dialog.transDate.setFocus();
        // The same way of typing, now with a whole date. It is taken without a message, so the one
        // message expected at the end belongs to the lone "5".
        typeText(dialog, "2026/11/5");
        sendKey(dialog, vkTab);
        dates.push_back(date(dialog.transDate));
    });
    script<TAExpenseListForm>([&](TAExpenseListForm& list) { sendKey(list, vkF2); });
    script<TSettingForm>([](TSettingForm& menu) { menu.aExpenseButton.click(); });
    mainForm->settingButton.click();
    EXPECT_EQ(dates, (std::vector<std::string>{"2026/12/13", "2026/11/5"}));
    EXPECT_EQ(messages, std::vector<std::string>{"日期錯誤"});
}

// The server lists a clerk of one branch his branch's entries alone and refuses him every branch's book.
// An entry of his list that another counter moved to another branch meanwhile is neither opened nor
// deleted: the server refuses both.
TEST_F(OfficeListTest, AClerkSeesAnotherBranchsEntryWithoutSavingOrDeletingIt)
{
    // Declared outside because the same record serves three times: stored for branch B, stored
    // again for branch A, and later sent by the other counter with its branch changed.
    Cash entry{};
    open("CLERK", "PW", [&](OfficeChain& c) {
        entry.employee = dbReference<Employee>(oid_t(c.e1));
        entry.transDate = todayAt(0, 1);
        entry.amount = 70;
        entry.branch = dbReference<Branch>(oid_t(c.branchB));
        entry.description = "B店入錢";
        insertWithOid(entry);
        entry.branch = dbReference<Branch>(oid_t(c.branchA));
        entry.description = "A店入錢";
        // Only the second record's oid is kept, as it is the entry the clerk sees and the other
        // counter moves.
        entry.oid = int32_t(insertWithOid(entry).getOid());
    });
    int dialogs = 0;
    // The script exists to count: an entry that may not be opened must never bring up the dialog.
    script<TCashForm>([&](TCashForm&) { ++dialogs; });
    answerYes = true;
    script<TCashListForm>([&](TCashListForm& list) {
        // The clerk's own branch, locked.
        EXPECT_FALSE(list.branch.enabled());
        EXPECT_EQ(list.branch.text(), "A店");
        EXPECT_EQ(column(list.grid, 3), std::vector<std::string>{"A店入錢"});
        // The combo is locked for the user, but the test sets it from code so that the request
        // really reaches the server. The refusal empties the list and gives the first of the four
        // messages.
        choose(list.branch, "所有");
        EXPECT_EQ(list.grid.rowCount(), 1);
        EXPECT_EQ(list.totalRecord.caption(), "總數: 0");
        choose(list.branch, "A店");
        ASSERT_EQ(list.grid.rowCount(), 2);

        OtherCounter other(port, "ADMIN", "PAVOK");
        // The request is built in a fixed order, table name, oid, then the packed record, with the
        // new branch set before packing. It goes over the other counter's own connection, so the
        // clerk's grid still displays the row as it was.
        other.connection.appendString("Cash");
        other.connection.appendInt4(entry.oid);
        entry.branch = dbReference<Branch>(oid_t(chain.branchB));
        entry.pack(other.connection);
        EXPECT_EQ(other.status(7), -1);
        list.gridDblClick(3, 1);
        sendKey(list, vkF4);
        // The deletion was confirmed but refused, so the row must stay: the title and one entry.
        EXPECT_EQ(list.grid.rowCount(), 2);
    });
    sendKey(*mainForm, vkF9);
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(messages,
              (std::vector<std::string>{"沒有權限.", "無法更改.", "刪除資料 'A店入錢' 嗎?", "無法刪除 'A店入錢'"}));
}

TEST_F(OfficeListTest, DeletingSeveralRowsAsksOnceAndReportsEachRefusal)
{
    open("ADMIN", "PAVOK");
    addCash(chain.branchA, 10, "甲", todayAt(0, 1));
    addCash(chain.branchA, 20, "乙", todayAt(0, 2));
    addCash(chain.branchA, 30, "丙", todayAt(0, 3));
    addCash(chain.branchA, 40, "丁", todayAt(0, 4));
    answerYes = true;
    script<TCashListForm>([&](TCashListForm& list) {
        // The newest comes first, so the entry of 40 is row 1 and "乙" is row 3. The row numbers
        // used below rely on this.
        ASSERT_EQ(column(list.grid, 3), (std::vector<std::string>{"丁", "丙", "乙", "甲"}));
        // Another counter deletes "乙" meanwhile.
        OtherCounter other(port, "E1", "PW");
        other.deleteRecord("Cash", std::atoi(list.grid.cell(0, 3).c_str()));
        // Three rows bring one question with their number. "乙" is already gone and is reported by
        // its remark, and the refusal does not keep "甲" after it from being deleted.
        selectRows(list.grid, {2, 3, 4});
        sendKey(list, vkF4);
        EXPECT_EQ(column(list.grid, 3), std::vector<std::string>{"丁"});
        // The four entries brought the branch to 1,100. The other counter took off 20 and this
        // list 30 and 10, which leaves 1,040.
        EXPECT_EQ(list.balance.caption(), "1,040.00");

        // One row: its own question.
        answerYes = false;
        selectRows(list.grid, {1});
        sendKey(list, vkF4);
        EXPECT_EQ(list.grid.rowCount(), 2);
    });
    sendKey(*mainForm, vkF9);
    EXPECT_EQ(messages, (std::vector<std::string>{"刪除 3 個資料嗎?", "無法刪除 '乙'", "刪除資料 '丁' 嗎?"}));
}

TEST_F(OfficeListTest, ADialogWhoseNumberDoesNotConvertStaysAndSendsNothing)
{
    open("ADMIN", "PAVOK");
    expectCashEntryComesBack(
        [](TCashForm& dialog) {
            EXPECT_EQ(dialog.amount.text(), "0");
            // Closed with OK past the checks, as a dialog without them would.
            dialog.amount.setText("12a");
            // The conversion of the amount happens after the dialog has closed, so setting the
            // result directly is the way to reach it with text that is no number.
            dialog.setModalResult(mrOk);
        },
        "12a");
    EXPECT_EQ(messages, std::vector<std::string>{"'12a' 不是有效的數字."});
    // Nothing was left to go out with the poll, which the server answers.
    poll();
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(branchCash(chain.branchA), 1000);
}

TEST_F(OfficeListTest, ThePrintedCashListIsPortrait)
{
    open("ADMIN", "PAVOK");
    addCash(chain.branchA, 1234.5f, "收取現金", todayAt(0, 1));
    std::string pdf = top.file("cash.pdf");
    script<TPrintPreviewForm>([&](TPrintPreviewForm& preview) {
        // The file name has to be set before printing, since it sends the pages to a PDF that the
        // test can read.
        preview.GmPreview1.pdfFileName = pdf;
        preview.printAll();
    });
    script<TCashListForm>([](TCashListForm& list) { sendKey(list, vkF10); });
    sendKey(*mainForm, vkF9);
    EXPECT_EQ(testsupport::pdfInfo(pdf, "Page size:"), "595 x 842 pts (A4)");
    // The text taken from the PDF is UTF-8, and it is brought to Big5 before it is compared with
    // the texts of the program.
    std::string text = utf8ToBig5(testsupport::pdfPageText(pdf, 1));
    for (const char* part : {"現金列表", "備註", "現金收取", "收取現金", "1,234.50", formatDate(todayAt(0, 1)).c_str()})
        EXPECT_TRUE(contains(text, part)) << part;
}

TEST_F(OfficeListTest, AListWhoseServerWentAwayShowsTheFailureOnce)
{
    open("ADMIN", "PAVOK");
    for (int i = 1; i <= 30; ++i)
        addCash(chain.branchA, float(i), "收取現金", todayAt(0, i));
    script<TCashListForm>([&](TCashListForm& list) {
        EXPECT_TRUE(list.nextButton.enabled());
        list.nextButton.click();
        EXPECT_TRUE(list.previousButton.enabled());
        // The server stops while the second page is open, so the next request is the first to
        // notice. Thirty entries are needed for there to be a second page at all.
        stopServer();
        list.previousButton.click();
        // The failed request clears the list and does not leave the old page standing. The balance
        // becomes an empty text, unlike the "0" of a branch without entries, because no figure is
        // known.
        EXPECT_EQ(list.totalRecord.caption(), "總數: 0");
        EXPECT_EQ(list.grid.rowCount(), 1);
        EXPECT_FALSE(list.nextButton.enabled());
        EXPECT_FALSE(list.previousButton.enabled());
        EXPECT_EQ(list.balance.caption(), "");
    });
    sendKey(*mainForm, vkF9);
    EXPECT_EQ(messages, std::vector<std::string>{"Server disconnected."});
}

}  // namespace
