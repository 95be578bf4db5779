// Containers for other controls: the panel (raised by default, with a caption in its middle) and the
// group box (a frame with its caption on the top edge). Aligned children follow their size.
#pragma once

#include "platform/ui/controls.h"

enum TBevelCut { bvNone, bvLowered, bvRaised };

class TPanel : public TWinControl {
  public:
    explicit TPanel(TWinControl& parent);

    std::string caption() const;
    void setCaption(std::string_view caption);
    TBevelCut bevelOuter() const { return outer; }
    void setBevelOuter(TBevelCut bevel);
    TBevelCut bevelInner() const { return inner; }
    void setBevelInner(TBevelCut bevel);

  private:
    void applyBevels();
    TBevelCut outer = bvRaised;
    TBevelCut inner = bvNone;
};

class TGroupBox : public TWinControl {
  public:
    explicit TGroupBox(TWinControl& parent);

    std::string caption() const;
    void setCaption(std::string_view caption);
};
