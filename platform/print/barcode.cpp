/*
 * Turns a text into alternating bar and space widths and draws them. encodeBarcode first checks
 * the text against the symbology, then either assembles the symbol from the Code 128 table or has
 * libzint encode it and measures the runs in its row of modules. Both ways end in the same
 * TBarcodeSymbol, so drawBarcode needs to know nothing of the symbology. The runs carry no colour:
 * those at even positions are bars, and the order must be kept.
 */
#include "platform/print/barcode.h"

#include <zint.h>

#include <algorithm>
#include <memory>
#include <numeric>

namespace {

// Code 128 symbol characters as bar and space widths, values 0 to 106 (106: the stop).
const char* const code128Patterns[] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213", "221312",
    "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132", "221231", "213212",
    "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211", "212123", "212321", "232121",
    "111323", "131123", "131321", "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331",
    "132131", "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131", "311123",
    "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111", "111224", "111422", "121124",
    "121421", "141122", "141221", "112214", "112412", "122114", "122411", "142112", "142211", "241211", "221114",
    "413111", "241112", "134111", "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112",
    "421211", "212141", "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};
// Symbol values, which are also indexes into code128Patterns.
const int startB = 104;
const int fnc1 = 102;
const int stop = 106;

bool codeSetB(std::string_view text) {
    // The bytes are taken as unsigned, so those of Big5 characters from 0x80 up fail the upper
    // bound instead of turning negative.
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= 0x20 && c <= 0x7F; });
}

// True for an empty text; callers that need content must check for it themselves.
bool digits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Code 128 B with FNC1 after the start. libzint takes FNC1 only with GS1 data (application identifiers),
// so this one symbol is put together here.
TBarcodeSymbol ean128B(std::string_view text) {
    std::vector<int> values = {startB, fnc1};
    for (char c : text) {
        // Code set B numbers its characters from the space: "A" (0x41) becomes 33. The subtraction
        // relies on acceptable having refused bytes outside the set.
        values.push_back(c - 0x20);
    }
    // The start value counts once and each later value times its position, FNC1 being at 1. For
    // "A" that is 104 + 102 * 1 + 33 * 2 = 272, and 272 % 103 gives the check value 66.
    int sum = values[0];
    for (size_t i = 1; i < values.size(); i++) {
        sum += values[i] * int(i);
    }
    values.push_back(sum % 103);
    values.push_back(stop);
    TBarcodeSymbol symbol;
    for (int value : values) {
        // Each digit of a pattern is one run. Patterns begin with a bar and have six widths, thus
        // end with a space, so the next one joins on without breaking the alternation; the stop's
        // seventh width is the closing bar.
        for (const char* width = code128Patterns[value]; *width != '\0'; width++) {
            symbol.runs.push_back(*width - '0');
        }
    }
    symbol.text = text;
    return symbol;
}

int zintSymbology(TBarcodeType type) {
    switch (type) {
        case bcCode128B: return BARCODE_CODE128B;
        case bcCode128C: return BARCODE_CODE128;  // all digits in pairs: code set C throughout
        case bcCode39: return BARCODE_CODE39;
        case bcCode93: return BARCODE_CODE93;
        case bcCode25: return BARCODE_C25INTER;
        case bcEan13:
        // One libzint symbology serves both, telling them apart by the number of digits; hence the
        // strict lengths in acceptable.
        case bcEan8: return BARCODE_EANX;
        case bcUpcA: return BARCODE_UPCA;
        // encodeBarcode handles this type before it asks for a symbology.
        case bcEan128B: break;
    }
    return 0;
}

// What each symbology takes before libzint sees it.
bool acceptable(TBarcodeType type, std::string_view text) {
    switch (type) {
        case bcCode128B:
        case bcEan128B: return !text.empty() && codeSetB(text);
        case bcCode128C: return !text.empty() && text.size() % 2 == 0 && digits(text);
        case bcCode25: return digits(text);
        case bcEan13: return digits(text) && (text.size() == 12 || text.size() == 13);
        case bcEan8: return digits(text) && (text.size() == 7 || text.size() == 8);
        case bcUpcA: return digits(text) && (text.size() == 11 || text.size() == 12);
        case bcCode39:
        case bcCode93: break;
    }
    return true;
}

}  // namespace

int TBarcodeSymbol::modules() const { return std::accumulate(runs.begin(), runs.end(), 0); }

std::optional<TBarcodeSymbol> encodeBarcode(TBarcodeType type, std::string_view text) {
    if (!acceptable(type, text)) {
        return std::nullopt;
    }
    if (type == bcEan128B) {
        return ean128B(text);
    }
    std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> zint(ZBarcode_Create(), ZBarcode_Delete);
    if (!zint) {
        return std::nullopt;
    }
    zint->symbology = zintSymbology(type);
    zint->input_mode = DATA_MODE;
    // Results below ZINT_ERROR are warnings, with which the symbol is still used.
    if (ZBarcode_Encode(zint.get(), reinterpret_cast<const unsigned char*>(text.data()), int(text.size())) >=
            ZINT_ERROR ||
        zint->rows < 1 || zint->width < 1) {
        return std::nullopt;
    }
    TBarcodeSymbol symbol;
    bool bar = true;
    for (int column = 0; column < zint->width; column++) {
        // Eight modules to a byte, lowest bit first: column 10 is bit 2 of byte 1.
        bool dark = (zint->encoded_data[0][column >> 3] >> (column & 7)) & 1;
        // A new run opens at the first column and at each change of colour, so modules 1 1 0 1
        // give the runs 2, 1, 1.
        if (column == 0 || dark != bar) {
            symbol.runs.push_back(0);
            bar = dark;
        }
        symbol.runs.back()++;
    }
    // Limited to this type because in others, such as EAN or Code 128, a width of three modules
    // carries meaning.
    if (type == bcCode25) {
        // libzint makes the wide elements three modules wide.
        std::replace(symbol.runs.begin(), symbol.runs.end(), 3, 2);
    }
    // The digits encoded, as libzint completed them (a check digit, a leading 0); the other symbologies
    // show the text given.
    bool numeric = type == bcCode25 || type == bcEan13 || type == bcEan8 || type == bcUpcA;
    symbol.text = numeric ? std::string(reinterpret_cast<const char*>(zint->text)) : std::string(text);
    return symbol;
}

void drawBarcode(TCanvas& canvas, const TBarcodeSymbol& symbol, double left, double top, double module, double height,
                 bool showText) {
    canvas.brush = TBrush{clBlack, bsSolid};
    double x = left;
    for (size_t i = 0; i < symbol.runs.size(); i++) {
        double width = symbol.runs[i] * module;
        // Spaces are not painted; they only move x on, and whatever the canvas already shows there
        // remains.
        if (i % 2 == 0) {
            canvas.fillRect(x, top, x + width, top + height);
        }
        x += width;
    }
    if (showText && !symbol.text.empty()) {
        // x now stands at the symbol's right edge. With left 10, x 110 and a text 40 wide, the
        // text starts at 10 + (100 - 40) / 2 = 40; a text wider than the symbol starts left of it.
        double textLeft = left + (x - left - canvas.textWidth(symbol.text)) / 2;
        canvas.textOut(textLeft, top + height + 1, symbol.text);
    }
}
