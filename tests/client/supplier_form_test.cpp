// The supplier form as "供應商管理" opens it against the server program: a supplier added with its code
// trimmed, its address from the address picker and its contact from the surname palette, payment days
// checked before anything is sent; changed, with its list row rewritten and its goods-in report opened.
#include <gtest/gtest.h>

#include <array>

#include "client/codes/palette_list_form.h"
#include "client/documents/supplier_list_form.h"
#include "client/products/supplier_form.h"
#include "client/shell/server_connection.h"
#include "client/shell/session.h"
#include "client/shell/shell_windows.h"
#include "platform/ui/ui_script.h"
#include "tables/purchasing.h"
#include "tests/client/purchasing_fixture.h"

namespace {

using namespace purchasing;
using SupplierFormTest = PurchasingTest;

// Nothing runs until the supplier button is clicked at the end; the list's script then opens the
// supplier form twice, first by F2 and then by a double click. One script serves both runs and
// tells them apart by supplierOid, which is 0 for a new supplier.
TEST_F(SupplierFormTest, ASupplierIsAddedAndChangedThroughTheForm)
{
    open("ADMIN", "PAVOK");
    std::array<std::string, 4> preset;
    // Takes the place of the address picker: keeps the lines the form hands over, and returns true
    // to have its own parts accepted.
    shellWindows().pickAddress = [&](TForm&, WWWconnection&, const std::array<std::string, 4>& lines,
                                     std::array<std::string, 5>& picked) {
        preset = lines;
        // Five parts go into four address lines, the last two joined: "10" and "F" become "10F".
        picked = {"A", "B", "C", "10", "F"};
        return true;
    };
    std::vector<std::string> reports;
    shellWindows().supplierReport = [&](TForm&, WWWconnection&, int32_t oid, const std::string& name) {
        reports.push_back(std::to_string(oid) + ":" + name);
    };
    // Runs when the form's XiButton1 is clicked. The palette starts from the contact already
    // typed, and its changed text goes back into the form.
    script<TSurnameListForm>([](TSurnameListForm& palette) {
        EXPECT_FALSE(palette.actionPanel.visible());
        EXPECT_EQ(palette.chinese.text(), "陳");
        palette.chinese.setText("陳生");
        palette.XiButton2.click();
    });
    int32_t added = 0;
    script<TSupplierForm>([&](TSupplierForm& form) {
        if (form.supplierOid == 0) {
            EXPECT_FALSE(form.supplierReport.visible());
            EXPECT_EQ(form.payDay.text(), "0");
            form.id.setText(" s01 ");
            form.name.setText("新供應");
            form.address1.setText("舊地址");
            form.addButton.click();
            EXPECT_EQ(preset[0], "舊地址");
            EXPECT_EQ(form.address1.text(), "A");
            EXPECT_EQ(form.address2.text(), "B");
            EXPECT_EQ(form.address3.text(), "C");
            EXPECT_EQ(form.address4.text(), "10F");
            form.person.setText("陳");
            form.XiButton1.click();
            EXPECT_EQ(form.person.text(), "陳生");

            // 65536 is one more than an unsigned 16-bit number can hold. The form answers with a
            // message and stays open, so the remark can be shortened and the test goes on.
            form.remark.setText(std::string(65536, 'a'));
            sendKey(form, vkF2);
            EXPECT_EQ(messages.back(), "客戶資料太長.");
            form.remark.setText("月結");
            // Not a number, one above the signed byte's limit of 127, and a fraction: each is
            // refused and leaves the form open.
            for (const char* days : {"abc", "128", "3.5"}) {
                form.payDay.setText(days);
                sendKey(form, vkF2);
                EXPECT_EQ(messages.back(), "數值錯誤.") << days;
                EXPECT_EQ(form.modalResult(), mrNone);
            }
            form.payDay.setText("30");
            sendKey(form, vkF2);
            EXPECT_EQ(form.modalResult(), mrOk);
            // The code typed as " s01 " is put in capitals as well as trimmed.
            EXPECT_EQ(form.id.text(), "S01");
            return;
        }
        // The second run, on the stored supplier; its object id is kept for the checks after the
        // forms have closed.
        added = form.supplierOid;
        EXPECT_EQ(form.id.text(), "S01");
        EXPECT_EQ(form.payDay.text(), "30");
        EXPECT_EQ(form.remark.line(0), "月結");
        EXPECT_EQ(form.employee.text(), loginEmployeeName);
        EXPECT_TRUE(form.supplierReport.visible());
        form.supplierReport.click();
        form.email.setText("new@example.com");
        sendKey(form, vkF2);
    });
    script<TSupplierListForm>([&](TSupplierListForm& list) {
        EXPECT_TRUE(list.insertAction.enabled());
        sendKey(list, vkF2);
        // The add form has closed by now, so the new row can be looked up by its code. Row 0 is no
        // match, hence the check before the row is used.
        int row = rowWith(list.grid, 1, "S01");
        ASSERT_GT(row, 0);
        EXPECT_EQ(list.grid.cell(3, row), "陳生");
        selectRow(list.grid, row);
        list.gridDblClick(2, row);
        EXPECT_EQ(list.grid.cell(4, row), "new@example.com");
    });
    mainForm->supplierButton.click();
    // Stays 0 if the second run never came, and then there is no record to ask for.
    ASSERT_NE(added, 0);
    EXPECT_EQ(reports, std::vector<std::string>{std::to_string(added) + ":新供應"});
    // One message for the long remark and three for the payment days; the two good saves add none.
    EXPECT_EQ(messages, (Texts{"客戶資料太長.", "數值錯誤.", "數值錯誤.", "數值錯誤."}));

    WWWconnection& con = mainForm->connection;
    Supplier stored{};
    // Both steps must succeed before the fields are compared, otherwise the checks would read a
    // blank supplier.
    ASSERT_EQ(requestRecord(con, "Supplier", added), statusDone);
    ASSERT_TRUE(stored.unpack(con));
    EXPECT_EQ(std::string(stored.id), "S01");
    EXPECT_EQ(std::string(stored.address4), "10F");
    EXPECT_EQ(std::string(stored.person), "陳生");
    EXPECT_EQ(std::string(stored.email), "new@example.com");
    EXPECT_EQ(stored.payDay, 30);
    // The test never enters an employee; the stored one is whoever is logged in.
    EXPECT_EQ(int32_t(stored.employee.getOid()), loginEmployee.oid);
}

}  // namespace
