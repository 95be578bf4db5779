// The design of every new installation's first receipt layout "收據" and label sheet: plain data that the
// editor forms show when they open, and the records built from it that the server stores at its first
// start. Both take their values from here, so the two cannot differ.
#pragma once

#include <cstdint>

#include "tables/print_layout.h"

// A font of the designs: the face, the character height in pixels, bold or regular; its text is in the
// desktop's window-text colour.
struct DesignFont {
    const char* face;
    int height;
    bool bold;
};

// ---- the receipt layout ----

// A printed text of the receipt and its place in millimetres from the top-left corner of the page.
struct ReceiptTextDesign {
    const char* text;  // lines separated by CR LF
    int16_t top;
    int16_t left;
    DesignFont font;
};

struct ReceiptLayoutDesign {
    ReceiptTextDesign chinese;
    ReceiptTextDesign english;
    ReceiptTextDesign address;
    ReceiptTextDesign foot;
    ReceiptTextDesign title;
    ReceiptTextDesign remark;  // a sample line; printing puts the order's remark in its place
    // The item table: its place, font, columns (code, name, quantity, unit price, amount; widths in
    // pixels), item lines per page and the height of a line in pixels.
    int16_t tableTop;
    int16_t tableLeft;
    DesignFont tableFont;
    const char* tableHeadings[5];
    int16_t columnWidths[5];
    int8_t rows;
    int16_t rowHeight;
    // The page in millimetres, and the picture's place (there is no picture).
    float pageWidth;
    float pageHeight;
    int16_t imageLeft;
    int16_t imageTop;
    bool printMethod;
    bool printEmployee;
    bool background;
};

extern const ReceiptLayoutDesign receiptLayoutDesign;

// The layout "收據" as a record: every field from the design, the id empty, version and oid 0.
ReceiptSetup defaultReceiptSetup();

// ---- the label sheet ----

// The numbers of the sheet are the texts that the form's boxes show, and the record holds what they read
// as (a number typed so).

// A text line of a label and its place in the label, in millimetres.
struct LabelTextDesign {
    const char* text;
    const char* left;
    const char* top;
    DesignFont font;
};

struct LabelSheetDesign {
    // The sample barcode: its text, the font of the text under the bars, the bar height in whole
    // millimetres, the symbology (an index of the form's list), whether the text shows, its place.
    const char* barcode;
    DesignFont barcodeFont;
    const char* barHeight;
    int8_t symbology;
    bool showText;
    const char* barLeft;
    const char* barTop;
    LabelTextDesign lines[3];
    // The paper (an index of the form's list, A4) and its height and width, times the sheet is printed,
    // the margins, and the grid of equal labels.
    int8_t paper;
    const char* pageHeight;
    const char* pageWidth;
    const char* copies;
    const char* top;
    const char* left;
    const char* right;
    const char* bottom;
    const char* cellHeight;
    const char* cellWidth;
    const char* columns;
    const char* rows;
    bool printBarcode;
    bool printString;
    bool printPrice;
};

extern const LabelSheetDesign labelSheetDesign;

// The label sheet as a record: every field from the design, version and oid 0.
BarcodeSetup defaultBarcodeSetup();
