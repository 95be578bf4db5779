// Sales returns against the server program: "退貨管理" of the settings menu takes goods of an order back at
// the selling branch, with the refund out of its cash and the goods into the return branch's stock, prints
// the return, refuses more than was sold and a cancelled order, and its delete puts stock and cash back;
// a stored return is shown with its lines to an employee of any branch; the list's searches.
#include <gtest/gtest.h>

#include <QString>

#include "client/orders/order_list_form.h"
#include "client/orders/so_form.h"
#include "client/products/sr_form.h"
#include "client/products/sr_list_form.h"
#include "client/shell/session.h"
#include "platform/big5.h"
#include "platform/ui/ui_script.h"
#include "tests/client/stock_movement_fixture.h"
#include "tests/support/pdf_text.h"
#include "tests/support/private_cups.h"

namespace {

using namespace movements;
using ReturnTest = StockMovementTest;

// The text of a PDF page in Big5, compatibility forms folded.
std::string pdfText(const std::string& pdf)
{
    QString text = QString::fromUtf8(testsupport::pdfPageText(pdf, 1)).normalized(QString::NormalizationForm_KC);
    return utf8ToBig5(text.toUtf8().toStdString());
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

void scan(TSRForm& form, const std::string& barcode)
{
    form.barcode.setText(barcode);
    char key = '\r';
    form.barcodeKeyPress(key);
}

void typeIn(TSRForm& form, int row, const std::string& quantity)
{
    enterCell(form.grid, TSRForm::returnColumn, row, quantity, [&form](int& key) { form.gridKeyDown(key, 0); });
}

void openReturns(TSettingForm& menu)
{
    ASSERT_TRUE(menu.srButton.enabled());
    menu.srButton.click();
}

TEST_F(ReturnTest, AReturnRefundsRestocksAndPrintsAndItsDeletePutsBothBack)
{
    testsupport::PrivateCups& cups = testsupport::PrivateCups::instance();
    cups.addCaptureQueue("Counter", true);
    open("E", "PW");
    const int32_t order = chain.order;
    // Choosing the order with the mouse opens no order form: a click selects, a double-click chooses.
    bool orderOpened = false;
    script<TSOForm>([&orderOpened](TSOForm& form) {
        orderOpened = true;
        sendKey(form, vkEscape);
    });
    queueRun<TSOListForm>([order](TSOListForm& list) {
        // The orders of the clerk's branch.
        EXPECT_EQ(list.branch.text(), "A店");
        EXPECT_FALSE(list.branch.enabled());
        int row = rowWith(list.grid, 0, std::to_string(order));
        ASSERT_GT(row, 0);
        clickCell(list.grid, 2, row, 0, true);
        EXPECT_EQ(list.modalResult(), mrOk);
    });
    queueRun<TSRForm>([&](TSRForm& form) {
        EXPECT_EQ(form.employee.text(), "店員E");
        form.selectSOButton.click();
        EXPECT_FALSE(orderOpened);
        EXPECT_EQ(form.soId.text(), "88");
        EXPECT_TRUE(form.soId.readOnly());
        EXPECT_EQ(form.branch.text(), "A店");
        EXPECT_EQ(form.customer.text(), "O'Neil");
        EXPECT_EQ(form.customerId.text(), "91234567");
        EXPECT_EQ(form.customerRemark.line(0), "熟客");
        EXPECT_EQ(form.soQuantity.text(), "4");
        EXPECT_EQ(form.soAmount.text(), "90.00");
        EXPECT_EQ(column(form.grid, TSRForm::productIdColumn), (Texts{"X01", "W01"}));
        EXPECT_EQ(column(form.grid, TSRForm::soldColumn), (Texts{"3", "1"}));
        // A line's price is its fee: a unit comes back at the fee shared over the quantity.
        EXPECT_EQ(column(form.grid, TSRForm::priceColumn), (Texts{"20.00", "30.00"}));
        EXPECT_EQ(column(form.grid, TSRForm::amountColumn), (Texts{"60.00", "30.00"}));
        EXPECT_EQ(column(form.grid, TSRForm::returnColumn), (Texts{"0", "0"}));
        scan(form, "4890111");
        scan(form, "4890111");
        EXPECT_EQ(column(form.grid, TSRForm::returnColumn), (Texts{"2", "0"}));
        EXPECT_EQ(form.totalQuantity.text(), "2");
        EXPECT_EQ(form.totalAmount.text(), "40");
        EXPECT_EQ(form.refund.text(), "40");
        form.refund.setText("50");
        sendKey(form, vkF3);
        EXPECT_EQ(form.modalResult(), mrYes);
    });
    answerYes = true;
    std::string number;
    script<TSRListForm>([&](TSRListForm& list) {
        EXPECT_EQ(list.branch.text(), "所有");
        EXPECT_TRUE(list.branch.enabled());
        sendKey(list, vkF2);
        int row = rowWith(list.grid, 2, "R3");
        ASSERT_GT(row, 0);
        number = list.grid.cell(2, row);
        EXPECT_EQ(list.grid.cell(3, row), "O'Neil");
        EXPECT_EQ(list.grid.cell(4, row), "88");
        EXPECT_EQ(list.grid.cell(6, row), "2");
        EXPECT_EQ(list.grid.cell(7, row), "50");
        EXPECT_FALSE(list.totalText.caption().empty());
        EXPECT_EQ(stockOf(chain.x), (MovementStock{5, 2, 7, 6}));
        Branch a = branchRecord(chain.branchA);
        EXPECT_DOUBLE_EQ(a.cash, -50);
        EXPECT_EQ(a.srId, 4);

        // No more than was sold comes back: one X is left, and a cancelled order or one of another branch
        // (its number looked up in every branch) takes nothing back.
        queueRun<TSRForm>([&](TSRForm& form) {
            enter(form.soId, "89");
            enter(form.soId, "90");
            EXPECT_EQ(messages, (Texts{"洗衣單已注銷, 不能退貨.", "只能在銷售分店退貨."}));
            EXPECT_FALSE(form.soId.readOnly());
            EXPECT_EQ(form.grid.rowCount(), 1);
            messages.clear();
            enter(form.soId, "88");
            EXPECT_EQ(column(form.grid, TSRForm::returnedColumn), (Texts{"2", "0"}));
            typeIn(form, 1, "2");
            EXPECT_EQ(messages, Texts{"退貨數量太大."});
            typeIn(form, 1, "0");
            // A second click on a line returns what is left of it, a third none.
            clickCell(form.grid, TSRForm::nameColumn, 1);
            clickCell(form.grid, TSRForm::nameColumn, 1);
            EXPECT_EQ(form.grid.cell(TSRForm::returnColumn, 1), "1");
            clickCell(form.grid, TSRForm::nameColumn, 1);
            EXPECT_EQ(form.grid.cell(TSRForm::returnColumn, 1), "0");
            sendKey(form, vkF2);
            EXPECT_EQ(messages, (Texts{"退貨數量太大.", "請先輸入貨品."}));
            messages.clear();
        });
        sendKey(list, vkF2);

        // Deleted, the goods and the refund go back.
        selectRow(list.grid, row);
        sendKey(list, vkF4);
        EXPECT_EQ(messages, Texts{"刪除退貨編號'R3'?"});
        EXPECT_EQ(rowWith(list.grid, 2, "R3"), -1);
        EXPECT_EQ(stockOf(chain.x), (MovementStock{5, 0, 5, 6}));
        EXPECT_DOUBLE_EQ(branchRecord(chain.branchA).cash, 0);
    });
    fromSettingsMenu(openReturns);
    EXPECT_EQ(number, "R3");

    // Printed once, after the server took it: the refund differs from the goods' amount.
    Texts jobs = cups.capturedJobs("Counter", 1);
    ASSERT_EQ(jobs.size(), 1u);
    std::string pdf = top.file("return.pdf");
    testsupport::writeFileBytes(pdf, jobs[0]);
    std::string text = pdfText(pdf);
    for (const char* part : {"O'Neil", "R3", "X01", "貨品X", "退貨", "總額:", "40", "實額:", "50"})
        EXPECT_TRUE(contains(text, part)) << part;
}

// An order chosen with "選擇" is the clerk's work as much as a number typed: Esc asks before the return is
// dropped, and "否" keeps it.
TEST_F(ReturnTest, AnOrderChosenFromTheListIsNotDroppedWithoutAQuestion)
{
    open("E", "PW");
    const int32_t order = chain.order;
    queueRun<TSOListForm>([order](TSOListForm& list) {
        int row = rowWith(list.grid, 0, std::to_string(order));
        ASSERT_GT(row, 0);
        clickCell(list.grid, 2, row, 0, true);
    });
    queueRun<TSRForm>([&](TSRForm& form) {
        form.selectSOButton.click();
        EXPECT_EQ(form.soId.text(), "88");
        escAsksBeforeLeaving(form);
    });
    script<TSRListForm>([](TSRListForm& list) { sendKey(list, vkF2); });
    fromSettingsMenu(openReturns);
    EXPECT_TRUE(queued.empty());
}

TEST_F(ReturnTest, AStoredReturnShowsItsLinesToAnEmployeeOfAnyBranchAndIsFoundByItsCustomer)
{
    chain.storedReturn = true;
    testsupport::PrivateCups& cups = testsupport::PrivateCups::instance();
    cups.addCaptureQueue("Counter", true);
    open("ADMIN", "PAVOK");
    Texts shown;
    queueRun<TSRForm>([&](TSRForm& form) {
        shown = {form.grid.cell(TSRForm::productIdColumn, 1), form.grid.cell(TSRForm::returnedColumn, 1),
                 form.grid.cell(TSRForm::returnColumn, 1), form.refund.text(), form.totalAmount.text(),
                 form.customer.text()};
        // A refund equal to the goods' amount, in the decimals or whole, prints no "實額:" line.
        form.refund.setText("40.00");
        form.printActionExecute();
        EXPECT_FALSE(form.saveButton.visible());
        EXPECT_FALSE(form.savePrintButton.visible());
        EXPECT_TRUE(form.printButton.visible());
        EXPECT_FALSE(form.refund.enabled());
        EXPECT_EQ(form.cancelButton.caption(), "退出");
        EXPECT_TRUE(form.selectSOButton.visible());
        EXPECT_FALSE(form.barcode.visible());
    });
    script<TSRListForm>([&](TSRListForm& list) {
        ASSERT_EQ(list.grid.rowCount(), 2);
        EXPECT_EQ(list.grid.cell(2, 1), "R3");
        list.gridDblClick(2, 1);
        // The stored refund in the decimals, the goods' amount whole.
        EXPECT_EQ(shown, (Texts{"X01", "0", "2", "50.00", "40", "O'Neil"}));
        Texts jobs = cups.capturedJobs("Counter", 1);
        ASSERT_EQ(jobs.size(), 1u);
        std::string pdf = top.file("reprint.pdf");
        testsupport::writeFileBytes(pdf, jobs[0]);
        std::string text = pdfText(pdf);
        EXPECT_TRUE(contains(text, "總額:"));
        EXPECT_FALSE(contains(text, "實額:"));

        const struct {
            TEdit& field;
            const char* typed;
            const char* total;
        } searches[] = {
            {list.customer, "O'Neil", "總數: 1"}, {list.customer, "Smith", "總數: 0"},
            {list.soId, "88", "總數: 1"},        {list.soId, "88 or id>0", "總數: 0"},
            {list.productName, "貨品X", "總數: 1"},
        };
        for (const auto& s : searches) {
            enter(s.field, s.typed);
            EXPECT_EQ(list.totalRecord.caption(), s.total) << s.typed;
            // A search without a return shows no totals.
            EXPECT_EQ(list.totalText.caption().empty(), std::string(s.total) == "總數: 0") << s.typed;
        }

        // An employee of every branch takes back what any branch sold.
        queueRun<TSRForm>([&](TSRForm& form) {
            enter(form.soId, "88");
            EXPECT_GT(form.grid.rowCount(), 1);
        });
        sendKey(list, vkF2);
        EXPECT_TRUE(messages.empty()) << messages.front();
    });
    fromSettingsMenu(openReturns);
}

}  // namespace
