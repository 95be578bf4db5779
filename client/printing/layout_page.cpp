#include "layout_page.h"

#include <cmath>

#include "number_text.h"

void textAtMm(TCanvas& canvas, double leftMm, double topMm, std::string_view text) {
    canvas.textOut(millimetresToPixels(leftMm), millimetresToPixels(topMm), text);
}

double textWidthMm(TCanvas& canvas, std::string_view text) { return pixelsToMillimetres(canvas.textWidth(text)); }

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
        canvas.textOut(box.right - canvas.textWidth(text), box.top + (box.bottom - box.top - height) / 2, text);
    }
}

TRectHundredths inHundredths(const TRectF& box) {
    auto hundredths = [](double pixels) { return int(std::lround(pixelsToMillimetres(pixels) * 100)); };
    return {hundredths(box.left), hundredths(box.top), hundredths(box.right), hundredths(box.bottom)};
}

int editInt(const TEdit& edit) { return textToInt(edit.text()); }

double editFloat(const TEdit& edit) { return textToFloat(edit.text()); }
