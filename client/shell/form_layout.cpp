#include "client/shell/form_layout.h"

void placeControls(std::initializer_list<TPlace> rows)
{
    for (const TPlace& row : rows)
        row.apply();
}

void placeFields(int labelWidth, std::initializer_list<TLabelledField> rows)
{
    for (const TLabelledField& row : rows) {
        row.label.setBounds(row.field.left, row.field.top + 3, labelWidth, 22);
        row.label.setCaption(row.caption);
        row.field.apply(labelWidth);
    }
}

void setTabOrders(std::initializer_list<TWinControl*> controls)
{
    int order = 0;
    for (TWinControl* control : controls)
        control->setTabOrder(order++);
}
