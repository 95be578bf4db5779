// Barcodes as the layouts print them: the symbol of a text in one of the symbologies of the tag and
// label lists, encoded by libzint, drawn as bars of whole modules on a canvas (a page of the preview or a
// picture), with the human-readable text below the bars when asked. Wide bars are twice as wide as narrow
// ones where the symbology has two widths.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/canvas.h"

enum TBarcodeType {
    bcCode128B,  // Code 128, code set B: bytes 0x20 to 0x7F
    bcCode128C,  // Code 128, code set C: an even number of digits
    bcEan128B,   // Code 128 B with FNC1 after the start character
    bcCode39,
    bcCode93,
    bcCode25,  // Interleaved 2 of 5: digits, a 0 in front of an odd number of them
    bcEan13,   // 12 digits and the check digit appended, or 13 with a right check digit
    bcEan8,    // 7 and the check digit, or 8
    bcUpcA,    // 11 and the check digit, or 12
};

struct TBarcodeSymbol {
    // Widths in modules, from the first bar: bar, space, bar, ...
    std::vector<int> runs;
    // The content as encoded, check digits included (Big5).
    std::string text;

    int modules() const;
};

// The symbol of a text; none when the symbology cannot encode it (an empty text included).
std::optional<TBarcodeSymbol> encodeBarcode(TBarcodeType type, std::string_view text);

// Draws the bars in black with their top-left corner at (left, top), a module `module` units wide and the
// bars `height` high; with showText the symbol's text centred under the bars, one unit below them, in the
// canvas's font. The canvas's brush and pen are left changed.
void drawBarcode(TCanvas& canvas, const TBarcodeSymbol& symbol, double left, double top, double module, double height,
                 bool showText);
