// The 60-byte LOGFONTA record in which stored layouts keep a font, as the desktop reports a font: height
// (negative: the character height in pixels; positive: the height of the whole character cell), width,
// escapement, orientation and weight as 32-bit numbers, then one byte each for italic, underline,
// strike-out, character set, output precision, clipping precision, quality, and pitch and family, then the
// face name in 32 bytes, NUL-padded; little-endian.
// The face written is the one the layout names, never the font that stands in for it on this machine,
// so a layout stores the same bytes everywhere. A record read from a layout is kept whole: writing the
// font back changes only the fields that were changed, so an unchanged font saves byte for byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

constexpr std::size_t logFontSize = 60;
constexpr uint8_t big5CharSet = 136;

using LogFontRecord = std::array<unsigned char, logFontSize>;

// What a layout sets of a font; the record's other fields are the desktop's defaults (0).
struct LogFontDesign {
    std::string faceName;  // Big5; at most 31 bytes are kept, and never half a character
    int32_t height = 0;    // character height in pixels
    bool cellHeight = false;  // height is that of the whole cell (a positive height in the record)
    int32_t weight = 400;  // 400 regular, 700 bold; 0 the desktop's default
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    uint8_t charSet = big5CharSet;
};

LogFontRecord writeLogFont(const LogFontDesign& font);

// The design a record holds; none for bytes that are not exactly one record.
std::optional<LogFontDesign> readLogFont(std::string_view bytes);

// The record with the design's fields written over those that differ from what it holds; the other bytes
// (the face's padding included, while the face stays) are kept.
LogFontRecord rewriteLogFont(const LogFontRecord& record, const LogFontDesign& font);
