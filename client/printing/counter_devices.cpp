/*
 * Turns a device number into a port, a helper program or a printer and carries out one exchange
 * with it. Drawer and display commands go through writeToPort, which opens the port, sets the line
 * and writes the commands in order. Drawer types served by a program go through startDrawerProgram
 * and startDetached, and type 15 sends raw bytes to a system printer. A scale reading opens its
 * port in readScaleWeight and passes the received bytes to scaleWeightOf, which needs no device.
 */
#include "client/printing/counter_devices.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <initializer_list>

#include "client/shell/session.h"
#include "helpers/dialogs.h"
#include "platform/big5.h"
#include "platform/printers.h"
#include "platform/serial_port.h"

int cashDrawerPrinter = 0;

namespace {

const int drawerBaud = 9600;
const int scaleBaud = 9600;
const int displayBaud = 2400;
// The display's text command is at most 84 bytes with its terminating zero.
const size_t displayTextLimit = 78;

// Number 13 is the parallel port; other numbers are not checked here, so callers test the range
// first. 3 gives "COM3".
std::string portName(int number) {
    return number == 13 ? "lpt1" : "COM" + std::to_string(number);
}

// Writes bytes to a port as the drawer and the display take them, with the messages of a failed step.
bool writeToPort(int number, int baud, std::initializer_list<std::string_view> commands) {
    const std::string name = portName(number);
    DevicePort port;
    if (!port.open(programDir, name, false)) {
        showMessageBox("Unable to open " + name);
        return false;
    }
    // The parallel port has no line speed to set, so number 13 skips this step and its caller
    // passes a baud of 0.
    if (number != 13 && !port.setLine(baud, 'N')) {
        showMessageBox(name + " is not available.");
        return false;
    }
    // The first failed write ends the loop, so the device may already have acted on earlier
    // commands when false is returned.
    for (std::string_view bytes : commands) {
        if (!port.write(bytes.data(), bytes.size())) {
            showMessageBox("Unable to write" + name);
            return false;
        }
    }
    return true;
}

// Starts a program on its own, without waiting for it; false when it cannot start.
bool startDetached(const std::string& path) {
    int report[2];
    // The pipe carries the outcome of the exec: close-on-exec shuts its write end when the program
    // starts, while a failed exec sends its errno through it.
    if (pipe2(report, O_CLOEXEC) != 0) return false;
    pid_t child = fork();
    if (child < 0) {
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (child == 0) {
        // The middle process leaves at once, so that the program belongs to no one and leaves no zombie.
        setsid();
        if (fork() != 0) _exit(0);
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
        execv(path.c_str(), argv);
        // execv returns only on failure. errno is saved before another call can change it, and
        // _exit keeps the copied process from running the parent's exit handlers.
        int error = errno;
        if (write(report[1], &error, sizeof error) < 0) _exit(127);
        _exit(127);
    }
    // The parent must close its own write end before reading, or the read would never see the end
    // of the pipe and would block.
    close(report[1]);
    waitpid(child, nullptr, 0);
    int error = 0;
    ssize_t n;
    do {
        n = read(report[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    close(report[0]);
    return n == 0;  // the pipe closed on a successful exec
}

// A missing file gets its own message; a program that exists but fails to start returns false
// without one.
bool startDrawerProgram(const std::string& program) {
    const std::string path = programDir + "/drawer/" + program;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        showMessageBox("找不到檔案: " + path);
        return false;
    }
    return startDetached(path);
}

// The longest start of the text that fits in `limit` bytes without splitting a character.
std::string_view cutToCharacters(std::string_view text, size_t limit) {
    size_t end = 0;
    while (end < text.size()) {
        // A character is taken whole or not at all: after 77 single bytes, a two-byte character
        // would reach 79, so a limit of 78 stops at 77.
        size_t next = end + big5CharLength(text, end);
        if (next > limit) break;
        end = next;
    }
    return text.substr(0, end);
}

}  // namespace

// Types 9 to 12 map to programs numbered from 1, so 11 starts D_COM3.exe. Type 0 and numbers above
// 15 return false without a message.
bool openCashDrawer(int type) {
    if (type >= 1 && type <= 8) return writeToPort(type, drawerBaud, {std::string_view("\x07", 1)});
    if (type >= 9 && type <= 12) return startDrawerProgram("D_COM" + std::to_string(type - 8) + ".exe");
    if (type == 13) return writeToPort(13, 0, {std::string_view("\x1b\x70\x01\x64\x64", 5)});
    if (type == 14) return startDrawerProgram("Open.exe");
    if (type == 15) {
        const std::string printer = printerAt(cashDrawerPrinter);
        if (printer.empty()) return false;
        // The length is given because the command holds zero bytes; taken as a C string it would
        // end after two.
        return rawPrint(printer, "\x1b\x70\x00\x19\xfa\x00", 6, "收銀機");
    }
    return false;
}

bool showOnPoleDisplay(int port, std::string_view text, int mode) {
    if (port < 1 || port > 8) return false;
    // A mode must be a single digit for this sum to give its character: 7 becomes '7'. The array
    // has no terminating zero, hence the explicit length 3 below.
    const char modeCommand[] = {'\x1b', 's', char('0' + mode)};
    // Four bytes here, up to 78 of text and the closing '\r' make 83, which with a terminating
    // zero is the 84 of the limit.
    std::string textCommand = "\x1bQA ";
    textCommand += cutToCharacters(text, displayTextLimit);
    textCommand += '\r';
    return writeToPort(port, displayBaud, {std::string_view(modeCommand, 3), textCommand});
}

double scaleWeightOf(std::string_view received) {
    // Reading starts at the first line break when something follows it, so a partial line before
    // it is ignored: "5.2\n 1.25\r" gives 1.25. Otherwise the search for a digit starts at the
    // beginning.
    size_t start = received.find('\n');
    if (start == std::string_view::npos || start + 1 == received.size()) start = 0;
    while (start < received.size() && (received[start] < '0' || received[start] > '9')) start++;
    std::string number;
    bool point = false;
    for (size_t i = start; i < received.size(); i++) {
        char c = received[i];
        if (c >= '0' && c <= '9') {
            number += c;
        } else if (c == ' ') {
            // A blank inside the number counts as a zero digit, so "1. 5" is read as 1.05.
            number += '0';
        } else if (c == '.') {
            if (!point) number += c;
            point = true;
        } else {
            break;
        }
    }
    if (number.empty()) return -1;
    double weight = 0;
    std::from_chars(number.data(), number.data() + number.size(), weight);  // "." whatever the locale
    return weight;
}

double readScaleWeight(int port) {
    if (!((port >= 1 && port <= 8) || port == 13)) return -1;
    DevicePort device;
    if (!device.open(programDir, portName(port), true)) return -1;
    if (port != 13 && !device.setLine(scaleBaud, 'N')) return -1;
    char received[80];
    long count = device.readWithTimeouts(received, sizeof received, 3000, 100);
    device.close();
    if (count < 0) return -1;
    // Silence is a weight of 0, not a failure; bytes without a digit still give -1 through
    // scaleWeightOf.
    if (count == 0) return 0;
    return scaleWeightOf(std::string_view(received, size_t(count)));
}
