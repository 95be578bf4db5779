// The main window's start-up against the SudoraServer program: the branch lists and the employee's own
// branch with its receipt layout, the lists the settings menu rebuilds, and the poll for new messages.
#include <gtest/gtest.h>

#include <QPalette>

#include "client/shell/session.h"
#include "client/shell/setting_form.h"
#include "client/shell/shell_windows.h"
#include "engine/query/typed_cursor.h"
#include "platform/ui/ui_script.h"
#include "tables/office.h"
#include "tables/print_layout.h"
#include "tests/client/counter_fixture.h"

namespace {

using MainWindowServerTest = CounterTest;

// A branch with its own receipt layout, whose Chinese heading is the branch's name, and the warehouse it
// belongs to. Returns its oid.
int32_t addBranch(const char* name, int32_t warehouse = 0)
{
    ReceiptSetup layout{};
    layout.chinese = name;
    Branch branch{};
    branch.name = name;
    branch.id = name;
    branch.soSetup = insertWithOid(layout);
    branch.wBranch = warehouse;
    return int32_t(insertWithOid(branch).getOid());
}

// The employee with that id, inside the server's transaction.
dbReference<Employee> employeeWithId(const char* id)
{
    dbCursor<Employee> employees;
    dbQuery query;
    query.assign("id=").appendString(id);
    return employees.select(query) > 0 ? employees.currentReference() : dbReference<Employee>();
}

TEST_F(MainWindowServerTest, AnEmployeeOfTheSecondBranchSeesItAndOnlyIt)
{
    int32_t head = 0;
    int32_t second = 0;
    prepareServer([&] {
        head = addBranch("總店");
        second = addBranch("分店二", 7);
        addEmployee("CLERK", "PW", 131071);
        dbCursor<Employee> employees(dbCursorForUpdate);
        employees.at(employeeWithId("CLERK"))->branch = dbReference<Branch>(oid_t(second));
        employees.update();
    });
    startServer();
    installRecordingOpeners();
    TMainForm& form = logIn("CLERK", "PW");
    ASSERT_TRUE(form.widget()->isVisible());
    form.Timer1.setEnabled(false);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(form.StatusBar1.panelText(0), "員工: CLERK   分店: 分店二");
    ASSERT_EQ(branchIds.length(), 2u);
    EXPECT_EQ(*branchIds.at(0), head);
    EXPECT_EQ(*branchIds.at(1), second);
    ASSERT_EQ(form.branch.itemCount(), 2);
    EXPECT_EQ(form.branch.item(0), "總店");
    EXPECT_EQ(form.branch.item(1), "分店二");
    EXPECT_EQ(std::string(loginBranch.name), "分店二");
    EXPECT_EQ(transferBranch, 7);
    // The branch's receipt layout names the company.
    EXPECT_EQ(companyName, "分店二");
    EXPECT_EQ(form.regName.caption(), "分店二");

    TForm other;
    TComboBox list(other);
    list.addItem("所有");
    prepareBranchList(list);
    EXPECT_EQ(list.itemCount(), 3);
    EXPECT_EQ(list.itemIndex(), 2);
    EXPECT_FALSE(list.enabled());
    TComboBox report(other);
    prepareBranchList(report);
    EXPECT_EQ(report.itemIndex(), 1);
    TComboBox open(other);
    prepareBranchList(open, false);
    EXPECT_EQ(open.itemIndex(), 1);
    EXPECT_TRUE(open.enabled());
}

TEST_F(MainWindowServerTest, AnEmployeeOfAllBranchesTakesTheFirstBranchsLayout)
{
    prepareServer([] {
        addBranch("甲店");
        addBranch("乙店");
    });
    startServer();
    TMainForm& form = logIn("ADMIN", "PAVOK");
    form.Timer1.setEnabled(false);
    EXPECT_EQ(form.StatusBar1.panelText(0), "員工: Adminstrator   分店: 所有");
    EXPECT_EQ(std::string(loginBranch.name), "甲店");
    EXPECT_EQ(transferBranch, 0);
    EXPECT_EQ(companyName, "甲店");

    TForm other;
    TComboBox list(other);
    list.addItem("所有");
    prepareBranchList(list);
    EXPECT_EQ(list.itemCount(), 3);
    EXPECT_EQ(list.itemIndex(), 0);
    EXPECT_TRUE(list.enabled());
}

TEST_F(MainWindowServerTest, WithoutBranchesTheBranchWindowsAskForThemFirst)
{
    prepareServer();
    startServer();
    installRecordingOpeners();
    TMainForm& form = logIn("ADMIN", "PAVOK");
    form.Timer1.setEnabled(false);
    EXPECT_EQ(branchIds.length(), 0u);
    sendKey(form, vkF9);
    sendKey(form, vkF10);
    form.branchButton.click();
    EXPECT_EQ(messages, std::vector<std::string>(3, "請先進入 [進階管理] 設定分店."));
    EXPECT_TRUE(openedWindows.empty());
    // The order list and the collection list have no such check.
    sendKey(form, vkF3);
    sendKey(form, vkF6);
    EXPECT_EQ(openedWindows, (std::vector<std::string>{"orderList", "roList"}));
}

TEST_F(MainWindowServerTest, TheSettingsMenuRebuildsTheBranchListsAfterTheBranchList)
{
    int32_t head = 0;
    prepareServer([&] { head = addBranch("總店"); });
    startServer();
    installRecordingOpeners();
    TMainForm& form = logIn("ADMIN", "PAVOK");
    form.Timer1.setEnabled(false);
    // The branch list stores a new branch on the server.
    int32_t added = 0;
    shellWindows().branchList = [&added](TForm&, WWWconnection& con) {
        Branch branch{};
        branch.name = "新店";
        con.appendString("Branch");
        branch.pack(con);
        ASSERT_TRUE(con.sendCommand(6));
        ASSERT_TRUE(con.receiveMessage());
        added = con.readInt4();
    };
    onForm = [](TForm& menu) {
        if (auto* settings = dynamic_cast<TSettingForm*>(&menu)) {
            settings->branchButton.click();
            sendKey(menu, vkEscape);
            return true;
        }
        return false;
    };
    form.settingAction.execute();
    ASSERT_GT(added, 0);
    ASSERT_EQ(branchIds.length(), 2u);
    EXPECT_EQ(*branchIds.at(0), head);
    EXPECT_EQ(*branchIds.at(1), added);
    EXPECT_EQ(form.branch.item(1), "新店");
    // The employee's own branch is not read again; the next poll comes a second after the menu.
    EXPECT_EQ(std::string(loginBranch.name), "總店");
    EXPECT_EQ(form.Timer1.interval(), 1000);
}

TEST_F(MainWindowServerTest, NewMessagesAreAnnouncedOnceAndTintTheWindow)
{
    prepareServer([] {
        const dbReference<Employee> admin = employeeWithId("ADMIN");
        const dbReference<Employee> none;
        const int32_t now = dbDateTime::current().getStamp();
        {
            dbCursor<Employee> employees(dbCursorForUpdate);
            employees.at(admin)->messageDate = dbDateTime(now - 3600);
            employees.update();
        }
        // New: two to the administrator and one to everybody; the one read already is not.
        const struct {
            dbReference<Employee> to;
            int32_t secondsAgo;
        } sent[] = {{admin, 60}, {admin, 50}, {none, 40}, {admin, 7200}};
        for (const auto& m : sent) {
            EmpMsg message{};
            message.from = admin;
            message.to = m.to;
            message.message = "請回電";
            message.transDate = dbDateTime(now - m.secondsAgo);
            insert(message);
        }
    });
    startServer();
    installRecordingOpeners();
    TMainForm& form = logIn("ADMIN", "PAVOK");
    EXPECT_TRUE(form.Timer1.enabled());
    EXPECT_EQ(form.Timer1.interval(), 1000);
    // The first poll comes by itself, a second after the start-up.
    ASSERT_TRUE(processEventsUntil([&] { return !messages.empty(); }, testsupport::deadlineMilliseconds));
    EXPECT_EQ(messages, std::vector<std::string>{"你有 3 個新信息."});
    EXPECT_EQ(form.color(), TColor(0xF0CAA6));
    EXPECT_EQ(form.widget()->palette().color(QPalette::Window), QColor(166, 202, 240));
    EXPECT_FALSE(form.messagesSeen);
    EXPECT_EQ(form.Timer1.interval(), 30000);
    poll();
    EXPECT_EQ(messages.size(), 1u);

    // While the message list is open a poll reloads it; closing it brings the normal colour back.
    onForm = [&](TForm&) {
        EXPECT_EQ(form.Timer1.interval(), 5000);
        EXPECT_TRUE(form.messagesSeen);
        poll();
        return false;
    };
    form.empMsgButton.click();
    EXPECT_EQ(openedWindows, (std::vector<std::string>{"empMsgList", "empMsgList loaded"}));
    EXPECT_EQ(form.empMsgListForm, nullptr);
    EXPECT_EQ(form.color(), clBtnFace);
    EXPECT_EQ(form.Timer1.interval(), 30000);
    EXPECT_EQ(messages.size(), 1u);
}

}  // namespace
