// The 60-byte font record of stored layouts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logfont.h"

namespace {

std::vector<unsigned char> bytesOf(const std::array<unsigned char, logFontSize>& record) {
    return std::vector<unsigned char>(record.begin(), record.end());
}

TEST(LogFont, FieldsAtTheirPlaces) {
    LogFontDesign font;
    font.faceName = "細明體";
    font.height = 27;
    font.weight = 700;
    font.underline = true;
    std::vector<unsigned char> expected(60, 0);
    const unsigned char height[] = {0xE5, 0xFF, 0xFF, 0xFF};  // -27
    std::copy(height, height + 4, expected.begin());
    expected[16] = 700 & 0xFF;
    expected[17] = 700 >> 8;
    expected[21] = 1;    // underline
    expected[23] = 136;  // Big5
    std::string face = "細明體";
    ASSERT_EQ(face.size(), 6u);
    std::copy(face.begin(), face.end(), expected.begin() + 28);
    EXPECT_EQ(bytesOf(writeLogFont(font)), expected);
}

TEST(LogFont, FaceNameKeepsWholeCharactersWithinThirtyOneBytes) {
    const struct {
        std::string face;
        size_t kept;
    } cases[] = {
        {"Arial", 5},
        {std::string(40, 'x'), 31},
        {"a" + std::string("細明體細明體細明體細明體細明體細明體"), 31},  // 1 + 15 two-byte characters
        {"ab" + std::string("細明體細明體細明體細明體細明體細明體"), 30},  // the 16th character would pass 31
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.face);
        LogFontDesign font;
        font.faceName = c.face;
        font.height = 11;
        std::array<unsigned char, logFontSize> record = writeLogFont(font);
        std::string stored(reinterpret_cast<const char*>(&record[28]), 32);
        EXPECT_EQ(stored, c.face.substr(0, c.kept) + std::string(32 - c.kept, '\0'));
    }
}

}  // namespace
