/*
 * Converts fonts and pictures between the controls of a layout window and the byte fields of its
 * stored record. The store and show functions mirror each other, except that a font's record has
 * no colour, so the caller saves that as a separate number.
 */
#include "client/printing/layout_font.h"

#include <cmath>
#include <string>
#include <string_view>

TFont designFont(const char* face, int height, bool bold) {
    TFont font;
    font.name = face;
    font.height = height;
    font.setBold(bold);
    font.color = clWindowText;
    return font;
}

TFont designFont(const DesignFont& font) { return designFont(font.face, font.height, font.bold); }

void storeLayoutFont(dbArray<signed char>& field, const TFont& font) {
    std::string record = logFontOf(font);
    field.assign(reinterpret_cast<const signed char*>(record.data()), record.size());
}

// The control's present font is the starting value, so a record that cannot be read changes
// nothing but the colour. The colour is set last because a TFont carries one of its own, which
// would otherwise replace the stored one.
void showLayoutFont(TControl& control, const dbArray<signed char>& field, int32_t color) {
    TFont font = control.font();
    if (fontFromLogFont(std::string_view(reinterpret_cast<const char*>(field.data()), field.length()), font)) {
        control.setFont(font);
    }
    control.setFontColor(TColor(uint32_t(color)));
}

// Rounding keeps the two conversions from being exact inverses: 14 pixels are 10.5 points, given
// as 11, and 11 points are 14.67 pixels, given as 15.
int pointSize(const TFont& font) { return int(std::lround(font.height * 72.0 / 96.0)); }

int pixelsOfPoints(int points) { return int(std::lround(points * 96.0 / 72.0)); }

void storeLayoutPicture(dbArray<signed char>& field, const TPicture& picture) {
    if (picture.empty()) {
        field.clear();
        return;
    }
    std::string jpeg = picture.jpegBytes();
    field.assign(reinterpret_cast<const signed char*>(jpeg.data()), jpeg.size());
}

void showLayoutPicture(TImage& image, const dbArray<signed char>& field) {
    TPicture picture;
    if (field.length() != 0 &&
        picture.loadFromBytes(std::string_view(reinterpret_cast<const char*>(field.data()), field.length()))) {
        image.setPicture(picture);
    } else {
        image.clear();
    }
}
