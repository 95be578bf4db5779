/*
 * Opens a pseudo-terminal and plays the device on its master side, while the program under test
 * opens the slave side through a link. Received bytes pass through pending, which keeps what
 * receiveLine() read beyond its terminator until the next receive. StreamingScale writes to the
 * same master from a thread of its own, so it must be destroyed before its device.
 */
#include "tests/support/pty_device.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

namespace testsupport {

namespace {

// Never negative, because poll takes a negative timeout as "wait for ever".
int millisecondsLeft(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

// Reads what is there within waitMs; false when nothing came.
bool readSome(int fd, std::string& into, int waitMs) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, waitMs) <= 0) return false;
    char buffer[512];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    into.append(buffer, size_t(n));
    return true;
}

// The B constants are codes and need not equal the rates, hence the table. A speed not listed
// gives 0.
int baudOf(speed_t speed) {
    switch (speed) {
        case B1200: return 1200;
        case B2400: return 2400;
        case B4800: return 4800;
        case B9600: return 9600;
        case B19200: return 19200;
        case B38400: return 38400;
        case B57600: return 57600;
        case B115200: return 115200;
        default: return 0;
    }
}

}  // namespace

PtyDevice::PtyDevice(const std::string& programDir, const std::string& portName) {
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    // The line starts at another speed and cooked, so that the test sees what the program sets.
    termios settings;
    tcgetattr(slave, &settings);
    cfsetspeed(&settings, B1200);
    tcsetattr(slave, TCSANOW, &settings);
    // Programs the test starts must not inherit either end, or the line would stay open in them
    // after the test has closed it.
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    std::filesystem::create_directories(programDir + "/ports");
    std::filesystem::create_symlink(ttyname(slave), programDir + "/ports/" + portName);
}

PtyDevice::~PtyDevice() {
    close(slave);
    close(master);
}

termios PtyDevice::lineSettings() const {
    termios settings{};
    tcgetattr(slave, &settings);
    return settings;
}

std::string PtyDevice::lineText() const {
    termios settings = lineSettings();
    std::string text = std::to_string(baudOf(cfgetospeed(&settings))) + " ";
    // CSIZE is a mask of several bits, so the masked value is compared as a whole; CS8 is the
    // default case. With 9600 baud, no parity and one stop bit the text is "9600 8N1".
    switch (settings.c_cflag & CSIZE) {
        case CS5: text += '5'; break;
        case CS6: text += '6'; break;
        case CS7: text += '7'; break;
        default: text += '8'; break;
    }
    // PARODD has a meaning only while PARENB is set.
    text += (settings.c_cflag & PARENB) ? ((settings.c_cflag & PARODD) ? 'O' : 'E') : 'N';
    text += (settings.c_cflag & CSTOPB) ? '2' : '1';
    return text;
}

std::string PtyDevice::receive(int waitMs) {
    std::string got;
    got.swap(pending);
    // Bytes left over from receiveLine() count as the first ones, so then only the 200 ms of quiet
    // are waited for.
    if (got.empty() && !readSome(master, got, waitMs)) return got;
    while (readSome(master, got, 200)) {
    }
    return got;
}

std::string PtyDevice::receiveLine(char terminator, int waitMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        size_t end = pending.find(terminator);
        if (end != std::string::npos) {
            std::string line = pending.substr(0, end + 1);
            pending.erase(0, end + 1);
            return line;
        }
        int left = millisecondsLeft(deadline);
        // The wait is limited in total, not per read. On a timeout the part of the line already
        // read stays in pending, so a later call can still complete it.
        if (left == 0 || !readSome(master, pending, left)) return "";
    }
}

void PtyDevice::send(const std::string& bytes) {
    size_t done = 0;
    // A write may take only part of the bytes, so the rest is offered again; one broken off by a
    // signal is repeated.
    while (done < bytes.size()) {
        ssize_t n = write(master, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("write to the pseudo-terminal failed");
        done += size_t(n);
    }
}

// The thread starts during construction; stop is declared before sender and so is already false by
// then. The frames are copied, the device is only referred to. There must be at least one frame.
StreamingScale::StreamingScale(PtyDevice& device, std::vector<std::string> frames)
    : sender([this, &device, frames] {
          int fd = device.masterFd();
          // With a full line a blocking write could hold the thread for ever, and the destructor's
          // join with it.
          fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
          std::string pending;
          size_t next = 0;
          while (!stop) {
              if (pending.empty()) {
                  pending = frames[next];
                  // The index stays on the last frame: "A", "B" are sent as A, B, B, B and so on.
                  if (next + 1 < frames.size()) next++;
              }
              ssize_t n = write(fd, pending.data(), pending.size());
              if (n > 0) {
                  // The unsent rest goes first next time, so a frame is not cut short when the
                  // line fills up.
                  pending.erase(0, size_t(n));
              } else {
                  // The wait is short so that stop is noticed within about 5 ms while nobody
                  // reads.
                  pollfd ready{fd, POLLOUT, 0};
                  poll(&ready, 1, 5);
              }
          }
      }) {}

StreamingScale::~StreamingScale() {
    stop = true;
    sender.join();
}

}  // namespace testsupport
