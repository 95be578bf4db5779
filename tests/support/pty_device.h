// A device at the far end of a pseudo-terminal. The program reaches it as "ports/<port name>" in a program
// folder (a symbolic link to the terminal's device); the test plays the device on the other end: it reads
// what the program wrote, answers, and looks at the line settings the program left.
#pragma once

#include <termios.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

namespace testsupport {

class PtyDevice {
  public:
    PtyDevice(const std::string& programDir, const std::string& portName);
    ~PtyDevice();
    PtyDevice(const PtyDevice&) = delete;
    PtyDevice& operator=(const PtyDevice&) = delete;

    // The settings of the line as the program left them.
    termios lineSettings() const;
    // Baud rate, data bits, parity and stop bits of those settings, as "9600 8N1".
    std::string lineText() const;

    // Bytes the program wrote: waits up to waitMs for the first one, then takes what follows until the
    // line has been quiet for 200 ms: for bytes the program wrote at once. Bytes it writes apart a test
    // takes with receiveLine; a short waitMs checks that it wrote nothing.
    std::string receive(int waitMs = deadlineMilliseconds);
    // Bytes the program wrote up to and with the first `terminator`; what follows stays for the next call.
    // Empty when none came within waitMs.
    std::string receiveLine(char terminator, int waitMs = deadlineMilliseconds);
    // Sends bytes to the program.
    void send(const std::string& bytes);

    int masterFd() const { return master; }

  private:
    int master = -1;
    int slave = -1;  // held, so that the line keeps its settings between the program's openings
    std::string pending;
};

// A scale at the far end of a device's line: it sends its frames in order, the last one again and again,
// keeping the line full, so that a reading finds whole frames however late it comes. It stops when it is
// destroyed.
class StreamingScale {
  public:
    StreamingScale(PtyDevice& device, std::vector<std::string> frames);
    ~StreamingScale();
    StreamingScale(const StreamingScale&) = delete;
    StreamingScale& operator=(const StreamingScale&) = delete;

  private:
    std::atomic<bool> stop{false};
    std::thread sender;
};

}  // namespace testsupport
