// Print layouts of one counter machine, kept in its local database and never sent to the server: the
// garment tag, the roll receipt, and the free layouts of the advanced receipt and the member-card face.
// Positions are millimetres from the page's top-left corner, page sizes millimetres, column widths and
// row heights the layout form's grid units; a colour is a platform colour value; a font is the 60-byte
// LOGFONTA of the font; a picture is the bytes of a JPEG file. A record owns its byte arrays and frees
// them with it.
#pragma once

#include <cstdint>

#include "tables/declare.h"

// The garment tag printed for every piece of an order: seven text items and a barcode. An item is printed
// at its first position when its top is above 0, and again at its second position (the fields ending in
// 2) when that top is above 0. At most one row.
struct TagReceiptSetup {
    float pageWidth;
    int16_t chineseLeft;  // the order's date
    int16_t chineseTop;
    int32_t chineseColor;
    dbArray<signed char> chineseFont;
    int16_t englishLeft;  // the tag number: order number in 8 digits, line number in 2
    int16_t englishTop;
    int32_t englishColor;
    dbArray<signed char> englishFont;
    int16_t titleLeft;  // the line's remark
    int16_t titleTop;
    int32_t titleColor;
    dbArray<signed char> titleFont;
    int32_t printer;  // index of the tag printer in the system's list of printers
    int16_t imageTop;  // the barcode
    int16_t imageLeft;
    float pageHeight;
    int32_t barcodeHeight;  // in the barcode drawing's pixels; 0: no barcode
    bool landscape;
    int16_t quantityLeft;  // line number / number of lines
    int16_t quantityTop;
    int32_t quantityColor;
    dbArray<signed char> quantityFont;
    int8_t code;  // 0 Code 128B, 1 Code 128C, 2 Code 39, 3 Code 93, 4 Code 25, 5 EAN13, 6 EAN8, 7 UPC_A
    int16_t chineseLeft2;
    int16_t chineseTop2;
    int16_t englishLeft2;
    int16_t englishTop2;
    int16_t titleLeft2;
    int16_t titleTop2;
    int16_t quantityLeft2;
    int16_t quantityTop2;
    int16_t brandLeft;
    int16_t brandTop;
    int16_t brandLeft2;
    int16_t brandTop2;
    int32_t brandColor;
    dbArray<signed char> brandFont;
    int16_t colorLeft;
    int16_t colorTop;
    int16_t colorLeft2;
    int16_t colorTop2;
    int32_t colorColor;
    dbArray<signed char> colorFont;
    int16_t nameLeft;  // the product's name
    int16_t nameTop;
    int16_t nameLeft2;
    int16_t nameTop2;
    int32_t nameColor;
    dbArray<signed char> nameFont;
    bool autoPrint;      // print the tags as soon as a new order is saved
    bool useFastReport;  // print tags through the order form's template receipt instead
    bool useMatch;       // pair pre-printed tags with the order's lines instead of printing

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

// The receipt of a narrow roll printer, as high as its content plus 5 mm. At most one row.
struct POSReceiptSetup {
    const char* chinese = "";  // company name in Chinese
    const char* english = "";  // company name in English
    const char* foot = "";     // footer lines, printed 4 mm apart
    float pageWidth;
    int16_t chineseLeft;
    int16_t chineseTop;
    int32_t chineseColor;
    dbArray<signed char> chineseFont;
    int16_t englishLeft;
    int16_t englishTop;
    int32_t englishColor;
    dbArray<signed char> englishFont;
    int32_t footColor;
    dbArray<signed char> footFont;
    int32_t tableColor;
    dbArray<signed char> tableFont;
    int16_t idWidth;  // product code column; 0 hides it
    int16_t productWidth;
    int16_t quantityWidth;
    int16_t priceWidth;  // amount column
    int32_t tableLeft;
    int16_t tableTop;
    const char* title = "";
    int16_t titleLeft;
    int16_t titleTop;
    int32_t titleColor;
    dbArray<signed char> titleFont;
    int16_t tableHeight;  // height of an item row
    int16_t footLeft;     // 0: no footer
    int8_t charCount;     // most bytes of a product name on one row, at least 10
    int32_t printer;      // index of the roll printer in the system's list of printers
    bool printLine;       // rule a line under the heading row and under the last row
    int16_t unitPriceWidth;
    int16_t imageTop;
    int16_t imageLeft;
    dbArray<signed char> image;
    bool printRemark;    // print the order's remark under the totals
    int8_t printCount;   // copies of an order's first print
    bool used;           // the roll receipt is this machine's receipt kind

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

// One control of a designer form, or the form itself (fieldName equal to formName; only Width and Height
// are read). Sizes and positions are the control's, in the form's pixels.
struct FieldRecord {
    const char* formName = "";
    const char* fieldName = "";
    int32_t Top;  // relative to the control's parent
    int32_t Left;
    int32_t Width;
    int32_t Height;
    dbArray<signed char> Font;  // LOGFONTA of a text control; JPEG bytes of a picture; else empty
    int32_t FontColor;
    int32_t Color;  // background, or the fill of shapes and panels
    const char* value = "";  // the control's text
    bool Visible;

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

// The rows of the advanced receipt designer ("Receipt2Form") are FieldRecord rows; those of the
// member-card face designer ("ReceiptCardForm") are FieldRecordCard rows, with the same fields.
struct FieldRecordCard {
    const char* formName = "";
    const char* fieldName = "";
    int32_t Top;
    int32_t Left;
    int32_t Width;
    int32_t Height;
    dbArray<signed char> Font;
    int32_t FontColor;
    int32_t Color;
    const char* value = "";
    bool Visible;

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};
