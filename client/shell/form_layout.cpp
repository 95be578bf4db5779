/*
 * Turns the layout tables into calls on the controls, row by row in the order listed, so a control
 * named twice keeps the bounds of its later row.
 */
#include "client/shell/form_layout.h"

void placeControls(std::initializer_list<TPlace> rows)
{
    for (const TPlace& row : rows)
        row.apply();
}

void placeFields(const TFieldLayout& layout, std::initializer_list<TLabelledField> rows)
{
    for (const TLabelledField& row : rows) {
        const TPlace& field = row.field;
        int labelWidth = row.labelWidth > 0 ? row.labelWidth : layout.labelWidth;
        row.label.setBounds(field.left, field.top + layout.labelDrop, labelWidth, layout.labelHeight);
        row.label.setCaption(row.caption);
        if ((field.state & psHidden) != 0)
            row.label.setVisible(false);
        // With left 10, a label 80 wide, a gap of 5 and a width of 200, the field runs from 95 to
        // 295.
        int fieldLeft = field.left + labelWidth + layout.gap;
        field.applyAt(TRect{fieldLeft, field.top, fieldLeft + field.width, field.top + layout.fieldHeight});
    }
}

void setTabOrders(std::initializer_list<TWinControl*> controls)
{
    int order = 0;
    for (TWinControl* control : controls)
        control->setTabOrder(order++);
}

int placeButtonGrid(const TButtonGrid& grid, std::initializer_list<TGridButton> buttons, int first)
{
    int place = first;
    for (const TGridButton& b : buttons) {
        // With 3 columns, place 4 falls in column 1 of row 1, the middle of the second row.
        b.button.setBounds(grid.left + (place % grid.columns) * grid.columnStep,
                           grid.top + (place / grid.columns) * grid.rowStep, grid.width, grid.height);
        if (grid.fontHeight != 0)
            b.button.setFontHeight(grid.fontHeight);
        if (b.caption)
            b.button.setCaption(b.caption);
        // Visibility is read here, so buttons must be hidden before this call for the next one to
        // take their place.
        if (!grid.skipsHidden || b.button.visible())
            ++place;
    }
    return place;
}
