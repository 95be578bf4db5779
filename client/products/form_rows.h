// The layout of the stock documents' forms as tables: a label and the field it names on one line (the
// label's text 3 pixels below the field's top, the field at the label's right, 26 pixels high), and the
// other controls by their rectangles.
#pragma once

#include <initializer_list>

#include "platform/ui/toolkit.h"

struct TFieldRow {
    TLabel& label;
    const char* caption;
    TControl& field;
    int left, top, width;
};

struct TControlRect {
    TControl& control;
    int left, top, width, height;
};

// Places each label labelWidth wide at the left of its row and its field right after it.
void placeFieldRows(int labelWidth, std::initializer_list<TFieldRow> rows);
// Gives each control its rectangle.
void placeRects(std::initializer_list<TControlRect> rects);
