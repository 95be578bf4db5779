/*
 * Turns the benchmark's numbers, and the machine's load and clock, into the short texts its tables
 * print; the functions keep no state between calls.
 */
#include "bench/door_figures.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>

const char* const timesSign = "\xc3\x97";
const char* const atLeastSign = "\xe2\x89\xa5";

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    // Takes the value at size times fraction, rounded down, without interpolation: of 10 values
    // 0.5 gives the sixth and 0.99 the tenth. The min keeps a fraction of 1 inside the array.
    return values[std::min(values.size() - 1, size_t(double(values.size()) * fraction))];
}

std::string timeText(double milliseconds, int timeoutSeconds) {
    char text[32];
    // Looked at first, so that a wait cut off by the timeout is not printed as a measured time.
    if (milliseconds >= timeoutSeconds * 1000.0) {
        snprintf(text, sizeof text, "%s%d s", atLeastSign, timeoutSeconds);
    } else if (milliseconds < 10) {
        snprintf(text, sizeof text, "%.2f ms", milliseconds);
    } else if (milliseconds < 1000) {
        snprintf(text, sizeof text, "%.0f ms", milliseconds);
    } else {
        snprintf(text, sizeof text, "%.2f s", milliseconds / 1000);
    }
    return text;
}

void addNote(std::string& notes, const std::string& note) {
    if (!note.empty()) {
        notes += (notes.empty() ? "" : "; ") + note;
    }
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

std::string dateNow() {
    const std::time_t now = std::time(nullptr);
    char date[64];
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", std::localtime(&now));
    return date;
}
