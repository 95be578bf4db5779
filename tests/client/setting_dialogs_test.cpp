// The dialogs of the chain's settings against the server program: the system options opened from the
// settings menu and stored by it, and the branch and employee dialogs, sent as the branch and employee
// lists send them (insert, or get and update) on the main window's connection.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "client/documents/branch_form.h"
#include "client/documents/employee_form.h"
#include "client/documents/system_option_form.h"
#include "client/shell/server_connection.h"
#include "client/shell/session.h"
#include "client/shell/setting_form.h"
#include "client/shell/terminal_number.h"
#include "engine/query/typed_cursor.h"
#include "platform/ui/ui_script.h"
#include "tables/customers.h"
#include "tables/orders.h"
#include "tables/print_layout.h"
#include "tables/products.h"
#include "tests/client/office_fixture.h"

namespace {

// The bytes a record travels as.
template <class Record>
std::string packed(const Record& record)
{
    // This connection is never connected; it serves as a buffer that pack writes into. The string
    // is built from the start and end of that buffer, so zero bytes inside the record are kept and
    // two records can be compared byte by byte.
    WWWconnection con;
    record.pack(con);
    return std::string(con.getReplyBuffer(), con.getReplyBuffer() + con.getReplyLength());
}

// Sends the record as the lists send it: insert with its new oid as the answer (oid 0), else update of
// the oid with its status.
template <class Record>
int32_t sendRecord(WWWconnection& con, const char* table, int32_t oid, const Record& record)
{
    // The order of the parts is the request's format: table name, then the oid for an update, then
    // the record. sendCommand comes after them and names the command that reads them.
    con.appendString(table);
    if (oid != 0)
        con.appendInt4(oid);
    record.pack(con);
    con.sendCommand(oid != 0 ? updateCommand : insertCommand);
    // The results of sending and receiving are not looked at here; the caller judges the number
    // read next, which is a positive oid after an insert and a status such as statusDone after an
    // update.
    con.receiveMessage();
    return con.readInt4();
}

std::vector<std::string> items(const TComboBox& list)
{
    // The texts keep the list's order, so a test can compare the whole list at once and notice an
    // extra, missing or moved entry.
    std::vector<std::string> names;
    for (int i = 0; i < list.itemCount(); ++i)
        names.push_back(list.item(i));
    return names;
}

// The list's ticked items, by number.
std::vector<int> ticked(const TCheckListBox& list)
{
    // Numbers count from 0 and rise, so the size of the result equals itemCount exactly when every
    // item is ticked.
    std::vector<int> on;
    for (int i = 0; i < list.itemCount(); ++i)
        if (list.checked(i))
            on.push_back(i);
    return on;
}

// Drives the dialogs without a user. A test calls openChain first, because the helpers need the
// main window, its connection and the oids kept in the fields below. A dialog blocks in its modal
// loop, so each helper hands over the script before it opens the dialog, and the script has to
// close it with F2 or Escape.
class SettingDialogsTest : public OfficeTest {
  protected:
    // The stored record of the table, read with get on the main window's connection; its texts are good
    // until the next request.
    template <class Record>
    Record stored(const char* table, int32_t oid)
    {
        Record record{};
        // EXPECT is used because ASSERT cannot stand in a function that returns a value. After a
        // failure the function therefore goes on and returns the record as far as it was filled.
        EXPECT_EQ(requestRecord(mainForm->connection, table, oid), statusDone);
        EXPECT_TRUE(record.unpack(mainForm->connection));
        return record;
    }
    // The options are asked for with oid 0, not with the number of a record.
    SystemOption storedOptions() { return stored<SystemOption>("SystemOption", 0); }

    // The settings menu's "系統選項", its dialog run by the script.
    void editOptions(std::function<void(TSystemOptionForm&)> body)
    {
        // Both scripts are in place before the menu opens, since execute comes back after the
        // dialogs have closed. The first one clicks the button in the menu, which opens the
        // options dialog on top of it, and the second one then runs there.
        script<TSettingForm>([](TSettingForm& menu) { menu.optionButton.click(); });
        script<TSystemOptionForm>(std::move(body));
        mainForm->settingAction.execute();
        // The scripts may hold references to the calling test's local variables, so they are
        // dropped before those go out of scope. It also lets a test call this again with another
        // body.
        scripts.clear();
    }

    // The branch dialog as the branch list drives it: a new branch (oid 0) or the stored one, the chain's
    // branches in its warehouse list (and, when changing, in its return-branch list); closed with OK by
    // the script, the record goes to the server. Answers the new oid or the update's status; 0 when the
    // dialog was cancelled.
    int32_t editBranch(int32_t oid, const std::function<void(TBranchForm&)>& body)
    {
        WWWconnection& con = mainForm->connection;
        TBranchForm dialog(mainForm.get());
        // Set before the dialog is shown, because it reads the receipt layouts for its two lists
        // over this connection when it opens.
        dialog.connection = &con;
        Branch record{};
        if (oid != 0) {
            record = stored<Branch>("Branch", oid);
            // The form takes over the values now, while the texts of the record are still good;
            // the next request on the connection would replace them.
            dialog.recordToForm(record);
        }
        // The array runs parallel to the entries added below. The lists already start with an
        // entry for no branch (\"沒有\" or \"不能退貨\"), so array position i is list position i + 1:
        // branch A is 0 here and 1 in the list.
        const int32_t branches[] = {chain.branchA, chain.branchB};
        for (int i = 0; i < 2; ++i) {
            dialog.wBranch.addItem(i == 0 ? "A店" : "B店");
            // A new branch gets no entries here, so its return list holds just \"不能退貨\" and
            // srBranch is stored as 0.
            if (oid != 0)
                dialog.srBranch.addItem(i == 0 ? "A店" : "B店");
            if (oid != 0 && record.wBranch == branches[i])
                dialog.wBranch.setItemIndex(i + 1);
            if (oid != 0 && record.srBranch == branches[i])
                dialog.srBranch.setItemIndex(i + 1);
        }
        // The script has to be queued first, as showModal does not return until the dialog closes.
        // It captures body and dialog by reference, which is sound because both outlive that call.
        queueModalScript([&](TForm&) { body(dialog); });
        if (dialog.showModal() != mrOk)
            return 0;
        // The dialog fills in its own fields; the two branch references are added afterwards from
        // the list positions. When changing, the record still carries the version it was read
        // with, and the server compares that.
        dialog.formToRecord(record);
        int w = dialog.wBranch.itemIndex(), s = dialog.srBranch.itemIndex();
        // Turns the list position back into an oid: 1 gives branches[0], which is branch A, 2
        // gives branch B, and 0 or -1 gives 0 for no branch.
        record.wBranch = w > 0 ? branches[w - 1] : 0;
        record.srBranch = s > 0 ? branches[s - 1] : 0;
        return sendRecord(con, "Branch", oid, record);
    }

    // The employee dialog as the employee list drives it: "所有" and the chain's branches in its branch list,
    // the record's chosen; closed with OK, the record goes to the server. Answers as editBranch.
    int32_t editEmployee(int32_t oid, const std::function<void(TEmployeeForm&)>& body)
    {
        WWWconnection& con = mainForm->connection;
        TEmployeeForm dialog(mainForm.get());
        Employee record;
        if (oid != 0) {
            record = stored<Employee>("Employee", oid);
            dialog.recordToForm(record);
        }
        // Here the entry for all branches is added by the helper itself and stands for oid 0, so
        // array and list positions are equal and need no offset as in editBranch.
        const int32_t branches[] = {0, chain.branchA, chain.branchB};
        for (const char* name : {"所有", "A店", "B店"})
            dialog.branch.addItem(name);
        for (int i = 0; i < 3; ++i)
            if (int32_t(record.branch.getOid()) == branches[i])
                dialog.branch.setItemIndex(i);
        queueModalScript([&](TForm&) { body(dialog); });
        if (dialog.showModal() != mrOk)
            return 0;
        dialog.formToRecord(record);
        // A position of -1, nothing chosen, is raised to 0 and stored as all branches; without max
        // it would read in front of the array.
        record.branch = dbReference<Branch>(oid_t(branches[std::max(dialog.branch.itemIndex(), 0)]));
        return sendRecord(con, "Employee", oid, record);
    }

    // An order of one piece of the stocked product at branch A, which has none of it, paid in cash; true
    // when the server stored it.
    bool shortOrderStored()
    {
        SO order{};
        order.transDate = dbDateTime(0);
        order.branch = dbReference<Branch>(oid_t(chain.branchA));
        order.payment = order.payment2 = dbReference<PaymentMethod>(oid_t(cashMethod));
        // The one piece costs 50 and 50 is received, so the payment covers the order and the stock
        // is what decides whether it is taken.
        order.receive1 = 50;
        SItem line;
        line.product = dbReference<Product>(oid_t(stocked));
        line.quantity = 1;
        line.price = line.oPrice = 50;
        WWWconnection& con = mainForm->connection;
        con.appendString("SO");
        order.pack(con);
        // The number of lines goes between the order and its lines, and has to match the count of
        // lines packed after it.
        con.appendInt4(1);
        line.pack(con);
        con.sendCommand(insertCommand);
        con.receiveMessage();
        // A stored order answers with its new oid, which is positive; a refusal answers with a
        // status that is not.
        return con.readInt4() > 0;
    }

    // Opens the chain with a payment method, a product kept in stock (none of it at branch A) and a second
    // receipt layout "收據二" after the default one.
    void openChain(const std::function<void(OfficeChain&)>& more = {})
    {
        // These records are written straight into the database and not sent as requests. The oids
        // that the tests need later are kept in the fixture's fields.
        open("ADMIN", "PAVOK", [&](OfficeChain& c) {
            PaymentMethod cash{};
            cash.id = "01";
            cash.name = "現金";
            cash.cash = true;
            cashMethod = int32_t(insertWithOid(cash).getOid());
            // Zeroed, so branch A starts with a stock of 0, and selling one piece would take it to
            // -1.
            BranchInfo atA{};
            atA.branch = dbReference<Branch>(oid_t(c.branchA));
            ProductCategory goods{};
            goods.id = "01";
            goods.name = "貨品";
            Product product;
            // The category is inserted before the product because the product stores a reference
            // to it, and there is no oid to refer to until the insert.
            product.category = insertWithOid(goods);
            product.id = product.barcode = "P1";
            product.name = "洗衣液";
            product.purchaseCost = product.commission = product.lowestCost = 0;
            product.averageCost = 0;
            product.quantity = product.purchase = product.miniOrder = 0;
            // noStock stays false so that the quantity counts; shortOrderStored depends on that to
            // be refused at first.
            product.printBarcode = product.noStock = false;
            product.version = 0;
            product.branchInfos.append(insert(atA));
            stocked = int32_t(insertWithOid(product).getOid());
            dbCursor<ReceiptSetup> layouts;
            // The default layout is looked up by its name, as its oid was not handed out here. If
            // it is not found, receipt stays 0.
            dbQuery first;
            first.assign("name=").appendString("收據");
            if (layouts.select(first) > 0)
                receipt = layouts->oid;
            ReceiptSetup second{};
            second.id = "02";
            second.name = "收據二";
            receipt2 = int32_t(insertWithOid(second).getOid());
            // The test's own additions run last, so they can use the oids set above.
            // ABranchKeepsItsLayoutsWhenNoneCanBeRead relies on this for receipt and receipt2.
            if (more)
                more(c);
        });
    }

    // These are oids that openChain fills in; 0 means not set yet.
    int32_t cashMethod = 0;
    int32_t stocked = 0;
    int32_t receipt = 0, receipt2 = 0;  // the layouts "收據" and "收據二"
};

// ---- the system options ----

TEST_F(SettingDialogsTest, NegativeStockAllowedInTheOptionsLetsTheNextOrderThrough)
{
    openChain();
    // The same order is sent before and after the change, so the option is the one thing that can
    // account for the different answer.
    EXPECT_FALSE(shortOrderStored());
    // Set by the script itself. Without it the test could pass although the dialog never opened
    // and none of the checks inside it ran.
    bool shown = false;
    editOptions([&](TSystemOptionForm& dialog) {
        shown = true;
        EXPECT_EQ(dialog.caption(), "系統選項設定");
        EXPECT_FALSE(dialog.allowNegative.checked());
        EXPECT_EQ(dialog.urgentRate.text(), "0");
        dialog.allowNegative.setChecked(true);
        sendKey(dialog, vkF2);
    });
    ASSERT_TRUE(shown);
    EXPECT_TRUE(messages.empty());
    // Two copies are checked: the record the server holds, and the client's global systemOption,
    // which has to follow a successful save without a new login.
    EXPECT_TRUE(storedOptions().allowNegative);
    EXPECT_TRUE(systemOption.allowNegative);
    EXPECT_TRUE(shortOrderStored());
}

TEST_F(SettingDialogsTest, TheRateIsStoredAsANumberAndARateThatIsNoneKeepsTheDialogOpen)
{
    openChain();
    // The cases build on each other and cannot be reordered: 12.5 is stored first and the next
    // dialog opens with \"12.50\". A comma is dropped and is no decimal point, so \"1,00\" means
    // 100 and \"1,250\" means 1250. That last one is a valid number, so the dialog closes and the
    // refusal comes from the server.
    const struct {
        const char* typed;
        const char* shownAtOpening;  // what the previous case stored
        float stored;
        const char* refusal;
        bool keptOpen;  // the dialog refuses the text; otherwise the server may refuse the rate
    } cases[] = {
        {"12.5", "0", 12.5f, nullptr, false},
        {"1,00", "12.50", 100, nullptr, false},
        // 1250 percent: the server takes a rate of 0 to 100 alone.
        {"1,250", "100.00", 100, "不能更改.", false},
        {"1.2.5", "100.00", 100, "'1.2.5' 不是有效的數字.", true},
        {"12a", "100.00", 100, "'12a' 不是有效的數字.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        messages.clear();
        editOptions([&](TSystemOptionForm& dialog) {
            EXPECT_EQ(dialog.urgentRate.text(), c.shownAtOpening);
            dialog.urgentRate.setText(c.typed);
            sendKey(dialog, vkF2);
            // A refused text leaves the dialog open with the field focused and the text as typed,
            // ready to be corrected. The script then has to press Escape, or the modal loop would
            // not end and editOptions would not return.
            if (c.keptOpen) {
                EXPECT_EQ(dialog.modalResult(), mrNone);
                EXPECT_TRUE(dialog.urgentRate.focused());
                EXPECT_EQ(dialog.urgentRate.text(), c.typed);
                sendKey(dialog, vkEscape);
            }
        });
        // A null refusal stands for an empty list, so an unexpected extra message fails the case
        // as well.
        EXPECT_EQ(messages, c.refusal ? std::vector<std::string>{c.refusal} : std::vector<std::string>{});
        // The exact comparison works because 12.5 and 100 have exact float values. For the three
        // refused texts, the 100 of the second case has to be still there.
        EXPECT_EQ(storedOptions().urgentRate, c.stored);
        // The client's copy must not run ahead of the server: after \"1,250\" is refused it still
        // says 100.
        EXPECT_EQ(systemOption.urgentRate, c.stored);
        // Nothing was left on the connection: the poll is answered.
        messages.clear();
        poll();
        EXPECT_TRUE(messages.empty());
    }
}

TEST_F(SettingDialogsTest, ACancelledOrRefusedEditLeavesTheOptionsAsTheyWere)
{
    openChain();
    // The whole record is kept as bytes, so a change to a field that this test does not name would
    // show too.
    const std::string before = packed(systemOption);
    editOptions([](TSystemOptionForm& dialog) {
        // Several fields are changed before Escape to show that the dialog works on its own
        // controls and does not write to systemOption as they change.
        for (TCheckBox* flag : {&dialog.sameBarcode, &dialog.allowNegative, &dialog.hideMark})
            flag->setChecked(true);
        dialog.urgentRate.setText("9");
        sendKey(dialog, vkEscape);
    });
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(packed(systemOption), before);
    EXPECT_EQ(packed(storedOptions()), before);

    // The server goes away while the dialog is open.
    editOptions([this](TSystemOptionForm& dialog) {
        // Stopping the server from within the script lets the dialog open normally and makes the
        // save itself fail.
        stopServer();
        dialog.allowNegative.setChecked(true);
        dialog.urgentRate.setText("20");
        sendKey(dialog, vkF2);
    });
    EXPECT_EQ(messages, std::vector<std::string>{"不能更改."});
    // The client's copy alone can be compared here, as there is no server left to read the stored
    // record from.
    EXPECT_EQ(packed(systemOption), before);
}

// ---- the branch dialog ----

TEST_F(SettingDialogsTest, ABranchMadeInTheDialogIsStoredAndShownAgain)
{
    // The branch with money in it is put directly into the database, because the dialog shows the
    // cash in a disabled field and cannot be used to enter it.
    int32_t counted = 0;
    openChain([&](OfficeChain&) {
        Branch branch{};
        branch.name = "D店";
        branch.id = "104";
        branch.cash = 1250.5;
        counted = int32_t(insertWithOid(branch).getOid());
    });
    int32_t oid = editBranch(0, [](TBranchForm& dialog) {
        EXPECT_EQ(dialog.caption(), "分店資料");
        EXPECT_EQ(dialog.soId.text(), "10000");
        EXPECT_EQ(dialog.dryId.text(), "500000");  // numbered apart from the other orders
        EXPECT_EQ(dialog.day.text(), "3");
        EXPECT_EQ(dialog.weightDay.text(), "0");
        EXPECT_EQ(dialog.cash.text(), "0");
        EXPECT_FALSE(dialog.cash.enabled());
        EXPECT_EQ(items(dialog.soSetup), (std::vector<std::string>{"收據", "收據二"}));
        EXPECT_EQ(items(dialog.srSetup), (std::vector<std::string>{"收據", "收據二"}));
        EXPECT_EQ(dialog.soSetup.itemIndex(), 0);
        EXPECT_EQ(dialog.srSetup.itemIndex(), 0);
        EXPECT_EQ(dialog.wBranch.item(dialog.wBranch.itemIndex()), "沒有");
        EXPECT_EQ(dialog.srBranch.item(dialog.srBranch.itemIndex()), "不能退貨");
        // These controls are hidden but still hold values; the test fills them in by code below
        // and expects them to be stored.
        for (TControl* hidden : std::initializer_list<TControl*>{&dialog.so, &dialog.po, &dialog.poId, &dialog.shift,
                                                                &dialog.shiftId, &dialog.sr, &dialog.srId,
                                                                &dialog.srSetup, &dialog.warehouse, &dialog.wBranch})
            EXPECT_FALSE(hidden->visible());
        EXPECT_TRUE(dialog.srBranch.visible());
        EXPECT_TRUE(dialog.id.focused());

        // The keys go to the field that has the focus, which is why the focus on id is checked
        // just before. The stored id is \"C3\".
        typeText(dialog, "c3");  // upper case
        dialog.name.setText("C店 ");
        dialog.so.setText("cs");
        dialog.soId.setText("20000");
        dialog.dry.setText("CD");
        // The blanks around the number are accepted and 30000 is stored, while the blank after the
        // name above is kept as part of it.
        dialog.dryId.setText(" 30000 ");
        dialog.po.setText("CP");
        dialog.poId.setText("40000");
        dialog.shift.setText("CT");
        dialog.shiftId.setText("50000");
        dialog.sr.setText("CR");
        // The largest value an int32_t can hold, and 127 below is likewise the largest number of
        // days the field takes. One more in either field is refused in
        // ANumberFieldThatIsNoNumberKeepsTheDialogOpen.
        dialog.srId.setText("2147483647");
        dialog.day.setText("127");
        dialog.weightDay.setText("2");
        dialog.warehouse.setChecked(true);
        dialog.soSetup.setItemIndex(1);
        dialog.srSetup.setItemIndex(1);
        dialog.wBranch.setItemIndex(1);
        sendKey(dialog, vkF2);
    });
    ASSERT_GT(oid, 0);
    EXPECT_TRUE(messages.empty());
    {
        // The block ends the record's life before the next request, which would replace the texts
        // that its fields refer to.
        Branch made = stored<Branch>("Branch", oid);
        // Joining the texts with a bar shows a value that landed in a neighbouring field. \"cs\"
        // has become \"CS\", and the blank after the name is still there.
        EXPECT_EQ(std::string(made.id) + "|" + made.name + "|" + made.so + "|" + made.dry + "|" + made.po + "|" +
                      made.shift + "|" + made.sr,
                  "C3|C店 |CS|CD|CP|CT|CR");
        EXPECT_EQ((std::vector<int32_t>{made.soId, made.dryId, made.poId, made.shiftId, made.srId}),
                  (std::vector<int32_t>{20000, 30000, 40000, 50000, 2147483647}));
        EXPECT_EQ(made.day, 127);
        EXPECT_EQ(made.weightDay, 2);
        EXPECT_TRUE(made.warehouse);
        EXPECT_EQ(int32_t(made.soSetup.getOid()), receipt2);
        EXPECT_EQ(int32_t(made.srSetup.getOid()), receipt2);
        // Position 1 of the list was chosen, which editBranch turns into branch A.
        EXPECT_EQ(made.wBranch, chain.branchA);
        EXPECT_EQ(made.srBranch, 0);
        EXPECT_EQ(made.cash, 0);
    }

    // Shown again, it chooses the stored layouts; only the return layout changed.
    EXPECT_EQ(editBranch(oid,
                         [](TBranchForm& dialog) {
                             EXPECT_EQ(dialog.name.text(), "C店 ");
                             EXPECT_EQ(dialog.day.text(), "127");
                             EXPECT_EQ(dialog.soSetup.item(dialog.soSetup.itemIndex()), "收據二");
                             EXPECT_EQ(dialog.srSetup.item(dialog.srSetup.itemIndex()), "收據二");
                             EXPECT_EQ(dialog.wBranch.item(dialog.wBranch.itemIndex()), "A店");
                             EXPECT_TRUE(dialog.warehouse.checked());
                             // Position 0 is the default layout \"收據\". The order layout is left
                             // alone, so the two references must end up different.
                             dialog.srSetup.setItemIndex(0);
                             sendKey(dialog, vkF2);
                         }),
              statusDone);
    Branch changed = stored<Branch>("Branch", oid);
    EXPECT_EQ(int32_t(changed.soSetup.getOid()), receipt2);
    EXPECT_EQ(int32_t(changed.srSetup.getOid()), receipt);
    // The branch was inserted with version 0 and the one update since then raised it to 1.
    EXPECT_EQ(changed.version, 1);

    // A branch's cash is shown, and kept.
    EXPECT_EQ(editBranch(counted,
                         [](TBranchForm& dialog) {
                             // The cash is shown with two decimals. It must come back as exactly
                             // 1250.5 although another field is saved.
                             EXPECT_EQ(dialog.cash.text(), "1250.50");
                             dialog.name.setText("D店二");
                             sendKey(dialog, vkF2);
                         }),
              statusDone);
    EXPECT_EQ(stored<Branch>("Branch", counted).cash, 1250.5);
    EXPECT_TRUE(messages.empty());
}

TEST_F(SettingDialogsTest, ANumberFieldThatIsNoNumberKeepsTheDialogOpen)
{
    openChain();
    // An update raises the version, so an unchanged version after each case proves that no record
    // reached the server.
    const int32_t before = int32_t(stored<Branch>("Branch", chain.branchB).version);
    // Covers letters, an empty text, a fraction, negative numbers, a blank between digits and
    // values one above the limit: 128 for the days and 2147483648 for an order number. A comma is
    // refused here, although the urgent rate accepts it.
    const struct {
        const char* typed;
        TEdit TBranchForm::*branchField;  // null: the employee's terminal number
    } cases[] = {
        {"abc", &TBranchForm::soId}, {"", &TBranchForm::dryId},     {"1.5", &TBranchForm::day},
        {"128", &TBranchForm::weightDay}, {"-1", &TBranchForm::day}, {"1,000", &TBranchForm::soId},
        {"2147483648", &TBranchForm::soId}, {"-1", nullptr},        {"1 2", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.branchField ? " in a branch" : " in an employee"));
        messages.clear();
        bool refused = false;
        // Shared by both kinds of dialog. F2 has to leave the result at mrNone with the field
        // focused and its text untouched; Escape then cancels, so the edit helper answers 0.
        auto refuse = [&](TForm& dialog, TEdit& field) {
            field.setText(c.typed);
            sendKey(dialog, vkF2);
            refused = dialog.modalResult() == mrNone;
            EXPECT_TRUE(field.focused());
            EXPECT_EQ(field.text(), c.typed);
            sendKey(dialog, vkEscape);
        };
        int32_t answer = 0;
        if (c.branchField) {
            answer = editBranch(chain.branchB, [&](TBranchForm& dialog) { refuse(dialog, dialog.*c.branchField); });
        } else {
            answer = editEmployee(0, [&](TEmployeeForm& dialog) {
                // The id and the name are filled in because they are checked before the number;
                // otherwise their messages would come instead of the one expected.
                dialog.id.setText("NEW");
                dialog.name.setText("新員工");
                refuse(dialog, dialog.hdsn);
            });
        }
        EXPECT_TRUE(refused);
        EXPECT_EQ(answer, 0);
        EXPECT_EQ(messages, std::vector<std::string>{"數值錯誤."});
        // Nothing was sent, and the connection answers the next request.
        EXPECT_EQ(stored<Branch>("Branch", chain.branchB).version, before);
    }
}

TEST_F(SettingDialogsTest, ABranchKeepsItsLayoutsWhenNoneCanBeRead)
{
    int32_t laidOut = 0;
    openChain([&](OfficeChain&) {
        Branch branch{};
        branch.name = "E店";
        branch.id = "105";
        branch.soSetup = dbReference<ReceiptSetup>(oid_t(receipt));
        branch.srSetup = dbReference<ReceiptSetup>(oid_t(receipt2));
        laidOut = int32_t(insertWithOid(branch).getOid());
        // Removes every layout after the branch was inserted, so the branch is left with
        // references to layouts that can no longer be listed.
        dbCursor<ReceiptSetup> layouts(dbCursorForUpdate);
        layouts.selectAll();
        layouts.removeSelected();
    });
    int32_t made = editBranch(0, [](TBranchForm& dialog) {
        // With empty lists there is nothing to choose, and a new branch has no earlier layouts, so
        // both references are stored as 0.
        EXPECT_EQ(dialog.soSetup.itemCount(), 0);
        EXPECT_EQ(dialog.srSetup.itemCount(), 0);
        dialog.name.setText("F店");
        sendKey(dialog, vkF2);
    });
    ASSERT_GT(made, 0);
    EXPECT_EQ(stored<Branch>("Branch", made).soSetup.getOid(), 0u);
    EXPECT_EQ(stored<Branch>("Branch", made).srSetup.getOid(), 0u);
    EXPECT_EQ(editBranch(laidOut,
                         [](TBranchForm& dialog) {
                             dialog.day.setText("5");
                             sendKey(dialog, vkF2);
                         }),
              statusDone);
    Branch changed = stored<Branch>("Branch", laidOut);
    EXPECT_EQ(changed.day, 5);
    // An empty list must not be taken for a choice of no layout: saving a new day value keeps both
    // references the record came with.
    EXPECT_EQ(int32_t(changed.soSetup.getOid()), receipt);
    EXPECT_EQ(int32_t(changed.srSetup.getOid()), receipt2);

    // The server is gone before the dialog shows: no layout to choose, the record keeps its own.
    TBranchForm dialog(mainForm.get());
    dialog.connection = &mainForm->connection;
    dialog.recordToForm(stored<Branch>("Branch", laidOut));
    stopServer();
    queueModalScript([](TForm& form) {
        auto& shown = dynamic_cast<TBranchForm&>(form);
        EXPECT_EQ(shown.soSetup.itemCount(), 0);
        EXPECT_EQ(shown.srSetup.itemCount(), 0);
        sendKey(form, vkF2);
    });
    // OK works without a server, because the dialog just collects the values and sending the
    // record is left to its caller.
    ASSERT_EQ(dialog.showModal(), mrOk);
    // A fresh, empty record is filled, so the layouts found in it can come from nowhere but the
    // dialog, which kept them from recordToForm.
    Branch record{};
    dialog.formToRecord(record);
    EXPECT_EQ(int32_t(record.soSetup.getOid()), receipt);
    EXPECT_EQ(int32_t(record.srSetup.getOid()), receipt2);
    EXPECT_EQ(std::string(record.name), "E店");
}

TEST_F(SettingDialogsTest, TheNamesAreAskedForFirst)
{
    openChain();
    EXPECT_EQ(editBranch(0,
                         [](TBranchForm& dialog) {
                             dialog.name.setText("  ");
                             // Wrong on purpose: the name of blanks counts as empty and has to be
                             // reported first, so the number's message must not appear.
                             dialog.soId.setText("abc");
                             sendKey(dialog, vkF2);
                             EXPECT_EQ(dialog.modalResult(), mrNone);
                             EXPECT_TRUE(dialog.name.focused());
                             sendKey(dialog, vkEscape);
                         }),
              0);
    EXPECT_EQ(messages, std::vector<std::string>{"請輸入名稱"});
    messages.clear();
    bool nameFocused = false;
    EXPECT_EQ(editEmployee(0,
                           [&](TEmployeeForm& dialog) {
                               EXPECT_EQ(dialog.caption(), "員工資料");
                               // Nothing is filled in yet, so the id is asked for. Once it is
                               // there, the second F2 asks for the name and still says nothing of
                               // the bad terminal number.
                               sendKey(dialog, vkF2);
                               EXPECT_TRUE(dialog.id.focused());
                               dialog.id.setText("X1");
                               dialog.hdsn.setText("x");
                               sendKey(dialog, vkF2);
                               nameFocused = dialog.name.focused();
                               sendKey(dialog, vkEscape);
                           }),
              0);
    EXPECT_TRUE(nameFocused);
    EXPECT_EQ(messages, (std::vector<std::string>{"請輸入編號", "請輸入名稱"}));
}

// ---- the employee dialog ----

// The four lists set the bits of their items, which are every right a window tests, and keep the others.
TEST_F(SettingDialogsTest, TheListsSetTheBitsOfTheirItemsAndKeepTheOthers)
{
    openChain();
    int32_t oid = editEmployee(0, [](TEmployeeForm& dialog) {
        EXPECT_EQ(dialog.permission.itemCount(), 12);
        EXPECT_EQ(dialog.permission.item(0), "建立洗衣單");
        EXPECT_EQ(dialog.permission.item(11), "分店報表");
        // Every right a window tests: the supplier and purchase lists' too.
        EXPECT_EQ(dialog.insertPermission.itemCount(), 6);
        EXPECT_EQ(dialog.insertPermission.item(4), "供應商管理");
        EXPECT_EQ(dialog.insertPermission.item(5), "採購管理");
        EXPECT_EQ(dialog.updatePermission.item(5), "付款日期");
        EXPECT_EQ(dialog.deletePermission.item(5), "員工信息");
        EXPECT_EQ(dialog.deletePermission.item(7), "採購管理");
        // A new employee starts with every item ticked, so the rights expected below are the full
        // lists less the two items unticked here.
        for (TCheckListBox* list : {&dialog.permission, &dialog.insertPermission, &dialog.updatePermission,
                                    &dialog.deletePermission})
            EXPECT_EQ(int(ticked(*list).size()), list->itemCount());
        EXPECT_EQ(dialog.hdsn.text(), "0");
        EXPECT_EQ(dialog.hdsnNote.caption(), "註: 硬碟編號是員工可以登入的硬碟編號, 0 代表任何電腦可以登入.");
        EXPECT_EQ(dialog.permissionLabel.caption(), "權限:");
        typeText(dialog, "clerk2");
        dialog.password.setText("pw");
        dialog.name.setText("店員二");
        dialog.remark.setText("兼職");
        dialog.branch.setItemIndex(1);
        // Item 2 of this list stands for bit 2, which is 4, and item 7 for bit 7, which is 128.
        dialog.permission.setChecked(2, false);
        dialog.permission.setChecked(7, false);
        dialog.productCost.setChecked(true);
        sendKey(dialog, vkF2);
    });
    ASSERT_GT(oid, 0);
    {
        Employee made = stored<Employee>("Employee", oid);
        // The id and the password were entered in lower case and are stored in upper case; the
        // remark comes back with a line end added.
        EXPECT_EQ(std::string(made.id) + "|" + made.password + "|" + made.name + "|" + made.remark,
                  "CLERK2|PW|店員二|兼職\r\n");
        // Twelve items give the bits 0 to 11, which is 4095; less 4 and 128 that leaves 3963.
        EXPECT_EQ(made.permission, 4095 & ~4 & ~128);
        // Item numbers and bits part ways here: the first four items are bits 0 to 3, but items 4
        // and 5 are bits 6 and 8, which makes 15 + 64 + 256 = 335.
        EXPECT_EQ(made.insertPermission, 15 | 1 << 6 | 1 << 8);
        EXPECT_EQ(made.updatePermission, 63);
        // Eight items again with gaps: bits 0 to 5, then 7 and 10, which makes 63 + 128 + 1024 =
        // 1215.
        EXPECT_EQ(made.deletePermission, 63 | 1 << 7 | 1 << 10);
        EXPECT_EQ(int32_t(made.branch.getOid()), chain.branchA);
        EXPECT_TRUE(made.productCost);
    }

    // The administrator's rights beyond the lists' items survive a save.
    int32_t admin = loginEmployee.oid;
    Employee before = stored<Employee>("Employee", admin);
    // Copied as plain numbers before the dialog runs, to be compared with what the server holds
    // after a save that changes nothing.
    const int32_t masks[] = {before.permission, before.insertPermission, before.updatePermission,
                             before.deletePermission};
    EXPECT_EQ(masks[0], allRights);
    EXPECT_EQ(editEmployee(admin,
                           [](TEmployeeForm& dialog) {
                               // The list shows 12 rights, yet the administrator has 131071, which
                               // is bits 0 to 16. The five bits above the list have to pass
                               // through the dialog unseen and unchanged.
                               EXPECT_EQ(ticked(dialog.permission).size(), 12u);
                               EXPECT_EQ(dialog.password.text(), "PAVOK");
                               sendKey(dialog, vkF2);
                           }),
              statusDone);
    Employee after = stored<Employee>("Employee", admin);
    EXPECT_EQ((std::vector<int32_t>{after.permission, after.insertPermission, after.updatePermission,
                                    after.deletePermission}),
              (std::vector<int32_t>(std::begin(masks), std::end(masks))));
    EXPECT_TRUE(messages.empty());
}

TEST_F(SettingDialogsTest, AnEmployeeLogsInOnlyWhereTheRecordAllows)
{
    openChain();
    const int32_t terminal = terminalNumber(clientFolder);
    // Any number other than this computer's will do. At INT32_MAX it goes down by one, since
    // adding one would overflow.
    const int32_t other = terminal == INT32_MAX ? terminal - 1 : terminal + 1;
    // hdsn is the terminal the employee is bound to, with 0 for any computer. The last case is
    // refused for a different reason: it lacks the first right of the permission list.
    const struct {
        const char* id;
        int32_t hdsn;
        bool mayTakeOrders;
        bool logsIn;
    } cases[] = {
        {"HERE", terminal, true, true},
        {"THERE", other, true, false},
        {"ANY", 0, true, true},
        {"NOORDERS", 0, false, false},
    };
    // All employees are made in a loop of their own, while the administrator is still logged in;
    // the next loop ends that session at its first step.
    for (const auto& c : cases) {
        EXPECT_GT(editEmployee(0,
                               [&](TEmployeeForm& dialog) {
                                   dialog.id.setText(c.id);
                                   dialog.password.setText("PW");
                                   dialog.name.setText(c.id);
                                   dialog.hdsn.setText(std::to_string(c.hdsn));
                                   dialog.permission.setChecked(0, c.mayTakeOrders);
                                   sendKey(dialog, vkF2);
                               }),
                  0);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        endProgram();
        messages.clear();
        queueLogin(c.id, "PW");
        // A refused login shows a message box and then the login dialog again, so two more scripts
        // are queued: one for the box and one that gives up with Escape. Without them
        // startMainWindow would wait.
        if (!c.logsIn) {
            queueBox();
            queueModalScript([](TForm& form) { sendKey(form, vkEscape); });
        }
        TMainForm& form = startMainWindow();
        form.Timer1.setEnabled(false);
        EXPECT_EQ(form.widget()->isVisible(), c.logsIn);
        // The wrong computer and the missing right give the same message as a wrong password.
        EXPECT_EQ(messages, c.logsIn ? std::vector<std::string>{}
                                     : std::vector<std::string>{"登入編號或密碼錯誤, 無法登入."});
    }
}

TEST_F(SettingDialogsTest, AChangeAfterAnotherCountersIsRefusedByItsVersion)
{
    openChain();
    EXPECT_EQ(editEmployee(chain.e1,
                           [&](TEmployeeForm& dialog) {
                               // Another counter saves the employee meanwhile.
                               OtherCounter other(port, "E2", "PW");
                               other.connection.appendString("Employee");
                               other.connection.appendInt4(chain.e1);
                               ASSERT_EQ(other.status(getCommand), statusDone);
                               Employee record;
                               ASSERT_TRUE(record.unpack(other.connection));
                               other.connection.appendString("Employee");
                               other.connection.appendInt4(chain.e1);
                               // The record goes back unchanged. The save still counts as an
                               // update and raises the version, and that is enough to refuse the
                               // other one.
                               record.pack(other.connection);
                               ASSERT_EQ(other.status(updateCommand), statusDone);
                               dialog.name.setText("員工一號");
                               sendKey(dialog, vkF2);
                           }),
              statusOtherVersion);
    // The stored name is still the one the other counter saved, so the late change to \"員工一號\" was
    // not written even in part.
    EXPECT_EQ(std::string(stored<Employee>("Employee", chain.e1).name), "員工一");
}

TEST_F(SettingDialogsTest, HelpOpensTheSettingsPage)
{
    openChain();
    std::filesystem::create_directories(clientFolder + "/client_help");
    // The temporary stream is closed at the end of the statement, so the page is complete on disk
    // before a dialog asks for it.
    std::ofstream(clientFolder + "/client_help/setting.htm") << "<html></html>";
    // It takes the base class TForm, so the same script serves all three dialogs. Escape cancels
    // each one, and no record is sent.
    auto help = [](TForm& dialog) {
        sendKey(dialog, vkF1);
        sendKey(dialog, vkEscape);
    };
    editBranch(0, help);
    editEmployee(0, help);
    editOptions(help);
    const std::string page = clientFolder + "/client_help/setting.htm";
    // One entry for each dialog: all three lead to the same page, and each F1 opens it once.
    EXPECT_EQ(opened, (std::vector<std::string>{page, page, page}));
}

}  // namespace

