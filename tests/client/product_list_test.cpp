// The product list against the server program: its pages and searches, the picker of other forms, the
// rights of "貨品管理 F4", and its categories and branches refilled from the settings menu.
#include <gtest/gtest.h>

#include "client/codes/product_category_form.h"
#include "client/codes/product_category_list_form.h"
#include "client/shell/list_form.h"
#include "client/shell/print_preview_form.h"
#include "client/shell/server_connection.h"
#include "client/shell/session.h"
#include "client/shell/setting_form.h"
#include "client/shell/shell_windows.h"
#include "engine/net/connection.h"
#include "platform/big5.h"
#include "platform/ui/ui_script.h"
#include "tables/office.h"
#include "tests/client/product_fixture.h"
#include "tests/support/pdf_text.h"

namespace {

// Types into the field and presses Enter as the keyboard would.
void enterText(TEdit& field, const std::string& text)
{
    // The keys are sent to the form, not to the field, so the field must have the focus before the
    // typing starts.
    field.setFocus();
    // Emptied first, so that a text left by an earlier search does not mix with the typed one.
    field.setText("");
    typeText(*field.form(), text);
    sendKey(*field.form(), vkReturn);
}

using ProductListTest = ProductTest;

// One showing of the list goes through paging, the ranking of the search fields, categories and
// branch prices. The steps build on each other: a field left filled would decide the next search,
// so each part clears what it used.
TEST_F(ProductListTest, PagesOfTheSearchAndWhatEachFieldFinds)
{
    open("ADMIN", "PAVOK");
    TProductListForm& list = *productListForm;
    // Made at the login with the branches and categories, its first page loaded.
    EXPECT_EQ(list.totalRecord.caption(), "總數: 60");
    EXPECT_EQ(list.displayRecord.caption(), "顯示: 1-25");
    EXPECT_EQ(list.branchList.item(2), "B店");
    EXPECT_EQ(list.category.item(1), "衣物");

    int shows = 0;
    script<TProductListForm>([&](TProductListForm& shown) {
        ++shows;
        EXPECT_TRUE(shown.canSale.visible());
        EXPECT_TRUE(shown.branchPanel.visible());
        EXPECT_FALSE(shown.previousButton.enabled());
        // The pages are turned by button and by key in turn, as both ways must lead to the same
        // place.
        shown.nextButton.click();
        EXPECT_EQ(shown.displayRecord.caption(), "顯示: 26-50");
        sendKey(shown, vkNext);
        EXPECT_EQ(shown.displayRecord.caption(), "顯示: 51-60");
        EXPECT_FALSE(shown.nextButton.enabled());
        // The third page has 60 - 50 = 10 products, and with the titles in row 0 the last of them
        // is in row 10.
        EXPECT_EQ(shown.grid.cell(1, 10), "P060");
        sendKey(shown, vkPrior);
        EXPECT_EQ(shown.displayRecord.caption(), "顯示: 26-50");
        shown.previousButton.click();
        EXPECT_EQ(shown.displayRecord.caption(), "顯示: 1-25");
        EXPECT_FALSE(shown.previousButton.enabled());

        // A quote in a name is searched for as typed, and the server answers the next request too.
        enterText(shown.name, "O'NEIL");
        EXPECT_EQ(column(shown.grid, 3), Texts{"O'NEIL 恤衫"});
        enterText(shown.name, "西褲");
        EXPECT_EQ(column(shown.grid, 1), Texts{"P012"});
        shown.name.setText("");

        // A barcode beats a code, a code beats the category, the type and the name.
        shown.category.setItemIndex(2);
        // The leather category, the bag type and the name are set to things no P01 product has
        // together, so finding any shows that the code alone decided.
        shown.categoryChange();
        shown.type.setItemIndex(1);
        shown.name.setText("貨品");
        // Part of a code is enough: "P01" finds P010 to P019, ten products.
        shown.id.setText("P01");
        shown.searchButtonClick();
        EXPECT_EQ(shown.totalRecord.caption(), "總數: 10");
        EXPECT_EQ(shown.grid.cell(1, 1), "P010");
        // The code "P01" is still in its field, and P005 does not match it, so the barcode has
        // overruled it.
        shown.barcode.setText("4890005");
        shown.searchButtonClick();
        EXPECT_EQ(column(shown.grid, 1), Texts{"P005"});
        shown.category.setItemIndex(0);
        shown.categoryChange();
        // Exact unless barcodes are searched by their parts.
        enterText(shown.barcode, "489000");
        EXPECT_EQ(shown.totalRecord.caption(), "總數: 0");
        // With nothing found the range reads from 1 to 0.
        EXPECT_EQ(shown.displayRecord.caption(), "顯示: 1-0");
        // The option is shared by the whole program, so it is put back after the one search that
        // needs it.
        systemOption.barcodeInsert = true;
        enterText(shown.barcode, "489000");
        // 4890001 to 4890009 contain the digits; from 4890010 on the sixth digit is 1.
        EXPECT_EQ(shown.totalRecord.caption(), "總數: 9");
        systemOption.barcodeInsert = false;
        shown.barcode.setText("");
        shown.id.setText("");
        shown.name.setText("");

        // A category lists its first page; Enter in a field goes back to every category and keeps the type.
        shown.nextButton.click();
        shown.category.setItemIndex(1);
        shown.categoryChange();
        // The list was on its second page; a new category has to start again at the first.
        EXPECT_EQ(shown.displayRecord.caption(), "顯示: 1-25");
        // Index 0 of the types is "所有", so the category's own types begin at 1.
        ASSERT_EQ(shown.type.item(1), "恤衫");
        shown.type.setItemIndex(1);
        shown.searchButtonClick();
        // The shirts are the odd numbers from 1 to 59, thirty of them.
        EXPECT_EQ(shown.totalRecord.caption(), "總數: 30");
        enterText(shown.name, "1");
        EXPECT_EQ(shown.category.itemIndex(), 0);
        EXPECT_EQ(shown.type.text(), "恤衫");
        // These are the odd numbers with a 1 somewhere in the name. Without the type kept, "貨品10"
        // or "貨品14" would be among them.
        EXPECT_EQ(column(shown.grid, 1), (Texts{"P001", "P011", "P013", "P015", "P017", "P019", "P021", "P031",
                                                "P041", "P051"}));
        // Unsaleable products come with the tick off; the prices are those of the branch chosen.
        shown.name.setText("");
        shown.category.setItemIndex(2);
        shown.categoryChange();
        // Changing the tick loads the list at once; no search is started here.
        shown.canSale.setChecked(false);
        EXPECT_EQ(column(shown.grid, 1), (Texts{"L001", "L002"}));
        shown.category.setItemIndex(0);
        shown.categoryChange();
        shown.branchList.setItemIndex(2);
        shown.searchButtonClick();
        EXPECT_EQ(shown.grid.cell(4, 1), "0");  // L001 has no line at B
        // L001 and L002 fill the first two rows, so row 3 is P001, at B 1 + 100 = 101 and 1 less
        // for VIP.
        EXPECT_EQ(shown.grid.cell(4, 3), "101.00");
        EXPECT_EQ(shown.grid.cell(5, 3), "100.00");
        shown.branchList.setItemIndex(0);
        sendKey(shown, vkEscape);
    });
    sendKey(*mainForm, vkF4);
    EXPECT_EQ(shows, 1);
    // Afterwards the branch filter goes and only saleable products are listed.
    EXPECT_FALSE(list.branchPanel.visible());
    // The tick had been taken off above, so closing the list has set it again.
    EXPECT_TRUE(list.canSale.checked());
    EXPECT_TRUE(messages.empty());
}

// Another window turns the list into a picker by hiding its action panel before showing it. The
// result is read from the grid after the form has closed: the selected rows after a multiple
// choice, the current row after a single one.
TEST_F(ProductListTest, APickerListsSaleableProductsAndGivesEveryRowChosen)
{
    open("ADMIN", "PAVOK");
    TProductListForm& list = *productListForm;
    list.actionPanel.setVisible(false);
    list.actionButton.setVisible(true);
    // The tick is taken off beforehand, which lists all 62 products, to show that the picker goes
    // back to the 60 saleable ones by itself.
    list.canSale.setChecked(false);
    // The picking window names the branch whose prices are shown: P001 costs 101 at B, not 1.
    list.priceBranch = chain.branchB;
    list.searchButtonClick();
    EXPECT_EQ(list.totalRecord.caption(), "總數: 62");
    script<TProductListForm>([&](TProductListForm& shown) {
        EXPECT_FALSE(shown.canSale.visible());
        EXPECT_EQ(shown.totalRecord.caption(), "總數: 60");
        EXPECT_EQ(shown.grid.cell(4, 1), "101.00");
        // No record action in a picker.
        sendKey(shown, vkF2);
        // The handlers are called directly, past any hidden button, so they have to refuse on
        // their own.
        shown.deleteActionExecute();
        shown.copyButtonClick();
        EXPECT_EQ(pendingModalScripts(), 0);
        clickCell(shown.grid, 1, 1);
        clickCell(shown.grid, 1, 3, ssCtrl);
        // Ctrl adds a row to the choice and a second Ctrl click takes it out again, so P004 is
        // gone and P001 and P003 remain.
        clickCell(shown.grid, 1, 4, ssCtrl);
        clickCell(shown.grid, 1, 4, ssCtrl);
        shown.actionButton.click();
    });
    ASSERT_EQ(list.showModal(), mrOk);
    ASSERT_EQ(list.grid.selectedRowCount(), 2);
    EXPECT_EQ(list.grid.cell(1, list.grid.selectedRow(0)), "P001");
    EXPECT_EQ(list.grid.cell(1, list.grid.selectedRow(1)), "P003");
    EXPECT_TRUE(messages.empty());

    // With nothing chosen "多項選擇" does nothing; Enter on a row picks it.
    scripts.clear();
    script<TProductListForm>([&](TProductListForm& shown) {
        // The rows chosen in the showing before may still be selected, and the button would then
        // accept them.
        shown.grid.clearRowSelect();
        shown.actionButton.click();
        // The result is still unset, so the form stays open for the next step.
        EXPECT_EQ(shown.modalResult(), mrNone);
        clickCell(shown.grid, 1, 2);
        sendKey(shown, vkReturn);
    });
    ASSERT_EQ(list.showModal(), mrOk);
    EXPECT_EQ(list.grid.cell(1, list.grid.row()), "P002");
}

// The one product list serves every window: a category and type chosen while it is shown (or by a window
// for its own loads) filter that use alone; the next window to load it finds "所有" in both.
TEST_F(ProductListTest, ACategoryChosenForOneUseIsNoFilterOfTheNext)
{
    open("ADMIN", "PAVOK");
    TProductListForm& list = *productListForm;
    list.actionPanel.setVisible(false);
    list.searchButtonClick();
    std::string all = list.totalRecord.caption();
    std::string ofCategory;
    script<TProductListForm>([&](TProductListForm& shown) {
        // The products of this category are not saleable, so with the tick on it lists none,
        // clearly different from the total of 60.
        shown.category.setItemIndex(2);
        shown.categoryChange();
        ofCategory = shown.totalRecord.caption();
        // Its own loads keep it.
        shown.nextActionExecute();
        // Called while the form is shown, the same loadList has to leave the chosen category
        // alone.
        shown.loadList();
        EXPECT_EQ(shown.category.itemIndex(), 2);
        EXPECT_EQ(shown.totalRecord.caption(), ofCategory);
        sendKey(shown, vkEscape);
    });
    list.showModal();
    EXPECT_NE(ofCategory, all);
    // Another window's lookup.
    list.name.setText("");
    // A window that loads the list itself sets the offset first, or it would get a later page of
    // its own search.
    list.offset = 0;
    list.loadList();
    EXPECT_EQ(list.category.itemIndex(), 0);
    EXPECT_EQ(list.type.itemIndex(), 0);
    // The types of the earlier category are gone too; what is left is the single "所有".
    EXPECT_EQ(list.type.itemCount(), 1);
    EXPECT_EQ(list.totalRecord.caption(), all);
}

TEST_F(ProductListTest, OpeningTheListAloneGivesNoRightToChangeProducts)
{
    open("CLERK", "PW");
    // Without this right F4 would open nothing and the checks inside the scripts would not run at
    // all.
    ASSERT_TRUE(mainForm->productAction.enabled());
    int dialogs = 0;
    script<TProductForm>([&](TProductForm& dialog) {
        ++dialogs;
        EXPECT_EQ(dialog.id.text(), "P001");
        EXPECT_FALSE(dialog.saveAction.enabled());
        // The clerk has no cost right, so the purchase price is not shown.
        EXPECT_FALSE(dialog.purchaseCost.visible());
        sendKey(dialog, vkF2);
        EXPECT_EQ(dialog.modalResult(), mrNone);
    });
    script<TProductListForm>([&](TProductListForm& shown) {
        // The clerk's own branch, fixed.
        EXPECT_EQ(shown.branchList.text(), "A店");
        EXPECT_FALSE(shown.branchList.enabled());
        for (TButton* off : {&shown.insertButton, &shown.deleteButton, &shown.copyButton, &shown.ImportButton,
                             &shown.importNameButton})
            EXPECT_FALSE(off->enabled()) << off->caption();
        EXPECT_FALSE(shown.updateAction.enabled());
        EXPECT_TRUE(shown.exportButton.enabled());
        EXPECT_TRUE(shown.printButton.enabled());
        // Keys and handlers are tried as well as the buttons, because a greyed button alone would
        // not stop a call that comes another way.
        sendKey(shown, vkF2);
        sendKey(shown, vkF3);
        shown.copyButtonClick();
        shown.ImportButtonClick();
        shown.importNameButtonClick();
        EXPECT_EQ(dialogs, 0);
        // A double-click shows the product without saving it.
        clickCell(shown.grid, 1, 1, 0, true);
        // This counts the dialogs: the five refused actions opened none and the double-click
        // opened one.
        EXPECT_EQ(dialogs, 1);
        sendKey(shown, vkEscape);
    });
    sendKey(*mainForm, vkF4);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ProductListTest, PrintingShowsThePageOfThePages)
{
    open("ADMIN", "PAVOK");
    TProductListForm& list = *productListForm;
    std::string pdf = top.file("products.pdf");
    script<TPrintPreviewForm>([&](TPrintPreviewForm& preview) {
        EXPECT_EQ(preview.titleText(0), "貨品列表");
        EXPECT_EQ(preview.titleText(1), "類別: 所有");
        EXPECT_EQ(preview.titleText(2), "頁: 2/3");
        preview.GmPreview1.pdfFileName = pdf;
        preview.printAll();
    });
    // Turning to the second page first shows that the page on view is printed and not the first
    // one.
    list.nextActionExecute();
    list.printButtonClick();
    // A4 is 595 by 842 points, so the wider side first means the sheet lies across.
    EXPECT_EQ(testsupport::pdfInfo(pdf, "Page size:"), "842 x 595 pts (A4)");
    // The text of the PDF comes as UTF-8 and is turned into Big5 to compare with the texts below.
    std::string text = utf8ToBig5(testsupport::pdfPageText(pdf, 1));
    // The second page runs from P026 to P050. At A, 49.00 is the price of P049 and the VIP price
    // of P050.
    for (const char* part : {"貨品列表", "頁: 2/3", "P026", "貨品50", "49.00"})
        EXPECT_TRUE(text.find(part) != std::string::npos) << part;
}

TEST_F(ProductListTest, TheSettingsMenuRefillsCategoriesAndBranches)
{
    open("ADMIN", "PAVOK");
    TProductListForm& list = *productListForm;
    // A branch list of its own, adding a branch on the server.
    shellWindows().branchList = [](TForm&, WWWconnection& connection) {
        Branch branch{};
        branch.name = "C店";
        branch.id = "";
        // A request is built in this order: the class name, the packed record, then the command
        // that sends it.
        connection.appendString("Branch");
        branch.pack(connection);
        connection.sendCommand(insertCommand);
        // The answer is not used but has to be taken off the connection before the next request
        // goes out.
        connection.receiveMessage();
    };
    // The forms open one inside the other, from the settings menu to the category list to the
    // category dialog, and each is served by the script for its kind, whatever the order they were
    // written in.
    script<TProductCategoryForm>([](TProductCategoryForm& dialog) {
        dialog.name.setText("乾洗");
        sendKey(dialog, vkF2);
    });
    script<TProductCategoryListForm>([](TProductCategoryListForm& categories) {
        sendKey(categories, vkF2);
        sendKey(categories, vkEscape);
    });
    script<TSettingForm>([&](TSettingForm& menu) {
        // Products picked from the settings' windows are not changed there.
        EXPECT_FALSE(list.actionPanel.visible());
        menu.productCategoryButton.click();
        // Enabled by hand so that the click is sure to reach the branch window put in above.
        menu.branchButton.setEnabled(true);
        menu.branchButton.click();
        sendKey(menu, vkEscape);
    });
    mainForm->settingAction.execute();
    ASSERT_EQ(list.category.itemCount(), 4);
    EXPECT_EQ(list.category.item(3), "乾洗");
    EXPECT_EQ(list.category.itemIndex(), 0);
    // The oids leave out the "所有" entry, so entry n of the box belongs to oid n - 1: "乾洗" is entry
    // 3 and oid 2.
    EXPECT_EQ(list.categoryOids.length(), 3u);
    ASSERT_EQ(list.branchList.itemCount(), 4);
    EXPECT_EQ(list.branchList.item(3), "C店");
    EXPECT_EQ(branchIds.length(), 3u);
}

// With the option on, a search by barcode that finds few products changes the grid to big rows for
// touching. The ordinary layout has to return with the next longer result.
TEST_F(ProductListTest, AFewProductsOfOneBarcodeArePickedByTouch)
{
    open("ADMIN", "PAVOK");
    systemOption.sameBarcode = true;
    TProductListForm& list = *productListForm;
    list.actionPanel.setVisible(false);
    list.barcode.setText("4890012");
    list.searchButtonClick();
    // Name and price alone, in big rows.
    Texts widths;
    for (int col = 0; col < 6; ++col)
        widths.push_back(std::to_string(list.grid.colWidth(col)));
    // A width of 0 hides a column; the name in column 3 and the price in column 4 are what remains
    // to be read.
    EXPECT_EQ(widths, (Texts{"1", "0", "0", "400", "150", "0"}));
    EXPECT_EQ(list.grid.rowHeight(1), 50);
    // One click is enough here, with neither Enter nor a double-click.
    script<TProductListForm>([](TProductListForm& shown) { clickCell(shown.grid, 3, 1); });
    EXPECT_EQ(list.showModal(), mrOk);
    // The pick has emptied the barcode, so the search that follows finds many products again.
    EXPECT_EQ(list.barcode.text(), "");
    // More products: the widths they had.
    list.searchButtonClick();
    widths.clear();
    for (int col = 0; col < 6; ++col)
        widths.push_back(std::to_string(list.grid.colWidth(col)));
    EXPECT_EQ(widths, (Texts{"1", "120", "100", "300", "100", "100"}));
    EXPECT_EQ(list.grid.rowHeight(1), 21);
}

TEST_F(ProductListTest, ColumnWidthsAreKeptFromOneRunToTheNext)
{
    open("ADMIN", "PAVOK");
    productListForm->grid.setColWidth(3, 250);
    // Ctrl+R asks first.
    script<TProductListForm>([](TProductListForm& list) {
        // No yes has been given, so the question counts as refused and the width of 250 has to
        // survive.
        sendKey(list, 'R', ssCtrl);
        sendKey(list, vkEscape);
    });
    sendKey(*mainForm, vkF4);
    EXPECT_EQ(messages, Texts{"還原每列的闊度嗎?"});
    // Ending the program frees the list, so the reference taken after the new login must be a
    // fresh one.
    endProgram();
    EXPECT_EQ(productListForm, nullptr);

    logIn("ADMIN", "PAVOK");
    mainForm->Timer1.setEnabled(false);
    TProductListForm& list = *productListForm;
    EXPECT_EQ(list.grid.colWidth(3), 250);
    answerYes = true;
    list.resetColWidthActionExecute();
    Texts widths;
    for (int col = 0; col < 6; ++col)
        widths.push_back(std::to_string(list.grid.colWidth(col)));
    // The reset brings fixed widths of its own, narrower than the ones the touch test finds in an
    // unchanged list.
    EXPECT_EQ(widths, (Texts{"1", "100", "90", "210", "50", "50"}));
}

TEST_F(ProductListTest, TheCheckListOpensAProductWithoutItsNeighbours)
{
    open("ADMIN", "PAVOK");
    TListForm check(mainForm.get());
    check.productMode = 1;
    check.grid.setColCount(4);
    check.grid.setRowCount(2);
    // The check list keeps the product's oid in column 0, as the product list does; index 6 is
    // P007.
    check.grid.setCell(0, 1, std::to_string(chain.products[6]));
    check.grid.setCell(2, 1, "O'NEIL 恤衫");
    int dialogs = 0;
    script<TProductForm>([&](TProductForm& dialog) {
        ++dialogs;
        EXPECT_EQ(dialog.id.text(), "P007");
        EXPECT_FALSE(dialog.previousButton.visible());
        EXPECT_FALSE(dialog.nextButton.visible());
        sendKey(dialog, vkEscape);
    });
    // Column 1 opens nothing; the product opens from column 2, where its name is.
    check.gridDblClick(1, 1);
    EXPECT_EQ(dialogs, 0);
    check.gridDblClick(2, 1);
    EXPECT_EQ(dialogs, 1);
}

TEST_F(ProductListTest, WithQuickShowASingleProductFoundOpensForChange)
{
    open("ADMIN", "PAVOK");
    systemOption.quickShow = true;
    Texts opened;
    script<TProductForm>([&](TProductForm& dialog) {
        opened.push_back(dialog.id.text());
        sendKey(dialog, vkEscape);
    });
    script<TProductListForm>([](TProductListForm& list) {
        // "西褲" is the name of P012 alone and opens it, while "貨品1" is also part of "貨品10" and
        // others, so that search just lists them.
        enterText(list.name, "西褲");
        enterText(list.name, "貨品1");
        sendKey(list, vkEscape);
    });
    sendKey(*mainForm, vkF4);
    EXPECT_EQ(opened, Texts{"P012"});
    // A picker only picks.
    TProductListForm& list = *productListForm;
    list.actionPanel.setVisible(false);
    list.name.setText("西褲");
    list.searchButtonClick();
    // The dialog's script is still in place and would have noted a second code if the picker had
    // opened the product.
    EXPECT_EQ(opened.size(), 1u);
}

}  // namespace
