// The supplier list against the server program: as the picker of other forms, and kept from the main
// window's "供應商管理" through the purchasing part's edit form when that part is there; the main window's
// purchasing, goods-in and transfer buttons with their branch checks.
#include <gtest/gtest.h>

#include "client/documents/document_windows.h"
#include "client/documents/supplier_list_form.h"
#include "client/shell/main_form.h"
#include "client/shell/server_connection.h"
#include "engine/query/typed_cursor.h"
#include "platform/ui/ui_script.h"
#include "tables/purchasing.h"
#include "tests/client/office_fixture.h"

namespace {

// Stands in for the purchasing part's edit form: the four texts the list shows.
class SupplierEditForm : public TForm {
  public:
    // Each edit box is given the form itself, so it belongs to this window and not to the owner.
    explicit SupplierEditForm(TForm* owner) : TForm(owner), id(*this), name(*this), person(*this), email(*this) {}
    TEdit id, name, person, email;
    int32_t supplier = 0;
    // Holds the strings behind the pointers that formToRecord hands to a record.
    std::string texts[4];
};

// Fills the three hooks through which the supplier list makes an edit form and moves a record in
// and out of it. The create hook keeps a reference to created, so that vector must outlive every
// use of the hooks; it gets one entry for each form made, 0 standing for a new supplier.
void installSupplierEditForm(std::vector<int32_t>& created)
{
    TSupplierFormWindow& window = documentWindows().supplierForm;
    window.create = [&created](TForm& owner, WWWconnection&, int32_t oid) {
        created.push_back(oid);
        auto form = std::make_unique<SupplierEditForm>(&owner);
        form->supplier = oid;
        return std::unique_ptr<TForm>(std::move(form));
    };
    window.formToRecord = [](TForm& shown, Supplier& record) {
        // The cast to a reference throws std::bad_cast if the hook is handed a form that the
        // create hook did not make.
        auto& form = dynamic_cast<SupplierEditForm&>(shown);
        const TEdit* fields[] = {&form.id, &form.name, &form.person, &form.email};
        // The texts are copied into the form first, so the pointers given to the record stay valid
        // after the hook returns, until the next call or the form's end. Pointers into strings
        // local to the hook would dangle.
        for (int i = 0; i < 4; ++i)
            form.texts[i] = fields[i]->text();
        record.id = form.texts[0].c_str();
        record.name = form.texts[1].c_str();
        record.person = form.texts[2].c_str();
        record.email = form.texts[3].c_str();
    };
    window.recordToForm = [](TForm& shown, const Supplier& record) {
        auto& form = dynamic_cast<SupplierEditForm&>(shown);
        form.id.setText(record.id);
        form.name.setText(record.name);
        form.person.setText(record.person);
        form.email.setText(record.email);
    };
}

// Finds the grid row whose column 1 holds the code. The search starts at 1 because row 0 holds the
// titles; the result is the first match, or -1 when there is none.
int rowOf(const TStringGrid& grid, const std::string& code)
{
    for (int row = 1; row < grid.rowCount(); ++row)
        if (grid.cell(1, row) == code)
            return row;
    return -1;
}

using SupplierListTest = OfficeTest;

TEST_F(SupplierListTest, AsAPickerItClosesOnAChosenRowOnly)
{
    open("CLERK", "PW");
    TSupplierListForm picker(mainForm.get());
    picker.connection = &mainForm->connection;
    picker.actionPanel.setVisible(false);
    int shows = 0;
    // The script runs for both showModal calls below: the first showing picks a row, the second is
    // cancelled.
    script<TSupplierListForm>([&](TSupplierListForm& list) {
        ++shows;
        if (shows == 2) {
            sendKey(list, vkEscape);
            return;
        }
        EXPECT_EQ(list.totalRecord.caption(), "總數: 3");
        // The code is found anywhere in it.
        enterText(list.id, "10");
        EXPECT_EQ(list.id.text(), "10");
        // The title row and two matches: "10" starts "1001" and stands in the middle of "2100".
        // The third supplier is filtered out.
        ASSERT_EQ(list.grid.rowCount(), 3);
        EXPECT_NE(rowOf(list.grid, "1001"), -1);
        EXPECT_NE(rowOf(list.grid, "2100"), -1);
        // No record action in a picker.
        sendKey(list, vkF4);
        // A double click on the title row must leave the picker open, so the modal result is still
        // mrNone.
        list.gridDblClick(1, 0);
        EXPECT_EQ(list.modalResult(), mrNone);
        int row = rowOf(list.grid, "2100");
        clickCell(list.grid, 2, row);
        list.gridDblClick(2, row);
        EXPECT_EQ(list.modalResult(), mrOk);
    });
    ASSERT_EQ(picker.showModal(), mrOk);
    // The grid keeps its current row after the picker has closed, which is how a caller reads the
    // choice: column 0 has the record's oid as text, column 2 the name.
    int row = picker.grid.row();
    EXPECT_EQ(std::atoi(picker.grid.cell(0, row).c_str()), chain.supplier2100);
    EXPECT_EQ(picker.grid.cell(2, row), "乙供應");
    EXPECT_EQ(picker.showModal(), mrCancel);
    // A delete would have asked first, so the absence of messages shows that F4 did nothing.
    EXPECT_TRUE(messages.empty());
}

TEST_F(SupplierListTest, TheMainWindowKeepsSuppliersThroughThePurchasingPartsForm)
{
    open("ADMIN", "PAVOK");
    // Without the purchasing part suppliers are listed and deleted only.
    script<TSupplierListForm>([&](TSupplierListForm& list) {
        EXPECT_FALSE(list.insertAction.enabled());
        EXPECT_FALSE(list.updateAction.enabled());
        EXPECT_TRUE(list.deleteAction.enabled());
        EXPECT_FALSE(list.printButton.visible());
        EXPECT_EQ(list.previousButton.caption(), "前頁");
    });
    // The list is modal: its script runs inside this click, which returns once the list has
    // closed.
    mainForm->supplierButton.click();

    std::vector<int32_t> created;
    installSupplierEditForm(created);
    // Without this the script registered above, which expects the insert and update actions to be
    // disabled, would still be there for the second list.
    scripts.clear();
    int edits = 0;
    script<SupplierEditForm>([&](SupplierEditForm& form) {
        ++edits;
        // One script serves both edits. Oid 0 is the new supplier, whose code is deliberately left
        // untouched; otherwise the form must already show the stored record.
        if (form.supplier == 0) {
            form.name.setText("丙供應");
            form.person.setText("李先生");
        } else {
            EXPECT_EQ(form.id.text(), "1001");
            form.email.setText("new@example.com");
        }
        form.setModalResult(mrOk);
    });
    answerYes = true;
    script<TSupplierListForm>([&](TSupplierListForm& list) {
        EXPECT_TRUE(list.insertAction.enabled());
        EXPECT_TRUE(list.updateAction.enabled());
        // A new supplier takes the next code.
        sendKey(list, vkF2);
        EXPECT_EQ(list.totalRecord.caption(), "總數: 4");
        int added = rowOf(list.grid, "3001");
        ASSERT_NE(added, -1);
        EXPECT_EQ(list.grid.cell(2, added), "丙供應");

        // A change is written into its row.
        int row = rowOf(list.grid, "1001");
        // The row is selected alone before it is edited. The F4 further down names no row and is
        // expected to delete this same supplier.
        list.grid.clearRowSelect();
        list.grid.setRowSelected(row, true);
        list.gridDblClick(2, row);
        EXPECT_EQ(list.grid.cell(4, row), "new@example.com");
        Supplier changed{};
        // The record is fetched from the server again, so the checks cover what was stored and not
        // just what the grid shows, including the logged-in employee set on it.
        ASSERT_EQ(requestRecord(mainForm->connection, "Supplier", chain.supplier1001), statusDone);
        ASSERT_TRUE(changed.unpack(mainForm->connection));
        EXPECT_EQ(std::string(changed.email), "new@example.com");
        EXPECT_EQ(changed.employee.getOid(), oid_t(loginEmployee.oid));

        // A delete asks and removes.
        answerYes = true;
        sendKey(list, vkF4);
        EXPECT_EQ(list.totalRecord.caption(), "總數: 3");
        EXPECT_EQ(rowOf(list.grid, "1001"), -1);
    });
    mainForm->supplierButton.click();
    // One form for F2 and one for the double click; the delete makes none.
    EXPECT_EQ(created, (std::vector<int32_t>{0, chain.supplier1001}));
    EXPECT_EQ(edits, 2);
    EXPECT_EQ(messages, std::vector<std::string>{"刪除資料編號 '1001' 嗎?"});
}

TEST_F(SupplierListTest, ThePurchasingButtonsOpenTheirListsOnceTheBranchesAreThere)
{
    prepareServer([] {
        Branch only{};
        only.name = "總店";
        only.id = "101";
        insertWithOid(only);
    });
    startServer();
    installRecordingOpeners();
    TMainForm& form = logIn("ADMIN", "PAVOK");
    // The timer is stopped so that its ticks cannot mix with the clicks and the messages counted
    // below.
    form.Timer1.setEnabled(false);
    for (TButton* button : {&form.supplierButton, &form.purchaseButton, &form.poButton, &form.shiftButton})
        EXPECT_TRUE(button->enabled());
    form.supplierButton.click();
    form.purchaseButton.click();
    form.poButton.click();
    form.shiftButton.click();
    // Three openers are recorded for four clicks. With the one branch inserted above, shiftButton
    // leaves its message instead of opening a list.
    EXPECT_EQ(openedWindows, (std::vector<std::string>{"supplierList", "purchaseList", "poList"}));
    EXPECT_EQ(messages, std::vector<std::string>{"請先進入 [進階管理] 設定分店."});
}

// The same login as in the test before, but without installRecordingOpeners: a button is enabled
// by the presence of its opener, not by the rights of the user.
TEST_F(SupplierListTest, WithoutTheirOpenersTheButtonsStayDisabled)
{
    prepareServer();
    startServer();
    TMainForm& form = logIn("ADMIN", "PAVOK");
    form.Timer1.setEnabled(false);
    for (TButton* button : {&form.supplierButton, &form.purchaseButton, &form.poButton, &form.shiftButton})
        EXPECT_FALSE(button->enabled());
}

}  // namespace
