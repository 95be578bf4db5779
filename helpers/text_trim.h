// Texts as the forms compare them: without the blanks and control characters around them.
#pragma once

#include <string_view>

inline std::string_view trimmedText(std::string_view text)
{
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    return text;
}
