/*
 * Converts text between Big5 (code page 950) and UTF-8 or UTF-16 through tables built once from
 * iconv. The first lookup builds Big5Tables; after that the arrays are only read, and pure ASCII
 * text does not need them. Decoding goes through decodeAt, which gives a character and its byte
 * length, and validation uses the same function, so the two agree on which bytes have a character.
 * Encoding goes through putBig5. What cannot be converted becomes U+FFFD when decoding and a
 * question mark when encoding, and the conversion goes on.
 */
#include "platform/big5.h"

#include <iconv.h>

#include <array>
#include <cstdint>

namespace {

constexpr std::size_t leadCount = 126;   // 0x81-0xFE
constexpr std::size_t trailCount = 157;  // 0x40-0x7E, 0xA1-0xFE
constexpr char16_t replacement = 0xFFFD;

bool isLead(unsigned char byte) {
    return byte >= 0x81 && byte <= 0xFE;
}

bool isTrail(unsigned char byte) {
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0xA1 && byte <= 0xFE);
}

// Closes the gap between the two trail ranges: 0x40 to 0x7E give 0 to 62, 0xA1 to 0xFE give 63 to
// 156. The byte must have passed isTrail.
std::size_t trailIndex(unsigned char trail) {
    return trail <= 0x7E ? trail - 0x40 : trail - 0xA1 + 63;
}

bool isAscii(char byte) {
    return static_cast<unsigned char>(byte) < 0x80;
}

// One character through iconv; false when iconv has no conversion for it.
bool convertOne(iconv_t cd, const unsigned char* in, std::size_t inLength, unsigned char (&out)[4],
                std::size_t& outLength) {
    // Puts the descriptor back to its initial state, so that a conversion that failed before
    // cannot affect this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* inPtr = const_cast<char*>(reinterpret_cast<const char*>(in));
    char* outPtr = reinterpret_cast<char*>(out);
    std::size_t inLeft = inLength;
    std::size_t outLeft = sizeof out;
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) {
        return false;
    }
    outLength = sizeof out - outLeft;
    return true;
}

// The Big5 bytes as one BMP character, 0 when they have none.
char16_t decodeOne(iconv_t toUtf16, const unsigned char* big5, std::size_t length) {
    unsigned char out[4];
    std::size_t outLength = 0;
    // Four bytes of output would be a surrogate pair, which one char16_t cannot hold, so exactly
    // two are accepted. They come low byte first: 0x00 0x4E is U+4E00.
    if (!convertOne(toUtf16, big5, length, out, outLength) || outLength != 2) {
        return 0;
    }
    return static_cast<char16_t>(out[0] | out[1] << 8);
}

// The Big5 code iconv writes for a character (a byte, or lead << 8 | trail), 0 when none.
std::uint16_t encodeOne(iconv_t fromUtf16, char16_t c) {
    const unsigned char in[2] = {static_cast<unsigned char>(c & 0xFF), static_cast<unsigned char>(c >> 8)};
    unsigned char out[4];
    std::size_t outLength = 0;
    if (!convertOne(fromUtf16, in, 2, out, outLength)) {
        return 0;
    }
    if (outLength == 1) {
        return out[0];
    }
    return outLength == 2 ? static_cast<std::uint16_t>(out[0] << 8 | out[1]) : 0;
}

// The code page 950 mapping, read from iconv once per process into read-only tables.
class Big5Tables {
  public:
    Big5Tables();

    // The character of a lead and trail pair, 0 when none.
    char16_t pair(unsigned char lead, unsigned char trail) const {
        // Neither byte is checked here: callers test isLead and isTrail first. Lead 0xA4 with
        // trail 0x40 is entry 35 * 157 + 0 = 5495.
        return pairs[(lead - 0x81) * trailCount + trailIndex(trail)];
    }
    // The character of a single byte 0x80-0xFF that is not a lead byte, 0 when none.
    char16_t single(unsigned char byte) const { return singles[byte - 0x80]; }
    // The Big5 code of a non-ASCII character: below 0x100 one byte, else lead << 8 | trail; 0 when none.
    std::uint16_t code(char16_t c) const { return codes[c]; }

  private:
    std::array<char16_t, leadCount * trailCount> pairs{};
    std::array<char16_t, 0x80> singles{};
    std::array<std::uint16_t, 0x10000> codes{};
};

Big5Tables::Big5Tables() {
    const iconv_t invalid = reinterpret_cast<iconv_t>(-1);
    iconv_t toUtf16 = iconv_open("UTF-16LE", "CP950");
    iconv_t fromUtf16 = iconv_open("CP950", "UTF-16LE");
    if (toUtf16 != invalid && fromUtf16 != invalid) {
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
                if (!isTrail(trail)) {
                    continue;
                }
                const unsigned char bytes[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
                char16_t c = decodeOne(toUtf16, bytes, 2);
                if (c == 0) {
                    continue;
                }
                pairs[(lead - 0x81) * trailCount + trailIndex(trail)] = c;
                // The first code found is kept; iconv is asked only when another pair gives the
                // same character, and if it has no answer the code already stored stays.
                if (codes[c] == 0) {
                    codes[c] = static_cast<std::uint16_t>(lead << 8 | trail);
                } else if (std::uint16_t chosen = encodeOne(fromUtf16, c)) {
                    // A character with two codes is written with the one iconv writes.
                    codes[c] = chosen;
                }
            }
        }
        // Only 0x80 and 0xFF are left after the lead bytes. A character found here replaces any
        // code it had from a pair, so it is written as one byte.
        for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
            if (isLead(byte)) {
                continue;
            }
            const unsigned char bytes[1] = {static_cast<unsigned char>(byte)};
            char16_t c = decodeOne(toUtf16, bytes, 1);
            if (c != 0) {
                singles[byte - 0x80] = c;
                codes[c] = static_cast<std::uint16_t>(byte);
            }
        }
    }
    // Without iconv's CP950 the tables stay empty: only ASCII converts.
    if (toUtf16 != invalid) {
        iconv_close(toUtf16);
    }
    if (fromUtf16 != invalid) {
        iconv_close(fromUtf16);
    }
}

const Big5Tables& tables() {
    static const Big5Tables instance;
    return instance;
}

// The non-ASCII character at pos and its byte length; c is 0 when those bytes have no character.
struct Big5Char {
    char16_t c;
    std::size_t length;
};

// A lead byte without a valid trail is consumed alone, so the byte after it is read afresh: 0xA4
// 0x31 gives one bad byte and then the digit 1. pos must be at a non-ASCII byte, because single()
// subtracts 0x80.
Big5Char decodeAt(const Big5Tables& map, std::string_view big5, std::size_t pos) {
    unsigned char byte = static_cast<unsigned char>(big5[pos]);
    if (!isLead(byte)) {
        return {map.single(byte), 1};
    }
    if (pos + 1 < big5.size() && isTrail(static_cast<unsigned char>(big5[pos + 1]))) {
        return {map.pair(byte, static_cast<unsigned char>(big5[pos + 1])), 2};
    }
    return {0, 1};
}

void put(std::u16string& out, char16_t c) {
    out.push_back(c);
}

// Forms of up to three bytes are enough, since a char16_t ends at 0xFFFF: U+4E00 becomes 0xE4 0xB8
// 0x80.
void put(std::string& out, char16_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | c >> 6));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | c >> 12));
        out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Copies runs of ASCII in one piece and looks up the rest one character at a time; Text picks the
// overload of put.
template <typename Text>
Text decodeBig5(std::string_view big5) {
    Text out;
    out.reserve(big5.size());
    std::size_t pos = 0;
    while (pos < big5.size()) {
        std::size_t asciiEnd = pos;
        while (asciiEnd < big5.size() && isAscii(big5[asciiEnd])) {
            ++asciiEnd;
        }
        out.append(big5.begin() + pos, big5.begin() + asciiEnd);
        pos = asciiEnd;
        if (pos == big5.size()) {
            break;
        }
        Big5Char next = decodeAt(tables(), big5, pos);
        if (next.c != 0) {
            put(out, next.c);
        } else {
            // One U+FFFD for each byte: a well-formed pair without a character gives two, a stray
            // lead byte one.
            for (std::size_t i = 0; i < next.length; ++i) {
                put(out, replacement);
            }
        }
        pos += next.length;
    }
    return out;
}

// Appends the Big5 form of a non-ASCII character, or "?".
void putBig5(std::string& out, char32_t c) {
    // The range is tested before the cast, which would otherwise turn U+14E00 into U+4E00.
    std::uint16_t code = c < 0x10000 ? tables().code(static_cast<char16_t>(c)) : 0;
    if (code == 0) {
        out.push_back('?');
    } else if (code < 0x100) {
        out.push_back(static_cast<char>(code));
    } else {
        out.push_back(static_cast<char>(code >> 8));
        out.push_back(static_cast<char>(code & 0xFF));
    }
}

// The length of the well-formed non-ASCII UTF-8 sequence at pos, with its code point; 0 when malformed.
std::size_t utf8Sequence(std::string_view utf8, std::size_t pos, char32_t& c) {
    unsigned char first = static_cast<unsigned char>(utf8[pos]);
    // low and high bound the second byte only; the loop widens them to 0x80 to 0xBF after it. 0xE4
    // 0xB8 0x80 builds up c as 0x4, then 0x138, then 0x4E00.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    std::size_t length;
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
        c = first & 0x1F;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        c = first & 0x0F;
        low = first == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
        high = first == 0xED ? 0x9F : 0xBF;  // no surrogates
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        c = first & 0x07;
        low = first == 0xF0 ? 0x90 : 0x80;
        high = first == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (utf8.size() - pos < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        unsigned char byte = static_cast<unsigned char>(utf8[pos + i]);
        if (byte < low || byte > high) {
            return 0;
        }
        low = 0x80;
        high = 0xBF;
        c = c << 6 | (byte & 0x3F);
    }
    return length;
}

bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

std::string big5ToUtf8(std::string_view big5) {
    return decodeBig5<std::string>(big5);
}

std::u16string big5ToUtf16(std::string_view big5) {
    return decodeBig5<std::u16string>(big5);
}

std::string utf8ToBig5(std::string_view utf8) {
    std::string out;
    // The result is never longer than the input: sequences of two or three bytes give at most two,
    // and a four-byte one or a malformed byte gives a single question mark.
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        std::size_t asciiEnd = pos;
        while (asciiEnd < utf8.size() && isAscii(utf8[asciiEnd])) {
            ++asciiEnd;
        }
        out.append(utf8.begin() + pos, utf8.begin() + asciiEnd);
        pos = asciiEnd;
        if (pos == utf8.size()) {
            break;
        }
        char32_t c = 0;
        std::size_t length = utf8Sequence(utf8, pos, c);
        if (length == 0) {
            out.push_back('?');
            ++pos;
        } else {
            putBig5(out, c);
            pos += length;
        }
    }
    return out;
}

std::string utf16ToBig5(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size() * 2);
    for (std::size_t pos = 0; pos < utf16.size(); ++pos) {
        char16_t unit = utf16[pos];
        if (unit < 0x80) {
            out.push_back(static_cast<char>(unit));
        } else if (isHighSurrogate(unit) && pos + 1 < utf16.size() && isLowSurrogate(utf16[pos + 1])) {
            out.push_back('?');  // Big5 has nothing outside the BMP
            // Skips the low half, so that the pair gives one question mark and not two.
            ++pos;
        } else {
            putBig5(out, unit);  // a lone surrogate has no code either
        }
    }
    return out;
}

// Stricter than the byte ranges: a pair must also have a character in the tables. Empty text is
// valid; without iconv's CP950 nothing but ASCII is.
bool isValidBig5(std::string_view big5) {
    std::size_t pos = 0;
    while (pos < big5.size()) {
        if (isAscii(big5[pos])) {
            ++pos;
            continue;
        }
        Big5Char next = decodeAt(tables(), big5, pos);
        if (next.c == 0) {
            return false;
        }
        pos += next.length;
    }
    return true;
}

// Goes by the byte ranges alone, without the tables, and steps as decodeAt does. pos must be the
// start of a character: in 0xA4 0x40 position 0 gives 2, but position 1 gives 1, as if the trail
// were a character itself. At or past the end it gives 0.
std::size_t big5CharLength(std::string_view big5, std::size_t pos) {
    if (pos >= big5.size()) {
        return 0;
    }
    if (isLead(static_cast<unsigned char>(big5[pos])) && pos + 1 < big5.size() &&
        isTrail(static_cast<unsigned char>(big5[pos + 1]))) {
        return 2;
    }
    return 1;
}
