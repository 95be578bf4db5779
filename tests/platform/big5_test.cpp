/*
 * Checks the conversions between Big5 and both UTF-8 and UTF-16, along with the validity test and
 * the character length function. Most tests walk a table that spells one text in several encodings
 * and compare exact bytes. Decoding errors turn into U+FFFD and encoding errors into "?", so bad
 * input still yields a result of predictable length.
 */
#include "platform/big5.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

// A u8 literal has its own character type and does not convert to std::string, so the bytes are
// copied over unchanged.
std::string fromU8(std::u8string_view text) {
    return std::string(text.begin(), text.end());
}

struct TextCase {
    std::string big5;
    std::u8string utf8;
    std::u16string utf16;
};

// Some literals are split because a hex escape swallows every hex digit after it: "\x7B1" would be
// read as a single escape.
const TextCase textCases[] = {
    {"", u8"", u""},
    {"ADMIN 8001\r\n\t~", u8"ADMIN 8001\r\n\t~", u"ADMIN 8001\r\n\t~"},
    {"\xB2\x7B\xAA\xF7", u8"現金", u"現金"},
    {"\xC1\x60\xB5\x6E\xA4\x4A\x3A\x20", u8"總登入: ", u"總登入: "},
    {"\xB8\xEA\xAE\xC6\xAE\x77\xB6\x7D\xB1\xD2\xBF\xF9\xBB\x7E\x2E", u8"資料庫開啟錯誤.", u"資料庫開啟錯誤."},
    {"A\xB2\x7B" "1\xAA\xF7" "B", u8"A現1金B", u"A現1金B"},
    {"\xA3\xE1\xF9\xFE", u8"€▓", u"€▓"},
};

TEST(Big5Codec, RoundTripsWithExactBytes) {
    for (const TextCase& c : textCases) {
        SCOPED_TRACE(fromU8(c.utf8));
        EXPECT_EQ(big5ToUtf8(c.big5), fromU8(c.utf8));
        EXPECT_EQ(utf8ToBig5(fromU8(c.utf8)), c.big5);
        EXPECT_EQ(big5ToUtf16(c.big5), c.utf16);
        EXPECT_EQ(utf16ToBig5(c.utf16), c.big5);
        EXPECT_TRUE(isValidBig5(c.big5));
    }
}

TEST(Big5Codec, SourceLiteralsCompileToBig5) {
    // Guards the build setting for the execution character set; the escaped bytes on the right do
    // not depend on it.
    EXPECT_EQ(std::string("現金"), "\xB2\x7B\xAA\xF7");
    EXPECT_EQ(std::string("資料庫開啟錯誤."), utf8ToBig5(fromU8(u8"資料庫開啟錯誤.")));
}

TEST(Big5Codec, InvalidBig5BecomesReplacementPerByte) {
    struct Case {
        std::string big5;
        std::u8string utf8;
        std::u16string utf16;
    };
    // An unusable lead byte is replaced alone and decoding resumes at the next byte, so the
    // newline and 0x7F survive. In 0x81 0x40 the second byte is a proper trail byte, so both are
    // replaced and no "@" appears.
    const Case cases[] = {
        {"A\xB2", u8"A\uFFFD", u"A\uFFFD"},                      // lead byte at the end
        {"\xB2\n\xAA\xF7", u8"\uFFFD\n金", u"\uFFFD\n金"},       // lead byte in the middle, before ASCII
        {"\xB2\x7F" "A", u8"\uFFFD\x7F" "A", u"\uFFFD\x7F" "A"},  // 0x7F is not a trail byte
        {"\x81\x40" "A", u8"\uFFFD\uFFFDA", u"\uFFFD\uFFFDA"},     // a code without a character
        {"\xFF\xAA\xF7", u8"\uFFFD金", u"\uFFFD金"},              // a byte that starts nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.big5));
        EXPECT_EQ(big5ToUtf8(c.big5), fromU8(c.utf8));
        EXPECT_EQ(big5ToUtf16(c.big5), c.utf16);
        EXPECT_FALSE(isValidBig5(c.big5));
    }
}

TEST(Big5Codec, CharactersWithoutBig5FormBecomeQuestionMark) {
    struct Case {
        std::u8string utf8;
        std::u16string utf16;
        std::string big5;
    };
    const Case cases[] = {
        {u8"A😀B", u"A😀B", "A?B"},            // outside the BMP: one "?" per character
        {u8"现金", u"现金", "?\xAA\xF7"},        // simplified only
        {u8"\uFEFF", u"\uFEFF", "?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.big5);
        EXPECT_EQ(utf8ToBig5(fromU8(c.utf8)), c.big5);
        EXPECT_EQ(utf16ToBig5(c.utf16), c.big5);
    }
}

TEST(Big5Codec, MalformedUtf8AndUtf16BecomeQuestionMarks) {
    EXPECT_EQ(utf8ToBig5("A\xE7\x8F"), "A??");          // cut short at the end
    EXPECT_EQ(utf8ToBig5("\x80" "A\xC0\xAF"), "?A??");  // stray continuation, overlong "/"
    EXPECT_EQ(utf8ToBig5("\xED\xA0\x80"), "???");       // an encoded surrogate
    EXPECT_EQ(utf16ToBig5(std::u16string{u'A', char16_t(0xD800)}), "A?");
    // The stray low surrogate uses up one unit only, leaving the character after it intact.
    EXPECT_EQ(utf16ToBig5(std::u16string{char16_t(0xDC00), u'金'}), "?\xAA\xF7");
}

TEST(Big5Codec, CharacterWithTwoCodesEncodesToTheStandardOne) {
    // 0xA2CC and 0xA451 both read as U+5341, 0xA2A4 and 0xF9F9 as U+2550.
    EXPECT_EQ(big5ToUtf16("\xA2\xCC\xA4\x51\xA2\xA4\xF9\xF9"), u"\u5341\u5341\u2550\u2550");
    // Neither the lowest nor the highest code wins as a rule: U+5341 takes the higher of its two,
    // U+2550 the lower. Text holding 0xA2CC therefore comes back as 0xA451.
    EXPECT_EQ(utf16ToBig5(u"\u5341\u2550"), "\xA4\x51\xA2\xA4");
}

TEST(Big5Codec, CharLength) {
    const std::string text = "A\xB2\x7B\xB2";
    // Position 2 is inside a character, where the trail byte 0x7B counts as one byte of its own,
    // so callers must step from a boundary. The cut-off lead at 3 gives 1, and positions at or
    // past the end give 0.
    const std::size_t expected[] = {1, 2, 1, 1, 0, 0};
    for (std::size_t pos = 0; pos < std::size(expected); ++pos) {
        EXPECT_EQ(big5CharLength(text, pos), expected[pos]) << pos;
    }
    EXPECT_EQ(big5CharLength("\xB2\x7F", 0), 1u);
    EXPECT_EQ(big5CharLength("", 0), 0u);
}

}  // namespace
