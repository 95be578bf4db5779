// The collection list against the server program: a collection turned into a new order for its customer,
// the list printed on landscape pages.
#include <gtest/gtest.h>

#include "client/orders/ro_list_form.h"
#include "client/shell/main_form.h"
#include "client/shell/print_preview_form.h"
#include "engine/query/typed_cursor.h"
#include "platform/big5.h"
#include "platform/ui/ui_script.h"
#include "tables/customers.h"
#include "tables/returns.h"
#include "tests/client/office_fixture.h"
#include "tests/support/pdf_text.h"

namespace {

// Turns a collection into an order and prints the collection list, all within one key press on the
// main window. The collection is written to the tables before log-in; F6 then opens the list,
// whose script checks the row, saves it and presses F10 for the preview. Both scripts must be
// registered before F6, and the results are checked after the windows have closed.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

using ROListTest = OfficeTest;

TEST_F(ROListTest, ACollectionBecomesANewOrderAndTheListPrintsLandscape)
{
    open("CLERK", "PW", [](OfficeChain& c) {
        RO collection{};
        collection.branch = dbReference<Branch>(oid_t(c.branchA));
        collection.category = dbReference<ROCategory>(oid_t(c.marys));
        collection.customer = dbReference<Customer>(oid_t(c.chan));
        collection.employee = dbReference<Employee>(oid_t(c.clerk));
        collection.transDate = todayAt(0, 45);
        collection.description = "收衫";
        insertWithOid(collection);
    });
    std::string pdf = top.file("collections.pdf");
    script<TPrintPreviewForm>([&](TPrintPreviewForm& preview) {
        preview.GmPreview1.pdfFileName = pdf;
        preview.printAll();
    });
    script<TROListForm>([&](TROListForm& list) {
        EXPECT_FALSE(list.branch.enabled());
        EXPECT_EQ(list.category.itemCount(), 3);
        ASSERT_EQ(list.grid.rowCount(), 2);
        const std::vector<std::string> row = {formatDate(todayAt(0, 45)) + " 00:45", "A店", "Mary's", "九龍",
                                              "彌敦道1號", "", "", "陳大文", "91234567"};
        // Column 0 is not compared, so column 1 matches row[0] and column 9 matches row[8].
        for (int col = 1; col < 10; ++col)
            EXPECT_EQ(list.grid.cell(col, 1), row[col - 1]) << col;
        list.uSave.click();
        // The collection stays in the list after its order is opened.
        EXPECT_EQ(list.grid.rowCount(), 2);
        sendKey(list, vkF10);
    });
    sendKey(*mainForm, vkF6);
    EXPECT_EQ(openedWindows, std::vector<std::string>{"newOrder " + std::to_string(chain.chan) + " []"});
    // A4 upright is 595 wide and 842 high; the wider side first means landscape.
    EXPECT_EQ(testsupport::pdfInfo(pdf, "Page size:"), "842 x 595 pts (A4)");
    // The page's text comes as UTF-8 and is converted to Big5 to compare with the literals.
    std::string text = utf8ToBig5(testsupport::pdfPageText(pdf, 1));
    for (const char* part : {"收貨列表", "收衫地點", "電話", "Mary's", "彌敦道1號", "陳大文", "91234567"})
        EXPECT_TRUE(contains(text, part)) << part;
    EXPECT_TRUE(messages.empty());
}

}  // namespace
