// The member-card reader/writer: it reads and writes a short text on a rewritable card and prints onto the
// card's face. The card window drives it through the four calls below; all of them answer a result code.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/serial_port.h"

class CardDevice {
  public:
    virtual ~CardDevice() = default;

    // Opens the port ("COM<port>") with the line's baud rate, data bits and parity. 1, 100 and 101 mean that the
    // port did not open; any other value that it did.
    virtual int crwOpenPort(int port, int baud, const std::string& dataBits, const std::string& parity) = 0;
    virtual void crwClosePort(int port) = 0;
    // Sends a two-letter command with the first parameterLength bytes of its parameter and waits up to
    // timeoutMs for the answer. 0: done; any other value is a failure code.
    virtual int crwSendCommand(int port, int timeoutMs, int unit, const std::string& command,
                               const std::string& parameter, int parameterLength) = 0;
    // Asks the device and waits up to timeoutMs for its three texts; mode 1 is the status query. 0 and 1: the
    // device answered and is ready, with 0 the third text carries the card's data; the second text is the
    // device's status ("00" no card, "10" a card in the device).
    virtual int crwQuery(int port, int mode, int timeoutMs, int unit, std::string& text1, std::string& text2,
                         std::string& text3) = 0;
};

// The reader/writer on a serial line.
//
// Line protocol: every request is one line, the unit number in decimal, then the request, then CR; the device
// answers one line ending with CR (an LF around it is ignored). Texts are bytes as they are (Big5).
//   command  "8WD:1/A123" CR   the command's two letters and its parameter
//            answer "0" CR     the result code in decimal, 0 for done
//   query    "8?1" CR          "?" and the mode digit
//            answer "0,<text1>,<status>,<data>" CR: the code, then the three texts; the first two hold no
//            comma, the data is the rest of the line
// Result codes of the calls beside the device's own:
//   open     0 open, 1 a port number outside 1-9, a speed the line does not take, data bits other than "8" or
//            a parity other than "N" and "E", 100 the port is missing or held by another program, 101 its line
//            cannot be set
//   command and query  2 no answer within the time-out, 3 the port is not open, 4 the request cannot be
//            written (or its parameter holds a line end) or the answer is not understood
// Requests drop whatever the device sent before them, so a late answer is never taken for the next one.
class SerialCardDevice : public CardDevice {
  public:
    // Ports are found as "COM<n>" from the program folder (see DevicePort).
    explicit SerialCardDevice(std::string programDir);

    int crwOpenPort(int port, int baud, const std::string& dataBits, const std::string& parity) override;
    void crwClosePort(int port) override;
    int crwSendCommand(int port, int timeoutMs, int unit, const std::string& command, const std::string& parameter,
                       int parameterLength) override;
    int crwQuery(int port, int mode, int timeoutMs, int unit, std::string& text1, std::string& text2,
                 std::string& text3) override;

  private:
    // Sends one request line and reads the answer line without its line end; a result code on failure.
    int exchange(int port, int timeoutMs, const std::string& request, std::string& answer);

    std::string programDir;
    std::map<int, std::unique_ptr<DevicePort>> ports;
};
