// Big5 (code page 950) to and from UTF-8 and UTF-16.
//
// Every 8-bit text of the system is Big5; these functions are used only where text leaves or enters
// the system in another encoding (widgets, UTF-8 files, terminal logs, SMS, web output).
//
// A Big5 character is one ASCII byte, or a lead byte 0x81-0xFE followed by a trail byte 0x40-0x7E or
// 0xA1-0xFE. The mapping is the system's CP950 table (iconv "CP950").
//
// Policy, the same for every function here:
// - Decoding Big5: a byte that does not start a character is replaced by U+FFFD, one per offending
//   byte, and decoding goes on with the next byte. That covers a lead byte at the end of the text, a
//   lead byte followed by a byte that is not a trail byte (the lead byte alone is replaced; the next
//   byte is read afresh) and a stray byte such as 0xFF. A lead and trail pair that has no character
//   becomes two U+FFFD and both bytes are consumed, so characters stay aligned with big5CharLength.
// - Encoding to Big5: a character with no Big5 form becomes "?", one per character, and encoding goes
//   on. Malformed UTF-8 (one "?" per offending byte) and lone UTF-16 surrogates also become "?".
// - Nothing throws, nothing reads past the input, and all functions are safe to call from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

std::string big5ToUtf8(std::string_view big5);
std::string utf8ToBig5(std::string_view utf8);

std::u16string big5ToUtf16(std::string_view big5);
std::string utf16ToBig5(std::u16string_view utf16);

// True when every byte of the text belongs to a Big5 character (decoding would replace nothing).
bool isValidBig5(std::string_view big5);

// The byte length of the character that starts at pos: 2 for a lead byte followed by a trail byte,
// else 1; 0 when pos is at or past the end.
std::size_t big5CharLength(std::string_view big5, std::size_t pos);
