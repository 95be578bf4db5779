// Fonts and pictures of the printed layouts as their records keep them: the 60-byte LOGFONTA of the font
// that a control of the layout form shows, the colour of its text apart, and a picture as JPEG bytes.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "helpers/default_layouts.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphics.h"
#include "platform/ui/shape.h"

// A font of a layout's design: the face, the character height in pixels, bold or regular, in the
// window-text colour.
TFont designFont(const char* face, int height, bool bold);
TFont designFont(const DesignFont& font);

// The font's record in the field, replacing what it held.
void storeLayoutFont(dbArray<signed char>& field, const TFont& font);

// A stored font and colour shown by a control: the font made from the record becomes the control's (a
// field that is not one record leaves the control's font as it was), then the colour its text colour.
void showLayoutFont(TControl& control, const dbArray<signed char>& field, int32_t color);

// A font's size in points, as the desktop gives it for a character height in pixels at 96 per inch.
int pointSize(const TFont& font);
// The character height in pixels of a size in points.
int pixelsOfPoints(int points);

// The picture's JPEG bytes in the field (a JPEG as it was loaded, a bitmap encoded); empty for none.
void storeLayoutPicture(dbArray<signed char>& field, const TPicture& picture);
// The field's picture in the image box; an empty field, or bytes that hold no picture, clear it.
void showLayoutPicture(TImage& image, const dbArray<signed char>& field);
