// Texts that the counter program puts into the conditions it sends to the server: whatever the user typed
// or scanned goes between single quotes with every quote doubled, so that it stays one text.
#pragma once

#include <string>
#include <string_view>

// The text with every "'" doubled, to stand between the quotes of a condition.
std::string queryText(std::string_view text);

// Where a search text may stand in the field's value.
enum class TMatch { anywhere, atStart };

// The condition that the field's value holds the typed text: "field like '%text%'" (anywhere) or
// "field like 'text%'" (at its start), the text quoted.
std::string likeText(std::string_view field, std::string_view text, TMatch match = TMatch::anywhere);
