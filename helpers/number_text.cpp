/*
 * Turns typed text into numbers and numbers into text. Parsing removes the commas, checks the
 * whole text against a strict form and only then converts it, throwing EConvertError with the text
 * as typed. Formatting splits the magnitude into an integer part and a fraction counted in small
 * whole units, rounds or cuts those units, and carries into the integer part when they fill up;
 * the sign is put in front at the end. formatAmount adds the thousands separators and takes a
 * direct path for ordinary amounts that must give the same text as the longer one.
 */
#include "helpers/number_text.h"

#include <cerrno>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Commas go wherever they stand, without a check of the grouping: "1,2,3" becomes "123".
std::string withoutSeparators(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != ',')
            out += c;
    return out;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A decimal number with optional blanks around it, sign, fraction and exponent; nothing else (no hexadecimal,
// no infinity).
bool isDecimalNumber(std::string_view s)
{
    size_t i = 0;
    while (i < s.size() && isBlank(s[i]))
        ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    // Counts the digits on both sides of the point together, so "5." and ".5" pass while "." alone
    // fails.
    size_t digits = 0;
    while (i < s.size() && isDigit(s[i]))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        size_t expDigits = 0;
        while (i < s.size() && isDigit(s[i]))
            ++i, ++expDigits;
        // An exponent mark needs at least one digit after it: "1e" and "1e+" are rejected.
        if (expDigits == 0)
            return false;
    }
    while (i < s.size() && isBlank(s[i]))
        ++i;
    // Anything left over, such as the "a" of "12a", makes the text invalid.
    return i == s.size();
}

// The integer part of a formatted number: plain digits up to 15 significant ones.
std::string wholeText(double ip)
{
    char buf[64];
    // An integral value prints without a point here; from 1e15 on this format would switch to
    // exponent notation.
    std::snprintf(buf, sizeof buf, "%.15g", ip);
    return buf;
}

std::string digitsText(long long value, int width)
{
    char buf[32];
    // Pads with zeros on the left, which keeps a fraction's place value: 5 in width 3 gives "005".
    std::snprintf(buf, sizeof buf, "%0*lld", width, value);
    return buf;
}

// The fraction of a non-negative x in thousandths, nudged up by a tenth of a thousandth.
long long thousandths(double x, double ip) { return static_cast<long long>((x - ip + 0.0001) * 1000); }

}  // namespace

EConvertError notANumber(std::string_view text) { return EConvertError("'" + std::string(text) + "' 不是有效的數字."); }

EConvertError notAWholeNumber(std::string_view text)
{
    return EConvertError("'" + std::string(text) + "' 不是有效的整數.");
}

double textToFloat(std::string_view text)
{
    if (text.empty())
        return 0;
    std::string s = withoutSeparators(text);
    // The check must come before strtod, which would accept hexadecimal and infinity and silently
    // stop at trailing characters.
    if (!isDecimalNumber(s))
        throw notANumber(text);
    return std::strtod(s.c_str(), nullptr);
}

int textToInt(std::string_view text)
{
    if (text.empty())
        return 0;
    std::string s = withoutSeparators(text);
    // Cuts without rounding, so "12.9" gives 12. What follows the point is not examined, and ".5"
    // leaves no digits and throws.
    s = s.substr(0, s.find('.'));
    size_t i = 0;
    while (i < s.size() && isBlank(s[i]))
        ++i;
    size_t j = i;
    if (j < s.size() && (s[j] == '+' || s[j] == '-'))
        ++j;
    size_t k = j;
    while (k < s.size() && isDigit(s[k]))
        ++k;
    size_t end = k;
    while (end < s.size() && isBlank(s[end]))
        ++end;
    long long value = 0;
    bool ok = k > j && end == s.size();
    if (ok) {
        // strtoll reports overflow through errno and does not clear it on success, so it is reset
        // first. The int range is then checked separately: 2147483648 fits a long long but is
        // refused.
        errno = 0;
        value = std::strtoll(s.c_str() + i, nullptr, 10);
        ok = errno == 0 && value >= INT_MIN && value <= INT_MAX;
    }
    if (!ok)
        throw notAWholeNumber(text);
    return static_cast<int>(value);
}

float textToReal4(std::string_view text)
{
    double value = textToFloat(text);
    // Checked before the cast, because converting a double outside the range of float is
    // undefined.
    if (!std::isfinite(value) || std::fabs(value) > FLT_MAX)
        throw notANumber(text);
    return float(value);
}

std::string formatNumber(double x, int n)
{
    if (x > -0.000001 && x < 0.000001)
        return "0";
    if (!std::isfinite(x))
        return "Nan";
    // Works on the magnitude, so a half goes away from zero for negative numbers: -1.005 gives
    // "-1.01".
    if (x < 0)
        return "-" + formatNumber(-x, n);
    if (n == -1)
        n = decimalPlaces == -1 ? 2 : decimalPlaces;
    const double ip = std::floor(x);
    // The nudge makes up for binary fractions that lie just below their decimal value. 1.005 is
    // stored slightly too low, yet 0.005 + 0.0001 gives 5 thousandths, and with two decimals 5 + 5
    // = 10 yields "1.01". The result can reach 1000, for example for 1.99995.
    const long long t = thousandths(x, ip);
    switch (n) {
    case 0:
        return wholeText(t + 500 >= 1000 ? ip + 1 : ip);
    case 1: {
        // Adding half a tenth and dividing by 100 rounds to tenths; 1.95 gives 950 + 50 = 1000 and
        // carries to "2.0".
        const long long u = t + 50;
        if (u < 100)
            return wholeText(ip) + ".0";
        if (u >= 1000)
            return wholeText(ip + 1) + ".0";
        return wholeText(ip) + "." + digitsText(u / 100, 1);
    }
    case 2: {
        const long long u = t + 5;
        if (u < 10)
            return wholeText(ip) + ".00";
        // Below ten hundredths the zero after the point must be written out, since u / 10 is a
        // single digit.
        if (u < 100)
            return wholeText(ip) + ".0" + digitsText(u / 10, 1);
        if (u < 1000)
            return wholeText(ip) + "." + digitsText(u / 10, 2);
        // The fraction rounded up to a full unit: 1.995 gives 995 + 5 = 1000, hence "2.00".
        return wholeText(ip + 1) + ".00";
    }
    case 3:
        // No half is added here, so further digits are cut: 1.2345 gives "1.234". Trailing zeros
        // stay, as in "1.500".
        if (t < 1)
            return wholeText(ip);
        if (t >= 1000)
            return wholeText(ip + 1);
        return wholeText(ip) + "." + digitsText(t, 3);
    case 4:
    case 5:
    case 6: {
        // Both tables are indexed by n - 4. Each nudge is a tenth of the last shown decimal,
        // enough to offset binary error without rounding up a half.
        static const double nudge[] = {0.00001, 0.000001, 0.0000001};
        static const long long scale[] = {10000, 100000, 1000000};
        const long long d = static_cast<long long>((x - ip + nudge[n - 4]) * static_cast<double>(scale[n - 4]));
        if (d < 1)
            return wholeText(ip);
        if (d >= scale[n - 4])
            return wholeText(ip + 1);
        return wholeText(ip) + "." + digitsText(d, n);
    }
    default:
        return "0";
    }
}

std::string formatTwoDecimals(double x)
{
    if (x > -0.0001 && x < 0.0001)
        return "0";
    if (!std::isfinite(x))
        return "Nan";
    if (x < 0)
        return "-" + formatTwoDecimals(-x);
    const double ip = std::floor(x);
    const long long u = thousandths(x, ip) + 5;
    // Unlike formatNumber, a fraction that rounds to zero is dropped entirely: 3.004 gives 4 + 5 =
    // 9 and so "3".
    if (u < 10)
        return wholeText(ip);
    if (u < 100)
        return wholeText(ip) + ".0" + digitsText(u / 10, 1);
    if (u < 1000)
        return wholeText(ip) + "." + digitsText(u / 10, 2);
    return wholeText(ip + 1);
}

std::string groupThousands(std::string_view digits)
{
    if (digits.size() < 4)
        return std::string(digits);
    // Recurses on all but the last three digits: "1234567" becomes "1,234" and then "1,234,567".
    return groupThousands(digits.substr(0, digits.size() - 3)) + "," + std::string(digits.substr(digits.size() - 3));
}

std::string normalizeNumberText(std::string_view text) { return formatNumber(textToFloat(withoutSeparators(text))); }

std::string addThousandsSeparators(std::string_view text)
{
    // The sign comes off first because groupThousands counts characters: "-123" would become
    // "-,123". A lone "-" is left for textToFloat to refuse.
    if (text.size() > 1 && text.front() == '-')
        return "-" + addThousandsSeparators(text.substr(1));
    const std::string s = normalizeNumberText(text);
    const size_t point = s.find('.');
    if (point == std::string::npos)
        return groupThousands(s);
    return groupThousands(std::string_view(s).substr(0, point)) + s.substr(point);
}

namespace {

// The whole number's digits grouped in thousands, then the two decimals when they are shown.
std::string groupedTwoDecimals(long long whole, long long hundredths, bool withDecimals)
{
    char digits[24];
    // to_chars writes no terminating zero, so the length comes from the returned pointer; 24
    // characters hold any long long.
    int length = int(std::to_chars(digits, digits + sizeof digits, whole).ptr - digits);
    std::string text;
    text.reserve(size_t(length) + size_t(length) / 3 + 3);
    for (int i = 0; i < length; i++) {
        // A comma goes where a multiple of three digits remains: with 7 digits, before indexes 1
        // and 4.
        if (i != 0 && (length - i) % 3 == 0)
            text += ',';
        text += digits[i];
    }
    if (withDecimals) {
        text += '.';
        text += char('0' + hundredths / 10);
        text += char('0' + hundredths % 10);
    }
    return text;
}

// An amount from a ten-thousandth up to a billion in two decimals, as formatAmount gives it without the
// way through text: the text of two decimals reads back as a number that formats to the same text (its
// error, below a ten-millionth, stays far from the thousandth that rounding looks at), so the way
// through text changes nothing but a text of 0.00, which reads back as 0.
std::string smallAmountText(double x, bool wholeStyle)
{
    const double ip = std::floor(x);
    const long long whole = static_cast<long long>(ip);
    if (wholeStyle) {
        // formatTwoDecimals
        const long long u = thousandths(x, ip) + 5;
        if (u < 10)
            return groupedTwoDecimals(whole, 0, false);
        if (u < 1000)
            return groupedTwoDecimals(whole, u / 10, true);
        return groupedTwoDecimals(whole + 1, 0, false);
    }
    // formatNumber with two decimals
    const long long u = thousandths(x, ip) + 5;
    // 0.003 gives 3 + 5 = 8 and shows "0", while 5.003 shows "5.00".
    if (u < 10)
        return whole == 0 ? "0" : groupedTwoDecimals(whole, 0, true);
    if (u < 1000)
        return groupedTwoDecimals(whole, u / 10, true);
    return groupedTwoDecimals(whole + 1, 0, true);
}

}  // namespace

std::string formatAmount(double x, bool wholeStyle, int n)
{
    if (x > -0.0001 && x < 0.0001)
        return "0";
    // The limit keeps the integer part within the 15 digits that wholeText can print plainly;
    // infinities also end here.
    if (x > 1e14 || x < -1e14 || std::isnan(x))
        return "NAN";
    if (x < 0)
        return "-" + formatAmount(-x, wholeStyle, n);
    // The direct path covers only two-decimal styles below a billion; a change to the rounding in
    // formatNumber or formatTwoDecimals must be repeated in smallAmountText.
    if (x < 1e9 && (decimalPlaces == -1 || decimalPlaces == 2) && (wholeStyle || n == 2 || n == -1))
        return smallAmountText(x, wholeStyle);
    if (wholeStyle) {
        const std::string t = formatTwoDecimals(x);
        // A text without a point is grouped directly, since addThousandsSeparators would normalise
        // it and append ".00" again.
        return t.find('.') != std::string::npos ? addThousandsSeparators(t) : groupThousands(t);
    }
    return addThousandsSeparators(formatNumber(x, n));
}

bool sameAmount(double a, double b) { return b - 0.0000001 < a && a - 0.000001 < b; }
