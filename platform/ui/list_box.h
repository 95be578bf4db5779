// Lists of texts: the list box and the list with a check box before each item.
#pragma once

#include "platform/ui/controls.h"

class TListBox : public TWinControl {
  public:
    explicit TListBox(TWinControl& parent);

    int itemCount() const;
    std::string item(int index) const;
    void addItem(std::string_view item);
    void clearItems();
    // -1: nothing chosen.
    int itemIndex() const;
    void setItemIndex(int index);
    int itemHeight() const { return lineHeight; }
    void setItemHeight(int height);

    // The user chose an item (click or keys), and a double click on an item.
    std::function<void()> OnClick;
    std::function<void()> OnDblClick;

  private:
    int lineHeight = 16;
};

class TCheckListBox : public TListBox {
  public:
    explicit TCheckListBox(TWinControl& parent);

    bool checked(int index) const;
    void setChecked(int index, bool checked);
    // The user ticked or cleared an item.
    std::function<void()> OnClickCheck;

  private:
    bool settingCheck = false;
};
