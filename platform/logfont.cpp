#include "logfont.h"

#include <cstring>

#include "big5.h"

namespace {

void putInt32(unsigned char* at, int32_t value) {
    uint32_t bits = uint32_t(value);
    for (int i = 0; i < 4; i++) {
        at[i] = static_cast<unsigned char>(bits >> (8 * i));
    }
}

const std::size_t faceNameAt = 28;
const std::size_t faceNameRoom = 32;

}  // namespace

std::array<unsigned char, logFontSize> writeLogFont(const LogFontDesign& font) {
    std::array<unsigned char, logFontSize> record{};
    putInt32(&record[0], -font.height);
    // Width, escapement and orientation stay 0.
    putInt32(&record[16], font.weight);
    record[20] = font.italic ? 1 : 0;
    record[21] = font.underline ? 1 : 0;
    record[22] = font.strikeOut ? 1 : 0;
    record[23] = font.charSet;
    // Output precision, clipping precision, quality, pitch and family stay 0: the defaults.
    std::size_t length = 0;
    while (length < font.faceName.size()) {
        std::size_t next = length + big5CharLength(font.faceName, length);
        if (next > faceNameRoom - 1) {
            break;
        }
        length = next;
    }
    std::memcpy(&record[faceNameAt], font.faceName.data(), length);
    return record;
}
