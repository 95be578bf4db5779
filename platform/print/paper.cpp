/*
 * Describes one paper choice in three ways: as millimetres, as a Qt page size and as a media name
 * for printing. The fixed sizes come from tables or a switch, while a custom paper is described by
 * the measurements passed in.
 */
#include "platform/print/paper.h"

#include <QRegularExpression>
#include <QSizeF>
#include <QString>

void paperDimensions(TPaperSize paper, double& widthMm, double& heightMm) {
    struct Dimensions {
        double width, height;
    };
    // The paper itself is the index, so the rows must follow the order of TPaperSize; the names in
    // mediaName depend on the same order.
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
    // For a custom paper both references keep the values the caller put in them.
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
        // The JIS size matches the 182 x 257 of the table; ISO B5 is smaller.
        case paperB5: return QPageSize(QPageSize::JisB5);
        case paperC5: return QPageSize(QPageSize::C5E);
        case paperLetter: return QPageSize(QPageSize::Letter);
        case paperLegal: return QPageSize(QPageSize::Legal);
        case paperCustom: break;
    }
    // ExactMatch keeps a size close to a standard one from being taken for it.
    return QPageSize(QSizeF(widthMm, heightMm), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}

std::string mediaName(TPaperSize paper, double widthMm, double heightMm) {
    static const char* const names[] = {
        "iso_a3_297x420mm", "iso_a4_210x297mm",   "iso_a5_148x210mm",   "iso_a6_105x148mm",
        "jis_b5_182x257mm", "iso_c5_162x229mm", "na_letter_8.5x11in", "na_legal_8.5x14in",
    };
    if (paper >= paperA3 && paper < paperCustom) {
        return names[paper];
    }
    // One decimal, dropped when it is 0: 62.5 by 100 gives "Custom.62.5x100mm".
    auto mm = [](double value) { return QString::number(value, 'f', 1).remove(QRegularExpression("\\.0$")).toStdString(); };
    return "Custom." + mm(widthMm) + "x" + mm(heightMm) + "mm";
}
