// The main window after the login against a scripted peer, where a real server could not easily answer as
// needed or the exact requests count: a server without a label layout, refused updates, the requests of
// the options and of the logout, and a connection that drops; besides, the help pages and the SMS account
// of this machine, which need no chain.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "client/shell/local_database.h"
#include "client/shell/session.h"
#include "client/shell/setting_form.h"
#include "client/shell/shell_windows.h"
#include "client/shell/sms_form.h"
#include "engine/query/typed_cursor.h"
#include "platform/ui/ui_script.h"
#include "tables/declare.h"
#include "tables/local_settings.h"
#include "tables/print_layout.h"
#include "tests/client/counter_fixture.h"
#include "tests/client/fake_server.h"

namespace {

// Runs the counter fixture against a peer inside the test. The peer is a member, so it exists
// before SetUp runs and its port can be handed to the client there.
class MainWindowTest : public CounterTest {
  protected:
    void SetUp() override
    {
        CounterTest::SetUp();
        useServer("127.0.0.1", peer.port());
    }

    // Declared before the peer because the peer's handler uses it: members are built in this order
    // and destroyed in reverse, so the chain outlives the peer.
    FakeChain chain;
    FakeServer peer{[this](const FakeRequest& request) { return chain.answer(request); }};
};

TEST_F(MainWindowTest, TheLabelLayoutIsKeptHereWhenItHasRowsAndColumns)
{
    // The cases below share this one login and build on each other. 0x3 is refused and stores
    // nothing, 5x3 stores the first layout, 7x2 replaces it, and 7x0 is refused and leaves the 7
    // rows in place.
    TMainForm& form = logIn("CLERK", "PW");
    // The peer has no layout, so the first edit starts from the form's own.
    const struct {
        int16_t rows;
        int16_t columns;
        bool storedBefore;
        int16_t storedRows;
        bool refused;
    } cases[] = {
        {0, 3, false, 0, true},
        {5, 3, false, 5, false},
        {7, 2, true, 7, false},
        {7, 0, true, 7, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.columns));
        messages.clear();
        // Starts as the opposite of the expected value, so the check below fails if the layout
        // editor is never called.
        bool wasStored = !c.storedBefore;
        // Takes the place of the layout editor: it notes whether a layout was stored already and
        // enters the case's numbers.
        shellWindows().barcodeLayout = [&](TForm&, WWWconnection&, BarcodeSetup& layout, bool stored) {
            wasStored = stored;
            layout.row = c.rows;
            layout.col = c.columns;
        };
        onForm = [](TForm& menu) {
            dynamic_cast<TSettingForm&>(menu).barcodeButton.click();
            return false;
        };
        form.settingAction.execute();
        EXPECT_EQ(wasStored, c.storedBefore);
        EXPECT_EQ(messages, c.refused ? std::vector<std::string>{"行列數量錯誤, 不能更改."} : std::vector<std::string>{});
        localDatabase.lock();
        dbCursor<BarcodeSetup> layouts;
        if (c.storedRows == 0) {
            EXPECT_EQ(layouts.selectAll(), 0);
        } else {
            // Exactly one record, also after the second accepted edit: a new layout overwrites the
            // old one and does not add a row.
            ASSERT_EQ(layouts.selectAll(), 1);
            EXPECT_EQ(layouts->row, c.storedRows);
        }
        localDatabase.commit();
    }
}

TEST_F(MainWindowTest, TheSystemOptionsAreFetchedEditedAndStored)
{
    TMainForm& form = logIn("CLERK", "PW");
    onForm = [](TForm& menu) {
        dynamic_cast<TSettingForm&>(menu).optionButton.click();
        return false;
    };
    SystemOption sent;
    // The peer accepts the first update with -1 and refuses the second with -3. The second edit
    // asks for a rate of 30, yet the session must still show the 20 of the first round.
    for (int32_t status : {-1, -3}) {
        SCOPED_TRACE(status);
        messages.clear();
        chain.updateStatus = status;
        shellWindows().systemOptions = [status, &sent](TForm&, WWWconnection&, SystemOption& options) {
            options.allowNegative = true;
            options.urgentRate = status == -1 ? 20 : 30;
            // Keeps the last edit, the refused one, to compare with the bytes the peer received.
            sent = options;
            return true;
        };
        form.settingAction.execute();
        EXPECT_EQ(messages, status == -1 ? std::vector<std::string>{} : std::vector<std::string>{"不能更改."});
        // The session takes the edit only when the server stored it.
        EXPECT_TRUE(systemOption.allowNegative);
        EXPECT_EQ(systemOption.urgentRate, 20);
    }
    // A refused update is followed by no further request, so the last one is the update of the
    // second round.
    FakeRequest update = peer.requests().back();
    EXPECT_EQ(update.command, 7);
    WWWconnection packed;
    sent.pack(packed);
    // The body is the table name, a 32-bit zero and the packed record, compared byte for byte with
    // a record packed here.
    EXPECT_EQ(update.body, text("SystemOption") + le32(0) +
                               Bytes(packed.getReplyBuffer(), packed.getReplyBuffer() + packed.getReplyLength()));

    // An options form closed without OK sends nothing.
    size_t before = peer.requests().size();
    shellWindows().systemOptions = [](TForm&, WWWconnection&, SystemOption&) { return false; };
    form.settingAction.execute();
    // Opening the form still fetches the options, which is the one request more; a second one
    // would be an update.
    ASSERT_EQ(peer.requests().size(), before + 1);
    EXPECT_EQ(peer.requests().back().name(), "SystemOption");
    EXPECT_EQ(peer.requests().back().command, 5);
}

TEST_F(MainWindowTest, HelpPagesOpenWhenTheyExist)
{
    TMainForm& form = logIn("CLERK", "PW");
    // The folder has no pages yet, so F1 does nothing.
    sendKey(form, vkF1);
    EXPECT_TRUE(opened.empty());
    std::filesystem::create_directories(clientFolder + "/client_help");
    for (const char* page : {"index.htm", "setting.htm"})
        std::ofstream(clientFolder + "/client_help/" + page) << "<html></html>";
    sendKey(form, vkF1);
    onForm = [](TForm& menu) {
        sendKey(menu, vkF1);
        return false;
    };
    // F1 in the settings menu opens setting.htm and not the main window's index.htm, which gives
    // the second entry below.
    form.settingAction.execute();
    EXPECT_EQ(opened, (std::vector<std::string>{clientFolder + "/client_help/index.htm",
                                                clientFolder + "/client_help/setting.htm"}));
}

TEST_F(MainWindowTest, AnSmsAccountOfThisMachineMakesTheSmsSender)
{
    // The account is written and the database closed again before the login, because the SMS form
    // is expected as soon as logIn returns.
    registerCounterTables();
    ASSERT_TRUE(localDatabase.open("SudoraClient"));
    localDatabase.lock();
    ReceiptSetting setting{};
    setting.smsID = "shop7";
    setting.smsPassword = "secret";
    insert(setting);
    localDatabase.commit();
    localDatabase.close();

    TMainForm& form = logIn("CLERK", "PW");
    ASSERT_NE(form.smsForm, nullptr);
    EXPECT_EQ(form.smsForm->id.text(), "shop7");
    EXPECT_EQ(form.smsForm->password.text(), "secret");
}

TEST_F(MainWindowTest, ClosingLogsOutOnce)
{
    logIn("CLERK", "PW");
    size_t before = peer.requests().size();
    closeMainWindow();
    // The logout reaches the peer on its own time, so the test waits for it before it reads the
    // commands.
    ASSERT_TRUE(peer.awaitRequests(before + 1));
    std::vector<int32_t> commands = peer.commands();
    // Command 11 is the logout: it was sent once in the whole session, and nothing followed it.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), 11), 1);
    EXPECT_EQ(commands.back(), 11);
}

TEST_F(MainWindowTest, ALostConnectionIsNoticedByThePollAndClosingThenSendsNothing)
{
    TMainForm& form = logIn("CLERK", "PW");
    peer.hangUp();
    // The poll whose reply does not come reads no messages; the next one cannot be sent and asks.
    poll();
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(form.Timer1.enabled());
    poll();
    EXPECT_EQ(messages, std::vector<std::string>{"斷線了, 要從新連線嗎?"});
    EXPECT_FALSE(form.Timer1.enabled());
    // The connection has let go of its socket, which is why closing the window below has nothing
    // to send the logout on.
    EXPECT_EQ(form.connection.getSocket(), nullptr);
    size_t before = peer.requests().size();
    closeMainWindow();
    EXPECT_EQ(peer.requests().size(), before);
}

}  // namespace
