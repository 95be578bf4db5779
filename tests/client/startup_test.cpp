// The counter program's start-up: the login loop against the server, refusals, the version check, the
// downloads and the local database.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <fstream>

#include "client/shell/client_setup_form.h"
#include "client/shell/employee_login_form.h"
#include "client/shell/local_database.h"
#include "client/shell/session.h"
#include "client/shell/terminal_number.h"
#include "engine/query/typed_cursor.h"
#include "platform/ui/ui_script.h"
#include "server/core/server_database.h"
#include "tables/office.h"
#include "tables/print_layout.h"
#include "tests/client/counter_fixture.h"
#include "tests/client/fake_server.h"

namespace {

using StartupTest = CounterTest;

// Starts the main window with login dialogs answered by queued scripts, and checks how start-up
// ends when the login does not go through. The scripts must be queued before startMainWindow, in
// the order in which the dialogs appear. The fixture gathers box texts in messages and started
// programs in opened. A refusal brings the login dialog back, while a version mismatch ends the
// start, and the main window stays hidden in both cases.
TEST_F(StartupTest, ARefusedLoginShowsTheServersTextAndTheDialogAsTyped)
{
    int32_t terminal = terminalNumber(clientFolder);
    // A number other than this machine's own: 12345, or 54321 if the machine has 12345. E2 is tied
    // to it, so even the right password is refused here.
    int32_t otherTerminal = terminal == 12345 ? 54321 : 12345;
    prepareServer([&] { addEmployee("E2", "PW2", 1, otherTerminal); });
    startServer();
    // ADMIN holds the one session that the server allows for the last case.
    ProtocolClient other(port);

    const struct {
        const char* name;
        const char* id;
        const char* password;
        bool full;
        const char* text;
    } cases[] = {
        {"wrong password", "ADMIN", "WRONG", false, "登入編號或密碼錯誤, 無法登入."},
        {"unknown id", "NOBODY", "X1", false, "無法登入."},
        {"another terminal", "E2", "PW2", false, "登入編號或密碼錯誤, 無法登入."},
        {"full session list", "ADMIN", "PAVOK", true, "最多支援1個用戶同時登入."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.full) {
            other.send(1, loginBody(170, 1, "ADMIN", "PAVOK"));
            // A reply of more than four bytes shows that this login went through; without it the
            // session list would not be full and the case would test nothing.
            ASSERT_GT(other.reply().size(), 4u);
        }
        messages.clear();
        std::string idAgain, passwordAgain;
        queueLogin(c.id, c.password);
        queueBox();
        // After the box comes the login dialog again; its fields are read before Esc gives up the
        // start.
        queueModalScript([&](TForm& form) {
            auto& login = dynamic_cast<TEmployeeLoginForm&>(form);
            idAgain = login.id.text();
            passwordAgain = login.password.text();
            sendKey(form, vkEscape);
        });
        TMainForm& form = startMainWindow();
        EXPECT_EQ(messages, std::vector<std::string>{c.text});
        EXPECT_EQ(idAgain, c.id);
        EXPECT_EQ(passwordAgain, c.password);
        EXPECT_FALSE(form.widget()->isVisible());
        EXPECT_FALSE(localDatabase.isOpen());
        endProgram();
    }
}

TEST_F(StartupTest, AnAddressThatCannotBeReachedGivesNoConnection)
{
    useServer("999.1.1.1", 8001);
    queueLogin("ADMIN", "PAVOK");
    queueBox();
    // No attempts are repeated: with seconds lengthened so that the pauses of five seconds between the five
    // attempts would last the tests' deadline together, a start that repeated them would come back late.
    const SecondLength longSecond(testsupport::deadlineMilliseconds / 20);
    const auto started = std::chrono::steady_clock::now();
    TMainForm& form = startMainWindow();
    const auto took = std::chrono::steady_clock::now() - started;
    // Four pauses of five seconds are 20 seconds, each lasting a twentieth of the deadline, so
    // repeated attempts would use up all of it.
    EXPECT_LT(took, std::chrono::milliseconds(testsupport::deadlineMilliseconds));
    EXPECT_EQ(messages, std::vector<std::string>{"無法連線"});
    EXPECT_FALSE(form.widget()->isVisible());
    EXPECT_EQ(serverAddress, "999.1.1.1:8001");
}

TEST_F(StartupTest, AnotherVersionStartsTheUpdaterOrSaysSoAndEnds)
{
    // Each request gets the four bytes of -3, which the client takes as a version mismatch. The
    // peer outlives the loop, so it holds the requests of both rounds.
    FakeServer peer([](const FakeRequest&) { return le32(-3); });
    useServer("127.0.0.1", peer.port());
    for (bool updater : {true, false}) {
        SCOPED_TRACE(updater);
        if (updater)
            std::ofstream(clientFolder + "/KorUpdate.exe") << "#!/bin/sh\n";
        else
            std::remove((clientFolder + "/KorUpdate.exe").c_str());
        messages.clear();
        opened.clear();
        queueLogin("ADMIN", "PAVOK");
        // With the updater present no box appears, and a script queued for one would be left over.
        if (!updater)
            queueBox();
        TMainForm& form = startMainWindow();
        if (updater) {
            EXPECT_EQ(opened, std::vector<std::string>{clientFolder + "/KorUpdate.exe"});
            EXPECT_TRUE(messages.empty());
        } else {
            EXPECT_TRUE(opened.empty());
            EXPECT_EQ(messages, std::vector<std::string>{"版本錯誤, 請更新版本."});
        }
        EXPECT_FALSE(form.widget()->isVisible());
        endProgram();
    }

    // The login request: version, terminal number, then the id and the password as typed.
    std::vector<FakeRequest> requests = peer.requests();
    // One request a round: a version mismatch is not followed by another login attempt.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].command, 1);
    std::string shownTerminal;
    queueModalScript([&](TForm& form) { shownTerminal = dynamic_cast<TClientSetupForm&>(form).hdsn.text(); });
    TEmployeeLoginForm login(nullptr);
    // Opens the setup dialog, where the queued script reads the terminal number as the user sees
    // it; the login must have sent that same number.
    login.serverButtonClick();
    EXPECT_EQ(requests[0].body, loginBody(170, std::stoi(shownTerminal), "ADMIN", "PAVOK"));
}

}  // namespace
