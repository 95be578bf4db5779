/*
 * Each row of a table becomes setBounds calls on its own controls, so the order of rows matters
 * only when a control is listed twice.
 */
#include "client/products/form_rows.h"

void placeFieldRows(int labelWidth, std::initializer_list<TFieldRow> rows)
{
    for (const TFieldRow& row : rows) {
        row.label.setBounds(row.left, row.top + 3, labelWidth, 22);
        row.label.setCaption(row.caption);
        row.field.setBounds(row.left + labelWidth, row.top, row.width, 26);
    }
}

void placeRects(std::initializer_list<TControlRect> rects)
{
    for (const TControlRect& r : rects)
        r.control.setBounds(r.left, r.top, r.width, r.height);
}
