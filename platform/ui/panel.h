// A raised container for other controls; aligned children follow its size.
#pragma once

#include "controls.h"

class TPanel : public TWinControl {
  public:
    explicit TPanel(TWinControl& parent);
};
