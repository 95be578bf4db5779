#include "bench/door_sockets.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// The named fields of a socket's "skmem:(...)"; what it holds in advance falls below nothing at times, which
// ss prints as 32 unsigned bits.
double skmemField(const std::string& record, const std::vector<std::string>& names) {
    const std::string mark = "skmem:(";
    const size_t at = record.find(mark);
    if (at == std::string::npos) {
        return 0;
    }
    const size_t from = at + mark.size();
    std::istringstream fields(record.substr(from, record.find(')', from) - from));
    double sum = 0;
    for (std::string field; std::getline(fields, field, ',');) {
        const size_t digits = field.find_first_of("0123456789");
        const std::string name = field.substr(0, digits);
        for (const std::string& wanted : names) {
            if (digits != std::string::npos && name == wanted) {
                sum += double(int32_t(uint32_t(std::strtoull(field.c_str() + digits, nullptr, 10))));
            }
        }
    }
    return sum;
}

}  // namespace

double systemTcpFigure(const char* name) {
    std::ifstream in("/proc/net/sockstat");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("TCP:", 0) != 0) {
            continue;
        }
        std::istringstream words(line);
        for (std::string word, value; words >> word;) {
            if (word == name && words >> value) {
                return std::atof(value.c_str());
            }
        }
    }
    return 0;
}

double systemTcpBytes() { return systemTcpFigure("mem") * 4096; }

std::string commandOutput(const std::string& command) {
    std::string text;
    FILE* out = popen(command.c_str(), "r");
    if (out == nullptr) {
        return text;
    }
    char buffer[65536];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, out)) > 0;) {
        text.append(buffer, n);
    }
    pclose(out);
    return text;
}

std::vector<portSocket> socketsAt(int port, const char* side) {
    const std::string text =
        commandOutput("ss -tmneaH '( " + std::string(side) + " = :" + std::to_string(port) + " )'");
    std::vector<portSocket> sockets;
    std::istringstream lines(text);
    std::string record;
    // A record's first line starts with its state, the lines after it with white space.
    auto take = [&] {
        if (record.empty()) {
            return;
        }
        portSocket s;
        std::istringstream words(record);
        std::string receiveQueue, sendQueue, local;
        words >> s.state >> receiveQueue >> sendQueue >> local >> s.peer;
        s.owned = record.find(" ino:0 ") == std::string::npos;
        s.bytes = skmemField(record, {"r", "w", "f"});
        s.sendBuffer = skmemField(record, {"tb"});
        sockets.push_back(s);
        record.clear();
    };
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] != ' ' && line[0] != '\t') {
            take();
        }
        record += line + " ";
    }
    take();
    return sockets;
}
