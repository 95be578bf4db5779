// The 60-byte LOGFONTA record in which stored layouts keep a font, as the desktop reports a font: height
// (negative: the character height in pixels), width, escapement, orientation and weight as 32-bit numbers,
// then one byte each for italic, underline, strike-out, character set, output precision, clipping
// precision, quality, and pitch and family, then the face name in 32 bytes, NUL-padded; little-endian.
// The face written is the one the layout names, never the font that stands in for it on this machine,
// so a layout stores the same bytes everywhere.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

constexpr std::size_t logFontSize = 60;
constexpr uint8_t big5CharSet = 136;

// What a layout sets of a font; the record's other fields are the desktop's defaults (0).
struct LogFontDesign {
    std::string faceName;  // Big5; at most 31 bytes are kept, and never half a character
    int32_t height = 0;    // character height in pixels
    int32_t weight = 400;  // 400 regular, 700 bold
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    uint8_t charSet = big5CharSet;
};

std::array<unsigned char, logFontSize> writeLogFont(const LogFontDesign& font);
