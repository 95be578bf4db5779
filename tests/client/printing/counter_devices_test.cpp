// The counter's devices: cash drawer kicks, the pole display and scale readings, with pseudo-terminals playing
// the devices behind ports/ in a program folder and a scheduler of the test's own for the printer drawer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "client/printing/counter_devices.h"
#include "client/shell/session.h"
#include "helpers/dialogs.h"
#include "platform/big5.h"
#include "platform/printers.h"
#include "platform/ui/modal_script.h"
#include "tests/support/private_cups.h"
#include "tests/support/pty_device.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::PrivateCups;
using testsupport::PtyDevice;
using testsupport::StreamingScale;
using testsupport::TempDir;

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

int openDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) count++;
    return count;
}

// A program folder, and the message boxes shown meanwhile.
class CounterDevices : public testing::Test {
  protected:
    void SetUp() override {
        programDir = dir.path();
        setModalScript([this](TForm& form) { messages.push_back(dynamic_cast<TYesNoForm&>(form).msg.caption()); });
    }
    void TearDown() override {
        clearModalScripts();
        programDir.clear();
    }
    void putFile(const std::string& name, const std::string& bytes, std::filesystem::perms perms =
                                                                          std::filesystem::perms::owner_read |
                                                                          std::filesystem::perms::owner_write) {
        std::filesystem::create_directories(std::filesystem::path(dir.file(name)).parent_path());
        std::ofstream(dir.file(name), std::ios::binary) << bytes;
        std::filesystem::permissions(dir.file(name), perms);
    }
    std::vector<std::string> takeMessages() { return std::exchange(messages, {}); }

    TempDir dir;
    std::vector<std::string> messages;
};

using Messages = std::vector<std::string>;

TEST_F(CounterDevices, DrawerKicks) {
    PtyDevice com1(dir.path(), "COM1");
    EXPECT_TRUE(openCashDrawer(1));
    EXPECT_EQ(com1.receive(), "\x07");
    EXPECT_EQ(com1.lineText(), "9600 8N1");

    putFile("ports/LPT1", "");
    EXPECT_TRUE(openCashDrawer(13));
    EXPECT_EQ(fileBytes(dir.file("ports/LPT1")), "\x1b\x70\x01\x64\x64");

    EXPECT_FALSE(openCashDrawer(0));
    EXPECT_FALSE(openCashDrawer(16));
    EXPECT_FALSE(openCashDrawer(-1));
    EXPECT_EQ(takeMessages(), Messages{});

    // A port held by another program, a missing one, a file that is no serial line.
    PtyDevice com3(dir.path(), "COM3");
    int holder = open(dir.file("ports/COM3").c_str(), O_RDWR | O_NOCTTY);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(openCashDrawer(3));
    close(holder);
    std::filesystem::create_symlink(dir.file("unplugged"), dir.file("ports/COM4"));
    EXPECT_FALSE(openCashDrawer(4));
    putFile("ports/COM2", "");
    EXPECT_FALSE(openCashDrawer(2));
    EXPECT_EQ(takeMessages(), (Messages{"Unable to open COM3", "Unable to open COM4", "COM2 is not available."}));
    EXPECT_EQ(com3.receive(300), "");
}

TEST_F(CounterDevices, DrawerPrograms) {
    EXPECT_FALSE(openCashDrawer(9));
    EXPECT_FALSE(openCashDrawer(14));
    EXPECT_EQ(takeMessages(), (Messages{"找不到檔案: " + dir.path() + "/drawer/D_COM1.exe",
                                        "找不到檔案: " + dir.path() + "/drawer/Open.exe"}));

    // The program starts on its own: the routine does not wait for it. The program goes on when the test
    // lets it (or after ten seconds, so that a routine that waits for it is seen to).
    using std::filesystem::perms;
    putFile("drawer/D_COM4.exe",
            "#!/bin/sh\ncd \"$(dirname \"$0\")\"\n"
            "for i in $(seq 1000); do [ -e go ] && break; sleep 0.01; done\necho opened > kicked\n",
            perms::owner_all);
    EXPECT_TRUE(openCashDrawer(12));
    EXPECT_FALSE(std::filesystem::exists(dir.file("drawer/kicked")));
    putFile("drawer/go", "");
    EXPECT_TRUE(testsupport::eventually([&] { return std::filesystem::exists(dir.file("drawer/kicked")); }));

    // A file that is there but cannot be started.
    putFile("drawer/Open.exe", "not a program");
    EXPECT_FALSE(openCashDrawer(14));
    EXPECT_EQ(takeMessages(), Messages{});
}

TEST_F(CounterDevices, DrawerBehindAPrinter) {
    PrivateCups& cups = PrivateCups::instance();
    cups.addCaptureQueue("Counter");
    cups.addCaptureQueue("Drawer");
    std::vector<std::string> printers = systemPrinters();
    cashDrawerPrinter = int(std::find(printers.begin(), printers.end(), "Drawer") - printers.begin());
    EXPECT_TRUE(openCashDrawer(15));
    EXPECT_EQ(cups.capturedJobs("Drawer"), std::vector<std::string>{std::string("\x1b\x70\x00\x19\xfa\x00", 6)});

    cashDrawerPrinter = int(printers.size());
    EXPECT_FALSE(openCashDrawer(15));
    cups.rejectJobs("Drawer");
    cashDrawerPrinter = int(std::find(printers.begin(), printers.end(), "Drawer") - printers.begin());
    EXPECT_FALSE(openCashDrawer(15));
    EXPECT_EQ(cups.capturedJobs("Drawer", 2, 500).size(), 1u);
    EXPECT_TRUE(cups.capturedJobs("Counter", 1, 0).empty());
    EXPECT_EQ(takeMessages(), Messages{});
}

TEST_F(CounterDevices, PoleDisplay) {
    PtyDevice com2(dir.path(), "COM2");
    // The mode and the text go out apart: each display is taken up to its CR.
    EXPECT_TRUE(showOnPoleDisplay(2, "123456.78", 2));
    EXPECT_EQ(com2.receiveLine('\r'), "\x1bs2\x1bQA 123456.78\r");
    EXPECT_EQ(com2.lineText(), "2400 8N1");

    // A long text is cut within 78 bytes, never inside a character.
    std::string text = "A";
    for (int i = 0; i < 49; i++) text += "洗";  // 1 + 98 bytes
    ASSERT_EQ(text.size(), 99u);
    EXPECT_TRUE(showOnPoleDisplay(2, text, 1));
    EXPECT_EQ(com2.receiveLine('\r'), "\x1bs1\x1bQA " + text.substr(0, 77) + "\r");
    std::string even;
    for (int i = 0; i < 50; i++) even += "衣";
    EXPECT_TRUE(showOnPoleDisplay(2, even, 4));
    EXPECT_EQ(com2.receiveLine('\r'), "\x1bs4\x1bQA " + even.substr(0, 78) + "\r");

    EXPECT_FALSE(showOnPoleDisplay(0, "1", 1));
    EXPECT_FALSE(showOnPoleDisplay(9, "1", 1));
    EXPECT_EQ(takeMessages(), Messages{});
    EXPECT_FALSE(showOnPoleDisplay(5, "1", 1));
    EXPECT_EQ(takeMessages(), Messages{"Unable to open COM5"});
}

TEST_F(CounterDevices, ScaleReadingsFromTheBytesReceived) {
    const struct {
        std::string bytes;
        double weight;
    } cases[] = {
        {"+0012.34 kg\r\n+0012.3", 12.3},  // the frame after the first line feed, though cut short
        {"12.5 kg\r\n", 12.5},             // the line feed is the last byte: from the start
        {"ST,GS\n1 234kg\r\n", 10234},     // a space is a 0
        {"12.3.4", 12.34},                 // no line feed: from the start; a second point is dropped
        {"W:  +25.50kg", 25.5},
        {"OVER\r\nkg", -1},
        {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        putFile("ports/LPT1", c.bytes);
        EXPECT_EQ(readScaleWeight(13), c.weight);
    }
    EXPECT_EQ(readScaleWeight(0), -1);
    EXPECT_EQ(readScaleWeight(9), -1);
    EXPECT_EQ(readScaleWeight(12), -1);
    EXPECT_EQ(takeMessages(), Messages{});
}

TEST_F(CounterDevices, ScaleOnALine) {
    PtyDevice com4(dir.path(), "COM4");
    {
        // Unsteady frames, then a steady weight.
        StreamingScale scale(com4, {"US,GS,+0003.10kg\r\n", "US,GS,+0011.95kg\r\n", "ST,GS,+0012.50kg\r\n"});
        for (int i = 0; i < 5; i++) {
            double weight = readScaleWeight(4);
            EXPECT_TRUE(weight == 3.1 || weight == 11.95 || weight == 12.5) << weight;
        }
        EXPECT_EQ(com4.lineText(), "9600 8N1");
    }

    // A silent scale: 0 once the total time of three seconds has passed, not before.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(readScaleWeight(4), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2900));

    // A file that is no serial line: -1, and the port is given back.
    putFile("ports/COM5", "+0012.34 kg\r\n");
    int before = openDescriptors();
    EXPECT_EQ(readScaleWeight(5), -1);
    EXPECT_EQ(openDescriptors(), before);
    int fd = open(dir.file("ports/COM5").c_str(), O_RDONLY);
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    close(fd);
    EXPECT_EQ(readScaleWeight(6), -1);
    EXPECT_EQ(takeMessages(), Messages{});
}

}  // namespace
