// Drawing a layout on a page of the preview: positions and sizes in millimetres from the page's top-left
// corner, the canvas working in pixels of 1/96 inch.
#pragma once

#include <string_view>

#include "canvas.h"
#include "edit.h"
#include "grid_print.h"
#include "paper.h"
#include "picture.h"

// The text with the top-left corner of its first character at (left, top) mm, in the canvas's font.
void textAtMm(TCanvas& canvas, double leftMm, double topMm, std::string_view text);
// The width of the text in the canvas's font, in millimetres.
double textWidthMm(TCanvas& canvas, std::string_view text);
// The picture with its top-left corner at (left, top) mm, its pixels taken as screen pixels and scaled.
void pictureAtMm(TCanvas& canvas, double leftMm, double topMm, const TPicture& picture, double scale);

// The text in a box: left-aligned from its top, or right-aligned and centred from top to bottom.
enum TBoxAlignment { boxLeftTop, boxRightCentred };
void textInBox(TCanvas& canvas, const TRectF& box, std::string_view text, TBoxAlignment alignment);

// A cell's box in the hundredths of a millimetre that the layouts' cell painters work in.
struct TRectHundredths {
    int left, top, right, bottom;
};
TRectHundredths inHundredths(const TRectF& box);

// The number an edit holds: a whole number, or a decimal one; a text that is not one throws EConvertError.
int editInt(const TEdit& edit);
double editFloat(const TEdit& edit);
