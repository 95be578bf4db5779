/*
 * Finds the device behind a port name, holds it exclusively and moves bytes over it with time
 * limits. open() resolves the name through portDevicePath, takes the locks and keeps the
 * descriptor; setLine then gives a terminal its speed and parity before data is exchanged. Reads
 * wait in poll against a steady-clock deadline, so setting the system time does not stretch or cut
 * them. close() undoes open(), and both open() and the destructor call it.
 */
#include "platform/serial_port.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <chrono>

namespace {

// "COM3" gives kind "COM" and number 3; false for anything else.
bool splitPortName(const std::string& name, std::string& kind, int& number) {
    // Three letters and one to three digits, so the number stays at 999 or below and cannot
    // overflow. "com12" gives "COM" and 1 * 10 + 2 = 12.
    if (name.size() < 4 || name.size() > 6) return false;
    kind.clear();
    // Upper case makes "lpt1" find "ports/LPT1". The cast is needed because toupper is undefined
    // for negative char values.
    for (int i = 0; i < 3; i++) kind += char(std::toupper(static_cast<unsigned char>(name[i])));
    if (kind != "COM" && kind != "LPT") return false;
    number = 0;
    for (size_t i = 3; i < name.size(); i++) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
        number = number * 10 + (name[i] - '0');
    }
    // Number 0 is refused because the system's devices are counted from 0 and portDevicePath
    // subtracts 1.
    return number >= 1;
}

// termios takes its own speed constants, not plain numbers. For a speed outside the list the
// output is left unset, so callers must check the result first.
bool speedOf(int baud, speed_t& speed) {
    switch (baud) {
        case 1200: speed = B1200; return true;
        case 2400: speed = B2400; return true;
        case 4800: speed = B4800; return true;
        case 9600: speed = B9600; return true;
        case 19200: speed = B19200; return true;
        case 38400: speed = B38400; return true;
        case 57600: speed = B57600; return true;
        case 115200: speed = B115200; return true;
        default: return false;
    }
}

// Never negative, because poll would take a negative time as waiting forever. Parts of a
// millisecond are cut off, so 0.9 ms left counts as expired.
int millisecondsUntil(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

}  // namespace

std::string portDevicePath(const std::string& programDir, const std::string& portName) {
    std::string kind;
    int number;
    if (!splitPortName(portName, kind, number)) return "";
    std::string own = programDir + "/ports/" + kind + std::to_string(number);
    struct stat st;
    // lstat looks at the link itself, so a link whose device is unplugged still counts and open()
    // fails on it, instead of falling back to another device. Without an entry COM3 becomes
    // /dev/ttyS2.
    if (lstat(own.c_str(), &st) == 0) return own;
    if (kind == "COM") return "/dev/ttyS" + std::to_string(number - 1);
    return "/dev/lp" + std::to_string(number - 1);
}

DevicePort::~DevicePort() {
    close();
}

bool DevicePort::open(const std::string& programDir, const std::string& portName, bool forReading) {
    // Gives up the port held so far; otherwise reopening the same one would be refused by this
    // object's own flock.
    close();
    std::string path = portDevicePath(programDir, portName);
    if (path.empty()) return false;
    // Non-blocking, so that a serial line without carrier does not hold the open.
    int handle = ::open(path.c_str(), (forReading ? O_RDWR : O_WRONLY) | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0) return false;
    if (flock(handle, LOCK_EX | LOCK_NB) != 0) {
        ::close(handle);
        return false;
    }
    terminal = isatty(handle);
    // An flock binds only programs that ask for it; TIOCEXCL makes the system itself refuse
    // further opens by ordinary processes.
    if (terminal) ioctl(handle, TIOCEXCL);
    int flags = fcntl(handle, F_GETFL);
    // Back to blocking, so that write() waits for a slow device; non-blocking, a full buffer would
    // end it with EAGAIN, which counts there as a failure.
    if (flags >= 0) fcntl(handle, F_SETFL, flags & ~O_NONBLOCK);
    fd = handle;
    return true;
}

bool rawLineSettings(termios& settings, int baud, char parity) {
    speed_t speed;
    // Checked before anything is changed, so a refusal leaves the settings as they were.
    if (!speedOf(baud, speed) || (parity != 'N' && parity != 'E')) return false;
    cfmakeraw(&settings);
    cfsetispeed(&settings, speed);
    cfsetospeed(&settings, speed);
    // Old size, stop and parity bits are cleared first, as the next lines only add bits. PARENB
    // without PARODD means even parity. CLOCAL ignores the modem lines, so a device without
    // carrier can still talk.
    settings.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD);
    settings.c_cflag |= CS8 | CREAD | CLOCAL;
    if (parity == 'E') settings.c_cflag |= PARENB;
    return true;
}

bool DevicePort::setLine(int baud, char parity) {
    termios settings;
    if (fd < 0 || !terminal || tcgetattr(fd, &settings) != 0) return false;
    if (!rawLineSettings(settings, baud, parity)) return false;
    if (tcsetattr(fd, TCSANOW, &settings) != 0) {
        // A virtual line (a pseudo-terminal) keeps no parity: the rest of the settings is what counts there.
        termios applied;
        // The line is read back and accepted when its speed and all flags but these two match; a
        // speed that did not take still gives false.
        const tcflag_t parityBits = PARENB | PARODD;
        if (tcgetattr(fd, &applied) != 0 || cfgetospeed(&applied) != cfgetospeed(&settings) ||
            (applied.c_cflag & ~parityBits) != (settings.c_cflag & ~parityBits) ||
            applied.c_lflag != settings.c_lflag || applied.c_iflag != settings.c_iflag ||
            applied.c_oflag != settings.c_oflag) {
            return false;
        }
    }
    // A port that was closed has received nothing: what a device sent before is not read as its answer.
    tcflush(fd, TCIFLUSH);
    return true;
}

bool DevicePort::write(const void* bytes, std::size_t count) {
    if (fd < 0) return false;
    const char* next = static_cast<const char*>(bytes);
    while (count > 0) {
        // A write may take only part: of 10 bytes it takes 6, next moves on by 6 and 4 remain. A
        // count of 0 succeeds on an open port.
        ssize_t n = ::write(fd, next, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        next += n;
        count -= size_t(n);
    }
    return true;
}

long DevicePort::readWithTimeouts(char* buffer, std::size_t max, int totalMs, int gapMs) {
    if (fd < 0) return -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(totalMs);
    std::size_t got = 0;
    while (got < max) {
        int wait = millisecondsUntil(deadline);
        // The gap counts only after the first byte and never outlasts the total. With 1000 and 50
        // ms, the first wait is up to 1000 ms, later ones 50 ms, and at 980 ms only 20 ms.
        if (got > 0 && wait > gapMs) wait = gapMs;
        if (wait == 0) break;
        pollfd ready{fd, POLLIN, 0};
        int polled = poll(&ready, 1, wait);
        if (polled < 0 && errno == EINTR) continue;
        if (polled < 0) return -1;
        if (polled == 0) break;
        ssize_t n = ::read(fd, buffer + got, max - got);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // A failure returns -1 even when earlier bytes are already in the buffer.
        if (n < 0) return -1;
        if (n == 0) break;  // the end of a file that stands for a port
        got += size_t(n);
    }
    return long(got);
}

bool DevicePort::readLine(std::string& line, char end, int totalMs) {
    line.clear();
    // One deadline covers the whole line; arriving bytes do not extend it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(totalMs);
    while (fd >= 0) {
        int wait = millisecondsUntil(deadline);
        if (wait == 0) return false;
        pollfd ready{fd, POLLIN, 0};
        int polled = poll(&ready, 1, wait);
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) return false;
        char byte;
        // Reads a single byte at a time, so that whatever follows the end byte stays in the port
        // for the next read.
        ssize_t n = ::read(fd, &byte, 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        line += byte;
        if (byte == end) return true;
    }
    return false;
}

void DevicePort::discardInput() {
    if (fd >= 0 && terminal) tcflush(fd, TCIFLUSH);
}

void DevicePort::close() {
    if (fd < 0) return;
    if (terminal) {
        // Both calls need the descriptor, so they come before ::close. Waiting first keeps output
        // that is still queued from being lost.
        tcdrain(fd);
        ioctl(fd, TIOCNXCL);
    }
    ::close(fd);  // also releases the flock
    fd = -1;
    terminal = false;
}
