// Device ports: where a port name leads, exclusive opening, raw line settings and reads with time-outs.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/serial_port.h"
#include "tests/support/pty_device.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::PtyDevice;
using testsupport::TempDir;

TEST(SerialPort, PortNamesLeadToTheProgramFolderThenTheSystem) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("ports"));
    std::filesystem::create_symlink("/dev/null", dir.file("ports/COM3"));
    std::ofstream(dir.file("ports/LPT1")).put('x');
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"COM3", dir.file("ports/COM3")},  // a link, even when its target were missing
        {"COM1", "/dev/ttyS0"},
        {"COM9", "/dev/ttyS8"},
        {"lpt1", dir.file("ports/LPT1")},
        {"LPT2", "/dev/lp1"},
        {"COM0", ""},
        {"COMX", ""},
        {"PRN", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(portDevicePath(dir.path(), c.name), c.path);
    }
}

TEST(SerialPort, HeldExclusivelyAndGivenBackOnClose) {
    TempDir dir;
    PtyDevice device(dir.path(), "COM2");
    DevicePort first;
    ASSERT_TRUE(first.open(dir.path(), "COM2", false));
    DevicePort second;
    EXPECT_FALSE(second.open(dir.path(), "COM2", true));
    first.close();
    EXPECT_TRUE(second.open(dir.path(), "COM2", true));

    // A port whose device is missing does not open, and no file is made for it.
    std::filesystem::create_symlink(dir.file("unplugged"), dir.file("ports/COM3"));
    DevicePort missing;
    EXPECT_FALSE(missing.open(dir.path(), "COM3", false));
    EXPECT_FALSE(std::filesystem::exists(dir.file("unplugged")));
}

TEST(SerialPort, LineSettingsKeepWhatTheyDoNotSet) {
    termios settings{};
    settings.c_cflag = CS7 | PARODD | CSTOPB | CRTSCTS;
    settings.c_lflag = ECHO | ICANON;
    ASSERT_TRUE(rawLineSettings(settings, 19200, 'E'));
    EXPECT_EQ(cfgetospeed(&settings), B19200);
    EXPECT_EQ(cfgetispeed(&settings), B19200);
    EXPECT_EQ(settings.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB), tcflag_t(CS8 | PARENB));
    EXPECT_TRUE(settings.c_cflag & CRTSCTS);  // flow control as the system had it
    EXPECT_FALSE(settings.c_lflag & (ECHO | ICANON));
    ASSERT_TRUE(rawLineSettings(settings, 9600, 'N'));
    EXPECT_EQ(settings.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB), tcflag_t(CS8));
    EXPECT_FALSE(rawLineSettings(settings, 12345, 'N'));
    EXPECT_FALSE(rawLineSettings(settings, 9600, 'O'));
}

TEST(SerialPort, LineIsRawWithItsSpeed) {
    TempDir dir;
    PtyDevice device(dir.path(), "COM1");
    DevicePort port;
    ASSERT_TRUE(port.open(dir.path(), "COM1", true));
    // A pseudo-terminal keeps no parity flag: the line reads 8N1 even after 8E1 was set.
    ASSERT_TRUE(port.setLine(19200, 'E'));
    EXPECT_EQ(device.lineText(), "19200 8N1");
    termios settings = device.lineSettings();
    EXPECT_FALSE(settings.c_lflag & (ECHO | ICANON));
    EXPECT_FALSE(settings.c_oflag & OPOST);
    EXPECT_FALSE(settings.c_iflag & ICRNL);

    // Bytes go out unchanged: a line feed is not made CR LF.
    ASSERT_TRUE(port.write("A\nB\r", 4));
    EXPECT_EQ(device.receive(), "A\nB\r");
    ASSERT_TRUE(port.setLine(2400, 'N'));
    EXPECT_EQ(device.lineText(), "2400 8N1");
    EXPECT_FALSE(port.setLine(12345, 'N'));
}

TEST(SerialPort, ReadStopsAtTheGapTheCountOrTheTotal) {
    TempDir dir;
    PtyDevice device(dir.path(), "COM1");
    DevicePort port;
    ASSERT_TRUE(port.open(dir.path(), "COM1", true));
    ASSERT_TRUE(port.setLine(9600, 'N'));
    char buffer[80];

    // What the device sent before the line was set is not read.
    device.send("old");
    ASSERT_TRUE(port.setLine(9600, 'N'));

    // Bytes, then silence past the gap: the read ends with what came, long before the total (of an hour,
    // which no test waits: a read that waited for it would not end).
    device.send("12.5 kg\r\n");
    long n = port.readWithTimeouts(buffer, sizeof buffer, 60 * 60 * 1000, 100);
    ASSERT_EQ(n, 9);
    EXPECT_EQ(std::string(buffer, 9), "12.5 kg\r\n");

    // More than the count: the read takes the count, the rest stays for the next one.
    device.send(std::string(100, '7'));
    EXPECT_EQ(port.readWithTimeouts(buffer, sizeof buffer, testsupport::deadlineMilliseconds, 100), 80);
    EXPECT_EQ(port.readWithTimeouts(buffer, sizeof buffer, testsupport::deadlineMilliseconds, 100), 20);

    // Nothing: 0 after the total.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.readWithTimeouts(buffer, sizeof buffer, 300, 100), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(290));
}

TEST(SerialPort, PlainFileHasNoLineSettings) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("ports"));
    std::ofstream(dir.file("ports/COM4")) << "+0012.34 kg\r\n";
    DevicePort port;
    ASSERT_TRUE(port.open(dir.path(), "COM4", true));
    EXPECT_FALSE(port.setLine(9600, 'N'));
    char buffer[80];
    EXPECT_EQ(port.readWithTimeouts(buffer, sizeof buffer, 3000, 100), 13);
    port.close();
    int fd = open(dir.file("ports/COM4").c_str(), O_RDONLY);
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    close(fd);
}

}  // namespace
