/*
 * Offers single radio buttons and a group box that holds its own set of them. Single buttons clear
 * their siblings themselves, while the group leaves this to a QButtonGroup. In both, the toggled
 * signal runs OnClick, whether user or program checked the button, and the clicked signal reports
 * a change by the user. A group places its buttons anew whenever an item, the column count or its
 * bounds change.
 */
#include "platform/ui/radio_group.h"

#include "platform/ui/handler_guard.h"
#include "platform/ui/ui_text.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>

namespace {

// A radio button that a click checks but never clears. The buttons exclude each other by their control's
// parent alone: Qt's own exclusion would reach the buttons of every container inside that parent too.
class RadioWidget : public QRadioButton {
  public:
    explicit RadioWidget(QWidget* parent) : QRadioButton(parent) { setAutoExclusive(false); }

  protected:
    void nextCheckState() override
    {
        // With Qt's exclusion off, a click on a checked button would otherwise clear it and leave
        // none chosen.
        if (!isChecked())
            setChecked(true);
    }
};

QRadioButton* radio(const TControl& control) { return static_cast<QRadioButton*>(control.widget()); }

// Finds the group that the constructor made as a child of the widget; no separate pointer is kept.
QButtonGroup* buttonGroup(const TRadioGroup& group) { return group.widget()->findChild<QButtonGroup*>(); }

}  // namespace

TRadioButton::TRadioButton(TWinControl& parent) : TWinControl(new RadioWidget(parent.widget()), &parent, true)
{
    widget()->resize(113, 17);
    // Qt raises toggled before clicked, so on a user's click OnClick runs before userChanged().
    QObject::connect(radio(*this), &QRadioButton::clicked, [this] { userChanged(); });
    QObject::connect(radio(*this), &QRadioButton::toggled, [this](bool on) {
        // Clearing a sibling below raises its own toggled signal, which ends here; so only the
        // newly checked button calls OnClick.
        if (!on)
            return;
        // The siblings are cleared before OnClick, so the handler finds this button as the only
        // one checked among them.
        for (TControl* sibling : this->parent()->controls())
            if (auto* other = dynamic_cast<TRadioButton*>(sibling); other && other != this)
                other->setChecked(false);
        callHandler(OnClick);
    });
}

std::string TRadioButton::caption() const { return fromQString(radio(*this)->text()); }
void TRadioButton::setCaption(std::string_view caption) { radio(*this)->setText(toQString(caption)); }
bool TRadioButton::checked() const { return radio(*this)->isChecked(); }

void TRadioButton::setChecked(bool checked) { radio(*this)->setChecked(checked); }

TRadioGroup::TRadioGroup(TWinControl& parent) : TWinControl(new QGroupBox(parent.widget()), &parent, true)
{
    widget()->resize(185, 105);
    // The widget owns the group, which is exclusive from the start.
    new QButtonGroup(widget());
}

TRadioGroup::~TRadioGroup() = default;

std::string TRadioGroup::caption() const { return fromQString(static_cast<QGroupBox*>(widget())->title()); }
void TRadioGroup::setCaption(std::string_view caption) { static_cast<QGroupBox*>(widget())->setTitle(toQString(caption)); }

void TRadioGroup::setColumns(int columns)
{
    // At least one column, as arrange() divides by this number.
    columnCount = columns < 1 ? 1 : columns;
    arrange();
}

std::string TRadioGroup::item(int index) const
{
    if (index < 0 || index >= itemCount())
        return "";
    return fromQString(static_cast<QRadioButton*>(buttons[size_t(index)])->text());
}

void TRadioGroup::addItem(std::string_view item)
{
    auto* button = new QRadioButton(toQString(item), widget());
    buttonGroup(*this)->addButton(button);
    QObject::connect(button, &QRadioButton::clicked, [this] { userChanged(); });
    QObject::connect(button, &QRadioButton::toggled, [this](bool on) {
        if (on)
            callHandler(OnClick);
    });
    // Qt keeps a child hidden when it is added to a parent already on show, until it is shown
    // itself.
    button->show();
    buttons.push_back(button);
    arrange();
}

int TRadioGroup::itemIndex() const
{
    for (size_t i = 0; i < buttons.size(); ++i)
        if (static_cast<QRadioButton*>(buttons[i])->isChecked())
            return int(i);
    return -1;
}

void TRadioGroup::setItemIndex(int index)
{
    // A valid index checks that button, and the exclusive group clears the former one. OnClick
    // runs only if the button was not checked before. Any other index, such as -1, clears all
    // buttons without calling OnClick.
    if (index >= 0 && index < itemCount()) {
        static_cast<QRadioButton*>(buttons[size_t(index)])->setChecked(true);
        return;
    }
    // An exclusive group keeps one button checked: it lets go while all are cleared.
    QButtonGroup* group = buttonGroup(*this);
    group->setExclusive(false);
    for (QWidget* button : buttons)
        static_cast<QRadioButton*>(button)->setChecked(false);
    // Switched back on, or later clicks could leave several buttons checked.
    group->setExclusive(true);
}

void TRadioGroup::setBounds(int left, int top, int width, int height)
{
    // The new size must be in place first, since arrange() reads it from the widget.
    TWinControl::setBounds(left, top, width, height);
    arrange();
}

// The items fill the columns from top to bottom, spread evenly below the caption.
void TRadioGroup::arrange()
{
    // Without items there would be no rows, and the height would be divided by zero.
    if (buttons.empty())
        return;
    // Rounded up: 7 items in 2 columns need (7 + 2 - 1) / 2 = 4 rows.
    const int rows = (itemCount() + columnCount - 1) / columnCount;
    const int captionHeight = 16;
    const int inner = widget()->width() - 16;
    const int columnWidth = inner / columnCount;
    const int rowHeight = (widget()->height() - captionHeight - 4) / rows;
    for (int i = 0; i < itemCount(); ++i) {
        // With 4 rows, item 5 goes to column 1, row 1. In a box of 185 by 105 a column is 169 / 2
        // = 84 wide and a row 85 / 4 = 21 high, so the item stands at 92, 37.
        int column = i / rows;
        int row = i % rows;
        buttons[size_t(i)]->setGeometry(8 + column * columnWidth, captionHeight + row * rowHeight, columnWidth,
                                        rowHeight < 17 ? 17 : rowHeight);
    }
}
