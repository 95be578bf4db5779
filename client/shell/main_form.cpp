/*
 * Runs a counter session from login to logout over one connection. The constructor builds the
 * window and queues FormShow, which logs in, sets the rights, opens the local database and
 * downloads what other windows share. A request is appended to the connection piece by piece, sent
 * with a command and answered by one message that is read in the same order, so an exchange must
 * be finished before the next begins. Buttons open windows through the hooks in shellWindows(),
 * while Timer1 polls for messages and notices a lost connection.
 */
#include "client/shell/main_form.h"

#include <unistd.h>

#include <climits>

#include "client/shell/employee_login_form.h"
#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/help_pages.h"
#include "client/shell/local_database.h"
#include "client/shell/password_form.h"
#include "client/shell/server_connection.h"
#include "client/shell/session.h"
#include "client/shell/setting_form.h"
#include "client/shell/shell_windows.h"
#include "client/shell/sms_form.h"
#include "engine/net/socket.h"
#include "engine/query/typed_cursor.h"
#include "helpers/dialogs.h"
#include "helpers/text_trim.h"
#include "tables/local_settings.h"
#include "tables/print_layout.h"

namespace {

// The window's tint while new messages wait to be read.
constexpr TColor newMessagesColor = 0xF0CAA6;

// The normal interval. The shorter ones bring a poll forward, and Timer1Timer sets this one again
// at the end of a completed poll.
constexpr int pollInterval = 30000;
constexpr int firstPollInterval = 1000;
constexpr int messageListPollInterval = 5000;

// Gives the root folder as an empty string, so that appending "/" and a file name yields "/name"
// and not "//name". A failed getcwd also reads as empty.
std::string currentFolder()
{
    char folder[PATH_MAX];
    if (getcwd(folder, sizeof folder) == nullptr)
        return std::string();
    std::string path = folder;
    return path == "/" ? std::string() : path;
}

}  // namespace

// Members are built in the order the class declares them, not in the order written here, so
// ActionList1 must stay declared ahead of the actions that take it.
TMainForm::TMainForm(TForm* owner)
    : TForm(owner), regName(*this), branch(*this), StatusBar1(*this), ActionList1(*this), helpAction(ActionList1),
      quickSaleAction(ActionList1), saleAction(ActionList1), productAction(ActionList1),
      changeStatusAction(ActionList1), roAction(ActionList1), cashAction(ActionList1), expenseAction(ActionList1),
      customerAction(ActionList1), settingAction(ActionList1), exitAction(ActionList1), quickSaleButton(*this),
      saleButton(*this), productButton(*this), changeStatusButton(*this), roButton(*this), cashButton(*this),
      expenseButton(*this), customerButton(*this), branchButton(*this), empMsgButton(*this), touchButton(*this),
      settingButton(*this), supplierButton(*this), purchaseButton(*this), poButton(*this), shiftButton(*this),
      reconnectButton(*this), passwordButton(*this), helpButton(*this), exitButton(*this)
{
    programDir = currentFolder();
    setPosition(poScreenCenter);
    setBounds(0, 0, 800, 600);
    setFontName("新細明體");
    setFontHeight(16);
    // The caption constant leaves its bracket open, and the version closes it: version 7 gives
    // "(2018.7)" at the end of the title.
    std::string title = mainFormCaption;
    title += "." + std::to_string(clientVersion) + ")";
    setCaption(title);

    // The timer stays off until startSession, because a poll needs a logged-in connection and the
    // employee's oid.
    Timer1.setInterval(pollInterval);
    Timer1.setEnabled(false);
    Timer1.OnTimer = [this] { Timer1Timer(); };

    placeControls({{regName, 0, 20, 792, 40}});
    regName.setAlignment(taCenter);
    regName.setFontBold(true);
    regName.setFontHeight(28);
    regName.setFontColor(clBlue);
    branch.setStyle(csDropDownList);
    branch.setVisible(false);
    StatusBar1.addPanel(300);
    StatusBar1.setPanelText(0, "登入員工:");

    placeButtons();
    connectButtons();
    enableBeforeLogin();

    // The window owns this hidden grid, and scratchGrid is only a plain pointer to it. FormClose
    // and the destructor therefore clear that pointer, provided it still refers to this grid.
    workGrid = std::make_unique<TStringGrid>(*this);
    workGrid->setVisible(false);
    scratchGrid = workGrid.get();

    OnShow = [this] {
        // The start-up runs from the event loop, once the window is on the screen.
        queueCall(*this, [this] { FormShow(); });
    };
    OnClose = [this] { FormClose(); };
}

void TMainForm::placeButtons()
{
    // Five rows of four buttons; a button without a caption here shows its action's.
    placeButtonGrid({40, 75, 4, 182, 95, 170, 82, 20}, {
        {quickSaleButton},
        {saleButton},
        {productButton},
        {changeStatusButton},
        {roButton},
        {cashButton},
        {expenseButton},
        {customerButton},
        {branchButton, "分行報表"},
        {empMsgButton, "員工信息"},
        {touchButton, "觸控更改狀況"},
        {settingButton, "進階管理"},
        {supplierButton, "供應商管理"},
        {purchaseButton, "採購管理"},
        {poButton, "入貨管理"},
        {shiftButton, "調貨管理"},
        {reconnectButton, "重新連線"},
        {passwordButton, "更改密碼"},
        {helpButton},
        {exitButton},
    });
}

void TMainForm::connectButtons()
{
    setActions(*this, {
        {helpAction, "說明 F1", vkF1, &TMainForm::helpActionExecute, &helpButton},
        {quickSaleAction, "建立洗衣單 F2", vkF2, &TMainForm::quickSaleActionExecute, &quickSaleButton},
        {saleAction, "送貨列表 F3", vkF3, &TMainForm::saleActionExecute, &saleButton},
        {productAction, "貨品管理 F4", vkF4, &TMainForm::productActionExecute, &productButton},
        {changeStatusAction, "更改狀況 F5", vkF5, &TMainForm::changeStatusActionExecute, &changeStatusButton},
        {roAction, "收貨管理 F6", vkF6, &TMainForm::roActionExecute, &roButton},
        {cashAction, "現金管理 F9", vkF9, &TMainForm::cashActionExecute, &cashButton},
        {expenseAction, "支出管理 F10", vkF10, &TMainForm::expenseActionExecute, &expenseButton},
        {customerAction, "客戶管理 F11", vkF11, &TMainForm::customerActionExecute, &customerButton},
        {settingAction, "進階設定", 0, &TMainForm::settingActionExecute},
        {exitAction, "離開 F12", vkF12, &TMainForm::exitActionExecute, &exitButton},
    });
    setHandlers(*this, {
        {branchButton.OnClick, &TMainForm::branchButtonClick},
        {empMsgButton.OnClick, &TMainForm::empMsgButtonClick},
        {touchButton.OnClick, &TMainForm::touchButtonClick},
        {supplierButton.OnClick, &TMainForm::supplierButtonClick},
        {purchaseButton.OnClick, &TMainForm::purchaseButtonClick},
        {poButton.OnClick, &TMainForm::poButtonClick},
        {shiftButton.OnClick, &TMainForm::shiftButtonClick},
        {reconnectButton.OnClick, &TMainForm::reconnectButtonClick},
        {passwordButton.OnClick, &TMainForm::passwordActionExecute},
    });
    // The settings button reads otherwise than its action.
    settingButton.OnClick = [this] { settingAction.execute(); };
}

// Sets the state in which the login dialog finds the window. The controls switched off here come
// back through FormShow, setRights and loadDownloads.
void TMainForm::enableBeforeLogin()
{
    // Nothing is opened before the login; the windows of other parts need their openers.
    for (TAction* action : {&helpAction, &quickSaleAction, &saleAction, &productAction, &changeStatusAction,
                            &cashAction, &expenseAction, &customerAction, &settingAction, &exitAction})
        action->setEnabled(false);
    settingButton.setEnabled(false);
    branchButton.setEnabled(false);
    // The controls below depend on their openers alone. setRights does not touch them, so what is
    // set here holds for the session.
    const TShellWindows& windows = shellWindows();
    roAction.setEnabled(bool(windows.roList));
    // Both hooks are required because Timer1Timer calls loadList on the open list without testing
    // it.
    empMsgButton.setEnabled(windows.empMsgList.create && windows.empMsgList.loadList);
    touchButton.setEnabled(bool(windows.touch));
    supplierButton.setEnabled(bool(windows.supplierList));
    purchaseButton.setEnabled(bool(windows.purchaseList));
    poButton.setEnabled(bool(windows.poList));
    shiftButton.setEnabled(bool(windows.shiftList));
}

TMainForm::~TMainForm()
{
    // Members are destroyed in reverse order, so the socket would go before the connection whose
    // slot still points at it. Emptying the slot first prevents that.
    dropSocket();
    if (scratchGrid == workGrid.get())
        scratchGrid = nullptr;
}

bool TMainForm::connectSocket()
{
    // Callers drop the old socket beforehand, because this assignment would delete it while the
    // connection still held its address. When no socket comes, the slot is set to null.
    socket = connectToServer(serverAddress);
    connection.setSocket(socket.get());
    return socket != nullptr;
}

void TMainForm::dropSocket()
{
    // The slot is emptied before the socket is deleted, so the connection does not hold a dangling
    // pointer. Calling this without a socket does no harm.
    connection.setSocket(nullptr);
    socket.reset();
}

void TMainForm::versionRefused()
{
    if (!startUpdater())
        showMessageBox("版本錯誤, 請更新版本.", this);
}

void TMainForm::FormShow()
{
    if (started)
        return;
    // Set before the modal login, so that a second FormShow arriving while the dialog is open
    // returns at once instead of starting another login.
    started = true;
    exitAction.setEnabled(true);
    {
        TEmployeeLoginForm login(this);
        if (!logIn(login))
            return;
        startSession();
    }
    if (localDatabase.isOpen())
        return;
    openLocalDatabase();
}

bool TMainForm::logIn(TEmployeeLoginForm& login)
{
    login.setCaption(caption());
    dropSocket();
    // Each failed attempt drops its socket and shows the dialog again. The loop ends only when an
    // employee is accepted, the dialog is cancelled or the server reports another version; the
    // last two close the window.
    for (;;) {
        if (login.showModal() != mrOk) {
            close();
            return false;
        }
        serverAddress = login.serverIp + ":" + std::to_string(login.serverPort);
        if (!connectSocket()) {
            showMessageBox("無法連線", this);
            continue;
        }
        // Kept before the server answers. reconnectButtonClick later sends these same values to
        // the same serverAddress without a dialog.
        loginId = login.id.text();
        loginPassword = login.password.text();
        machineNumber = login.machineNumber;
        if (!sendLoginRequest(connection, machineNumber, loginId, loginPassword)) {
            dropSocket();
            showMessageBox("無法連線", this);
            continue;
        }
        connection.receiveMessage();
        // One int32 carries the whole outcome: another version, a refusal followed by its text, or
        // else the employee's oid.
        int32_t status = connection.readInt4();
        if (status == statusOtherVersion) {
            dropSocket();
            versionRefused();
            close();
            return false;
        }
        if (status == statusRefused) {
            dropSocket();
            std::string refusal = connection.readString();
            showMessageBox(refusal, this);
            continue;
        }
        loginEmployee.oid = status;
        if (requestRecord(connection, "Employee", loginEmployee.oid) == statusRefused) {
            dropSocket();
            showMessageBox("無法登入.", this);
            continue;
        }
        loginEmployee.unpack(connection);
        // Unpacked texts last only until another reply replaces them, so they are kept before
        // startSession sends its Branch request.
        keepSessionTexts(loginEmployee);
        return true;
    }
}

void TMainForm::startSession()
{
    setRights();
    loginEmployeeName = loginEmployee.name;
    regName.setCaption(companyName);

    // Branch oid 0 means an employee of every branch. There is no record to fetch then, and
    // loadCompanyName later puts the first branch into loginBranch. If a named branch cannot be
    // fetched, the status bar keeps its earlier text.
    if (loginEmployee.branch.getOid() != 0) {
        if (requestRecord(connection, "Branch", int32_t(loginEmployee.branch.getOid())) == statusDone &&
            loginBranch.unpack(connection)) {
            keepSessionTexts(loginBranch);
            transferBranch = loginBranch.wBranch;
            StatusBar1.setPanelText(0, "員工: " + loginEmployeeName + "   分店: " + loginBranch.name);
        }
    } else {
        StatusBar1.setPanelText(0, "員工: " + loginEmployeeName + "   分店: 所有");
    }

    // True means that nothing is waiting unannounced, so the first poll that reports messages will
    // tint the window and show its box.
    messagesSeen = true;
    Timer1.setEnabled(true);
}

void TMainForm::openLocalDatabase()
{
    localDatabase.dropUndeclaredFields = true;
    if (!localDatabase.open("SudoraClient")) {
        showMessageBox("資料庫開啟錯誤.", this);
        close();
        return;
    }
    // The lock covers the downloads, which may insert a label layout, and the reading of the
    // settings. The commit at the end closes this transaction.
    localDatabase.lock();
    loadDownloads();
    smsForm = nullptr;
    dbCursor<ReceiptSetting> settings;
    // No settings row, a null id and an empty id all mean that there is no SMS account. smsForm
    // then stays null until ensureSmsForm is called.
    if (settings.selectAll() != 0 && settings->smsID != nullptr && *settings->smsID != '\0') {
        smsSender = std::make_unique<TKorSMSForm>(this);
        smsSender->id.setText(settings->smsID);
        smsSender->password.setText(settings->smsPassword);
        smsForm = smsSender.get();
    }
    localDatabase.commit();
}

// A sender made here starts without the stored id and password, which only openLocalDatabase fills
// in. smsForm is a plain pointer to the form that smsSender owns.
TKorSMSForm& TMainForm::ensureSmsForm()
{
    if (smsForm == nullptr) {
        smsSender = std::make_unique<TKorSMSForm>(this);
        smsForm = smsSender.get();
    }
    return *smsForm;
}

// What every later form relies on: the label layout, the branches, the product list, the
// branch's receipt layout (whose Chinese heading is the company name) and the chain's options.
void TMainForm::loadDownloads()
{
    // The label layout is requested only while the local table is empty, so a layout stored by an
    // earlier start is not replaced.
    dbCursor<BarcodeSetup> layouts;
    if (layouts.selectAll() == 0) {
        BarcodeSetup layout{};
        if (requestRecord(connection, "BarcodeSetup", 0) == statusDone && layout.unpack(connection))
            insert(layout);
    }

    // Must come before loadCompanyName, which takes the first entry of branchIds for an employee
    // of every branch.
    loadBranchList();
    // The product list of every form that handles products, with the branches and categories.
    if (const auto& create = shellWindows().productListHooks.create)
        create(*this, connection);
    loadCompanyName();
    helpAction.setEnabled(true);

    if (requestRecord(connection, "SystemOption", 0) == statusDone)
        systemOption.unpack(connection);
    // Brings the next poll forward. The local database is open by now, so that poll can also make
    // the customer display.
    Timer1.setInterval(firstPollInterval);
}

void TMainForm::loadCompanyName()
{
    // An employee of every branch works under the first branch, which a new chain adds only now.
    if (loginEmployee.branch.getOid() == 0 && branchIds.length() > 0) {
        // Unpacked into a local record first, so that a failed reply leaves loginBranch as it was.
        Branch first{};
        if (requestRecord(connection, "Branch", *branchIds.at(0)) == statusDone && first.unpack(connection)) {
            keepSessionTexts(first);
            loginBranch = first;
        }
    }
    // The receipt layout is found through loginBranch, so the step above has to come first. If the
    // request fails, the company name and the caption stay unchanged.
    ReceiptSetup receipt{};
    if (requestRecord(connection, "ReceiptSetup", int32_t(loginBranch.soSetup.getOid())) == statusDone &&
        receipt.unpack(connection)) {
        companyName = receipt.chinese;
        regName.setCaption(companyName);
    }
}

bool TMainForm::loadBranchList()
{
    connection.appendString("Branch");
    if (!connection.sendCommand(listCommand) || !connection.receiveMessage())
        return false;
    // Cleared only once a reply is there, so a failed request keeps the old lists.
    branchIds.clear();
    branch.clearItems();
    int32_t rows = connection.readInt4();
    for (int32_t row = 0; row < rows; ++row) {
        // All four values of a row are read, even the unused ones, because the next row starts
        // right behind them.
        int32_t oid = connection.readInt4();
        connection.readString();  // the branch's id
        std::string name = connection.readString();
        connection.readString();  // its cash
        // Tested before anything is appended, so that branchIds and the names keep equal length
        // and the same index means the same branch in both. If 3 rows are announced and the reply
        // breaks off in the second, each list holds 1 entry.
        if (connection.readFailed())
            break;
        branchIds.append(oid);
        branch.addItem(name);
    }
    return true;
}

// An action needs both its numbered right and an opener for its window. The settings action needs
// the right alone, since its form is built here. Rights 8 and 9 are applied later, to buttons
// inside that form.
void TMainForm::setRights()
{
    const TShellWindows& windows = shellWindows();
    int32_t functions = loginEmployee.permission;
    quickSaleAction.setEnabled(hasRight(functions, 0) && windows.newOrder);
    saleAction.setEnabled(hasRight(functions, 1) && windows.orderList);
    productAction.setEnabled(hasRight(functions, 2) && windows.productList);
    changeStatusAction.setEnabled(hasRight(functions, 3) && windows.changeStatus);
    expenseAction.setEnabled(hasRight(functions, 4) && windows.expenseList);
    cashAction.setEnabled(hasRight(functions, 5) && windows.cashList);
    customerAction.setEnabled(hasRight(functions, 6) && windows.customerList);
    settingAction.setEnabled(hasRight(functions, 7));
    // connectButtons gives the settings action no button, so the button's state has to be copied
    // by hand.
    settingButton.setEnabled(settingAction.enabled());
    branchButton.setEnabled(hasRight(functions, 11) && windows.branchReport);
}

bool TMainForm::branchesSet()
{
    if (branch.itemCount() > 0)
        return true;
    showMessageBox("請先進入 [進階管理] 設定分店.", this);
    return false;
}

void TMainForm::newOrder(int32_t customerOid, const std::string& remark)
{
    // Tested here because newOrder is public and can be called while the quick sale action is
    // disabled.
    if (shellWindows().newOrder)
        shellWindows().newOrder(*this, connection, customerOid, remark);
}

void TMainForm::helpActionExecute() { openHelpPage("index.htm"); }
void TMainForm::quickSaleActionExecute() { newOrder(0, ""); }
// Like most handlers here, this one calls its opener untested. It relies on setRights or
// enableBeforeLogin having disabled the control when the opener is not set.
void TMainForm::saleActionExecute() { shellWindows().orderList(*this, connection); }
void TMainForm::productActionExecute() { shellWindows().productList(*this, connection); }
void TMainForm::changeStatusActionExecute() { shellWindows().changeStatus(*this, connection); }
void TMainForm::roActionExecute() { shellWindows().roList(*this, connection); }

void TMainForm::cashActionExecute()
{
    if (branchesSet())
        shellWindows().cashList(*this, connection);
}

void TMainForm::expenseActionExecute()
{
    if (branchesSet())
        shellWindows().expenseList(*this, connection);
}

void TMainForm::customerActionExecute() { shellWindows().customerList(*this, connection); }

void TMainForm::branchButtonClick()
{
    if (branchesSet())
        shellWindows().branchReport(*this, connection);
}

void TMainForm::touchButtonClick() { shellWindows().touch(*this, connection); }
void TMainForm::supplierButtonClick() { shellWindows().supplierList(*this, connection); }
void TMainForm::purchaseButtonClick() { shellWindows().purchaseList(*this, connection); }

void TMainForm::poButtonClick()
{
    if (branchesSet())
        shellWindows().poList(*this, connection);
}

void TMainForm::shiftButtonClick()
{
    if (branch.itemCount() < 2) {
        showMessageBox("請先進入 [進階管理] 設定分店.", this);
        return;
    }
    shellWindows().shiftList(*this, connection);
}

void TMainForm::settingActionExecute()
{
    if (const auto& hideActions = shellWindows().productListHooks.hideActions)
        hideActions();
    {
        TSettingForm menu(this);
        // The right can only take a button away: one that the form itself has disabled stays
        // disabled.
        menu.employeeButton.setEnabled(menu.employeeButton.enabled() && hasRight(loginEmployee.permission, 8));
        menu.reportButton.setEnabled(menu.reportButton.enabled() && hasRight(loginEmployee.permission, 9));
        menu.connection = &connection;
        menu.showModal();
    }
    // The early poll runs makeCustomerDisplay, which reads the receipt settings afresh as long as
    // no display exists.
    Timer1.setInterval(firstPollInterval);
}

void TMainForm::exitActionExecute() { close(); }

void TMainForm::empMsgButtonClick()
{
    const TEmpMsgListWindow& window = shellWindows().empMsgList;
    std::unique_ptr<TForm> list = window.create(*this, connection);
    // Polling goes on while the list is open modally. With this pointer set, Timer1Timer reloads
    // the list instead of announcing the messages.
    empMsgListForm = list.get();
    Timer1.setInterval(messageListPollInterval);
    messagesSeen = true;
    list->showModal();
    list.reset();
    empMsgListForm = nullptr;
    Timer1.setInterval(pollInterval);
    setColor(clBtnFace);
}

void TMainForm::makeCustomerDisplay()
{
    const auto& create = shellWindows().customerDisplay;
    // The timer starts in startSession, before the local database is opened, so an early poll can
    // arrive here with the database still closed.
    if (customerDisplay || !create || !localDatabase.isOpen())
        return;
    int width = 0, height = 0, top = 0, left = 0;
    {
        // The values are copied out and the cursor's scope ends before the commit. Without a
        // settings row the zeros remain, no display is made, and the next poll tries again.
        dbCursor<ReceiptSetting> settings;
        if (settings.selectAll() != 0) {
            width = settings->width;
            height = settings->height;
            top = settings->top;
            left = settings->left;
        }
    }
    localDatabase.commit();
    if (width <= 0 || height <= 0)
        return;
    customerDisplayWindow = create(*this);
    customerDisplay = customerDisplayWindow.get();
    customerDisplay->show();
    customerDisplay->setBounds(left, top, width, height);
}

void TMainForm::Timer1Timer()
{
    makeCustomerDisplay();
    connection.appendString("EmpMsgCheck");
    connection.appendInt4(loginEmployee.oid);
    // A failed send is taken as a lost connection. The timer is stopped before the question
    // appears, so that no further poll can ask it again behind the dialog. Polling resumes only
    // when reconnectButtonClick succeeds, there or later from its button.
    if (!connection.sendCommand(getCommand)) {
        dropSocket();
        Timer1.setEnabled(false);
        if (askYesNo("斷線了, 要從新連線嗎?", this, false))
            reconnectButtonClick();
        return;
    }
    connection.receiveMessage();
    int32_t count = connection.readInt4();
    if (count > 0) {
        if (empMsgListForm) {
            shellWindows().empMsgList.loadList(*empMsgListForm);
        } else if (messagesSeen) {
            // Cleared before the box opens, so that polls arriving meanwhile stay silent. After "3
            // new messages" has been shown, a later count of 5 brings no second box until the
            // message list has been opened.
            messagesSeen = false;
            setColor(newMessagesColor);
            showMessageBox("你有 " + std::to_string(count) + " 個新信息.", this);
        }
    }
    Timer1.setInterval(pollInterval);
}

void TMainForm::reconnectButtonClick()
{
    // Nothing left over from a failed request may travel with the logout or the login.
    connection.reset();
    // The logout is sent only over an existing socket; after a failed poll there is none, and the
    // login follows directly.
    if (socket) {
        connection.sendCommand(logoutCommand);
        dropSocket();
    }
    if (!connectSocket()) {
        showMessageBox("無法連線", this);
        return;
    }
    if (!sendLoginRequest(connection, machineNumber, loginId, loginPassword)) {
        showMessageBox("無法連線", this);
        dropSocket();
        return;
    }
    if (!connection.receiveMessage()) {
        dropSocket();
        showMessageBox("無法連線", this);
        return;
    }
    int32_t status = connection.readInt4();
    if (status == statusOtherVersion) {
        versionRefused();
        dropSocket();
        close();
        return;
    }
    // Any status other than these two counts as accepted. The employee record and the rights from
    // the first login remain in use, as neither is loaded again here.
    if (status == statusRefused) {
        showMessageBox("密碼錯誤.", this);
        dropSocket();
        return;
    }
    Timer1.setEnabled(true);
    showMessageBox("己成功連線", this);
}

void TMainForm::FormClose()
{
    if (socket) {
        // Clears whatever an unfinished request has left, so that the logout is sent without it.
        connection.reset();
        connection.sendCommand(logoutCommand);
        dropSocket();
    }
    Timer1.setEnabled(false);
    if (const auto& free = shellWindows().productListHooks.free)
        free();
    // The shared pointer is cleared before the grid is deleted. The destructor repeats the test
    // for a window that is destroyed without being closed.
    if (scratchGrid == workGrid.get())
        scratchGrid = nullptr;
    workGrid.reset();
}

void TMainForm::passwordActionExecute()
{
    // The whole record is sent back with only the password changed. It is therefore fetched
    // afresh, so that changes made to it since the login are not overwritten with old values.
    Employee employee;
    if (requestRecord(connection, "Employee", loginEmployee.oid) != statusDone || !employee.unpack(connection)) {
        showMessageBox("密碼無法更改.", this);
        return;
    }
    // The poll may run while the dialog is open and its reply replaces the record's texts.
    quelmBuffer texts;
    keepTexts(employee, texts);

    // Declared outside the block so that the dialog is already gone when the result is shown over
    // the main window.
    int32_t status;
    {
        TPasswordForm form(this);
        form.oldPassword.setCharCase(ecUpperCase);
        form.newPassword.setCharCase(ecUpperCase);
        form.verifyPassword.setCharCase(ecUpperCase);
        form.passwordText = employee.password;
        // Cancelling, or a password of nothing but blanks, leaves without sending anything.
        if (form.showModal() != mrOk || trimmedText(form.passwordText).empty())
            return;
        // The record needs a text that stays valid until pack has run, so the new password is
        // copied into the buffer that holds its other texts.
        employee.password = texts.copyString(form.passwordText.c_str());
        connection.appendString("Employee");
        connection.appendInt4(loginEmployee.oid);
        employee.pack(connection);
        connection.sendCommand(updateCommand);
        connection.receiveMessage();
        status = connection.readInt4();
    }
    showMessageBox(status == statusDone ? "密碼已成功更改." : "密碼無法更改.", this);
}

void prepareBranchList(TComboBox& list, bool lockOwnBranch)
{
    // Items already in the list shift the branches. With "所有" present, first is 1, so an own
    // branch at index 2 of branchIds is selected as item 3. This relies on the main window's names
    // standing in the order of branchIds.
    int first = list.itemCount();
    int own = -1;
    for (uint32_t i = 0; i < branchIds.length(); ++i) {
        list.addItem(MainForm->branch.item(int(i)));
        if (oid_t(*branchIds.at(i)) == loginEmployee.branch.getOid())
            own = int(i);
    }
    if (own >= 0) {
        list.setItemIndex(first + own);
        if (lockOwnBranch)
            list.setEnabled(false);
    } else {
        // Also reached when the employee's branch is not among branchIds.
        list.setItemIndex(0);
    }
}

// Selects nothing and keeps the items already there, so the caller chooses the selection.
void addBranchNames(TComboBox& list)
{
    for (int i = 0; i < MainForm->branch.itemCount(); ++i)
        list.addItem(MainForm->branch.item(i));
}
