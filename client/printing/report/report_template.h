// Report templates: the design of a printed document as bands of objects, read from and written to the
// text files the shop can edit (UTF-8; the format is described at the head of every template file).
//
// A page has its size and margins in millimetres (a roll page has a continuous height), the printer it goes
// to, its copies and whether the print dialog is shown first. Its bands, from the top: the title (first
// page), the page header (every page), one data band per record of the data set, the summary (after the
// last record) and the page footer (foot of every page). Objects sit in their band at millimetre positions:
// texts with [field] references, barcodes, lines and frames.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/print/barcode.h"

enum TReportAlignment { raLeft, raCentre, raRight };

struct TReportObject {
    enum Kind { textObject, barcodeObject, lineObject, frameObject };
    Kind kind = textObject;
    std::string name;
    // Position in the band and size, in millimetres; a line runs from (x, y) to (x + w, y + h).
    double x = 0, y = 0, w = 0, h = 0;
    // The text (Big5): a text object's contents with its [field] references, a barcode's designed content.
    std::string text;
    // Texts.
    std::string fontName;
    double fontSize = 10;  // points
    bool bold = false, italic = false;
    bool framed = false;
    TReportAlignment alignment = raLeft;
    // Lines, frames and framed texts: the width of the line in millimetres.
    double lineWidth = 0.2;
    // Barcodes.
    TBarcodeType barcodeType = bcCode128B;
    bool showText = false;
    // The barcode takes its content from this field when it is set.
    std::string textFrom;
    // The object is left out when this field reads empty.
    std::string hideWhenEmpty;
};

struct TReportBand {
    enum Kind { title, pageHeader, data, summary, pageFooter };
    Kind kind = data;
    double height = 10;  // mm
    std::vector<TReportObject> objects;
};

struct TReportTemplate {
    double pageWidth = 210, pageHeight = 297;  // mm; a height of 0 is a continuous roll
    double marginLeft = 10, marginTop = 10, marginRight = 10, marginBottom = 10;
    std::string printer;  // empty: the system's default printer
    int copies = 1;
    bool dialog = false;
    std::vector<TReportBand> bands;

    bool continuous() const { return pageHeight <= 0; }
    // The band of a kind, or null.
    const TReportBand* band(TReportBand::Kind kind) const;
    // The first object of that name in any band, or null.
    TReportObject* findObject(std::string_view name);
};

// Reads a template's text. False with the line number and what is wrong in `error` (Big5) when the text
// is not a template; `design` is then left as it was.
bool parseReportTemplate(std::string_view utf8, TReportTemplate& design, std::string& error);
