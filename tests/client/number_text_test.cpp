/*
 * Checks the helpers that turn numbers into text and back. Tables of single values fix the
 * rounding, the dropped decimals and the texts for what cannot be shown. A run over about a
 * million amounts then ties formatAmount to the simpler helpers, which must give the same text
 * when chained. The parsers have to return a value or throw EConvertError, and the last test fixes
 * how close two amounts must be to count as equal.
 */
#include "helpers/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(NumberText, FormatsNumbersAndAmounts)
{
    const double nan = std::nan("");
    // Halves go away from zero: -3.5 gives "-4", and 2.005 gives "2.01" although its binary value
    // lies just below the half. With three or more decimals a whole number loses them, so 7 at
    // four is "7", while 12 at two stays "12.00". The true passed to formatAmount does the same
    // for amounts: 1234 gives "1,234", but -1234.5 keeps "-1,234.50".
    const struct {
        std::string got;
        const char* want;
    } cases[] = {
        {formatNumber(1234.5), "1234.50"},
        {formatNumber(12, 2), "12.00"},
        {formatNumber(2.004, 2), "2.00"},
        {formatNumber(2.005, 2), "2.01"},
        {formatNumber(0.999, 2), "1.00"},
        {formatNumber(0.05, 2), "0.05"},
        {formatNumber(-3.5, 0), "-4"},
        {formatNumber(0.49, 0), "0"},
        {formatNumber(1.25, 1), "1.3"},
        {formatNumber(1.04, 1), "1.0"},
        {formatNumber(9.96, 1), "10.0"},
        {formatNumber(1, 3), "1"},
        {formatNumber(1.5, 3), "1.500"},
        {formatNumber(1.05, 3), "1.050"},
        {formatNumber(7, 4), "7"},
        {formatNumber(7.25, 4), "7.2500"},
        {formatNumber(3.000012, 5), "3.00001"},
        {formatNumber(0.0000005), "0"},
        {formatNumber(5, 7), "0"},
        {formatNumber(nan), "Nan"},
        {formatTwoDecimals(3), "3"},
        {formatTwoDecimals(3.1), "3.10"},
        {formatTwoDecimals(3.05), "3.05"},
        {formatTwoDecimals(2.999), "3"},
        {formatTwoDecimals(-0.5), "-0.50"},
        {formatTwoDecimals(0.00009), "0"},
        {groupThousands("1234567"), "1,234,567"},
        {groupThousands("123456"), "123,456"},
        {groupThousands("123"), "123"},
        {normalizeNumberText("1,234.5"), "1234.50"},
        {addThousandsSeparators("-1234"), "-1,234.00"},
        {addThousandsSeparators("1,234.5"), "1,234.50"},
        {addThousandsSeparators("999"), "999.00"},
        {formatAmount(1234567.891), "1,234,567.89"},
        {formatAmount(-1234.5, true), "-1,234.50"},
        {formatAmount(1234, true), "1,234"},
        {formatAmount(2e14), "NAN"},
        {formatAmount(-2e14, true), "NAN"},
        {formatAmount(nan), "NAN"},
        {formatAmount(0.00005), "0"},
        {formatAmount(-0.5), "-0.50"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want);
}

// An amount's text is the number in two decimals read back and grouped, as addThousandsSeparators gives
// it, for amounts near every hundredth and rounding boundary, from the smallest shown to the largest.
TEST(NumberText, AmountsAreTheirTwoDecimalsReadBackAndGrouped)
{
    // A fixed seed gives the same amounts on every run, so a failure can be repeated.
    std::mt19937_64 random(20261212);
    std::vector<double> amounts = {0.0001, 0.004, 0.00499, 0.005, 0.0051, 0.01, 0.995, 0.9949, 9.995, 99999.995,
                                   999999999.99, 999999999.995, 1e9 - 1e-6, 1e9, 123456789.125, 1234.5};
    for (int i = 0; i < 200000; i++) {
        // The scale runs from 0.001 to 100000000 and the number before it from 0 to 999.99, so the
        // amounts stay below 1e11, far from the 2e14 that gives "NAN" above.
        double scale = std::pow(10.0, double(random() % 12) - 3);
        double x = double(random() % 100000) / 100 * scale;
        amounts.push_back(x);
        // The nearest doubles on either side, the value half a hundredth up and the value rounded
        // to float are where rounding is most likely to differ between two ways of computing it.
        amounts.push_back(std::nextafter(x, 0.0));
        amounts.push_back(std::nextafter(x, 1e300));
        amounts.push_back(x + 0.005);
        amounts.push_back(double(float(x)));
    }
    for (double x : amounts) {
        const std::string twoDecimals = formatTwoDecimals(x);
        // A text without a point, such as "3", may only be grouped, since addThousandsSeparators
        // would turn it into "3.00".
        const std::string whole = twoDecimals.find('.') != std::string::npos ? addThousandsSeparators(twoDecimals)
                                                                              : groupThousands(twoDecimals);
        const bool tiny = x > -0.0001 && x < 0.0001;
        ASSERT_EQ(formatAmount(x), tiny ? "0" : addThousandsSeparators(formatNumber(x, 2))) << x;
        ASSERT_EQ(formatAmount(x, false, 2), tiny ? "0" : addThousandsSeparators(formatNumber(x, 2))) << x;
        ASSERT_EQ(formatAmount(x, true), tiny ? "0" : whole) << x;
        // All amounts in the list are zero or more, so the negative text is the positive one with
        // a minus in front; only tiny values lose the sign.
        ASSERT_EQ(formatAmount(-x), tiny ? "0" : "-" + addThousandsSeparators(formatNumber(x, 2))) << x;
    }
}

TEST(NumberText, ParsesNumberTexts)
{
    // The fraction is cut off, not rounded: 1234.99 gives 1234.
    EXPECT_EQ(textToInt("1,234.99"), 1234);
    EXPECT_EQ(textToInt(""), 0);
    EXPECT_EQ(textToInt("-12"), -12);
    EXPECT_DOUBLE_EQ(textToFloat("1,234.5"), 1234.5);
    EXPECT_DOUBLE_EQ(textToFloat(""), 0);
    EXPECT_DOUBLE_EQ(textToFloat("-0.25"), -0.25);
    // 2147483648 is one more than a 32-bit integer holds; it must throw and not wrap round.
    for (const char* bad : {"abc", "12x", "2147483648", "-", "0x10", ".5"})
        EXPECT_THROW(textToInt(bad), EConvertError) << bad;
    for (const char* bad : {"abc", "1.2.3", ".", "inf", "nan", "1e"})
        EXPECT_THROW(textToFloat(bad), EConvertError) << bad;
    try {
        textToInt("abc");
    } catch (const EConvertError& e) {
        EXPECT_NE(std::string(e.what()).find("'abc'"), std::string::npos);
    }
}

TEST(NumberText, SameAmountHasUnevenTolerance)
{
    // The order of the arguments matters. A difference of 0.0000005 passes when the first is the
    // larger and fails when the second is; 0.00000005 passes even then.
    EXPECT_TRUE(sameAmount(1.0000005, 1));
    EXPECT_FALSE(sameAmount(1, 1.0000005));
    EXPECT_TRUE(sameAmount(1, 1.00000005));
    EXPECT_TRUE(sameAmount(2.5, 2.5));
    EXPECT_FALSE(sameAmount(2.5, 2.6));
}

}  // namespace
