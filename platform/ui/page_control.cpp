/*
 * Shows pages behind the tabs of a QTabWidget. A sheet adds its widget as a tab and itself to the
 * control's list, so both keep the same order and an index means the same in each.
 */
#include "platform/ui/page_control.h"

#include "platform/ui/ui_text.h"

#include <QTabWidget>

#include <algorithm>

namespace {

QTabWidget* tabs(const TPageControl& control) { return static_cast<QTabWidget*>(control.widget()); }

}  // namespace

TPageControl::TPageControl(TWinControl& parent) : TWinControl(new QTabWidget(parent.widget()), &parent, true)
{
    widget()->resize(289, 193);
}

int TPageControl::activePageIndex() const { return tabs(*this)->currentIndex(); }
void TPageControl::setActivePageIndex(int index) { tabs(*this)->setCurrentIndex(index); }

TTabSheet::TTabSheet(TPageControl& pageControl, std::string_view caption)
    : TWinControl(new QWidget(pageControl.widget()), &pageControl, false), control(pageControl)
{
    tabs(control)->addTab(widget(), toQString(caption));
    control.pages.push_back(this);
}

TTabSheet::~TTabSheet()
{
    // The sheet uses its page control here, so the control must still exist when a sheet is
    // destroyed.
    auto& pages = control.pages;
    pages.erase(std::remove(pages.begin(), pages.end(), this), pages.end());
}

// Asked of the tab widget each time, since removing an earlier page moves the later ones.
int TTabSheet::index() const { return tabs(control)->indexOf(widget()); }
std::string TTabSheet::caption() const { return fromQString(tabs(control)->tabText(index())); }
bool TTabSheet::tabVisible() const { return tabs(control)->isTabVisible(index()); }
void TTabSheet::setTabVisible(bool visible) { tabs(control)->setTabVisible(index(), visible); }
