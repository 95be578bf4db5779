/*
 * Turns the text of a report template into a TReportTemplate and finds bands and objects in one.
 * parseReportTemplate cuts the text into lines and hands those that are neither blank nor #
 * comments to a TParser, which splits them into words and picks a handler by the keyword. The
 * handlers fill the parser's own design; an object goes into the band opened last, so the order of
 * the lines counts. The first line that fails ends the reading, and the caller's design is
 * replaced only after the last line has passed. The input is UTF-8, while the texts and names kept
 * are converted to Big5.
 */
#include "client/printing/report/report_template.h"

#include <cctype>
#include <charconv>
#include <map>
#include <optional>

#include "platform/big5.h"

// The pointer leads into `bands`, so adding a band can leave it dangling. The parser also calls
// this to refuse a second band of the same kind.
const TReportBand* TReportTemplate::band(TReportBand::Kind kind) const
{
    for (const TReportBand& b : bands)
        if (b.kind == kind)
            return &b;
    return nullptr;
}

// Names are compared byte for byte and the parser stores them in Big5, so `name` must be Big5 too.
// Unnamed objects are skipped, so an empty name finds nothing.
TReportObject* TReportTemplate::findObject(std::string_view name)
{
    for (TReportBand& b : bands)
        for (TReportObject& object : b.objects)
            if (!object.name.empty() && object.name == name)
                return &object;
    return nullptr;
}

namespace {

// One line split into its words: bare words, key=value pairs (a value may be quoted) and a last quoted text.
struct TLine {
    std::string keyword;
    std::vector<std::string> flags;
    std::map<std::string, std::string> values;
    // Unset when the line has no quoted text, which differs from an empty pair of quotes. A second
    // quoted text replaces the first.
    std::optional<std::string> quoted;
};

// Expects `pos` on the opening quote and leaves it just after the closing one. \n becomes a line
// break and a backslash before another character yields that character, so "a\"b" reads as a"b.
// The byte-wise scan relies on UTF-8, where no part of a multi-byte character looks like a quote
// or a backslash; in Big5 a second byte can be a backslash, so conversion has to come after the
// splitting.
bool readQuoted(std::string_view line, size_t& pos, std::string& out, std::string& error)
{
    ++pos;  // the opening quote
    while (pos < line.size()) {
        char c = line[pos++];
        if (c == '"')
            return true;
        if (c == '\\' && pos < line.size()) {
            char e = line[pos++];
            out += e == 'n' ? '\n' : e;
        } else {
            out += c;
        }
    }
    error = "引號內的文字沒有結束";
    return false;
}

// For example, text x=5 name="A B" bold "Total" gives the keyword text, the values x=5 and name=A
// B, the flag bold and the quoted text Total.
bool splitLine(std::string_view line, TLine& out, std::string& error)
{
    size_t pos = 0;
    bool first = true;
    while (pos < line.size()) {
        // The cast matters for non-ASCII bytes: where char is signed they are negative, which
        // isspace must not be given.
        if (std::isspace(static_cast<unsigned char>(line[pos]))) {
            ++pos;
            continue;
        }
        if (line[pos] == '"') {
            std::string text;
            if (!readQuoted(line, pos, text, error))
                return false;
            // `first` stays as it is here, so a bare word after a leading quoted text still
            // becomes the keyword.
            out.quoted = text;
            continue;
        }
        size_t start = pos;
        while (pos < line.size() && !std::isspace(static_cast<unsigned char>(line[pos])) && line[pos] != '=')
            ++pos;
        std::string word(line.substr(start, pos - start));
        if (pos < line.size() && line[pos] == '=') {
            ++pos;
            std::string value;
            if (pos < line.size() && line[pos] == '"') {
                if (!readQuoted(line, pos, value, error))
                    return false;
            } else {
                // An unquoted value runs to the next white space, so margins=5,5,5,5 stays whole.
                // A key with nothing after the = gets an empty value, which number() refuses.
                size_t valueStart = pos;
                while (pos < line.size() && !std::isspace(static_cast<unsigned char>(line[pos])))
                    ++pos;
                value = line.substr(valueStart, pos - valueStart);
            }
            // A key given twice keeps its last value.
            out.values[word] = value;
        } else if (first) {
            out.keyword = word;
        } else {
            out.flags.push_back(word);
        }
        // Cleared by a key=value pair as well: a line that starts with one has no keyword, and its
        // later bare words are flags.
        first = false;
    }
    return true;
}

// The whole text has to be a number: "12mm" fails because reading stops at the m, and so do an
// empty text and a leading +. from_chars ignores the locale, so the decimal sign is a point. On
// failure `value` may already hold the part that was read.
bool toNumber(const std::string& text, double& value)
{
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

// Holds the state of one reading. A handler that returns false has put the reason in `error`,
// without the line number, which parseReportTemplate adds. `design` starts from the struct's
// defaults, so whatever the text leaves out keeps them.
struct TParser {
    TReportTemplate design;
    std::string error;

    // A missing key is no error and leaves `value` alone: an object without size= keeps its 10
    // points.
    bool number(const TLine& line, const char* key, double& value)
    {
        auto it = line.values.find(key);
        if (it == line.values.end())
            return true;
        if (!toNumber(it->second, value)) {
            error = std::string(key) + " 不是數字";
            return false;
        }
        return true;
    }

    bool hasFlag(const TLine& line, const char* flag) const
    {
        for (const std::string& f : line.flags)
            if (f == flag)
                return true;
        return false;
    }

    std::string big5Value(const TLine& line, const char* key) const
    {
        auto it = line.values.find(key);
        return it == line.values.end() ? std::string() : utf8ToBig5(it->second);
    }

    bool page(const TLine& line)
    {
        if (!number(line, "width", design.pageWidth))
            return false;
        auto height = line.values.find("height");
        if (height != line.values.end()) {
            // Tested before number(), which would refuse the word. The 0 is what
            // TReportTemplate::continuous() recognises as a roll.
            if (height->second == "continuous")
                design.pageHeight = 0;
            else if (!number(line, "height", design.pageHeight))
                return false;
        }
        auto margins = line.values.find("margins");
        if (margins != line.values.end()) {
            double m[4];
            std::string rest = margins->second;
            for (int i = 0; i < 4; ++i) {
                size_t comma = rest.find(',');
                // The first three numbers must be followed by a comma and the fourth must not:
                // "5,5,5" fails at the third and "5,5,5,5,5" at the fourth.
                if ((comma == std::string::npos) != (i == 3) || !toNumber(rest.substr(0, comma), m[i])) {
                    error = "邊界是四個數字: left,top,right,bottom";
                    return false;
                }
                rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
            }
            design.marginLeft = m[0];
            design.marginTop = m[1];
            design.marginRight = m[2];
            design.marginBottom = m[3];
        }
        // Checked after both values are read, so a width given alone is held against the default
        // margins: width=20 is refused, since 10 + 10 leaves nothing to print on.
        if (design.pageWidth <= design.marginLeft + design.marginRight) {
            error = "頁面不比邊界闊";
            return false;
        }
        return true;
    }

    bool band(const TLine& line)
    {
        static const std::map<std::string, TReportBand::Kind> kinds = {
            {"title", TReportBand::title},       {"pageheader", TReportBand::pageHeader},
            {"data", TReportBand::data},         {"summary", TReportBand::summary},
            {"pagefooter", TReportBand::pageFooter}};
        if (line.flags.size() != 1 || !kinds.count(line.flags[0])) {
            error = "區段只可以是 title, pageheader, data, summary, pagefooter";
            return false;
        }
        TReportBand b;
        b.kind = kinds.at(line.flags[0]);
        // TReportTemplate::band returns the first band of a kind, so a second one could not be
        // reached through it.
        if (design.band(b.kind)) {
            error = "區段 " + utf8ToBig5(line.flags[0]) + " 出現了兩次";
            return false;
        }
        if (!number(line, "height", b.height))
            return false;
        if (b.height < 0) {
            error = "區段的高度不能少於0";
            return false;
        }
        // From here on this is the last band, the one object() adds the following objects to.
        design.bands.push_back(b);
        return true;
    }

    bool object(const TLine& line)
    {
        static const std::map<std::string, TReportObject::Kind> kinds = {{"text", TReportObject::textObject},
                                                                         {"barcode", TReportObject::barcodeObject},
                                                                         {"line", TReportObject::lineObject},
                                                                         {"frame", TReportObject::frameObject}};
        if (design.bands.empty()) {
            error = "物件必須在區段之後";
            return false;
        }
        TReportObject o;
        // parseLine lets only these four keywords through, so at() finds its entry. A new kind of
        // object needs adding both to the map and to that test.
        o.kind = kinds.at(line.keyword);
        o.name = big5Value(line, "name");
        // w is the width of the object, while width is the thickness of its line.
        if (!number(line, "x", o.x) || !number(line, "y", o.y) || !number(line, "w", o.w) ||
            !number(line, "h", o.h) || !number(line, "size", o.fontSize) || !number(line, "width", o.lineWidth))
            return false;
        o.fontName = big5Value(line, "font");
        // Flags may stand in any order after the keyword, and a word that is none of these is
        // passed over without an error. A frame flag frames the object; frame as the first word
        // makes a frame object.
        o.bold = hasFlag(line, "bold");
        o.italic = hasFlag(line, "italic");
        o.framed = hasFlag(line, "frame");
        o.showText = hasFlag(line, "showtext");
        if (auto align = line.values.find("align"); align != line.values.end()) {
            if (align->second == "left")
                o.alignment = raLeft;
            else if (align->second == "centre" || align->second == "center")
                o.alignment = raCentre;
            else if (align->second == "right")
                o.alignment = raRight;
            else {
                error = "align 只可以是 left, centre 或 right";
                return false;
            }
        }
        if (auto type = line.values.find("type"); type != line.values.end()) {
            static const std::map<std::string, TBarcodeType> types = {
                {"code128b", bcCode128B}, {"code128c", bcCode128C}, {"ean128b", bcEan128B},
                {"code39", bcCode39},     {"code93", bcCode93},     {"code25", bcCode25},
                {"ean13", bcEan13},       {"ean8", bcEan8},         {"upca", bcUpcA}};
            if (!types.count(type->second)) {
                error = "不明的條碼種類 " + utf8ToBig5(type->second);
                return false;
            }
            // Without type= the object keeps code128b.
            o.barcodeType = types.at(type->second);
        }
        o.textFrom = big5Value(line, "from");
        o.hideWhenEmpty = big5Value(line, "hidewhenempty");
        if (line.quoted)
            o.text = utf8ToBig5(*line.quoted);
        design.bands.back().objects.push_back(o);
        return true;
    }

    bool parseLine(std::string_view text)
    {
        TLine line;
        if (!splitLine(text, line, error))
            return false;
        // Nothing but white space is accepted as a blank line. A line with a value or a quoted
        // text but no keyword goes on to the error at the end.
        if (line.keyword.empty() && !line.quoted && line.values.empty())
            return true;
        if (line.keyword == "page")
            return page(line);
        if (line.keyword == "printer") {
            // Only a quoted name counts; without one the name is empty, which stands for the
            // default printer.
            design.printer = line.quoted ? utf8ToBig5(*line.quoted) : std::string();
            return true;
        }
        if (line.keyword == "copies") {
            double copies = 0;
            if (line.flags.size() != 1 || !toNumber(line.flags[0], copies) || copies < 1 || copies > 99) {
                error = "copies 必須是 1 至 99 的數字";
                return false;
            }
            design.copies = int(copies);
            return true;
        }
        if (line.keyword == "dialog") {
            if (line.flags.size() != 1 || (line.flags[0] != "yes" && line.flags[0] != "no")) {
                error = "dialog 只可以是 yes 或 no";
                return false;
            }
            design.dialog = line.flags[0] == "yes";
            return true;
        }
        if (line.keyword == "band")
            return band(line);
        if (line.keyword == "text" || line.keyword == "barcode" || line.keyword == "line" || line.keyword == "frame")
            return object(line);
        error = "不明的一行 " + utf8ToBig5(line.keyword);
        return false;
    }
};

}  // namespace

bool parseReportTemplate(std::string_view utf8, TReportTemplate& design, std::string& error)
{
    TParser parser;
    int number = 0;
    size_t pos = 0;
    // The <= lets an empty text, or one that ends in a line break, give one last blank line, which
    // does no harm. After the last line pos is size + 1 and the loop ends. An empty text is
    // therefore a valid template with the defaults and no bands.
    while (pos <= utf8.size()) {
        size_t end = utf8.find('\n', pos);
        if (end == std::string_view::npos)
            end = utf8.size();
        std::string_view line = utf8.substr(pos, end - pos);
        // Files with CRLF line ends keep the CR after the split at LF.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Blank lines and comments are counted too, so the number in the message is the one an
        // editor shows.
        ++number;
        size_t first = line.find_first_not_of(" \t");
        // A # starts a comment only as the first character that is not a blank; further on it
        // belongs to the line.
        if (first != std::string_view::npos && line[first] != '#' && !parser.parseLine(line)) {
            error = "第 " + std::to_string(number) + " 行: " + parser.error;
            return false;
        }
        pos = end + 1;
    }
    design = parser.design;
    return true;
}
