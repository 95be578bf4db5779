/*
 * Stores cells by address, picks the reader for a workbook file and turns cell values into the
 * text shown. readWorkbook looks at the first bytes and hands the file name to readXlsx or
 * readXls, which fill sheets through TSheet::at. displayedText goes the other way: shapeOf reduces
 * the number format code to a NumberShape, and one of generalText, fixedText, dateText or timeText
 * writes the number. dateSerial and dateText must agree on the epochs and on the invented day 60,
 * or a date read from a file would show as another day.
 */
#include "platform/spreadsheet/workbook.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>

// Looks without inserting, so asking for an unset cell leaves the map unchanged. The column must
// stay below 1048576, because the key gives it 20 bits: column 2, row 1 is 1048578.
const TCell* TSheet::find(int column, int row) const {
    auto found = cells.find(key(column, row));
    return found == cells.end() ? nullptr : &found->second;
}

// Creates an empty cell when there is none yet, so use find for mere reading.
TCell& TSheet::at(int column, int row) { return cells[key(column, row)]; }

TWorkbook readWorkbook(const std::string& fileName) {
    std::ifstream file(fileName, std::ios::binary);
    char head[8] = {};
    // A missing file and one shorter than 8 bytes both end here, since the read must fill the
    // whole buffer.
    if (!file.read(head, sizeof head)) {
        throw EWorkbookError("不是試算表檔案: " + fileName);
    }
    static const unsigned char zip[4] = {'P', 'K', 3, 4};
    static const unsigned char compoundFile[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    // The cast matters for the other signature: with a signed char, a byte such as 0xD0 would be
    // negative and never match.
    if (std::equal(zip, zip + 4, reinterpret_cast<unsigned char*>(head))) {
        return readXlsx(fileName);
    }
    if (std::equal(compoundFile, compoundFile + 8, reinterpret_cast<unsigned char*>(head))) {
        return readXls(fileName);
    }
    throw EWorkbookError("不是試算表檔案: " + fileName);
}

namespace {

// Days from 1970-01-01 to a civil date of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t y, int m, int d) {
    // Years are counted from March, which puts the leap day at the end of the year; January and
    // February belong to the year before. For 1899-12-30 the era is 4, the year in it 299, the day
    // of the year 304, and the result -25569.
    y -= m <= 2;
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The inverse of daysFromCivil, over the same March-based years and 400-year eras of 146097 days.
void civilFromDays(int64_t z, int& year, int& month, int& day) {
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    // Takes out the leap days already passed before dividing by 365; the last term keeps day
    // 146096, the end of an era, in year 399 instead of 400.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = int(yoe + era * 400 + (month <= 2));
}

// The 1900 date system counts a 29 February 1900 that never was: serial 60.
const int64_t epoch1900 = daysFromCivil(1899, 12, 30);
// Day 0 of the 1904 system, which starts after the invented leap day and so needs no correction.
// The same day is serial 1462 in the 1900 system.
const int64_t epoch1904 = daysFromCivil(1904, 1, 1);

// Drops the time of day. Serials below 60 move one day on: 59 gives 1900/2/28, 60 the invented
// 1900/2/29, and 61 gives 1900/3/1.
std::string dateText(double serial, bool dates1904) {
    int64_t whole = int64_t(std::floor(serial));
    int year, month, day;
    if (dates1904) {
        civilFromDays(epoch1904 + whole, year, month, day);
    } else if (whole == 60) {
        year = 1900, month = 2, day = 29;
    } else {
        civilFromDays(epoch1900 + whole + (whole < 60 ? 1 : 0), year, month, day);
    }
    char text[32];
    snprintf(text, sizeof text, "%d/%d/%d", year, month, day);
    return text;
}

std::string timeText(double serial, bool seconds) {
    double fraction = serial - std::floor(serial);
    int64_t total = std::llround(fraction * 86400);
    // Rounding to whole seconds can reach a full day, as 0.999999 does; it then shows 0:00:00
    // rather than 24:00:00.
    if (total >= 86400) {
        total = 0;
    }
    char text[32];
    if (seconds) {
        snprintf(text, sizeof text, "%d:%02d:%02d", int(total / 3600), int(total / 60 % 60), int(total % 60));
    } else {
        snprintf(text, sizeof text, "%d:%02d", int(total / 3600), int(total / 60 % 60));
    }
    return text;
}

// Fifteen significant digits hide binary noise, so 0.1 + 0.2 shows 0.3. Negative zero loses its
// sign through the first test.
std::string generalText(double x) {
    if (x == 0) {
        return "0";
    }
    char text[40];
    snprintf(text, sizeof text, "%.15g", x);
    std::string result = text;
    for (char& c : result) {
        if (c == 'e') {
            c = 'E';
        }
    }
    return result;
}

// Takes bare digits, as a sign would be counted as one: "1234567" becomes "1,234,567".
std::string grouped(const std::string& digits) {
    std::string out;
    int count = int(digits.size());
    for (int i = 0; i < count; i++) {
        if (i > 0 && (count - i) % 3 == 0) {
            out += ',';
        }
        out += digits[i];
    }
    return out;
}

// x rounded half away from zero to the decimals, optionally with thousands groups.
std::string fixedText(double x, int decimals, bool thousands) {
    double scale = std::pow(10.0, decimals);
    double scaled = std::fabs(x) * scale;
    // The tiny relative term lifts values stored just under a half: 1.005 to two decimals scales
    // to 100.49999999999999 and still gives 1.01.
    double rounded = std::floor(scaled + 0.5 + scaled * 1e-15);
    // A negative number that rounds to zero shows no sign: -0.001 gives "0.00".
    bool negative = x < 0 && rounded != 0;
    char text[400];
    snprintf(text, sizeof text, "%.*f", decimals, rounded / scale);
    std::string number = text;
    std::string::size_type point = number.find('.');
    std::string whole = point == std::string::npos ? number : number.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : number.substr(point);
    return (negative ? "-" : "") + (thousands ? grouped(whole) : whole) + fraction;
}

// What a number format code asks for.
struct NumberShape {
    // The kind general also serves codes that fit no other kind, such as those with an exponent.
    enum Kind { general, fixed, date, time } kind = general;
    int decimals = 0;
    bool thousands = false;
    bool percent = false;
    bool seconds = false;
};

NumberShape shapeOf(const std::string& code) {
    NumberShape shape;
    // Only the first section counts; quoted texts, escaped characters and bracketed colours are skipped.
    std::string plain;
    for (std::string::size_type i = 0; i < code.size(); i++) {
        char c = code[i];
        if (c == ';') {
            break;
        }
        if (c == '"') {
            i = code.find('"', i + 1);
            if (i == std::string::npos) {
                break;
            }
        } else if (c == '\\' || c == '_' || c == '*') {
            i++;
        } else if (c == '[') {
            std::string::size_type end = code.find(']', i);
            if (end == std::string::npos) {
                break;
            }
            std::string inside = code.substr(i + 1, end - i - 1);
            // An elapsed time such as [h] is part of the format and is kept, unlike a colour.
            if (!inside.empty() && (std::tolower(inside[0]) == 'h' || std::tolower(inside[0]) == 's')) {
                plain += inside;
            }
            i = end;
        } else {
            plain += char(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    if (plain.empty() || plain == "general" || plain == "@") {
        return shape;
    }
    // An m means minutes beside h or s and months otherwise, so dates are tested before times. A
    // code with both date and time counts as a date.
    if (plain.find_first_of("yd") != std::string::npos || plain.find("mmm") != std::string::npos ||
        (plain.find('m') != std::string::npos && plain.find_first_of("hs") == std::string::npos)) {
        shape.kind = NumberShape::date;
        return shape;
    }
    if (plain.find_first_of("hs") != std::string::npos) {
        shape.kind = NumberShape::time;
        shape.seconds = plain.find('s') != std::string::npos;
        return shape;
    }
    if (plain.find('e') != std::string::npos || plain.find_first_of("0#") == std::string::npos) {
        return shape;
    }
    shape.kind = NumberShape::fixed;
    shape.percent = plain.find('%') != std::string::npos;
    std::string::size_type point = plain.find('.');
    std::string::size_type digitsEnd = plain.find_last_of("0#?");
    // A comma groups only before the decimal point or, without one, before the last digit: "#,##0"
    // groups, "0," does not.
    shape.thousands = plain.find(',') != std::string::npos && plain.find(',') < (point == std::string::npos ? digitsEnd : point);
    if (point != std::string::npos) {
        for (std::string::size_type i = point + 1; i < plain.size() && (plain[i] == '0' || plain[i] == '#' || plain[i] == '?'); i++) {
            shape.decimals++;
        }
    }
    return shape;
}

}  // namespace

double dateSerial(int year, int month, int day, bool dates1904) {
    int64_t days = daysFromCivil(year, month, day);
    if (dates1904) {
        return double(days - epoch1904);
    }
    int64_t serial = days - epoch1900;
    // Serials up to 60 here are days before March 1900 and step back by one: 1900-01-01 is 2 days
    // after the epoch and gets serial 1.
    return double(serial < 61 ? serial - 1 : serial);
}

std::string displayedText(const TCell& cell, bool dates1904) {
    switch (cell.kind) {
        case TCell::empty:
            return {};
        case TCell::text:
            return cell.textValue;
        case TCell::number:
            break;
    }
    double x = cell.numberValue;
    // Must come before the formatting, which converts to integers and cannot do that with infinity
    // or NaN.
    if (!std::isfinite(x)) {
        return "#NUM!";
    }
    NumberShape shape = shapeOf(cell.format.numberFormat);
    switch (shape.kind) {
        case NumberShape::general:
            return generalText(x);
        case NumberShape::date:
            // 2958465 is 9999-12-31 in the 1900 system; numbers outside the range show as plain
            // numbers.
            return x < 0 || x > 2958465 ? generalText(x) : dateText(x, dates1904);
        case NumberShape::time:
            return x < 0 ? generalText(x) : timeText(x, shape.seconds);
        case NumberShape::fixed:
            break;
    }
    if (shape.percent) {
        // Scaled before rounding, so 0.125 as "0%" gives 13%.
        return fixedText(x * 100, shape.decimals, shape.thousands) + "%";
    }
    return fixedText(x, shape.decimals, shape.thousands);
}
