// A drop-down list; csDropDown also lets the user type a text of his own.
#pragma once

#include "platform/ui/controls.h"

enum TComboBoxStyle { csDropDown, csDropDownList };

class TComboBox : public TWinControl {
  public:
    explicit TComboBox(TWinControl& parent);

    TComboBoxStyle style() const;
    void setStyle(TComboBoxStyle style);
    int itemCount() const;
    std::string item(int index) const;
    void addItem(std::string_view item);
    void setItem(int index, std::string_view item);
    void deleteItem(int index);
    void clearItems();
    // -1: nothing chosen.
    int itemIndex() const;
    void setItemIndex(int index);
    std::string text() const;
    void setText(std::string_view text);

    // Called when the user picks an item or types.
    std::function<void()> OnChange;
};
