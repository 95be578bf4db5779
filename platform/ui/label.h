// A text on a form, shown as plain text.
#pragma once

#include "platform/ui/controls.h"

enum TTextLayout { tlTop, tlCenter, tlBottom };

class TLabel : public TControl {
  public:
    explicit TLabel(TWinControl& parent);

    std::string caption() const;
    void setCaption(std::string_view caption);
    TAlignment alignment() const { return horizontal; }
    void setAlignment(TAlignment alignment);
    TTextLayout layout() const { return vertical; }
    void setLayout(TTextLayout layout);
    bool wordWrap() const;
    void setWordWrap(bool wordWrap);

    // The widget holds the addresses of both handlers, so they must stay in place while it can
    // report clicks.
    std::function<void()> OnClick;
    std::function<void()> OnDblClick;

  private:
    // Qt keeps both directions in one value, so changing either setting sends both.
    void applyAlignment();
    TAlignment horizontal = taLeftJustify;
    TTextLayout vertical = tlTop;
};
