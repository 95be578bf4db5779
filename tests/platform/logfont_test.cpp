// The 60-byte font record of stored layouts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/logfont.h"

#include <algorithm>
#include <optional>

namespace {

// Compares font designs with their 60-byte records in three directions: a design written as a new
// record, a record read into a design, and a design written back over an existing record. The
// writing tests spell out the expected bytes by hand, while the reading and rewriting tests start
// from foreignRecord(), whose leftover bytes and odd italic value reveal a byte that is lost or
// tidied up. bytesOf() only turns the fixed array into a vector, so that it can be compared with
// the expected one.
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
    // The weight is stored low byte first: 700 is 0x02BC, so byte 16 holds 0xBC and byte 17 holds
    // 0x02.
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
        // The length is given because the field is padded with NULs; all 32 bytes are compared, so
        // the padding and the closing NUL are checked too.
        std::string stored(reinterpret_cast<const char*>(&record[28]), 32);
        EXPECT_EQ(stored, c.face.substr(0, c.kept) + std::string(32 - c.kept, '\0'));
    }
}

// A record as another program may have written it: every byte used, the face padded with leftovers.
LogFontRecord foreignRecord() {
    LogFontRecord record;
    for (size_t i = 0; i < record.size(); i++) record[i] = static_cast<unsigned char>(0x30 + i);
    const unsigned char height[] = {0xEE, 0xFF, 0xFF, 0xFF};  // -18
    std::copy(height, height + 4, record.begin());
    record[16] = 0x90, record[17] = 0x01, record[18] = 0, record[19] = 0;  // 400
    record[20] = 0xFF;  // italic, as any non-zero byte
    record[21] = 0, record[22] = 0;
    std::string face = "標楷體";
    std::copy(face.begin(), face.end(), record.begin() + 28);
    record[28 + face.size()] = 0;  // the bytes after the NUL stay what they were
    return record;
}

TEST(LogFont, ReadsWhatTheRecordHolds) {
    LogFontRecord record = foreignRecord();
    // The view gets its length explicitly, since the record has zero bytes in it and a C string
    // would end at the first.
    std::optional<LogFontDesign> font = readLogFont(std::string_view(reinterpret_cast<char*>(record.data()), 60));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->faceName, "標楷體");
    EXPECT_EQ(font->height, 18);
    EXPECT_FALSE(font->cellHeight);
    EXPECT_EQ(font->weight, 400);
    EXPECT_TRUE(font->italic);
    EXPECT_FALSE(font->underline);
    EXPECT_EQ(font->charSet, 0x30 + 23);
    // Only exactly 60 bytes make a record: one too few, one too many and none at all give no
    // design.
    EXPECT_FALSE(readLogFont(std::string(59, '\0')));
    EXPECT_FALSE(readLogFont(std::string(61, '\0')));
    EXPECT_FALSE(readLogFont(""));

    record[0] = 20, record[1] = record[2] = record[3] = 0;  // a positive height: the whole cell
    font = readLogFont(std::string_view(reinterpret_cast<char*>(record.data()), 60));
    EXPECT_EQ(font->height, 20);
    EXPECT_TRUE(font->cellHeight);
}

// Writing a design back over its record changes only the bytes of the fields that differ.
TEST(LogFont, RewritingKeepsTheOtherBytes) {
    LogFontRecord record = foreignRecord();
    LogFontDesign font = *readLogFont(std::string_view(reinterpret_cast<char*>(record.data()), 60));
    // An unchanged design must give back identical bytes: italic stays 0xFF instead of becoming 1,
    // and the leftovers behind the face name's NUL survive.
    EXPECT_EQ(rewriteLogFont(record, font), record);

    font.height = 24;
    font.underline = true;
    LogFontRecord changed = rewriteLogFont(record, font);
    LogFontRecord expected = record;
    // -18 and -24 differ only in their lowest byte (0xEE and 0xE8), so the three 0xFF bytes above
    // it stay.
    expected[0] = 0xE8;  // -24
    expected[21] = 1;
    EXPECT_EQ(changed, expected);

    font.faceName = "Arial";
    changed = rewriteLogFont(record, font);
    // A new face name replaces the whole 32-byte field, so no leftovers of the old one remain
    // behind it.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&changed[28]), 32), "Arial" + std::string(27, '\0'));
    EXPECT_TRUE(std::equal(changed.begin() + 1, changed.begin() + 21, expected.begin() + 1));
}

}  // namespace
