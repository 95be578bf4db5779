/*
 * Converts between a font's design and its 60-byte record. writeLogFont builds a record from
 * zeros, readLogFont takes one apart, and rewriteLogFont reads the old record first to find which
 * fields really differ. The numbers are put together byte by byte, so the result does not depend
 * on the machine's byte order or alignment.
 */
#include "platform/logfont.h"

#include <cstdlib>
#include <cstring>

#include "platform/big5.h"

namespace {

// Byte offsets in the record; the face name's 32 bytes from 28 on end it at 60.
const std::size_t weightAt = 16;
const std::size_t italicAt = 20;
const std::size_t underlineAt = 21;
const std::size_t strikeOutAt = 22;
const std::size_t charSetAt = 23;
const std::size_t faceNameAt = 28;
const std::size_t faceNameRoom = 32;

// Lowest byte first: 700 (0x2BC) is stored as BC 02 00 00. The unsigned copy makes the shifts well
// defined for negative heights too.
void putInt32(unsigned char* at, int32_t value) {
    uint32_t bits = uint32_t(value);
    for (int i = 0; i < 4; i++) {
        at[i] = static_cast<unsigned char>(bits >> (8 * i));
    }
}

int32_t getInt32(const unsigned char* at) {
    uint32_t bits = 0;
    for (int i = 0; i < 4; i++) {
        bits |= uint32_t(at[i]) << (8 * i);
    }
    return int32_t(bits);
}

// The sign carries cellHeight: 12 pixels of character height are stored as -12, a cell of 12
// pixels as 12.
int32_t recordHeight(const LogFontDesign& font) { return font.cellHeight ? font.height : -font.height; }

// The face NUL-padded into its 32 bytes: whole characters within 31 bytes.
void putFaceName(LogFontRecord& record, const std::string& face) {
    std::size_t length = 0;
    while (length < face.size()) {
        std::size_t next = length + big5CharLength(face, length);
        // The last byte is kept for the NUL. After 30 bytes, a two-byte character would end at 32,
        // so the name stops at 30.
        if (next > faceNameRoom - 1) {
            break;
        }
        length = next;
    }
    // Clears what a longer name may have left when an existing record is rewritten.
    std::memset(&record[faceNameAt], 0, faceNameRoom);
    std::memcpy(&record[faceNameAt], face.data(), length);
}

}  // namespace

LogFontRecord writeLogFont(const LogFontDesign& font) {
    LogFontRecord record{};
    putInt32(&record[0], recordHeight(font));
    // Width, escapement and orientation stay 0.
    putInt32(&record[weightAt], font.weight);
    record[italicAt] = font.italic ? 1 : 0;
    record[underlineAt] = font.underline ? 1 : 0;
    record[strikeOutAt] = font.strikeOut ? 1 : 0;
    record[charSetAt] = font.charSet;
    // Output precision, clipping precision, quality, pitch and family stay 0: the defaults.
    putFaceName(record, font.faceName);
    return record;
}

std::optional<LogFontDesign> readLogFont(std::string_view bytes) {
    if (bytes.size() != logFontSize) {
        return std::nullopt;
    }
    const auto* record = reinterpret_cast<const unsigned char*>(bytes.data());
    LogFontDesign font;
    int32_t height = getInt32(record);
    font.height = height < 0 ? -height : height;
    // A height of 0 has no sign and reads as a character height.
    font.cellHeight = height > 0;
    font.weight = getInt32(record + weightAt);
    font.italic = record[italicAt] != 0;
    font.underline = record[underlineAt] != 0;
    font.strikeOut = record[strikeOutAt] != 0;
    font.charSet = record[charSetAt];
    const char* face = reinterpret_cast<const char*>(record + faceNameAt);
    // The bound matters for a name that fills all 32 bytes without a NUL.
    font.faceName.assign(face, strnlen(face, faceNameRoom));
    return font;
}

LogFontRecord rewriteLogFont(const LogFontRecord& record, const LogFontDesign& font) {
    LogFontRecord result = record;
    // The optional always holds a design here, as the array has exactly the size readLogFont asks
    // for.
    LogFontDesign held = *readLogFont(std::string_view(reinterpret_cast<const char*>(record.data()), record.size()));
    // Compared as stored, so a height of 0 counts as unchanged whatever cellHeight says.
    if (recordHeight(font) != recordHeight(held)) {
        putInt32(&result[0], recordHeight(font));
    }
    if (font.weight != held.weight) {
        putInt32(&result[weightAt], font.weight);
    }
    const struct {
        bool now;
        bool was;
        std::size_t at;
    } flags[] = {{font.italic, held.italic, italicAt},
                 {font.underline, held.underline, underlineAt},
                 {font.strikeOut, held.strikeOut, strikeOutAt}};
    for (const auto& flag : flags) {
        // A flag stored as some other nonzero byte, such as 255, keeps that byte while it stays
        // set.
        if (flag.now != flag.was) {
            result[flag.at] = flag.now ? 1 : 0;
        }
    }
    if (font.charSet != held.charSet) {
        result[charSetAt] = font.charSet;
    }
    if (font.faceName != held.faceName) {
        putFaceName(result, font.faceName);
    }
    return result;
}
