/*
 * Builds the settings menu and runs what has to follow when one of its windows closes. The
 * constructor ties each button to an opener from shellWindows(). A click runs the opener with this
 * form as owner and, once it returns, an optional method that refreshes what the window may have
 * changed. The label layout and the system options have handlers of their own, because their
 * openers also exchange a record: the first is stored in the local database, the second on the
 * server.
 */
#include "client/shell/setting_form.h"

#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/help_pages.h"
#include "client/shell/local_database.h"
#include "client/shell/main_form.h"
#include "client/shell/server_connection.h"
#include "client/shell/session.h"
#include "client/shell/shell_windows.h"
#include "engine/query/typed_cursor.h"
#include "helpers/dialogs.h"
#include "tables/print_layout.h"

// Members are built in the order of their declaration, so ActionList1 must stay declared before
// helpAction and exitAction, which take it in their constructors.
TSettingForm::TSettingForm(TForm* owner)
    : TForm(owner), employeeButton(*this), productCategoryButton(*this), branchButton(*this), reportButton(*this),
      customerCategoryButton(*this), paymentButton(*this), expenseButton(*this), receiptButton(*this),
      barcodeButton(*this), aExpenseCatButton(*this), aExpenseButton(*this), optionButton(*this), XiButton3(*this),
      XiButton4(*this), XiButton5(*this), XiButton6(*this), soButton(*this), statusButton(*this), XiButton7(*this),
      coloriButton(*this), brandButton(*this), instructionButton(*this), partButton(*this), XiButton8(*this),
      XiButton9(*this), XiButton10(*this), stockButton(*this), srButton(*this), discountButton(*this), helpButton(*this),
      closeButton(*this), ActionList1(*this), helpAction(ActionList1), exitAction(ActionList1)
{
    setBorderStyle(bsDialog);
    setPosition(poScreenCenter);
    setCaption("進階設定");
    setFontName("新細明體");
    setFontHeight(16);
    setClientWidth(820);
    setClientHeight(508);

    TShellWindows& windows = shellWindows();
    // Opens a window of another part with this menu as owner; the button is usable when the part is there.
    auto opens = [this](TButton& button, TWindowOpener& opener, void (TSettingForm::*after)() = nullptr) {
        // This looks only at whether an opener is installed, once, while the form is built.
        // Openers must therefore be installed before the menu is created; calling an empty
        // std::function would throw.
        button.setEnabled(bool(opener));
        // The opener is captured by reference, which holds because shellWindows() returns a static
        // object. `connection` is read at the click, not here, where it is still null.
        button.OnClick = [this, &opener, after] {
            opener(*this, *connection);
            if (after)
                (this->*after)();
        };
    };
    // The third argument runs after the window has closed, so these methods see the state the
    // window left behind, despite their names ending in Click.
    opens(employeeButton, windows.employeeList, &TSettingForm::employeeButtonClick);
    opens(productCategoryButton, windows.productCategoryList, &TSettingForm::productCategoryButtonClick);
    opens(branchButton, windows.branchList, &TSettingForm::branchButtonClick);
    opens(reportButton, windows.report);
    opens(customerCategoryButton, windows.customerCategoryList);
    opens(paymentButton, windows.paymentMethodList);
    opens(expenseButton, windows.expenseCategoryList);
    opens(receiptButton, windows.receiptSetting, &TSettingForm::receiptButtonClick);
    opens(aExpenseCatButton, windows.aExpenseCategoryList);
    opens(aExpenseButton, windows.aExpenseList);
    opens(XiButton3, windows.surnameList);
    opens(XiButton4, windows.addressList);
    opens(XiButton5, windows.markUseList);
    opens(XiButton6, windows.couponBuyList);
    opens(soButton, windows.soCategoryList);
    opens(statusButton, windows.soStatusList);
    opens(XiButton7, windows.productRemarkList);
    opens(coloriButton, windows.colorList);
    opens(brandButton, windows.brandList);
    opens(instructionButton, windows.instructionList);
    opens(partButton, windows.partList);
    opens(XiButton8, windows.roCategoryList);
    opens(XiButton9, windows.factoryList);
    opens(XiButton10, windows.takeTimeList);
    opens(stockButton, windows.stockList);
    opens(srButton, windows.srList);
    opens(discountButton, windows.discountList);
    // These two openers take more than owner and connection, so they do not fit `opens` and the
    // enabling is repeated by hand.
    barcodeButton.setEnabled(bool(windows.barcodeLayout));
    barcodeButton.OnClick = [this] { barcodeButtonClick(); };
    optionButton.setEnabled(bool(windows.systemOptions));
    optionButton.OnClick = [this] { optionButtonClick(); };

    setActions(*this, {
        {helpAction, "說明 F1", vkF1, &TSettingForm::helpActionExecute},
        {exitAction, "退出 Esc", vkEscape, &TSettingForm::exitActionExecute},
    });
    helpButton.setAction(&helpAction);
    closeButton.setAction(&exitAction);

    // Five columns of buttons; help and close end the row after the last.
    const TButtonGrid grid{20, 20, 5, 160, 68, 150, 56};
    // The order of this list decides the place of a button on the form, independent of the order
    // of declaration.
    int next = placeButtonGrid(grid, {
        {employeeButton, "員工管理"},
        {productCategoryButton, "貨品類別"},
        {branchButton, "分店管理"},
        {reportButton, "報表"},
        {customerCategoryButton, "客戶類別"},
        {paymentButton, "付款方式"},
        {expenseButton, "支出類別"},
        {receiptButton, "收據和收銀機設定"},
        {barcodeButton, "條碼設定"},
        {aExpenseCatButton, "進階支出類別"},
        {aExpenseButton, "進階支出管理"},
        {optionButton, "系統選項"},
        {XiButton3, "姓氏設定"},
        {XiButton4, "地址設定"},
        {XiButton5, "積分使用設定"},
        {XiButton6, "儲值購買設定"},
        {soButton, "取貨方式"},
        {statusButton, "銷售備註"},
        {XiButton7, "貨品備註"},
        {coloriButton, "顏色管理"},
        {brandButton, "牌子管理"},
        {instructionButton, "洗衣指示管理"},
        {partButton, "配件管理"},
        {XiButton8, "收衫地點"},
        {XiButton9, "工場設定"},
        {XiButton10, "取衣時間"},
        {stockButton, "庫存調整"},
        {discountButton, "優惠設定"},
        {srButton, "退貨管理"},
    });
    // The division rounds down to the start of a row and 3 picks its fourth column. With `next` at
    // 29, (29 + 1) / 5 * 5 + 3 is 33, so help and close take cells 33 and 34. The 1 moves them a
    // row down once cell 33 is taken: with `next` at 34 the result is 38. The client height would
    // have to grow for that row.
    placeButtonGrid(grid, {{helpButton}, {closeButton}}, (next + 1) / grid.columns * grid.columns + 3);
}

void TSettingForm::productCategoryButtonClick()
{
    // The hook may be empty when no product list is installed, so it is tested before the call.
    if (const auto& categoriesChanged = shellWindows().productListHooks.categoriesChanged)
        categoriesChanged();
}

void TSettingForm::employeeButtonClick()
{
    // Both conditions are needed: a right alone must not enable a button whose opener is empty.
    // Rights 8 and 9 are the bits 256 and 512 of the `permission` mask.
    employeeButton.setEnabled(bool(shellWindows().employeeList) && hasRight(loginEmployee.permission, 8));
    reportButton.setEnabled(bool(shellWindows().report) && hasRight(loginEmployee.permission, 9));
}

void TSettingForm::branchButtonClick()
{
    // The main window's list is loaded first, because branchesChanged takes the branches from it;
    // the other way round the product list would show the old ones.
    MainForm->loadBranchList();
    if (const auto& branchesChanged = shellWindows().productListHooks.branchesChanged)
        branchesChanged();
    MainForm->loadCompanyName();
}

void TSettingForm::receiptButtonClick()
{
    if (MainForm != nullptr)
        MainForm->loadCompanyName();
}

void TSettingForm::barcodeButtonClick()
{
    dbCursor<BarcodeSetup> layouts(dbCursorForUpdate);
    bool stored = layouts.selectAll() != 0;
    BarcodeSetup fresh{};
    // `layout` refers either to the cursor's current record or to the local one, so the window
    // edits in place and update() or insert() stores what it wrote.
    BarcodeSetup& layout = stored ? *layouts.get() : fresh;
    // No test for an empty opener is needed here, since the constructor disables the button
    // without one.
    shellWindows().barcodeLayout(*this, *connection, layout, stored);
    // Both counts must be positive. A layout of 3 rows and 0 columns gets the message, and neither
    // update nor insert runs.
    if (layout.row > 0 && layout.col > 0) {
        if (stored)
            layouts.update();
        else
            insert(layout);
    } else {
        showMessageBox("行列數量錯誤, 不能更改.", this);
    }
    // Reached on both paths, so the transaction of the update cursor also ends after a refused
    // layout.
    localDatabase.commit();
}

void TSettingForm::optionButtonClick()
{
    WWWconnection& con = *connection;
    // The edit works on a local copy, so cancelling or a refusal by the server leaves the
    // session's systemOption untouched.
    SystemOption options;
    // The status must be read before unpack, because the record follows it in the reply. The
    // options are requested with key 0, and the update below sends the same key.
    if (requestRecord(con, "SystemOption", 0) != statusDone || !options.unpack(con))
        return;
    if (!shellWindows().systemOptions(*this, con, options))
        return;
    // The update carries the table name, the key and then the packed record, in this order; its
    // reply starts with the status read below.
    con.appendString("SystemOption");
    con.appendInt4(0);
    options.pack(con);
    con.sendCommand(updateCommand);
    con.receiveMessage();
    // The session acts on the options the server holds.
    if (con.readInt4() == statusDone)
        systemOption = options;
    else
        showMessageBox("不能更改.", this);
}

void TSettingForm::helpActionExecute() { openHelpPage("setting.htm"); }
void TSettingForm::exitActionExecute() { setModalResult(mrCancel); }
