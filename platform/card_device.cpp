/*
 * Keeps a map of open serial ports by number and turns each call into one request line and one
 * answer line. A port must be opened first, because a command or query looks it up in the map and
 * fails when it is absent. Both go through the same exchange, then parse the answer's leading
 * code, so the device's own codes and the local ones share one return value.
 */
#include "platform/card_device.h"

#include <cstdlib>

namespace {

enum : int {
    opened = 0,
    badArguments = 1,
    portUnavailable = 100,
    lineNotSet = 101,
    noAnswer = 2,
    portClosed = 3,
    notUnderstood = 4,
};

// A decimal result code; false for anything else.
bool parseCode(const std::string& text, int& code) {
    // Five digits at most keep the value within 99999, so the sum cannot overflow an int.
    if (text.empty() || text.size() > 5) return false;
    code = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        code = code * 10 + (c - '0');
    }
    return true;
}

}  // namespace

SerialCardDevice::SerialCardDevice(std::string programDir) : programDir(std::move(programDir)) {}

int SerialCardDevice::crwOpenPort(int port, int baud, const std::string& dataBits, const std::string& parity) {
    if (port < 1 || port > 9 || dataBits != "8" || (parity != "N" && parity != "E")) return badArguments;
    termios probe{};
    if (!rawLineSettings(probe, baud, parity[0])) return badArguments;
    // The arguments are checked before this, so a bad call leaves an open port as it was. From
    // here on a failure leaves the port closed.
    crwClosePort(port);
    auto device = std::make_unique<DevicePort>();
    if (!device->open(programDir, "COM" + std::to_string(port), true)) return portUnavailable;
    if (!device->setLine(baud, parity[0])) return lineNotSet;
    ports[port] = std::move(device);
    return opened;
}

void SerialCardDevice::crwClosePort(int port) {
    ports.erase(port);
}

int SerialCardDevice::exchange(int port, int timeoutMs, const std::string& request, std::string& answer) {
    auto found = ports.find(port);
    if (found == ports.end()) return portClosed;
    DevicePort& device = *found->second;
    device.discardInput();
    std::string line = request + '\r';
    if (!device.write(line.data(), line.size())) return notUnderstood;
    for (;;) {
        // The time-out starts again for each line read, so skipped empty lines can lengthen the
        // total wait.
        if (!device.readLine(answer, '\r', timeoutMs)) return noAnswer;
        answer.pop_back();
        if (!answer.empty() && answer.front() == '\n') answer.erase(0, 1);
        if (!answer.empty()) return opened;  // an empty line is the LF of a CR LF before it
    }
}

int SerialCardDevice::crwSendCommand(int port, int timeoutMs, int unit, const std::string& command,
                                     const std::string& parameter, int parameterLength) {
    // A length of zero or less sends no parameter, and one past the end sends the whole text.
    std::string sent = parameter.substr(0, parameterLength > 0 ? size_t(parameterLength) : 0);
    if (command.find_first_of("\r\n") != std::string::npos || sent.find_first_of("\r\n") != std::string::npos) {
        return notUnderstood;
    }
    std::string answer;
    int result = exchange(port, timeoutMs, std::to_string(unit) + command + sent, answer);
    if (result != opened) return result;
    int code;
    return parseCode(answer, code) ? code : notUnderstood;
}

int SerialCardDevice::crwQuery(int port, int mode, int timeoutMs, int unit, std::string& text1, std::string& text2,
                               std::string& text3) {
    std::string answer;
    int result = exchange(port, timeoutMs, std::to_string(unit) + "?" + std::to_string(mode), answer);
    if (result != opened) return result;
    size_t first = answer.find(',');
    // A missing comma carries npos forward, so one test of the third covers all three.
    size_t second = first == std::string::npos ? first : answer.find(',', first + 1);
    size_t third = second == std::string::npos ? second : answer.find(',', second + 1);
    int code;
    if (third == std::string::npos || !parseCode(answer.substr(0, first), code)) return notUnderstood;
    // With "0,A,10,x,y" the commas used are at 1, 3 and 6, giving "A", "10" and "x,y".
    text1 = answer.substr(first + 1, second - first - 1);
    text2 = answer.substr(second + 1, third - second - 1);
    text3 = answer.substr(third + 1);
    return code;
}
