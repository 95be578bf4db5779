/*
 * Doubles single quotes in a text and wraps it for a like condition: field name and text O'Neil,
 * matched atStart, give name like 'O''Neil%'.
 */
#include "client/shell/query_text.h"

std::string queryText(std::string_view text)
{
    std::string quoted;
    quoted.reserve(text.size());
    for (char c : text) {
        quoted += c;
        if (c == '\'')
            quoted += '\'';
    }
    return quoted;
}

std::string likeText(std::string_view field, std::string_view text, TMatch match)
{
    std::string condition(field);
    condition += match == TMatch::anywhere ? " like '%" : " like '";
    condition += queryText(text);
    condition += "%'";
    return condition;
}
