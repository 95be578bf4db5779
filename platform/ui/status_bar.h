// The status line at the bottom of a form, made of panels of fixed width.
#pragma once

#include "platform/ui/controls.h"

class QLabel;

class TStatusBar : public TControl {
  public:
    explicit TStatusBar(TWinControl& parent);

    // Adds a panel; returns its index.
    int addPanel(int width);
    int panelCount() const { return static_cast<int>(panels.size()); }
    std::string panelText(int index) const;
    void setPanelText(int index, std::string_view text);

  private:
    std::vector<QLabel*> panels;
};
