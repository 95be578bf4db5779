/*
 * Draws texts and pictures at millimetre positions on a canvas that counts in pixels, and holds
 * the small steps that layout windows share, such as zooming, choosing a font or printer and
 * reading numbers from edits. Drawing and measuring use the font the canvas has at that moment, so
 * a caller sets the font first.
 */
#include "client/printing/layout_page.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "client/shell/session.h"
#include "helpers/number_text.h"
#include "platform/desktop/shell_open.h"
#include "platform/print/preview.h"
#include "platform/printers.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/controls.h"
#include "platform/ui/memo.h"

void textAtMm(TCanvas& canvas, double leftMm, double topMm, std::string_view text) {
    canvas.textOut(millimetresToPixels(leftMm), millimetresToPixels(topMm), text);
}

double textWidthMm(TCanvas& canvas, std::string_view text) { return pixelsToMillimetres(canvas.textWidth(text)); }

// Only the position is in millimetres; the size follows from the picture's pixels, so a picture
// 200 pixels wide at scale 0.5 covers 100 canvas pixels, about 26.5 mm.
void pictureAtMm(TCanvas& canvas, double leftMm, double topMm, const TPicture& picture, double scale) {
    double left = millimetresToPixels(leftMm);
    double top = millimetresToPixels(topMm);
    canvas.drawPicture(left, top, left + picture.width() * scale, top + picture.height() * scale, picture);
}

void textInBox(TCanvas& canvas, const TRectF& box, std::string_view text, TBoxAlignment alignment) {
    if (text.empty()) {
        return;
    }
    if (alignment == boxLeftTop) {
        canvas.textOut(box.left, box.top, text);
    } else {
        double height = canvas.textHeight(text);
        // Nothing is clipped or wrapped here: a text wider than the box starts left of it, and one
        // taller than the box sticks out equally above and below.
        canvas.textOut(box.right - canvas.textWidth(text), box.top + (box.bottom - box.top - height) / 2, text);
    }
}

TRectHundredths inHundredths(const TRectF& box) {
    // Rounds to the nearest hundredth: 96 pixels give 2540, a single pixel gives 26.
    auto hundredths = [](double pixels) { return int(std::lround(pixelsToMillimetres(pixels) * 100)); };
    return {hundredths(box.left), hundredths(box.top), hundredths(box.right), hundredths(box.bottom)};
}

void zoomPreviewIn(TPreview& preview) { preview.setZoom(std::min(preview.zoom() + preview.zoomStep(), 200)); }

void zoomPreviewOut(TPreview& preview) {
    // The strict comparison keeps the zoom above zero: with a step of 25, 50 goes to 25 and then
    // stays there.
    if (preview.zoom() > preview.zoomStep()) {
        preview.setZoom(preview.zoom() - preview.zoomStep());
    }
}

void chooseControlFont(TFontDialog& dialog, TControl& control, TForm* owner) {
    dialog.font = control.font();
    if (dialog.execute(owner)) {
        control.setFont(dialog.font);
    }
}

bool isLayoutPictureFile(const std::string& fileName) {
    std::string ending = fileName.size() >= 4 ? fileName.substr(fileName.size() - 4) : fileName;
    for (char& c : ending) {
        // The cast matters for file names with bytes above 127, since toupper is undefined for a
        // negative char.
        c = char(toupper(static_cast<unsigned char>(c)));
    }
    return ending == ".BMP" || ending == ".JPG";
}

void openPosHelpPage() {
    std::string page = programDir + "/help/pos.htm";
    if (fileExists(page)) {
        shellOpen(page);
    }
}

void fillPrinterList(TComboBox& list) {
    list.setStyle(csDropDownList);
    for (const std::string& name : systemPrinters()) {
        // Names are added to what the list already holds, so a list is to be filled once.
        list.addItem(name);
    }
    list.setItemIndex(currentPrinterIndex());
}

std::string chosenPrinter(const TComboBox& list) {
    return list.itemIndex() >= 0 ? list.item(list.itemIndex()) : std::string();
}

std::string memoText(const TMemo& memo) {
    std::string lines;
    for (int i = 0; i < memo.lineCount(); i++) {
        lines += (i > 0 ? "\r\n" : "") + memo.line(i);
    }
    return lines;
}

std::string shortestText(double value) {
    char text[32];
    snprintf(text, sizeof text, "%.15g", value);
    return text;
}

int editInt(const TEdit& edit) { return textToInt(edit.text()); }

double editFloat(const TEdit& edit) { return textToFloat(edit.text()); }
