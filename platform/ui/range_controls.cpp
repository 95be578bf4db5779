/*
 * Wraps a Qt progress bar and builds an up-down control from two tool buttons. The progress bar
 * keeps its range and position in the Qt widget, while the up-down control holds its own number. A
 * click on an arrow passes through the guard into click, which steps the number, writes it to the
 * associated edit and then calls the handler. Text typed into the edit is read back at the next
 * click, so until then position gives the old number.
 */
#include "platform/ui/range_controls.h"

#include "platform/ui/edit.h"
#include "platform/ui/handler_guard.h"

#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>

namespace {

QProgressBar* bar(const TProgressBar& progress) { return static_cast<QProgressBar*>(progress.widget()); }

}  // namespace

TProgressBar::TProgressBar(TWinControl& parent) : TWinControl(new QProgressBar(parent.widget()), &parent, false)
{
    widget()->resize(150, 16);
    bar(*this)->setRange(0, 100);
    // A new QProgressBar starts at -1, below its minimum, so position would not begin at 0 without
    // this.
    bar(*this)->setValue(0);
    bar(*this)->setTextVisible(false);
}

int TProgressBar::min() const { return bar(*this)->minimum(); }
int TProgressBar::max() const { return bar(*this)->maximum(); }
void TProgressBar::setRange(int min, int max) { bar(*this)->setRange(min, max); }
int TProgressBar::position() const { return bar(*this)->value(); }
// QProgressBar ignores a value outside its range; clamping makes 130 in a range of 0 to 100 show
// as 100.
void TProgressBar::setPosition(int position) { bar(*this)->setValue(std::clamp(position, min(), max())); }

namespace {

QWidget* newArrows(QWidget* parent, std::function<void(bool)> clicked)
{
    auto* arrows = new QWidget(parent);
    auto* layout = new QVBoxLayout(arrows);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (bool up : {true, false}) {
        auto* button = new QToolButton(arrows);
        button->setArrowType(up ? Qt::UpArrow : Qt::DownArrow);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        button->setFocusPolicy(Qt::NoFocus);
        QObject::connect(button, &QToolButton::clicked, [clicked, up] { clicked(up); });
        layout->addWidget(button);
    }
    return arrows;
}

}  // namespace

TUpDown::TUpDown(TWinControl& parent)
    : TWinControl(newArrows(parent.widget(), [this](bool up) { guarded([this, up] { click(up); }); }), &parent, false)
{
    widget()->resize(17, 21);
}

void TUpDown::setRange(int min, int max)
{
    low = min;
    // setPosition clamps between the two, which needs low <= high, so setRange(10, 5) gives the
    // range 10 to 10.
    high = std::max(min, max);
    setPosition(value);
}

void TUpDown::setPosition(int position)
{
    value = std::clamp(position, low, high);
    showPosition();
}

void TUpDown::setAssociate(TEdit* edit)
{
    buddy = edit;
    if (!buddy)
        return;
    int arrowsWidth = width();
    // The arrows move into the strip the edit gives up: an edit at 20, 100 wide, with arrows of 17
    // shrinks to 83, and the arrows start at 103.
    buddy->setWidth(std::max(buddy->width() - arrowsWidth, 0));
    setBounds(buddy->left() + buddy->width(), buddy->top(), arrowsWidth, buddy->height());
    showPosition();
}

void TUpDown::click(bool up)
{
    if (buddy) {  // a number typed into the edit counts
        std::string text = buddy->text();
        int typed = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), typed);
        // The whole text must be a number: "12" replaces the held value, while "12a" or an empty
        // edit leaves it.
        if (error == std::errc() && end == text.data() + text.size())
            value = std::clamp(typed, low, high);
    }
    int next = value + (up ? step : -step);
    // Wrapping lands on the far end itself, without carrying the excess: at 98 with step 5 and a
    // maximum of 100, up gives the minimum, or 100 when not wrapping.
    if (next > high)
        next = wraps ? low : high;
    else if (next < low)
        next = wraps ? high : low;
    value = next;
    showPosition();
    if (OnClick)
        OnClick();
}

void TUpDown::showPosition()
{
    if (buddy)
        buddy->setText(std::to_string(value));
}
