// A card reader/writer played by a script: it records every call, one text each, and answers from queues the
// test fills (commands 0 and an idle, ready device with no card when nothing is queued).
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/card_device.h"

namespace testsupport {

class ScriptedCardDevice : public CardDevice {
  public:
    struct Answer {
        int code;
        std::string status;
        std::string data;
    };

    // "close 3", "open 3 19200 8 E", "send 3 1000 8 WD :1/A123 8", "query 3 1 1000 8"
    std::vector<std::string> calls;
    int openResult = 0;
    std::map<std::string, std::deque<int>> commandResults;  // by command, taken in order
    std::deque<Answer> queryAnswers;                        // taken in order
    Answer idle{1, "00", ""};

    // The calls that were commands, as "PA", "MS :H7C7Z0", "WD :1/A123".
    std::vector<std::string> commands() const {
        std::vector<std::string> sent;
        for (const std::string& call : calls) {
            if (call.rfind("send ", 0) != 0) continue;
            size_t start = call.find(' ', call.find(' ', call.find(' ', 5) + 1) + 1) + 1;
            std::string rest = call.substr(start);
            rest.erase(rest.rfind(' '));
            if (!rest.empty() && rest.back() == ' ') rest.pop_back();
            sent.push_back(rest);
        }
        return sent;
    }

    int crwOpenPort(int port, int baud, const std::string& dataBits, const std::string& parity) override {
        calls.push_back("open " + std::to_string(port) + " " + std::to_string(baud) + " " + dataBits + " " + parity);
        return openResult;
    }
    void crwClosePort(int port) override { calls.push_back("close " + std::to_string(port)); }
    int crwSendCommand(int port, int timeoutMs, int unit, const std::string& command, const std::string& parameter,
                       int parameterLength) override {
        calls.push_back("send " + std::to_string(port) + " " + std::to_string(timeoutMs) + " " + std::to_string(unit) +
                        " " + command + " " + parameter + " " + std::to_string(parameterLength));
        std::deque<int>& results = commandResults[command];
        if (results.empty()) return 0;
        int result = results.front();
        results.pop_front();
        return result;
    }
    int crwQuery(int port, int mode, int timeoutMs, int unit, std::string& text1, std::string& text2,
                 std::string& text3) override {
        calls.push_back("query " + std::to_string(port) + " " + std::to_string(mode) + " " +
                        std::to_string(timeoutMs) + " " + std::to_string(unit));
        Answer answer = idle;
        if (!queryAnswers.empty()) {
            answer = queryAnswers.front();
            queryAnswers.pop_front();
        }
        text1.clear();
        text2 = answer.status;
        text3 = answer.data;
        return answer.code;
    }
};

}  // namespace testsupport
