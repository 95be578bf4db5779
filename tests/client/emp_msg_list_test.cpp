// The employee messages against the server program: who sees which message, the employees logged in,
// writing, answering and deleting, and a message that comes while the list is open.
#include <gtest/gtest.h>

#include <ctime>

#include "client/documents/emp_msg_form.h"
#include "client/documents/emp_msg_list_form.h"
#include "client/shell/main_form.h"
#include "client/shell/server_connection.h"
#include "platform/ui/ui_script.h"
#include "tests/client/office_fixture.h"

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The row whose message starts with the text; -1 when none does.
int rowWith(const TStringGrid& grid, const std::string& text)
{
    for (int row = 1; row < grid.rowCount(); ++row)
        if (grid.cell(4, row).rfind(text, 0) == 0)
            return row;
    return -1;
}

std::vector<std::string> names(const TStringGrid& grid)
{
    std::vector<std::string> cells;
    for (int row = 1; row < grid.rowCount(); ++row)
        cells.push_back(grid.cell(1, row));
    return cells;
}

void selectOnly(TStringGrid& grid, int row)
{
    grid.clearRowSelect();
    grid.setRowSelected(row, true);
}

using EmpMsgListTest = OfficeTest;

TEST_F(EmpMsgListTest, MessagesReachTheirReceiversOnly)
{
    open("E1", "PW");
    OtherCounter first(port, "E2", "PW");
    OtherCounter second(port, "E2", "PW");
    second.sendMessage(chain.e3, "給三號的信息");

    int dialogs = 0;
    script<TEmpMsgForm>([&](TEmpMsgForm& dialog) {
        ++dialogs;
        EXPECT_EQ(dialog.from.text(), "員工一");
        EXPECT_TRUE(dialog.searchButton.visible());
        // Without the employee list, only the logged-in employees can be written to.
        EXPECT_FALSE(dialog.searchButton.enabled());
        if (dialogs == 1) {
            EXPECT_EQ(dialog.to.text(), "所有");
            sendKey(dialog, vkF2);
            EXPECT_EQ(dialog.modalResult(), mrNone);
            dialog.message.setText("第一行\r\n第二行\r\n第三行");
        } else {
            EXPECT_EQ(dialog.to.text(), "員工二");
            dialog.message.setText("私人信息");
        }
        sendKey(dialog, vkF2);
    });
    answerYes = true;
    script<TEmpMsgListForm>([&](TEmpMsgListForm& list) {
        EXPECT_EQ(list.totalRecord.caption(), "總數: 0");
        EXPECT_EQ(names(list.online), (std::vector<std::string>{"員工二", "員工二"}));
        EXPECT_TRUE(list.deleteAction.enabled());

        // A message sent shows on the page read again, selected, as the server lists it.
        sendKey(list, vkF2);
        ASSERT_EQ(list.grid.rowCount(), 2);
        EXPECT_EQ(list.grid.cell(2, 1), "員工一");
        EXPECT_EQ(list.grid.cell(3, 1), "所有");
        EXPECT_EQ(list.grid.cell(4, 1), "第一行\r\n");
        EXPECT_TRUE(list.grid.rowSelected(1));

        list.onlineDblClick(1, 1);
        ASSERT_EQ(list.grid.rowCount(), 3);
        EXPECT_EQ(list.grid.cell(3, list.grid.selectedRow(0)), "員工二");

        // The server's first lines; the message between the two others is not listed.
        list.searchButtonClick();
        EXPECT_EQ(list.totalRecord.caption(), "總數: 2");
        EXPECT_EQ(list.grid.cell(4, rowWith(list.grid, "第一行")), "第一行\r\n");
        EXPECT_EQ(rowWith(list.grid, "給三號"), -1);
        EXPECT_EQ(list.grid.selectedRowCount(), 0);

        // One's own message is deleted, and the list goes back to its first page.
        selectOnly(list.grid, rowWith(list.grid, "私人信息"));
        sendKey(list, vkF4);
        EXPECT_EQ(list.totalRecord.caption(), "總數: 1");
    });
    mainForm->empMsgButton.click();
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(messages, (std::vector<std::string>{"請輸入信息.", "刪除給予 '員工二' 的信息嗎?"}));
}

TEST_F(EmpMsgListTest, AnotherEmployeesMessageIsAnsweredNotChangedOrDeleted)
{
    open("E2", "PW");
    OtherCounter writer(port, "E1", "PW");
    writer.sendMessage(0, "第一行\r\n第二行\r\n第三行\r\n");
    writer.sendMessage(chain.e2, "只給二號");

    int dialogs = 0;
    int32_t answer = 0;
    script<TEmpMsgForm>([&](TEmpMsgForm& dialog) {
        ++dialogs;
        if (dialogs == 1) {
            EXPECT_FALSE(dialog.saveButton.visible());
            EXPECT_TRUE(dialog.replyButton.visible());
            EXPECT_FALSE(dialog.searchButton.visible());
            EXPECT_EQ(dialog.cancelButton.caption(), "退出 Esc");
            EXPECT_EQ(dialog.from.text(), "員工一");
            EXPECT_EQ(dialog.message.lineCount(), 3);
            sendKey(dialog, vkF2);
            EXPECT_EQ(dialog.modalResult(), mrNone);
            dialog.replyButton.click();
            return;
        }
        // The answer, to the sender, above the dashes and the heading.
        EXPECT_TRUE(dialog.saveButton.visible());
        EXPECT_FALSE(dialog.replyButton.visible());
        EXPECT_EQ(dialog.from.text(), "員工二");
        EXPECT_EQ(dialog.to.text(), "員工一");
        EXPECT_EQ(dialog.receiver.getOid(), oid_t(chain.e1));
        ASSERT_EQ(dialog.message.lineCount(), 6);
        EXPECT_EQ(dialog.message.line(0), "");
        EXPECT_EQ(dialog.message.line(1), std::string(30, '-'));
        EXPECT_EQ(dialog.message.line(2), "回覆 員工一 以下的信息:");
        EXPECT_EQ(dialog.message.line(3), "第一行");
        EXPECT_EQ(dialog.message.line(5), "第三行");
        dialog.message.setText("好的\r\n" + dialog.message.text());
        sendKey(dialog, vkF2);
    });
    answerYes = true;
    script<TEmpMsgListForm>([&](TEmpMsgListForm& list) {
        EXPECT_EQ(list.totalRecord.caption(), "總數: 2");
        list.ownMsg.setChecked(true);
        EXPECT_EQ(list.totalRecord.caption(), "總數: 1");
        EXPECT_NE(rowWith(list.grid, "只給二號"), -1);
        list.ownMsg.setChecked(false);

        int row = rowWith(list.grid, "第一行");
        ASSERT_GT(row, 0);
        selectOnly(list.grid, row);
        list.gridDblClick(4, row);
        ASSERT_EQ(list.grid.rowCount(), 4);
        int sent = list.grid.selectedRow(0);
        EXPECT_EQ(list.grid.cell(3, sent), "員工一");
        answer = std::atoi(list.grid.cell(0, sent).c_str());

        // Only its sender deletes a message.
        selectOnly(list.grid, rowWith(list.grid, "第一行"));
        sendKey(list, vkF4);
        EXPECT_EQ(list.grid.rowCount(), 4);

        // A message that comes now shows at the next poll, which announces nothing. The server keeps the
        // moment the list was read to the second: the message comes once that second is over.
        testsupport::moveClock(1);
        writer.sendMessage(0, "新到的信息");
        poll();
        EXPECT_NE(rowWith(list.grid, "新到的信息"), -1);
    });
    mainForm->empMsgButton.click();
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(messages, (std::vector<std::string>{"刪除給予 '所有' 的信息嗎?", "無法刪除給予 '所有' 的信息"}));

    EmpMsg stored{};
    ASSERT_EQ(requestRecord(mainForm->connection, "EmpMsg", answer), statusDone);
    ASSERT_TRUE(stored.unpack(mainForm->connection));
    EXPECT_EQ(stored.from.getOid(), oid_t(chain.e2));
    EXPECT_EQ(stored.to.getOid(), oid_t(chain.e1));
    EXPECT_TRUE(contains(stored.message, "好的\r\n\r\n------------------------------\r\n回覆 員工一 以下的信息:\r\n第一行"));
}

}  // namespace
