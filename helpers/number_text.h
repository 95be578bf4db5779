// Number texts of both programs: parsing amounts typed with thousands separators, formatting with a number
// of decimals, the amount text of grids and printouts, and the comparison of two amounts.
// Texts use "," as the thousands separator and "." as the decimal point; negative texts start with "-".
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

// The default number of decimals of formatNumber; -1 means two. Nothing changes it.
inline constexpr int decimalPlaces = -1;

// A text that is not a number, named in the message.
class EConvertError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The error of a text that is not a number, or not a whole number: "'12a' 不是有效的數字.".
EConvertError notANumber(std::string_view text);
EConvertError notAWholeNumber(std::string_view text);

// An empty text gives 0; otherwise every "," is removed and the rest must be a number, else EConvertError.
double textToFloat(std::string_view text);
// An empty text gives 0; otherwise every "," is removed, everything from the first "." on is dropped and
// the rest must be a whole number within int32, else EConvertError.
int textToInt(std::string_view text);
// textToFloat for a number that travels as real4: one that a real4 cannot hold ("1e39") is not a number.
float textToReal4(std::string_view text);

// x with n decimals (n = -1: decimalPlaces). 0 to 2 decimals are rounded half up and always shown;
// 3 to 6 are cut and shown only when the cut fraction is not zero. Another n gives "0".
std::string formatNumber(double x, int n = -1);
// x rounded to two decimals, without decimals when they round to zero.
std::string formatTwoDecimals(double x);
// A "," before every group of three digits counted from the right, for an unsigned digit text.
std::string groupThousands(std::string_view digits);
// The text without its separators, read as a number and formatted with the default decimals.
std::string normalizeNumberText(std::string_view text);
// The number text normalised, its integer part grouped by thousands: "1234" becomes "1,234.00".
std::string addThousandsSeparators(std::string_view text);
// The amount text of grids and printouts; with wholeStyle a whole amount shows no decimals.
std::string formatAmount(double x, bool wholeStyle = false, int n = -1);
// a and b are the same amount: a - b lies strictly between -0.0000001 and +0.000001.
bool sameAmount(double a, double b);
