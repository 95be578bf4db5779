// Fonts of the printed layouts as their records keep them: the 60-byte LOGFONTA of the font that a
// control of the layout form shows.
#pragma once

#include "array.h"
#include "graphics.h"

// A font of a layout's design: the face, the character height in pixels, bold or regular, in the
// window-text colour.
TFont designFont(const char* face, int height, bool bold);

// The font's record in the field, replacing what it held.
void storeLayoutFont(dbArray<signed char>& field, const TFont& font);
