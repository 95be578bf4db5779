#include "layout_font.h"

#include "logfont.h"

TFont designFont(const char* face, int height, bool bold) {
    TFont font;
    font.name = face;
    font.height = height;
    font.setBold(bold);
    font.color = clWindowText;
    return font;
}

void storeLayoutFont(dbArray<signed char>& field, const TFont& font) {
    LogFontDesign design;
    design.faceName = font.name;
    design.height = font.height;
    design.weight = font.weight;
    design.italic = font.italic;
    design.underline = font.underline;
    design.strikeOut = font.strikeOut;
    std::array<unsigned char, logFontSize> record = writeLogFont(design);
    field.assign(reinterpret_cast<const signed char*>(record.data()), record.size());
}
