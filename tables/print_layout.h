// Printed layouts that the whole chain shares: the barcode label sheet, the named page receipts and the
// envelope. Positions, margins and sizes are millimetres; a colour is a platform colour value
// (0x00BBGGRR, or a system colour with the high bit set); a font is the 60-byte LOGFONTA of the font
// (empty: none stored); a picture is the bytes of a JPEG file (empty: none).
//
// Texts unpacked from a message point into the connection's receive buffer and are valid until the next
// message on it. An unpack that finds less than a record in the message returns false and leaves the
// record as it was. A record owns its byte arrays and frees them with it.
#pragma once

#include <cstdint>

#include "engine/net/connection.h"
#include "tables/declare.h"

// The barcode label sheet: col x row cells, the cell in column c and row r at
// (left + c * cellWidth, top + r * cellHeight), the barcode and three text lines at offsets from there.
// One record on the server; every counter program keeps its own copy.
struct BarcodeSetup {
    const char* barcode = "";  // sample barcode text; a product's barcode when its labels are printed
    int32_t barcodeColor;
    dbArray<signed char> barcodeFont;
    int16_t height;  // bar height, at least 1
    int8_t code;     // 0 Code 128B, 1 EAN128B, 2 Code 39, 3 Code 93, 4 Code 25, 5 EAN13, 6 EAN8, 7 UPC_A
    bool display;    // human-readable text below the bars
    double horizontal;
    double vertical;
    double string1H;
    double string1V;
    int32_t string1Color;
    dbArray<signed char> string1Font;
    double string2H;
    double string2V;
    int32_t string2Color;
    dbArray<signed char> string2Font;
    double string3H;
    double string3V;
    int32_t string3Color;
    dbArray<signed char> string3Font;
    int8_t pageSize;  // 0 A3, 1 A4, 2 A5, 3 A6, 4 B5, 5 C5, 6 Letter, 7 Legal, 8 custom
    double pageHeight;
    double pageWidth;
    int16_t pageNo;  // times the sheet is printed
    double top;
    double left;
    double right;
    double bottom;
    double cellHeight;
    double cellWidth;
    int16_t col;
    int16_t row;
    bool printBarcode;
    bool printString;
    int8_t version;
    int32_t oid;
    bool printPrice;  // line 3 shows string3 and the product's selling price
    const char* string1 = "";
    const char* string2 = "";
    const char* string3 = "";

    // Writes the record in its wire order; the oid does not travel.
    void pack(WWWconnection& con) const;
    // Reads a record in the same order; the oid is kept, and so is a font that travels empty.
    bool unpack(WWWconnection& con);

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

// A named page receipt (invoice) layout; branches name one for orders and one for returns.
struct ReceiptSetup {
    const char* chinese = "";  // company name in Chinese
    const char* english = "";  // company name in English
    const char* address = "";  // lines separated by CR LF
    const char* foot = "";     // customer notices, lines separated by CR LF
    float pageWidth;
    float pageHeight;
    int16_t chineseLeft;
    int16_t chineseTop;
    int32_t chineseColor;
    dbArray<signed char> chineseFont;
    int16_t englishLeft;
    int16_t englishTop;
    int32_t englishColor;
    dbArray<signed char> englishFont;
    int16_t addressLeft;
    int16_t addressTop;
    int32_t addressColor;
    dbArray<signed char> addressFont;
    int16_t footLeft;
    int16_t footTop;
    int32_t footColor;
    dbArray<signed char> footFont;
    int16_t titleLeft;
    int16_t titleTop;
    int32_t titleColor;
    dbArray<signed char> titleFont;
    int16_t tableLeft;
    int16_t tableTop;
    int32_t tableColor;
    dbArray<signed char> tableFont;
    int8_t row;           // item rows per page
    int16_t tableHeight;  // height of an item row, in grid units
    dbArray<signed char> image;
    int16_t imageLeft;
    int16_t imageTop;
    const char* title = "";
    bool printMethod;    // print the payment-method line
    bool printEmployee;  // print the responsible-employee line
    int16_t col0;        // item column widths, in grid units: code, name, quantity, unit price, amount
    int16_t col1;
    int16_t col2;
    int16_t col3;
    int16_t col4;
    int32_t oid;
    int8_t version;
    const char* name = "";
    const char* id = "";   // key of the server's list order
    bool background;  // print the captions in front of the values
    int16_t remarkLeft;
    int16_t remarkTop;
    int32_t remarkColor;
    dbArray<signed char> remarkFont;

    // Writes all fields in the wire order.
    void pack(WWWconnection& con) const;
    // Reads a record in the same order. A font that travels empty keeps the record's font; an image that
    // travels empty leaves the record without one.
    bool unpack(WWWconnection& con);

    // The server's rules before the record is stored, changed or removed; false refuses.
    bool beforeInsert();
    bool beforeUpdate();
    bool beforeDelete();

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

// An envelope layout. Registered only: nothing reads, writes or sends it.
struct EnvelopeSetup {
    float pageWidth;
    float pageHeight;
    const char* title = "";
    int16_t titleLeft;
    int16_t titleTop;
    int32_t titleColor;
    dbArray<signed char> titleFont;
    int16_t companyNameLeft;
    int16_t companyNameTop;
    int32_t companyNameColor;
    dbArray<signed char> companyNameFont;
    int16_t address1Left;
    int16_t address1Top;
    int32_t address1Color;
    dbArray<signed char> address1Font;
    int16_t address2Left;
    int16_t address2Top;
    int16_t address3Left;
    int16_t address3Top;
    int16_t attentionLeft;
    int16_t attentionTop;
    int32_t attentionColor;
    dbArray<signed char> attentionFont;
    int32_t imageLeft;
    int16_t imageTop;
    dbArray<signed char> image2;
    int16_t image2Left;
    int16_t image2Top;
    dbArray<signed char> image1;
    bool vertical;
    const char* name = "";
    const char* head = "";
    const char* tail = "";
    int16_t address4Left;
    int16_t address4Top;
    const char* id = "";
    int32_t oid;
    int8_t version;

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};
