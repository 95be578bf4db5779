/*
 * Wraps a QPushButton whose click runs either the bound action or OnClick. The action pushes its
 * caption, enabled and visible state into the button, and whichever of the two is destroyed first
 * drops the link.
 */
#include "platform/ui/button.h"

#include "platform/ui/handler_guard.h"
#include "platform/ui/ui_text.h"

#include <QPushButton>

namespace {

QPushButton* pushButton(const TButton& button) { return static_cast<QPushButton*>(button.widget()); }

}  // namespace

TButton::TButton(TWinControl& parent) : TWinControl(new QPushButton(parent.widget()), &parent, true)
{
    widget()->resize(75, 25);
    QObject::connect(pushButton(*this), &QPushButton::clicked, [this] { guarded([this] { clicked(); }); });
}

TButton::~TButton()
{
    if (bound)
        bound->unlink(this);
}

std::string TButton::caption() const { return fromQString(pushButton(*this)->text()); }
void TButton::setCaption(std::string_view caption) { pushButton(*this)->setText(toQString(caption)); }

void TButton::setAction(TAction* action)
{
    if (bound)
        bound->unlink(this);
    // Must be set before link, which calls actionChanged at once, and that reads bound. After a
    // null action the button keeps the caption and state it last showed.
    bound = action;
    if (bound)
        bound->link(this);
}

void TButton::click() { pushButton(*this)->click(); }

void TButton::clicked()
{
    // A bound action shuts out OnClick even when its execute does nothing.
    if (bound)
        bound->execute();
    else if (OnClick)
        OnClick();
}

void TButton::actionChanged()
{
    setCaption(bound->caption());
    setEnabled(bound->enabled());
    setVisible(bound->visible());
}
