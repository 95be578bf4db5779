// The order form on a window larger than its design: the line grid takes the room, what stands right of
// it and below it follows.
#include "client/orders/so_form.h"

#include <algorithm>
#include <initializer_list>

namespace {

// The client area the form was laid out for.
constexpr int designClientWidth = 1016;
constexpr int designClientHeight = 722;

void moveBy(TControl& control, int dx, int dy)
{
    control.setBounds(control.left() + dx, control.top() + dy, control.width(), control.height());
}

void growBy(TControl& control, int dx, int dy)
{
    control.setBounds(control.left(), control.top(), control.width() + dx, control.height() + dy);
}

}  // namespace

void TSOForm::FormResize()
{
    int width = std::max(clientWidth() - designClientWidth, 0);
    int height = std::max(clientHeight() - designClientHeight, 0);
    int dx = width - grownWidth, dy = height - grownHeight;
    if (dx == 0 && dy == 0)
        return;
    grownWidth = width;
    grownHeight = height;
    for (TControl* right : std::initializer_list<TControl*>{
             &customerIdLabel, &customerId, &customerLabel, &customer, &addressLabel, &address, &searchButton,
             &insertCustomerButton, &cardButton, &takePanel, &employeeLabel, &employee, &customerRemarkLabel,
             &customerRemark, &stockLeft, &Panel1, &markLabel, &mark})
        moveBy(*right, dx, 0);
    // The offers' caption stays beside its grid.
    for (TControl* below : std::initializer_list<TControl*>{&category, &discountLabel, &discount, &saveButton,
                                                           &savePrintButton, &printButton, &cancelButton,
                                                           &createButton, &updateButton, &printTagButton})
        moveBy(*below, 0, dy);
    for (const auto& key : keypadButtons)
        moveBy(*key, 0, dy);
    growBy(grid, dx, dy);
    for (TControl* wider : std::initializer_list<TControl*>{&remark, &category, &discount})
        growBy(*wider, dx, 0);
    for (TControl* over : std::initializer_list<TControl*>{&type, &product, &calendar})
        growBy(*over, dx, dy);
}
