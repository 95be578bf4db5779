// Pages behind tabs: the page control shows one of its tab sheets at a time; each sheet holds controls.
#pragma once

#include "platform/ui/controls.h"

#include <string>
#include <string_view>
#include <vector>

class TTabSheet;

class TPageControl : public TWinControl {
  public:
    explicit TPageControl(TWinControl& parent);

    int pageCount() const { return int(pages.size()); }
    TTabSheet& page(int index) const { return *pages[size_t(index)]; }
    // The index of the page shown.
    int activePageIndex() const;
    void setActivePageIndex(int index);

  private:
    friend class TTabSheet;
    std::vector<TTabSheet*> pages;
};

class TTabSheet : public TWinControl {
  public:
    TTabSheet(TPageControl& pageControl, std::string_view caption);
    ~TTabSheet() override;

    std::string caption() const;
    // A hidden tab cannot be chosen; its page is not shown.
    bool tabVisible() const;
    void setTabVisible(bool visible);

  private:
    int index() const;
    TPageControl& control;
};
