#include "platform/print/paper.h"

#include <QSizeF>

void paperDimensions(TPaperSize paper, double& widthMm, double& heightMm) {
    struct Dimensions {
        double width, height;
    };
    static const Dimensions papers[] = {
        {297, 420},      // A3
        {210, 297},      // A4
        {148, 210},      // A5
        {105, 148},      // A6
        {182, 257},      // B5
        {162, 229},      // C5
        {215.9, 279.4},  // Letter
        {215.9, 355.6},  // Legal
    };
    if (paper >= paperA3 && paper < paperCustom) {
        widthMm = papers[paper].width;
        heightMm = papers[paper].height;
    }
}

QPageSize qtPageSize(TPaperSize paper, double widthMm, double heightMm) {
    switch (paper) {
        case paperA3: return QPageSize(QPageSize::A3);
        case paperA4: return QPageSize(QPageSize::A4);
        case paperA5: return QPageSize(QPageSize::A5);
        case paperA6: return QPageSize(QPageSize::A6);
        case paperB5: return QPageSize(QPageSize::JisB5);
        case paperC5: return QPageSize(QPageSize::C5E);
        case paperLetter: return QPageSize(QPageSize::Letter);
        case paperLegal: return QPageSize(QPageSize::Legal);
        case paperCustom: break;
    }
    return QPageSize(QSizeF(widthMm, heightMm), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}
