// Choices of one among several: the radio button (buttons on one parent exclude each other) and the radio
// group (a framed list of choices, laid out in columns, read and set by the chosen item's index).
#pragma once

#include "platform/ui/controls.h"

#include <string>
#include <string_view>
#include <vector>

class TRadioButton : public TWinControl {
  public:
    explicit TRadioButton(TWinControl& parent);

    std::string caption() const;
    void setCaption(std::string_view caption);
    bool checked() const;
    // Checking one button clears the others of its parent; clearing leaves none of them checked.
    void setChecked(bool checked);
    // Called when the button becomes checked, clicked or set.
    std::function<void()> OnClick;
};

class TRadioGroup : public TWinControl {
  public:
    explicit TRadioGroup(TWinControl& parent);
    ~TRadioGroup() override;

    std::string caption() const;
    void setCaption(std::string_view caption);
    int columns() const { return columnCount; }
    void setColumns(int columns);

    int itemCount() const { return int(buttons.size()); }
    std::string item(int index) const;
    void addItem(std::string_view item);
    // -1: no item chosen.
    int itemIndex() const;
    void setItemIndex(int index);
    // Called when the user chooses an item or it is set.
    std::function<void()> OnClick;

    void setBounds(int left, int top, int width, int height) override;

  private:
    void arrange();
    std::vector<QWidget*> buttons;
    int columnCount = 1;
};
