// A check box with its caption.
#pragma once

#include "platform/ui/controls.h"

class TCheckBox : public TWinControl {
  public:
    explicit TCheckBox(TWinControl& parent);

    std::string caption() const;
    void setCaption(std::string_view caption);
    bool checked() const;
    void setChecked(bool checked);

    // Called whenever the check changes, clicked or set.
    std::function<void()> OnClick;
};
