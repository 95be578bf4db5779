// The texts of a table written as a CSV file (RFC 4180: fields with a comma, quote or line break in
// quotes, quotes doubled; lines end with CR LF) and as an HTML page (charset big5; a DOC export is the same
// page). Cells and results are Big5.
#pragma once

#include <string>
#include <vector>

using TTextTable = std::vector<std::vector<std::string>>;

std::string csvText(const TTextTable& rows);
std::string htmlText(const TTextTable& rows);
