// The counter program against the SudoraServer program: the administrator's start-up with its downloads,
// the rights of the main window, the password change, a server restart and the logout.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstring>

#include "client/shell/local_database.h"
#include "client/shell/password_form.h"
#include "client/shell/session.h"
#include "client/shell/setting_form.h"
#include "client/shell/shell_windows.h"
#include "engine/query/typed_cursor.h"
#include "platform/ui/ui_script.h"
#include "server/core/server_database.h"
#include "tables/office.h"
#include "tables/print_layout.h"
#include "tables/setup.h"
#include "tests/client/counter_fixture.h"

namespace {

using SessionTest = CounterTest;

// Lets the server keep that many sessions, so that a login need not wait for the last logout.
void allowSessions(int32_t sessions)
{
    dbCursor<ServerSetup> setups(dbCursorForUpdate);
    setups.selectAll();
    setups->maxClient = sessions;
    setups.update();
}

// The label layout and the options that the server's start-up upgrades create, changed.
void addLayoutAndOptions()
{
    dbCursor<BarcodeSetup> layouts(dbCursorForUpdate);
    ASSERT_EQ(layouts.selectAll(), 1);
    layouts->barcode = "SAMPLE123";
    layouts->height = 12;
    layouts->row = 8;
    layouts->col = 3;
    layouts->cellWidth = 70.5;
    layouts->string1 = "洗衣";
    layouts.update();
    dbCursor<SystemOption> options(dbCursorForUpdate);
    ASSERT_EQ(options.selectAll(), 1);
    options->sameBarcode = true;
    options->urgentRate = 15;
    options.update();
}

TEST_F(SessionTest, TheAdministratorLogsInAndTheDownloadsArrive)
{
    prepareServer(addLayoutAndOptions);
    startServer();
    TMainForm& form = logIn("ADMIN", "PAVOK");
    ASSERT_TRUE(form.widget()->isVisible());
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(form.caption(), "連鎖洗衣店管理系統 (2018.170)");
    EXPECT_EQ(form.StatusBar1.panelText(0), "員工: Adminstrator   分店: 所有");
    EXPECT_EQ(loginEmployeeName, "Adminstrator");
    EXPECT_EQ(loginEmployee.permission, 131071);
    EXPECT_EQ(serverAddress, "127.0.0.1:" + std::to_string(port));
    EXPECT_TRUE(systemOption.sameBarcode);
    EXPECT_EQ(systemOption.urgentRate, 15);
    EXPECT_TRUE(form.Timer1.enabled());
    EXPECT_EQ(form.Timer1.interval(), 1000);
    EXPECT_TRUE(form.helpAction.enabled());

    struct stat info;
    EXPECT_EQ(stat((clientFolder + "/SudoraClient.kor").c_str(), &info), 0);
    localDatabase.lock();
    {
        dbCursor<BarcodeSetup> layouts(dbCursorForUpdate);
        ASSERT_EQ(layouts.selectAll(), 1);
        EXPECT_STREQ(layouts->barcode, "SAMPLE123");
        EXPECT_STREQ(layouts->string1, "洗衣");
        EXPECT_EQ(layouts->height, 12);
        EXPECT_EQ(layouts->row, 8);
        EXPECT_EQ(layouts->col, 3);
        EXPECT_EQ(layouts->cellWidth, 70.5);
        // A layout kept here is never replaced from the server.
        layouts->row = 9;
        layouts.update();
    }
    localDatabase.commit();
    endProgram();

    logIn("ADMIN", "PAVOK");
    localDatabase.lock();
    dbCursor<BarcodeSetup> layouts;
    ASSERT_EQ(layouts.selectAll(), 1);
    EXPECT_EQ(layouts->row, 9);
    localDatabase.commit();
}

TEST_F(SessionTest, RightsEnableExactlyTheirControls)
{
    prepareServer([] {
        allowSessions(5);
        addEmployee("P1", "A", 1);
        addEmployee("P7", "A", 1 | 128);
    });
    startServer();
    installRecordingOpeners();

    // Function right 0 alone.
    TMainForm* form = &logIn("P1", "A");
    ASSERT_TRUE(form->widget()->isVisible());
    form->Timer1.setEnabled(false);
    const struct {
        const char* name;
        bool (*enabled)(TMainForm&);
    } controls[] = {
        {"quickSale", [](TMainForm& f) { return f.quickSaleAction.enabled(); }},
        {"sale", [](TMainForm& f) { return f.saleAction.enabled(); }},
        {"product", [](TMainForm& f) { return f.productAction.enabled(); }},
        {"changeStatus", [](TMainForm& f) { return f.changeStatusAction.enabled(); }},
        {"ro", [](TMainForm& f) { return f.roAction.enabled(); }},
        {"cash", [](TMainForm& f) { return f.cashAction.enabled(); }},
        {"expense", [](TMainForm& f) { return f.expenseAction.enabled(); }},
        {"customer", [](TMainForm& f) { return f.customerAction.enabled(); }},
        {"setting", [](TMainForm& f) { return f.settingAction.enabled() && f.settingButton.enabled(); }},
        {"branch", [](TMainForm& f) { return f.branchButton.enabled(); }},
        {"empMsg", [](TMainForm& f) { return f.empMsgButton.enabled(); }},
        {"touch", [](TMainForm& f) { return f.touchButton.enabled(); }},
        {"reconnect", [](TMainForm& f) { return f.reconnectButton.enabled(); }},
        {"password", [](TMainForm& f) { return f.passwordButton.enabled(); }},
        {"help", [](TMainForm& f) { return f.helpAction.enabled(); }},
        {"exit", [](TMainForm& f) { return f.exitAction.enabled(); }},
    };
    auto enabledControls = [&](TMainForm& f) {
        std::vector<std::string> names;
        for (const auto& c : controls)
            if (c.enabled(f))
                names.push_back(c.name);
        return names;
    };
    EXPECT_EQ(enabledControls(*form), (std::vector<std::string>{"quickSale", "ro", "empMsg", "touch", "reconnect",
                                                                "password", "help", "exit"}));
    // A disabled action's key opens nothing.
    for (int key : {vkF3, vkF4, vkF5, vkF9, vkF10, vkF11})
        sendKey(*form, key);
    sendKey(*form, vkF2);
    EXPECT_EQ(openedWindows, std::vector<std::string>{"newOrder 0 []"});
    endProgram();

    // The settings menu without the employee and report rights.
    std::vector<std::string> menuDisabled;
    onForm = [&](TForm& form) {
        auto* menu = dynamic_cast<TSettingForm*>(&form);
        if (!menu)
            return false;
        for (TControl* control : menu->controls())
            if (auto* button = dynamic_cast<TButton*>(control); button && !button->enabled())
                menuDisabled.push_back(button->caption());
        sendKey(form, vkEscape);
        return true;
    };
    form = &logIn("P7", "A");
    form->Timer1.setEnabled(false);
    EXPECT_EQ(enabledControls(*form), (std::vector<std::string>{"quickSale", "ro", "setting", "empMsg", "touch",
                                                                "reconnect", "password", "help", "exit"}));
    form->settingButton.click();
    EXPECT_EQ(menuDisabled, (std::vector<std::string>{"員工管理", "報表"}));
    endProgram();

    // Every right.
    menuDisabled.clear();
    form = &logIn("ADMIN", "PAVOK");
    form->Timer1.setEnabled(false);
    EXPECT_EQ(enabledControls(*form).size(), std::size(controls));
    form->settingAction.execute();
    EXPECT_TRUE(menuDisabled.empty());
}

TEST_F(SessionTest, TheOwnPasswordIsChangedAndNeededAtTheNextLogin)
{
    prepareServer([] {
        allowSessions(5);
        addEmployee("OTHER", "B", 1);
    });
    int32_t other = employeeOid("OTHER");
    startServer();
    TMainForm& form = logIn("ADMIN", "PAVOK");
    form.Timer1.setEnabled(false);
    bool oldAsked = false;
    onForm = [&](TForm& dialog) {
        auto* change = dynamic_cast<TPasswordForm*>(&dialog);
        if (!change)
            return false;
        oldAsked = change->oldPassword.visible();
        change->oldPassword.setFocus();
        typeText(dialog, "pavok");
        sendKey(dialog, vkReturn);
        typeText(dialog, "new1");
        sendKey(dialog, vkReturn);
        typeText(dialog, "new2");
        sendKey(dialog, vkReturn);
        // A reply that arrives while the dialog is open, as the poll's does, replaces the texts of the
        // reply the record came in.
        form.connection.appendString("Employee");
        form.connection.appendInt4(other);
        form.connection.sendCommand(5);
        form.connection.receiveMessage();
        change->verifyPassword.setText("");
        change->verifyPassword.setFocus();
        typeText(dialog, "new1");
        sendKey(dialog, vkReturn);
        return true;
    };
    form.passwordButton.click();
    EXPECT_TRUE(oldAsked);
    EXPECT_EQ(messages, (std::vector<std::string>{"兩個新密碼不相同.", "密碼已成功更改."}));
    endProgram();

    // The old password no longer logs in; the new one does, under the same id.
    messages.clear();
    queueLogin("ADMIN", "PAVOK");
    queueBox();
    queueLogin("ADMIN", "NEW1");
    TMainForm& again = startMainWindow();
    EXPECT_EQ(messages, std::vector<std::string>{"登入編號或密碼錯誤, 無法登入."});
    EXPECT_TRUE(again.widget()->isVisible());
    EXPECT_EQ(loginEmployeeName, "Adminstrator");
}

TEST_F(SessionTest, AfterAServerRestartTheEmployeeReconnects)
{
    prepareServer();
    startServer();
    TMainForm& form = logIn("ADMIN", "PAVOK");
    stopServer();

    // A poll finds the connection gone (perhaps after one that reads nothing) and asks; No leaves it so.
    for (int attempt = 0; attempt < 3 && messages.empty(); ++attempt)
        poll();
    EXPECT_EQ(messages, std::vector<std::string>{"斷線了, 要從新連線嗎?"});
    EXPECT_FALSE(form.Timer1.enabled());
    // Requests fail cleanly meanwhile.
    form.connection.appendString("Employee");
    form.connection.appendInt4(loginEmployee.oid);
    EXPECT_FALSE(form.connection.sendCommand(5));
    EXPECT_FALSE(form.connection.receiveMessage());
    EXPECT_EQ(form.connection.readInt4(), -2);

    startServer();
    // The restarted program listens on a port the system chose; a real restart keeps the stored port and
    // so the address.
    serverAddress = "127.0.0.1:" + std::to_string(port);
    messages.clear();
    form.reconnectButton.click();
    EXPECT_EQ(messages, std::vector<std::string>{"己成功連線"});
    EXPECT_TRUE(form.Timer1.enabled());
    form.connection.appendString("Employee");
    form.connection.appendInt4(loginEmployee.oid);
    ASSERT_TRUE(form.connection.sendCommand(5));
    ASSERT_TRUE(form.connection.receiveMessage());
    EXPECT_EQ(form.connection.readInt4(), -1);
    EXPECT_STREQ(loginEmployee.name, "Adminstrator");
    EXPECT_STREQ(loginEmployee.id, "ADMIN");
}

TEST_F(SessionTest, ClosingTheMainWindowEndsTheSession)
{
    prepareServer();
    startServer();
    logIn("ADMIN", "PAVOK");
    // The server allows one session, so another login waits for the logout.
    ProtocolClient other(port);
    other.send(1, loginBody(170, 1, "ADMIN", "PAVOK"));
    EXPECT_EQ(other.reply(), le32(-2) + text("最多支援1個用戶同時登入."));
    closeMainWindow();
    // The logout travels on another connection: the login is asked again until the server has taken it.
    int32_t oid = -2;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::deadlineMilliseconds);
    for (bool first = true; oid == -2 && std::chrono::steady_clock::now() < until; first = false) {
        if (!first)
            processEvents(50);
        other.send(1, loginBody(170, 1, "ADMIN", "PAVOK"));
        Bytes reply = other.reply();
        ASSERT_GE(reply.size(), 4u);
        memcpy(&oid, reply.data(), 4);
    }
    EXPECT_GT(oid, 0);
}

}  // namespace
