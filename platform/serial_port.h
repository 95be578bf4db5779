// The serial and parallel ports of the counter's devices, by the names the programs use: "COM1" to "COM9" and
// "lpt1".
//
// A port is looked up in the folder "ports" of the program folder first: "ports/COM3" or "ports/LPT1", usually
// a symbolic link to the real device (for example /dev/ttyUSB0), or any file that stands for one. Without it
// "COMn" is /dev/ttyS<n-1> and "lpt1" is /dev/lp0.
//
// A port is held exclusively while it is open (an flock on the device, and TIOCEXCL on a terminal), so two
// devices set up on one port fail cleanly instead of mixing their bytes.
#pragma once

#include <termios.h>

#include <cstddef>
#include <string>

// The file behind a port name; empty for a name that is no port.
std::string portDevicePath(const std::string& programDir, const std::string& portName);

// Turns a line's settings raw (no echo, no line-end translation, as a device expects) with the speed, 8 data
// bits, parity 'N' (none) or 'E' (even) and one stop bit; the other settings stay. False for a speed or parity
// that a device line does not take.
bool rawLineSettings(termios& settings, int baud, char parity);

class DevicePort {
  public:
    DevicePort() = default;
    ~DevicePort();
    DevicePort(const DevicePort&) = delete;
    DevicePort& operator=(const DevicePort&) = delete;

    // Opens an existing port exclusively, for writing only or for reading and writing. False when the port
    // does not exist, is held by another program or cannot be opened.
    bool open(const std::string& programDir, const std::string& portName, bool forReading);
    bool isOpen() const { return fd >= 0; }

    // Reads the line's settings and sets them as rawLineSettings makes them. False when the port has no line
    // settings (it is not a terminal) or they cannot be set. What the device sent before the
    // line was set is dropped, as a port that was closed has received nothing.
    bool setLine(int baud, char parity);

    // Writes every byte; false when a write fails.
    bool write(const void* bytes, std::size_t count);

    // Reads as a port with time-outs does: waits up to totalMs for the first byte, then takes bytes until
    // `max` have come, the total time has passed or the line has been silent for gapMs. Returns the number
    // of bytes read (0 when nothing came), -1 when a read fails.
    long readWithTimeouts(char* buffer, std::size_t max, int totalMs, int gapMs);

    // Reads up to and with the first `end` byte, waiting at most totalMs in all; false when no whole line came
    // in that time or a read fails (what came stays in `line`).
    bool readLine(std::string& line, char end, int totalMs);

    // Drops what the device has sent and nobody has read.
    void discardInput();

    // Waits until what was written has gone out, then gives the port back.
    void close();

  private:
    int fd = -1;
    bool terminal = false;
};
