// The main window on the offscreen platform: sessions, log, the settings dialog, and the hand-over
// of a second start.
#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QStyle>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/query/typed_cursor.h"
#include "helpers/dialogs.h"
#include "platform/ui/ui_application.h"
#include "platform/ui/ui_script.h"
#include "platform/ui/ui_text.h"
#include "server/shell/about_form.h"
#include "server/shell/backup_form.h"
#include "server/shell/folder_select_form.h"
#include "server/shell/server_form.h"
#include "server/shell/server_setup_form.h"
#include "server/shell/single_instance.h"
#include "server/shell/warning_form.h"
#include "tables/setup.h"
#include "tests/support/server_fixture.h"

namespace {

// Runs the Qt event loop by hand until the condition holds or the deadline passes. The condition
// is evaluated once more on return, so a change made in the last pass still counts. A timeout only
// yields false, so the caller has to assert the result.
bool processEventsUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < testsupport::deadlineMilliseconds) {
        // The 10 ms limit hands control back while events keep arriving, so that the condition and
        // the deadline are checked again.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

class ServerFormTest : public ::testing::Test {
  protected:
    void SetUp() override { ensureUiApplication(); }
    // The script goes first because its handler captures this fixture and must not be called after
    // it. The form goes next, while the folder it was opened on still exists.
    void TearDown() override {
        setModalScript(nullptr);
        form.reset();
    }

    // A new form, whose core listens on the port given in place of the stored one; by default on one the
    // system chooses, which `port` then holds.
    void openForm(int32_t portOverride = ServerCore::anyFreePort) {
        // Without this reset, make_unique would build the new form while the old one was still
        // alive, and two cores would be open on one folder.
        form.reset();
        form = std::make_unique<TServerForm>(dir.path(), portOverride);
        form->show();
        ASSERT_TRUE(form->core().isDatabaseOpen());
        // A core that does not listen reports 0, and `port` then keeps the value of the form
        // opened before.
        if (int bound = form->core().listeningPort()) {
            port = bound;
        }
    }

    // Reads the settings record from the table rather than from the form, so a test sees what was
    // really saved. The record is dereferenced unchecked, so a row must exist; it is copied out
    // before the commit.
    ServerSetup storedSetup() {
        ServerSetup setup{};
        serverDatabase().lock();
        dbCursor<ServerSetup> setups;
        setups.selectAll();
        setup = *setups.get();
        serverDatabase().commit();
        return setup;
    }

    // Answers each modal form in turn; the messages shown are collected.
    void script(std::vector<std::function<void(TForm&)>> steps) {
        // Copies of a std::function copy what it captures. Behind the shared pointer they all
        // consume the same list of steps.
        auto remaining = std::make_shared<std::vector<std::function<void(TForm&)>>>(std::move(steps));
        setModalScript([this, remaining](TForm& f) {
            // A yes/no form is answered with yes and uses up no step, so the steps given to
            // script() count only the other modal forms.
            if (auto* box = dynamic_cast<TYesNoForm*>(&f)) {
                messages.push_back(box->msg.caption());
                box->YesAction.execute();
                return;
            }
            ASSERT_FALSE(remaining->empty());
            // The step is copied and taken off the list before it runs. A key it sends can open a
            // further modal form, which enters this handler again and must find the next step in
            // front.
            std::function<void(TForm&)> step = remaining->front();
            remaining->erase(remaining->begin());
            step(f);
        });
    }

    // Declared before `form`, so that it is destroyed after it.
    testsupport::TempDir dir;
    int port = 0;
    std::unique_ptr<TServerForm> form;
    // Grows over the whole test: script() does not empty it, so a comparison covers the messages
    // of earlier scripts too.
    std::vector<std::string> messages;
};

// Makes a step for script(). The texts are captured by value because the step runs later, when the
// dialog opens. The key ends the entry: in these tests vkEscape cancels, vkF2 saves and vkF5
// starts the server. Any other form in its place makes the reference cast throw std::bad_cast.
std::function<void(TForm&)> editSettings(std::string port, std::string maxCount, int key) {
    return [port, maxCount, key](TForm& f) {
        auto& dialog = dynamic_cast<TServerSetupForm&>(f);
        dialog.port.setText(port);
        dialog.maxCount.setText(maxCount);
        sendKey(dialog, key);
    };
}

TEST_F(ServerFormTest, ListsSessionsAndLogLines) {
    openForm();
    EXPECT_EQ(form->caption(), "洗衣店管理系統 V.170");
    ASSERT_TRUE(processEventsUntil([this] { return form->log.lineCount() >= 3; }));
    EXPECT_EQ(form->log.line(0), "最多支援 1 個客戶端同一時間連線.");
    EXPECT_EQ(form->grid.cell(1, 0), "登入時間");

    {
        // The client lives only in this block. Its end closes the connection, which is what brings
        // the count back to 0 below.
        ProtocolClient client(port);
        client.send(1, loginBody(170, 1, "ADMIN", "PAVOK"));
        client.reply();
        ASSERT_TRUE(processEventsUntil([this] { return form->totalLogin.caption() == "總登入: 1"; }));
        // Row 0 holds the column titles, so one session makes two rows and none leaves one.
        EXPECT_EQ(form->grid.rowCount(), 2);
        EXPECT_EQ(form->grid.cell(2, 1), "Adminstrator");
        EXPECT_EQ(form->grid.cell(3, 1), "127.0.0.1");
    }
    EXPECT_TRUE(processEventsUntil([this] { return form->totalLogin.caption() == "總登入: 0"; }));
    EXPECT_EQ(form->grid.rowCount(), 1);
}

// The log keeps its newest lines, in the window as in memory: strangers' refused logins, a line each, can come
// without end.
TEST_F(ServerFormTest, TheLogKeepsItsNewestLines) {
    openForm();
    ServerLog& log = form->core().log();
    const size_t more = ServerLog::keptLines + 5;
    for (size_t i = 0; i < more; i++) {
        log.add("line " + std::to_string(i));
    }
    const std::string last = "line " + std::to_string(more - 1);
    // Waits for the last text and not for a count, since the count stands still once the limit is
    // reached and cannot tell whether later lines have come.
    ASSERT_TRUE(processEventsUntil([&] { return form->log.line(form->log.lineCount() - 1) == last; }));
    EXPECT_EQ(form->log.lineCount(), int(ServerLog::keptLines));
    EXPECT_EQ(form->log.line(0), "line " + std::to_string(more - ServerLog::keptLines));
    const std::vector<std::string> kept = log.lines();
    ASSERT_EQ(kept.size(), ServerLog::keptLines);
    EXPECT_EQ(kept.front(), form->log.line(0));
    EXPECT_EQ(kept.back(), last);
}

// The captions of the server's windows, each within its control: the texts that would be cut.
std::vector<std::string> cutCaptions(TForm& form) {
    std::vector<std::string> cut;
    for (TControl* control : form.components()) {
        QWidget* w = control->widget();
        QString text;
        int indicator = 0;
        // A label that wraps its words is left out, since its width alone does not decide whether
        // it is cut. Its text stays empty and the check below skips it.
        if (auto* label = qobject_cast<QLabel*>(w); label != nullptr && !label->wordWrap()) {
            text = label->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            // The ampersand marks the shortcut key and is not drawn, so it must not be measured.
            text = button->text().remove(QLatin1Char('&'));
            // A check box draws its box and a gap before the text. With a box of 13 and a gap of 6
            // pixels, for example, a text of 80 needs 99.
            if (qobject_cast<QCheckBox*>(w) != nullptr) {
                indicator = w->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                            w->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
            }
        }
        // isVisibleTo() asks whether the control would show if the form did. The dialogs measured
        // here are never shown, so isVisible() would be false for their controls and nothing would
        // be checked.
        if (text.isEmpty() || !w->isVisibleTo(form.widget())) {
            continue;
        }
        // The huge rectangle keeps the text from being limited by it, while line breaks in the
        // text still add to the height.
        QRect needed = QFontMetrics(w->font()).boundingRect(QRect(0, 0, 100000, 100000), 0, text);
        if (needed.width() + indicator > w->contentsRect().width() || needed.height() > w->contentsRect().height()) {
            cut.push_back(fromQString(text));
        }
    }
    return cut;
}

// Comparing with an empty list, instead of checking for emptiness, makes a failure print the
// captions that are cut.
TEST_F(ServerFormTest, EveryCaptionOfTheWindowsFitsItsControl) {
    openForm();
    EXPECT_EQ(cutCaptions(*form), std::vector<std::string>{});
    TServerSetupForm setup(form.get());
    EXPECT_EQ(cutCaptions(setup), std::vector<std::string>{});
    TAboutForm about(form.get());
    EXPECT_EQ(cutCaptions(about), std::vector<std::string>{});
    TBackupForm backup(form.get(), form->core());
    EXPECT_EQ(cutCaptions(backup), std::vector<std::string>{});
    TFolderSelectForm folders(form.get());
    EXPECT_EQ(cutCaptions(folders), std::vector<std::string>{});
    TWarningForm warning(form.get());
    EXPECT_EQ(cutCaptions(warning), std::vector<std::string>{});
}

TEST_F(ServerFormTest, SettingsTakeEffectAsTheDialogSays) {
    openForm();
    const int newPort = 8002;  // stored only: nothing listens on it in this test

    // Cancelled: nothing is stored.
    script({editSettings(std::to_string(newPort), "10", vkEscape)});
    form->serverAction.execute();
    // 8001 is the stored port although the form listens on another: the port given to openForm()
    // is not written to the record.
    EXPECT_EQ(storedSetup().port, 8001);
    EXPECT_EQ(storedSetup().maxCount, 25);

    // A text that is no whole number is refused and the dialog asked again; then saved while serving.
    script({editSettings("80x", "10", vkF2), editSettings(std::to_string(newPort), "10", vkF2)});
    form->serverAction.execute();
    EXPECT_EQ(messages, (std::vector<std::string>{"請輸入整數.", "更改 Port 值後, 需要重新執行系統, 才會生效."}));
    EXPECT_EQ(storedSetup().port, newPort);
    EXPECT_EQ(storedSetup().maxCount, 10);
    // The page size changes at once, whereas the port waits for the next start: the old one still
    // accepts a connection below.
    EXPECT_EQ(listPageSize, 10);
    ProtocolClient stillOld(port);
    EXPECT_TRUE(stillOld.connected());
}

// A login's reply: the employee's oid and record, or -2 and the refusal.
int32_t logIn(ProtocolClient& client) {
    client.send(1, loginBody(170, 1, "ADMIN", "PAVOK"));
    Bytes reply = client.reply();
    int32_t status = 0;
    if (reply.size() >= 4) {
        memcpy(&status, reply.data(), 4);
    }
    return status;
}

TEST_F(ServerFormTest, LoginsAtOnceAreSetInTheDialogForTheNextStart) {
    openForm();
    std::string shown;
    auto enter = [&shown](const char* logins) {
        return [&shown, logins](TForm& f) {
            auto& dialog = dynamic_cast<TServerSetupForm&>(f);
            // Notes what the dialog shows before overwriting it, which tells whether a refused
            // entry is still there.
            shown += dialog.maxClient.text() + " ";
            dialog.maxClient.setText(logins);
            sendKey(dialog, vkF2);
        };
    };
    script({enter("0"), enter("1001"), enter("x"), enter("2")});
    form->serverAction.execute();
    // First the stored 1, then each refused entry as it was typed; the last one, \"2\", is
    // accepted and so never shown again.
    EXPECT_EQ(shown, "1 0 1001 x ");
    EXPECT_EQ(messages, (std::vector<std::string>{"同時登入用戶數要在 1 至 1000 之間.", "同時登入用戶數要在 1 至 1000 之間.",
                                                  "請輸入整數."}));
    EXPECT_EQ(storedSetup().maxClient, 2);

    // One at once until the next start, then two.
    {
        // Both clients are connected at the same time; the limit shows only in the reply to the
        // second login.
        ProtocolClient first(port), second(port);
        EXPECT_GT(logIn(first), 0);
        EXPECT_EQ(logIn(second), -2);
    }
    openForm();
    ASSERT_TRUE(processEventsUntil([this] { return form->log.lineCount() >= 1; }));
    EXPECT_EQ(form->log.line(0), "最多支援 2 個客戶端同一時間連線.");
    ProtocolClient first(port), second(port);
    EXPECT_GT(logIn(first), 0);
    EXPECT_GT(logIn(second), 0);
}

TEST_F(ServerFormTest, StartButtonStartsOnTheNewPortWhenNotYetServing) {
    openForm();
    serverDatabase().lock();
    {
        dbCursor<ServerSetup> setups(dbCursorForUpdate);
        setups.selectAll();
        // Changed in the table while the first form is open. It is the form opened next that reads
        // it and does not start serving.
        setups->autoStart = false;
        setups.update();
    }
    serverDatabase().commit();
    // Made with a port that nothing else can bind meanwhile, which the system does not choose either.
    const testsupport::ClosedPort madeWith;
    openForm(madeWith.number());
    ASSERT_FALSE(form->core().serverStarted());

    // Port 0 typed: the listener takes one the system chooses, not the one the form was made with.
    bool startEnabled = false;
    script({[&](TForm& f) {
        auto& dialog = dynamic_cast<TServerSetupForm&>(f);
        // Read inside the step, while the dialog is open, and checked after it has closed.
        startEnabled = dialog.startAction.enabled();
        editSettings("0", "25", vkF5)(f);
    }});
    form->serverAction.execute();
    EXPECT_TRUE(startEnabled);
    // Starting with a changed port brings no message about a restart, unlike saving one while
    // serving.
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(form->core().serverStarted());
    // Asked of the core, because `port` is set only in openForm(), which ran before this listener
    // started.
    int newPort = form->core().listeningPort();
    ASSERT_NE(newPort, 0);
    EXPECT_NE(newPort, madeWith.number());
    ProtocolClient client(newPort);
    client.send(1, loginBody(170, 1, "ADMIN", "PAVOK"));
    EXPECT_GT(client.reply().size(), 4u);

    // Opened again, now that the server runs: the start action must be disabled.
    script({[&](TForm& f) {
        startEnabled = dynamic_cast<TServerSetupForm&>(f).startAction.enabled();
        sendKey(f, vkEscape);
    }});
    form->serverAction.execute();
    EXPECT_FALSE(startEnabled);
}

TEST(SingleInstanceTest, SecondStartOfTheSameNameAsksTheFirstToShowItsWindow) {
    ensureUiApplication();
    // The process id keeps test runs going on side by side from meeting under one name.
    std::string name = "Shop" + std::to_string(getpid());
    // The name is the last part of the folder's path, with or without a closing slash. The root
    // has no such part and gets a fixed name.
    EXPECT_EQ(instanceName("/srv/a/" + name), name);
    EXPECT_EQ(instanceName("/srv/a/" + name + "/"), name);
    EXPECT_EQ(instanceName("/"), "SudoraServer");

    SingleInstance running(name);
    ASSERT_TRUE(running.acquire());
    bool shown = false;
    running.onShowRequest = [&shown] { shown = true; };

    SingleInstance second(name);
    EXPECT_FALSE(second.acquire());
    EXPECT_TRUE(second.notifyRunning());
    // The request reaches the first instance through the event loop, so the flag is waited for.
    EXPECT_TRUE(processEventsUntil([&shown] { return shown; }));
}

}  // namespace
