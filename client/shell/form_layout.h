// A window's layout as tables beside its handlers. A row of placeControls puts one control at its rectangle
// in its parent and gives it, where the row says so, its caption (a label's, a button's, a panel's) or text
// (an edit's, a combo box's), its state and its place in the tab order. A row of placeFields puts a label
// and the field it names on one line, as the window's field layout says. setTabOrders lists the order in
// which Tab visits a parent's controls. placeButtonGrid lays a menu window's buttons out in rows.
#pragma once

#include <initializer_list>
#include <type_traits>

#include "platform/ui/toolkit.h"

// What a row changes of a control's plain state.
enum TPlaceState : unsigned {
    psHidden = 1,
    psDisabled = 2,
    psReadOnly = 4,   // an edit or memo that shows its text but takes no typing
    psNoTabStop = 8,  // Tab passes the control by
};

// One row of a layout table.
class TPlace {
  public:
    template <class Control>
    TPlace(Control& control, int left, int top, int width, int height, const char* text = nullptr,
           unsigned state = 0, int tabOrder = -1)
        : control(control), left(left), top(top), width(width), height(height), text(text), state(state),
          tabOrder(tabOrder), applyRow(&TPlace::applyTo<Control>)
    {
    }

    // Places the control at the row's rectangle, or at the one given.
    void apply() const { applyRow(*this, TRect{left, top, left + width, top + height}); }
    void applyAt(const TRect& bounds) const { applyRow(*this, bounds); }

    TControl& control;
    int left, top, width, height;
    const char* text;
    unsigned state;
    int tabOrder;  // -1: the order of creation

  private:
    template <class Control>
    static void applyTo(const TPlace& row, const TRect& bounds);
    void (*applyRow)(const TPlace& row, const TRect& bounds);
};

template <class Control>
void TPlace::applyTo(const TPlace& row, const TRect& bounds)
{
    Control& control = static_cast<Control&>(row.control);
    control.setBounds(bounds.left, bounds.top, bounds.width(), bounds.height());
    if (row.text != nullptr) {
        if constexpr (requires { control.setCaption(row.text); })
            control.setCaption(row.text);
        else if constexpr (requires { control.setText(row.text); })
            control.setText(row.text);
    }
    if ((row.state & psHidden) != 0)
        control.setVisible(false);
    if ((row.state & psDisabled) != 0)
        control.setEnabled(false);
    if constexpr (requires { control.setReadOnly(true); })
        if ((row.state & psReadOnly) != 0)
            control.setReadOnly(true);
    if constexpr (std::is_base_of_v<TWinControl, Control>) {
        if ((row.state & psNoTabStop) != 0)
            control.setTabStop(false);
        if (row.tabOrder >= 0)
            control.setTabOrder(row.tabOrder);
    }
}

// Places each control of the table, in the table's order.
void placeControls(std::initializer_list<TPlace> rows);

// How a window's labels stand beside their fields: the label labelWidth wide and labelHeight high, its top
// labelDrop pixels below the field's; the field gap pixels right of the label, fieldHeight high.
struct TFieldLayout {
    int labelWidth;
    int gap = 0;
    int labelDrop = 3;
    int labelHeight = 22;
    int fieldHeight = 26;
};

// A label, its caption and the field it names, with the row's left, top and the field's width; a hidden
// field hides its label too. A row may give its label a width of its own.
struct TLabelledField {
    template <class Control>
    TLabelledField(TLabel& label, const char* caption, Control& field, int left, int top, int width,
                   unsigned state = 0, int labelWidth = 0)
        : label(label), caption(caption), field(field, left, top, width, 0, nullptr, state), labelWidth(labelWidth)
    {
    }

    TLabel& label;
    const char* caption;
    TPlace field;
    int labelWidth;  // 0: the layout's
};

// Places each label at its row's left and its field right after it.
void placeFields(const TFieldLayout& layout, std::initializer_list<TLabelledField> rows);

// Gives the controls of one parent their tab orders 0, 1, 2 ... in the order listed.
void setTabOrders(std::initializer_list<TWinControl*> controls);

// A menu window's grid of equal buttons: the first at left, top, each width by height, columns to a row,
// one columnStep right of the one before and one rowStep below the row before; a font height of 0 keeps
// the buttons' own.
struct TButtonGrid {
    int left, top, columns, columnStep, rowStep, width, height;
    int fontHeight = 0;
    // A hidden button takes no place: the next one stands where it stands.
    bool skipsHidden = false;
};

// A button of the grid and its caption; without one it keeps its own (its action's).
struct TGridButton {
    TButton& button;
    const char* caption = nullptr;
};

// Places the buttons in reading order from the grid's place `first` (0 is the first row's first button)
// and returns the place after the last.
int placeButtonGrid(const TButtonGrid& grid, std::initializer_list<TGridButton> buttons, int first = 0);
