// The card reader/writer window on a scripted device: what each handler asks of the card library, and the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "modal_script.h"
#include "rewrite_form.h"
#include "scripted_card_device.h"

namespace {

using testsupport::ScriptedCardDevice;
using Texts = std::vector<std::string>;

class RewriteForm : public testing::Test {
  protected:
    void SetUp() override { useCardDevice(&device); }
    void TearDown() override { useCardDevice(nullptr); }

    static Texts logOf(const TRewriteForm& form) {
        Texts lines;
        for (int i = 0; i < form.log.lineCount(); i++) lines.push_back(form.log.line(i));
        return lines;
    }

    ScriptedCardDevice device;
};

const std::string statusQuery = "query 3 1 1000 8";

TEST_F(RewriteForm, OpeningReadiesTheDevice) {
    TRewriteForm form(nullptr);
    EXPECT_EQ(form.port.text(), "3");
    form.openButtonClick();
    EXPECT_EQ(device.calls, (Texts{"close 3", "open 3 19200 8 E", statusQuery, statusQuery, statusQuery,
                                   "send 3 1000 8 PA  0", statusQuery, statusQuery, statusQuery,
                                   "send 3 1000 8 MS :H7C7Z0 7"}));
    const Texts command{"Call Is_Ready", "Call Is_Ready End", "Call crwSendCommand", "Call crwSendCommand End"};
    Texts expected{"Call crwOpenPort", "Call crwOpenPort End", "Send PA"};
    expected.insert(expected.end(), command.begin(), command.end());
    expected.push_back("Send MS");
    expected.insert(expected.end(), command.begin(), command.end());
    EXPECT_EQ(logOf(form), expected);

    // Closing the window closes the port of the last opening.
    device.calls.clear();
    queueModalScript([](TForm& shown) {
        auto& card = dynamic_cast<TRewriteForm&>(shown);
        card.port.setText("5");
        card.close();
    });
    form.showModal();
    EXPECT_EQ(device.calls, Texts{"close 3"});
}

TEST_F(RewriteForm, OpeningThatFails) {
    for (int refused : {1, 100, 101}) {
        TRewriteForm form(nullptr);
        device.calls.clear();
        device.openResult = refused;
        form.openButtonClick();
        EXPECT_EQ(device.calls, (Texts{"close 3", "open 3 19200 8 E"})) << refused;
        EXPECT_EQ(logOf(form), (Texts{"Call crwOpenPort", "Call crwOpenPort End"}));
    }
    TRewriteForm form(nullptr);
    device.openResult = 7;  // any other result is an open port
    device.commandResults["MS"] = {5};
    form.openButtonClick();
    Texts log = logOf(form);
    EXPECT_EQ(Texts(log.end() - 2, log.end()), (Texts{"Fail crwSendCommand", "Fail to send MS, return code is: 5"}));
}

TEST_F(RewriteForm, WritingACard) {
    TRewriteForm form(nullptr);
    form.openButtonClick();
    device.calls.clear();
    form.writeEdit.setText("a123");
    form.writeButtonClick();
    EXPECT_EQ(device.commands(), (Texts{"WD :1/A123", "WD :2/2", "WD :3/3", "WR"}));
    EXPECT_EQ(form.log.line(form.log.lineCount() - 5), "Send WD ok.");

    // A refused line: nothing more goes to the card.
    device.calls.clear();
    device.commandResults["WD"] = {0, 9};
    form.writeButtonClick();
    EXPECT_EQ(device.commands(), (Texts{"WD :1/A123", "WD :2/2"}));
    EXPECT_EQ(form.log.line(form.log.lineCount() - 1), "Fail crwSendCommand");

    device.calls.clear();
    device.commandResults["WR"] = {4};
    form.writeButtonClick();
    EXPECT_EQ(device.commands(), (Texts{"WD :1/A123", "WD :2/2", "WD :3/3", "WR"}));
    EXPECT_EQ(form.log.line(form.log.lineCount() - 1), "Fail WR");
}

TEST_F(RewriteForm, ReadingACard) {
    TRewriteForm form(nullptr);
    form.openButtonClick();
    device.calls.clear();
    // The status queries before "DT" answer data too: they do not reach readEdit.
    device.queryAnswers = {{0, "10", "Xold"}, {1, "10", ""}, {1, "10", ""}, {0, "10", "X12345"}, {1, "10", ""},
                           {1, "10", ""}};
    form.readEdit.setText("");
    form.readButtonClick();
    EXPECT_EQ(device.commands(), Texts{"DT :1"});
    EXPECT_EQ(form.readEdit.text(), "12345");
    EXPECT_FALSE(form.readEdit.enabled());
    Texts log = logOf(form);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Read: X12345"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Read: Xold"), 1);

    // A refused "DT" leaves readEdit as it was and asks nothing more.
    device.calls.clear();
    device.commandResults["DT"] = {3};
    device.queryAnswers = {{1, "10", ""}, {1, "10", ""}, {1, "10", ""}, {0, "10", "X999"}};
    form.readButtonClick();
    EXPECT_EQ(form.readEdit.text(), "12345");
    EXPECT_EQ(device.calls.size(), 4u);
    EXPECT_EQ(form.log.line(form.log.lineCount() - 1), "Send DT ok.");
}

TEST_F(RewriteForm, StatusOfTheDevice) {
    TRewriteForm form(nullptr);
    form.openButtonClick();
    device.queryAnswers = {{1, "00", ""}, {0, "10", "XA1"}};
    form.statusButtonClick();
    EXPECT_EQ(form.status.text(), "00");
    form.statusButtonClick();
    EXPECT_EQ(form.status.text(), "10");
}

TEST_F(RewriteForm, StepsLogIntoTheNewestWindowAlive) {
    TRewriteForm older(nullptr);
    auto newer = std::make_unique<TRewriteForm>(nullptr);
    older.ciButtonClick();
    EXPECT_EQ(older.log.lineCount(), 0);
    EXPECT_EQ(newer->log.line(0), "Send CI");
    newer.reset();
    older.coButtonClick();
    EXPECT_EQ(older.log.line(0), "Send CO");
    EXPECT_EQ(older.log.line(older.log.lineCount() - 1), "Send CO ok.");
}

}  // namespace
