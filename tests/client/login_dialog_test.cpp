// The login dialog, its connection file "clientLogin.cfg" and the server-address dialog.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "client/shell/client_setup_form.h"
#include "client/shell/employee_login_form.h"
#include "client/shell/login_config.h"
#include "client/shell/session.h"
#include "client/shell/terminal_number.h"
#include "helpers/dialogs.h"
#include "platform/desktop/shell_open.h"
#include "platform/ui/ui_script.h"
#include "tests/support/test_support.h"

namespace {

// Binary mode keeps every CR and LF as stored, so callers can compare the file byte for byte. A
// file that cannot be opened reads as an empty string.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& text)
{
    // A bare name such as "clientLogin.cfg" has an empty parent path, which create_directories
    // would reject; "client_help/index.htm" gets its folder made first.
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories(parent);
    std::ofstream(path, std::ios::binary) << text;
}

// A program folder of its own as the current folder, the desktop replaced by a recorder, and every modal
// run handed to the test's script.
class LoginDialogTest : public ::testing::Test {
  protected:
    // The tests use the relative name "clientLogin.cfg", so the change of folder has to come
    // before any dialog is built.
    void SetUp() override
    {
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        previousFolder = here;
        ASSERT_EQ(chdir(folder.path().c_str()), 0);
        programDir = folder.path();
        setShellOpener([this](const std::string& path) { opened.push_back(path); });
    }
    void TearDown() override
    {
        // Both callbacks hold a pointer to this fixture, so they are taken out before it is
        // destroyed.
        setModalScript({});
        setShellOpener({});
        // Steps out of the temporary folder while it still exists; the folder member goes only
        // after TearDown.
        ASSERT_EQ(chdir(previousFolder.c_str()), 0);
    }

    // Every modal run goes to the script; message boxes are recorded and dismissed.
    void script(std::function<void(TForm&)> body)
    {
        // The body is copied into the callback, so it outlives this call. Whatever the body itself
        // captured by reference must last until the last modal run.
        setModalScript([this, body](TForm& form) {
            // A message box is told apart by its type and returns at once. The body therefore
            // never sees one, even when a key it sends brings up a box in the middle of its run.
            if (auto* box = dynamic_cast<TYesNoForm*>(&form)) {
                messages.push_back(box->msg.caption());
                return;
            }
            body(form);
        });
    }

    testsupport::TempDir folder;
    std::string previousFolder;
    std::vector<std::string> opened;
    std::vector<std::string> messages;
};

TEST(LoginConfig, ReadsLinesAsWrittenAndCutsWhatDoesNotFit)
{
    testsupport::TempDir dir;
    std::string path = dir.file("clientLogin.cfg");
    std::string longName(100, 'h');
    // Each row gives the file's text and the values expected from it. The line of 100 letters
    // comes back as its first 79, and the port after it is still 9001, so the rest of a long line
    // is dropped and not taken for the next one. "80x1" gives the default port, not 80.
    const struct {
        const char* name;
        std::string file;
        TLoginConfig want;
    } cases[] = {
        {"LF", "10.0.0.5\nshop.example\n9001\n", {"10.0.0.5", "shop.example", 9001}},
        {"CR LF", "10.0.0.5\r\nshop.example\r\n9001\r\n", {"10.0.0.5", "shop.example", 9001}},
        {"no last line break", "10.0.0.5\n\n9001", {"10.0.0.5", "", 9001}},
        {"a line over 79 bytes", "10.0.0.5\n" + longName + "\n9001\n", {"10.0.0.5", longName.substr(0, 79), 9001}},
        {"a port that is not decimal", "10.0.0.5\n\n80x1\n", {"10.0.0.5", "", defaultServerPort}},
        {"an empty port", "10.0.0.5\n\n\n", {"10.0.0.5", "", defaultServerPort}},
        {"only the address", "10.0.0.5\n", {"10.0.0.5", "", defaultServerPort}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, c.file);
        // A fresh configuration for each row, so that no value of the row before can pass for one
        // that was read.
        TLoginConfig got;
        ASSERT_TRUE(readLoginConfig(path, got));
        EXPECT_EQ(got.serverIp, c.want.serverIp);
        EXPECT_EQ(got.domainName, c.want.domainName);
        EXPECT_EQ(got.serverPort, c.want.serverPort);
    }
    TLoginConfig untouched;
    EXPECT_FALSE(readLoginConfig(dir.file("missing.cfg"), untouched));

    ASSERT_TRUE(writeLoginConfig(path, {"192.168.1.2", "", 8002}));
    // An empty domain still takes its own line, which keeps the port on the third.
    EXPECT_EQ(readFile(path), "192.168.1.2\n\n8002\n");
}

TEST(TerminalNumber, IsNeverNegative)
{
    testsupport::TempDir dir;
    EXPECT_GE(terminalNumber(dir.path()), 0);
    EXPECT_EQ(terminalNumber(dir.path()), terminalNumber(dir.path()));
}

TEST_F(LoginDialogTest, FirstStartOffersTheAdministratorAndWritesTheFileAtTheFirstOk)
{
    for (bool withHelp : {false, true}) {
        SCOPED_TRACE(withHelp);
        // Both rounds share one folder, and the first one ends by writing the file; without this
        // the second round would not be a first start.
        std::filesystem::remove("clientLogin.cfg");
        opened.clear();
        if (withHelp)
            writeFile(folder.file("client_help/index.htm"), "<html></html>");

        // The constructor alone reads the settings and opens the help page: everything up to the
        // script is checked before the dialog is shown.
        TEmployeeLoginForm login(nullptr);
        EXPECT_EQ(login.id.text(), "ADMIN");
        EXPECT_EQ(login.password.text(), "PAVOK");
        EXPECT_EQ(login.serverIp, "127.0.0.1");
        EXPECT_EQ(login.serverPort, 8001);
        EXPECT_EQ(login.domainName, "");
        EXPECT_EQ(login.machineNumber, terminalNumber(folder.path()));
        if (withHelp)
            EXPECT_EQ(opened, std::vector<std::string>{folder.file("client_help/index.htm")});
        else
            EXPECT_TRUE(opened.empty());

        // F2 does the work of the OK button here. The domain is empty, so the file written has a
        // blank second line.
        script([](TForm& form) { sendKey(form, vkF2); });
        EXPECT_EQ(login.showModal(), mrOk);
        EXPECT_EQ(readFile("clientLogin.cfg"), "127.0.0.1\n\n8001\n");
    }
}

TEST_F(LoginDialogTest, AnEmptyIdIsRefusedAndAnEmptyPasswordOnlyTakesTheFocus)
{
    // With a file present the id starts empty instead of offering ADMIN.
    writeFile("clientLogin.cfg", "127.0.0.1\n\n8001\n");
    TEmployeeLoginForm login(nullptr);
    EXPECT_EQ(login.id.text(), "");
    bool passwordFocused = false;
    int resultAfterId = -1;
    // The first F2 meets an empty id and the second one two spaces; both are refused with a
    // message. With "a7" as the id, the third F2 finds no password and moves the focus there
    // without a message, leaving the dialog open. Return after "pw" then closes it with OK.
    script([&](TForm& form) {
        sendKey(form, vkF2);
        typeText(form, "  ");
        sendKey(form, vkF2);
        resultAfterId = form.modalResult();
        login.id.setText("a7");
        sendKey(form, vkF2);
        passwordFocused = login.password.focused();
        EXPECT_EQ(login.currentEdit, &login.password);
        EXPECT_EQ(form.modalResult(), mrNone);
        typeText(form, "pw");
        sendKey(form, vkReturn);
    });
    EXPECT_EQ(login.showModal(), mrOk);
    // Exactly two messages: the missing password adds none.
    EXPECT_EQ(messages, (std::vector<std::string>{"請輸入編號.", "請輸入編號."}));
    EXPECT_EQ(resultAfterId, mrNone);
    EXPECT_TRUE(passwordFocused);
    // The id was set as "a7" and the password typed as "pw"; both end in capitals.
    EXPECT_EQ(login.id.text(), "A7");
    EXPECT_EQ(login.password.text(), "PW");
}

TEST_F(LoginDialogTest, DigitKeysTypeIntoTheFieldLastEntered)
{
    writeFile("clientLogin.cfg", "127.0.0.1\n\n8001\n");
    TEmployeeLoginForm login(nullptr);
    // The id is the current field at the start, so the first two clicks make "12". After the focus
    // moves, clear wipes what Button10 and Button9 typed into the password but leaves the id
    // alone, and Button3 makes "3". Back in the id, Button4 appends to the old text and gives
    // "124".
    script([&](TForm&) {
        login.Button1.click();
        login.Button2.click();
        login.password.setFocus();
        login.Button10.click();
        login.Button9.click();
        login.clear.click();
        login.Button3.click();
        login.id.setFocus();
        login.Button4.click();
    });
    login.showModal();
    EXPECT_EQ(login.id.text(), "124");
    EXPECT_EQ(login.password.text(), "3");
}

TEST_F(LoginDialogTest, TheAddressDialogResolvesANameAndItsOkRewritesTheFile)
{
    writeFile("clientLogin.cfg", "10.1.1.1\r\n\r\n8005\r\n");
    std::string shownTerminal;
    {
        TEmployeeLoginForm login(nullptr);
        EXPECT_EQ(login.serverIp, "10.1.1.1");
        EXPECT_EQ(login.serverPort, 8005);
        script([&](TForm& form) {
            auto& setup = dynamic_cast<TClientSetupForm&>(form);
            EXPECT_EQ(setup.ip.text(), "10.1.1.1");
            EXPECT_EQ(setup.port.text(), "8005");
            shownTerminal = setup.hdsn.text();
            setup.domain.setFocus();
            typeText(form, "localhost");
            // Return in the domain field looks the name up, puts the address found into the ip
            // field and moves the focus there.
            sendKey(form, vkReturn);
            EXPECT_EQ(setup.ip.text(), "127.0.0.1");
            EXPECT_TRUE(setup.ip.focused());
            setup.port.setText("8123");
            sendKey(form, vkF2);
        });
        // The setup dialog runs inside this call, so the script above has finished when it returns
        // and the login's own fields can be checked.
        login.serverButtonClick();
        EXPECT_EQ(login.serverIp, "127.0.0.1");
        EXPECT_EQ(login.domainName, "localhost");
        EXPECT_EQ(login.serverPort, 8123);
        EXPECT_EQ(shownTerminal, std::to_string(login.machineNumber));
    }
    EXPECT_EQ(readFile("clientLogin.cfg"), "127.0.0.1\nlocalhost\n8123\n");

    // The name is looked up at every start and replaces a stale address.
    writeFile("clientLogin.cfg", "10.9.9.9\nlocalhost\n8123\n");
    TEmployeeLoginForm again(nullptr);
    EXPECT_EQ(again.serverIp, "127.0.0.1");
    EXPECT_EQ(again.domainName, "localhost");

    // A name that does not resolve leaves the dialog's own address; the setup is not saved on Esc.
    writeFile("clientLogin.cfg", "10.9.9.9\nno-such-host.invalid\n8123\n");
    TEmployeeLoginForm unresolved(nullptr);
    EXPECT_EQ(unresolved.serverIp, "127.0.0.1");
    script([](TForm& form) { sendKey(form, vkEscape); });
    unresolved.serverButtonClick();
    EXPECT_EQ(readFile("clientLogin.cfg"), "10.9.9.9\nno-such-host.invalid\n8123\n");
}

}  // namespace
