/*
 * Measures the TCP memory in use from the kernel's own figures: the total from /proc, and the
 * sockets' from the text that ss prints. A reading asks ss twice, with the server's port first as
 * source and then as destination, which tells the two ends apart when both are on this machine.
 * Its figures are taken one after another, so traffic may shift between them; the median over
 * several readings evens that out.
 */
#include "bench/door_memory.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/door_figures.h"

namespace {

// Only the line that starts with TCP: counts, since UDP: has a mem of its own; "TCP: inuse 5 mem
// 3" gives 3, and a missing file or word gives 0.
double systemTcpPages() {
    std::ifstream in("/proc/net/sockstat");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("TCP:", 0) != 0) {
            continue;
        }
        std::istringstream words(line);
        for (std::string word; words >> word;) {
            if (word == "mem" && words >> word) {
                return std::atof(word.c_str());
            }
        }
    }
    return 0;
}

// The memory of the connected sockets whose port on the given side ("sport" or "dport") is the server's,
// and how many they are.
double socketBytes(int port, const char* side, double& sockets) {
    const std::string command =
        "ss -tmnH state connected '( " + std::string(side) + " = :" + std::to_string(port) + " )'";
    FILE* out = popen(command.c_str(), "r");
    if (out == nullptr) {
        return 0;
    }
    std::string text;
    char buffer[65536];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, out)) > 0;) {
        text.append(buffer, n);
    }
    pclose(out);
    double bytes = 0;
    sockets = 0;
    const std::string mark = "skmem:(";
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
        at += mark.size();
        const size_t end = text.find(')', at);
        std::istringstream fields(text.substr(at, end - at));
        for (std::string field; std::getline(fields, field, ',');) {
            // Letters and number are split so that rb131072, a buffer's limit, is not taken for r.
            // Of (r0,rb131072,f4294963200,w8192) the sum is 0 - 4096 + 8192 = 4096.
            const size_t digits = field.find_first_of("0123456789");
            const std::string name = field.substr(0, digits);
            if (digits != std::string::npos && (name == "r" || name == "w" || name == "f")) {
                // What a socket holds in advance falls below nothing at times; ss prints it as 32 unsigned bits.
                bytes += double(int32_t(uint32_t(std::strtoull(field.c_str() + digits, nullptr, 10))));
            }
        }
        sockets++;
    }
    return bytes;
}

}  // namespace

memoryReading readMemory(int port) {
    memoryReading reading;
    reading.systemPages = systemTcpPages();
    reading.serverEndBytes = socketBytes(port, "sport", reading.serverSockets);
    double others = 0;
    reading.strangersEndBytes = socketBytes(port, "dport", others);
    return reading;
}

memoryReading medianOf(const std::vector<memoryReading>& readings) {
    // Takes one figure at a time, so the result may mix figures of different readings.
    auto median = [&readings](double memoryReading::*figure) {
        std::vector<double> values;
        for (const memoryReading& reading : readings) {
            values.push_back(reading.*figure);
        }
        return percentile(values, 0.5);
    };
    memoryReading middle;
    middle.systemPages = median(&memoryReading::systemPages);
    middle.serverEndBytes = median(&memoryReading::serverEndBytes);
    middle.strangersEndBytes = median(&memoryReading::strangersEndBytes);
    middle.serverSockets = median(&memoryReading::serverSockets);
    return middle;
}
