// The card reader/writer on a serial line, with a pseudo-terminal playing the device.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>
#include <vector>

#include "platform/card_device.h"
#include "tests/support/pty_device.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::PtyDevice;
using testsupport::TempDir;

// Plays the device: answers each request line in turn and keeps what it was asked.
class DeviceScript {
  public:
    DeviceScript(PtyDevice& device, std::vector<std::string> answers)
        : player([this, &device, answers = std::move(answers)] {
              for (const std::string& answer : answers) {
                  std::string request = device.receiveLine('\r');
                  if (request.empty()) return;
                  requests.push_back(request);
                  device.send(answer);
              }
          }) {}
    std::vector<std::string> finish() {
        player.join();
        return requests;
    }

  private:
    std::vector<std::string> requests;
    std::thread player;
};

// The time the card device is given for an answer that the script sends.
constexpr int answerWait = testsupport::deadlineMilliseconds;

TEST(CardDevice, SerialLineQueriesAndCommands) {
    TempDir dir;
    PtyDevice device(dir.path(), "COM3");
    SerialCardDevice card(dir.path());
    ASSERT_EQ(card.crwOpenPort(3, 19200, "8", "E"), 0);
    EXPECT_EQ(device.lineText().substr(0, 7), "19200 8");  // a pseudo-terminal keeps no parity flag

    DeviceScript script(device, {"1,,00,\r", "0\r\n", "\n0,unit8,10,X12,345\r", "7\r"});
    std::string text1 = "?", status, data = "old";
    EXPECT_EQ(card.crwQuery(3, 1, answerWait, 8, text1, status, data), 1);
    EXPECT_EQ(text1, "");
    EXPECT_EQ(status, "00");
    EXPECT_EQ(data, "");
    EXPECT_EQ(card.crwSendCommand(3, answerWait, 8, "DT", ":1", 2), 0);
    EXPECT_EQ(card.crwQuery(3, 1, answerWait, 8, text1, status, data), 0);
    EXPECT_EQ(text1, "unit8");
    EXPECT_EQ(status, "10");
    EXPECT_EQ(data, "X12,345");
    // Only parameterLength bytes of the parameter go out.
    EXPECT_EQ(card.crwSendCommand(3, answerWait, 8, "WD", ":1/A123xyz", 7), 7);
    EXPECT_EQ(script.finish(), (std::vector<std::string>{"8?1\r", "8DT:1\r", "8?1\r", "8WD:1/A123\r"}));

    // A device that does not answer, an answer that is no code, a line end in a parameter.
    EXPECT_EQ(card.crwSendCommand(3, 200, 8, "CI", "", 0), 2);
    // The unanswered request is taken off the line first, so the garbled answer goes to the next one.
    EXPECT_EQ(device.receiveLine('\r'), "8CI\r");
    DeviceScript garbled(device, {"OK\r"});
    EXPECT_EQ(card.crwSendCommand(3, answerWait, 8, "CO", "", 0), 4);
    garbled.finish();
    EXPECT_EQ(card.crwSendCommand(3, 200, 8, "WD", ":1/A\r8WR", 8), 4);

    card.crwClosePort(3);
    EXPECT_EQ(card.crwSendCommand(3, 200, 8, "CO", "", 0), 3);
    EXPECT_EQ(card.crwQuery(3, 1, 200, 8, text1, status, data), 3);
}

TEST(CardDevice, PortsThatDoNotOpen) {
    TempDir dir;
    PtyDevice device(dir.path(), "COM2");
    std::filesystem::create_directories(dir.file("ports"));
    std::ofstream(dir.file("ports/COM4")) << "not a line";
    SerialCardDevice card(dir.path());
    SerialCardDevice other(dir.path());
    const struct {
        int port;
        int baud;
        const char* dataBits;
        const char* parity;
        int result;
    } cases[] = {
        {0, 19200, "8", "E", 1},    {10, 19200, "8", "E", 1}, {2, 12345, "8", "E", 1},
        {2, 19200, "7", "E", 1},    {2, 19200, "8", "O", 1},  {5, 19200, "8", "E", 100},
        {4, 19200, "8", "E", 101},  {2, 19200, "8", "E", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        EXPECT_EQ(card.crwOpenPort(c.port, c.baud, c.dataBits, c.parity), c.result);
    }
    // Held by another program; free again once closed.
    EXPECT_EQ(other.crwOpenPort(2, 19200, "8", "E"), 100);
    card.crwClosePort(2);
    EXPECT_EQ(other.crwOpenPort(2, 19200, "8", "E"), 0);
}

}  // namespace
