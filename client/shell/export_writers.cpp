/*
 * Turns a table of texts into one CSV or HTML string in memory, leaving the caller to store it.
 * Bytes are copied without conversion, so the cells must already be in Big5 to match the charset
 * the HTML declares.
 */
#include "client/shell/export_writers.h"

std::string csvText(const TTextTable& rows) {
    std::string out;
    for (const auto& row : rows) {
        for (size_t col = 0; col < row.size(); col++) {
            if (col > 0) {
                out += ',';
            }
            const std::string& field = row[col];
            // Only fields with a comma, quote or line break are quoted, and quotes inside are
            // doubled: a"b,c becomes "a""b,c".
            if (field.find_first_of(",\"\r\n") == std::string::npos) {
                out += field;
                continue;
            }
            out += '"';
            for (char c : field) {
                if (c == '"') {
                    out += '"';
                }
                out += c;
            }
            out += '"';
        }
        out += "\r\n";
    }
    return out;
}

namespace {

// Big5 trail bytes never fall on "&", "<", ">" or the quote (all below 0x40), so byte by byte is safe.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            // Dropped so that a CR LF pair gives one <br>, made by the LF.
            case '\r': break;
            case '\n': out += "<br>"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace

std::string htmlText(const TTextTable& rows) {
    std::string out =
        "<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=big5\">\r\n</head>\r\n"
        "<body>\r\n<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\r\n";
    for (const auto& row : rows) {
        out += "<tr>";
        for (const std::string& cell : row) {
            // An empty cell gets a non-breaking space so that it still has content to show.
            out += cell.empty() ? "<td>&nbsp;</td>" : "<td>" + escaped(cell) + "</td>";
        }
        out += "</tr>\r\n";
    }
    out += "</table>\r\n</body>\r\n</html>\r\n";
    return out;
}
