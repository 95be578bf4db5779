// Papers and the units of a page: pixels of 1/96 inch and millimetres.
#pragma once

#include <QPageSize>

#include <string>

// In the order of the preview's paper list.
enum TPaperSize { paperA3, paperA4, paperA5, paperA6, paperB5, paperC5, paperLetter, paperLegal, paperCustom };

enum TPrinterOrientation { poPortrait = 0, poLandscape = 1 };

inline constexpr double pixelsPerMillimetre = 96.0 / 25.4;
inline double millimetresToPixels(double mm) { return mm * pixelsPerMillimetre; }
inline double pixelsToMillimetres(double pixels) { return pixels / pixelsPerMillimetre; }

// Width and height of a standard paper upright, in millimetres.
void paperDimensions(TPaperSize paper, double& widthMm, double& heightMm);
// The Qt page size of a paper; a custom paper of the given upright width and height.
QPageSize qtPageSize(TPaperSize paper, double widthMm, double heightMm);
// The name of a paper upright as a print job asks for it ("media"); a custom paper by its width and height.
std::string mediaName(TPaperSize paper, double widthMm, double heightMm);
