// Drawing a layout on a page of the preview: positions and sizes in millimetres from the page's top-left
// corner, the canvas working in pixels of 1/96 inch.
#pragma once

#include <string>
#include <string_view>

#include "platform/print/grid_print.h"
#include "platform/print/paper.h"
#include "platform/ui/canvas.h"
#include "platform/ui/edit.h"
#include "platform/ui/picture.h"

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

// The preview's zoom up by its step, at most 200 %; down by its step while it is larger than one.
class TPreview;
void zoomPreviewIn(TPreview& preview);
void zoomPreviewOut(TPreview& preview);

// The font dialog on the control's font, colour included; on OK the control takes the chosen font.
class TControl;
class TFontDialog;
class TForm;
void chooseControlFont(TFontDialog& dialog, TControl& control, TForm* owner);

// A picture file the layouts load: a name ending in ".bmp" or ".jpg", in any case.
bool isLayoutPictureFile(const std::string& fileName);
// Opens the help page of the roll receipt and tag layouts, "help/pos.htm" of the program folder, when it
// exists.
void openPosHelpPage();

// The system's printers in the list, the current one chosen.
class TComboBox;
void fillPrinterList(TComboBox& list);
// The name of the printer chosen in the list; empty (the current printer) when none is chosen.
std::string chosenPrinter(const TComboBox& list);

// The memo's lines with a line break (CR LF) between each two, as a layout stores them.
class TMemo;
std::string memoText(const TMemo& memo);

// A number in the shortest general form of 15 significant digits.
std::string shortestText(double value);

// The number an edit holds: a whole number, or a decimal one; a text that is not one throws EConvertError.
int editInt(const TEdit& edit);
double editFloat(const TEdit& edit);
