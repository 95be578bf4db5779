/*
 * Converts colours and fonts between the program's own values and Qt's, and fonts to and from
 * binary font records. Scheme colours are looked up in the application's palette at each call. A
 * font read from a record carries that record along; writing it back decodes the record again,
 * compares the two and puts only the differences into it, so that details which the conversion
 * changes, such as a cell height, survive the round trip.
 */
#include "platform/ui/graphics.h"

#include "platform/logfont.h"

#include "platform/ui/ui_application.h"
#include "platform/ui/ui_text.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <optional>
#include <cmath>
#include <iterator>
#include <utility>

namespace {

// The palette role that stands for each scheme colour, by its index.
const std::pair<QPalette::ColorGroup, QPalette::ColorRole> schemeRoles[] = {
    {QPalette::Active, QPalette::Button},           // scroll bar
    {QPalette::Active, QPalette::Window},           // desktop background
    {QPalette::Active, QPalette::Highlight},        // active caption
    {QPalette::Active, QPalette::Mid},              // inactive caption
    {QPalette::Active, QPalette::Window},           // menu
    {QPalette::Active, QPalette::Base},             // window
    {QPalette::Active, QPalette::Shadow},           // window frame
    {QPalette::Active, QPalette::WindowText},       // menu text
    {QPalette::Active, QPalette::Text},             // window text
    {QPalette::Active, QPalette::HighlightedText},  // caption text
    {QPalette::Active, QPalette::Button},           // active border
    {QPalette::Active, QPalette::Button},           // inactive border
    {QPalette::Active, QPalette::Dark},             // application work space
    {QPalette::Active, QPalette::Highlight},        // highlight
    {QPalette::Active, QPalette::HighlightedText},  // highlighted text
    {QPalette::Active, QPalette::Button},           // button face
    {QPalette::Active, QPalette::Dark},             // button shadow
    {QPalette::Disabled, QPalette::Text},           // grey text
    {QPalette::Active, QPalette::ButtonText},       // button text
    {QPalette::Active, QPalette::WindowText},       // inactive caption text
    {QPalette::Active, QPalette::Light},            // button highlight
    {QPalette::Active, QPalette::Shadow},           // 3D dark shadow
    {QPalette::Active, QPalette::Midlight},         // 3D light
    {QPalette::Active, QPalette::ToolTipText},      // tool tip text
    {QPalette::Active, QPalette::ToolTipBase},      // tool tip background
};

// At 96 pixels and 72 points to the inch, 12 points are 16 pixels.
constexpr double pixelsPerPoint = 96.0 / 72.0;

}  // namespace

// With the top bit set, the low byte is an index into schemeRoles: 0x8000000F is entry 15, the
// button face. Otherwise red is in the lowest byte, so 0x0000FF is red and 0xFF0000 blue.
QColor toQColor(TColor color)
{
    if (color == clNone)
        return Qt::transparent;
    if (color & 0x80000000) {
        unsigned index = color & 0xFF;
        // The last valid index is 24; a higher one gives black instead of reading past the table.
        if (index >= std::size(schemeRoles))
            return Qt::black;
        ensureUiApplication();
        auto [group, role] = schemeRoles[index];
        return QGuiApplication::palette().color(group, role);
    }
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

// Only full transparency is kept, as clNone; partial alpha is dropped. A scheme colour that went
// through toQColor comes back as plain red, green and blue.
TColor fromQColor(const QColor& color)
{
    if (color.alpha() == 0)
        return clNone;
    return rgbColor(color.red(), color.green(), color.blue());
}

QFont toQFont(const TFont& font)
{
    QFont qt;
    qt.setFamily(toQString(font.name));
    // Qt accepts only pixel sizes above zero, so a height of 0 or less becomes 1.
    qt.setPixelSize(std::max(font.height, 1));
    qt.setWeight(QFont::Weight(std::clamp(font.weight, 1, 1000)));
    qt.setItalic(font.italic);
    qt.setUnderline(font.underline);
    qt.setStrikeOut(font.strikeOut);
    return qt;
}

TFont fromQFont(const QFont& qt)
{
    TFont font;
    font.name = fromQString(qt.family());
    // A font sized in points has a pixel size of -1, so its height is worked out: 9 points give
    // 12.
    font.height = qt.pixelSize() > 0 ? qt.pixelSize() : int(std::lround(qt.pointSizeF() * pixelsPerPoint));
    font.weight = qt.weight();
    font.italic = qt.italic();
    font.underline = qt.underline();
    font.strikeOut = qt.strikeOut();
    return font;
}

// Returns false for a record that cannot be read, with the font left untouched.
bool fontFromLogFont(std::string_view record, TFont& font)
{
    std::optional<LogFontDesign> design = readLogFont(record);
    if (!design)
        return false;
    font.name = design->faceName;
    font.height = design->height;
    if (design->cellHeight && design->height > 0) {
        // The character height whose cell, ascent and descent, is that high in this face.
        ensureUiApplication();
        TFont probe = font;
        // Measuring at 100 pixels keeps rounding small. If the cell is then 125 high, a record's
        // cell height of 20 gives a character height of 16.
        probe.height = 100;
        QFontMetricsF metrics(toQFont(probe));
        double cell = metrics.ascent() + metrics.descent();
        if (cell > 0)
            font.height = std::max(1, int(std::lround(design->height * 100 / cell)));
    }
    // Weight 0 in a record leaves the choice open; 400 is the normal weight.
    font.weight = design->weight == 0 ? 400 : design->weight;
    font.italic = design->italic;
    font.underline = design->underline;
    font.strikeOut = design->strikeOut;
    // Kept so that logFontOf can tell later which fields have changed.
    font.logFont = std::string(record);
    return true;
}

std::string logFontOf(const TFont& font)
{
    LogFontDesign now;
    now.faceName = font.name;
    now.height = font.height;
    now.weight = font.weight;
    now.italic = font.italic;
    now.underline = font.underline;
    now.strikeOut = font.strikeOut;
    LogFontRecord record;
    // The font as the record alone gives it, to compare with the font as it is now.
    TFont held;
    if (fontFromLogFont(font.logFont, held)) {
        // What the font has not changed stays as the record gives it.
        LogFontDesign kept = *readLogFont(font.logFont);
        // The comparison is with the converted values, not the raw ones: a record's weight 0 reads
        // as 400, so a font still at 400 keeps the 0.
        if (font.name != held.name)
            kept.faceName = now.faceName;
        if (font.height != held.height) {
            kept.height = now.height;
            // The font's height is a character height, so a changed one must no longer count as a
            // cell height. An unchanged one leaves the record's number and its kind alone.
            kept.cellHeight = false;
        }
        if (font.weight != held.weight)
            kept.weight = now.weight;
        // These flags are read without conversion, so copying them unconditionally changes nothing
        // where they are equal.
        kept.italic = now.italic;
        kept.underline = now.underline;
        kept.strikeOut = now.strikeOut;
        std::copy(font.logFont.begin(), font.logFont.end(), record.begin());
        record = rewriteLogFont(record, kept);
    } else {
        record = writeLogFont(now);
    }
    // The length is given because the record is binary and may hold zero bytes, which would end a
    // plain C string.
    return std::string(reinterpret_cast<const char*>(record.data()), record.size());
}
