// Colours, fonts, pens, brushes and rectangles as the forms and the drawing code use them.
#pragma once

#include <QColor>
#include <QFont>

#include <string>
#include <string_view>

// Colours as 0x00BBGGRR. A value with the top bit set names a colour of the desktop's scheme by its index
// (clWindowText is 0x80000008); stored layouts keep those values as they are.
using TColor = unsigned int;
enum : TColor {
    clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
    clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
    clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
    clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF,
    clScrollBar = 0x80000000, clBackground = 0x80000001, clActiveCaption = 0x80000002,
    clInactiveCaption = 0x80000003, clMenu = 0x80000004, clWindow = 0x80000005, clWindowFrame = 0x80000006,
    clMenuText = 0x80000007, clWindowText = 0x80000008, clCaptionText = 0x80000009,
    clActiveBorder = 0x8000000A, clInactiveBorder = 0x8000000B, clAppWorkSpace = 0x8000000C,
    clHighlight = 0x8000000D, clHighlightText = 0x8000000E, clBtnFace = 0x8000000F, clBtnShadow = 0x80000010,
    clGrayText = 0x80000011, clBtnText = 0x80000012, clInactiveCaptionText = 0x80000013,
    clBtnHighlight = 0x80000014, cl3DDkShadow = 0x80000015, cl3DLight = 0x80000016, clInfoText = 0x80000017,
    clInfoBk = 0x80000018,
    clNone = 0x1FFFFFFF,
};

// The colour of red, green and blue parts 0 to 255.
constexpr TColor rgbColor(int red, int green, int blue)
{
    return TColor(red & 0xFF) | TColor(green & 0xFF) << 8 | TColor(blue & 0xFF) << 16;
}

// What the colour looks like; scheme colours are read from the application's palette.
QColor toQColor(TColor color);
TColor fromQColor(const QColor& color);

// A font: the face name (Big5), the character height in pixels, the weight (400 regular, 700 bold),
// the style and the colour of its text. A font made from a stored LOGFONTA record carries that record, so
// that it is stored again as it came, with only what was changed written over it.
struct TFont {
    std::string name;
    int height = 12;
    int weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    TColor color = clWindowText;
    std::string logFont;  // the 60-byte record the font was made from; empty: none

    bool bold() const { return weight >= 600; }
    void setBold(bool bold) { weight = bold ? 700 : 400; }
    bool operator==(const TFont&) const = default;
};

// The Qt font of the same face, height (pixels of the device drawn on), weight and style.
QFont toQFont(const TFont& font);
// The face, height, weight and style of a Qt font (its colour stays clWindowText).
TFont fromQFont(const QFont& font);

// The font a 60-byte LOGFONTA record describes, the record kept in it; the colour is left as it was.
// False, and the font unchanged, for bytes that are not one record. A height given for the whole cell
// becomes the character height of the face that fills that cell; a weight of 0 is regular.
bool fontFromLogFont(std::string_view record, TFont& font);
// The font's LOGFONTA record: the one it was made from with the changed face, height, weight and style
// written over it, else a new one (Big5 character set, the other fields 0).
std::string logFontOf(const TFont& font);

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psClear };
struct TPen {
    TColor color = clBlack;
    int width = 1;
    TPenStyle style = psSolid;
    bool operator==(const TPen&) const = default;
};

enum TBrushStyle { bsSolid, bsClear };
struct TBrush {
    TColor color = clWhite;
    TBrushStyle style = bsSolid;
    bool operator==(const TBrush&) const = default;
};

struct TPoint {
    int x = 0;
    int y = 0;
    bool operator==(const TPoint&) const = default;
};

// A rectangle by its edges; right and bottom lie just outside it.
struct TRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const TRect&) const = default;
};
