/*
 * Checks a typed time of day by position.
 */
#include "client/shell/time_text.h"

bool isTimeOfDay(std::string_view text)
{
    auto digit = [&text](size_t i) { return text[i] >= '0' && text[i] <= '9'; };
    // The size is tested first, so the indexing stays inside the text.
    if (text.size() != 5 || text[2] != ':' || !digit(0) || !digit(1) || !digit(3) || !digit(4))
        return false;
    return (text[0] - '0') * 10 + (text[1] - '0') < 24 && text[3] < '6';
}
