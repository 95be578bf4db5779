/*
 * Wraps a QCheckBox and splits its two signals: one reports a changed check to OnClick, the other
 * reports a user's click to userChanged.
 */
#include "platform/ui/check_box.h"

#include "platform/ui/handler_guard.h"
#include "platform/ui/ui_text.h"

#include <QCheckBox>

namespace {

QCheckBox* checkBox(const TCheckBox& box) { return static_cast<QCheckBox*>(box.widget()); }

}  // namespace

TCheckBox::TCheckBox(TWinControl& parent) : TWinControl(new QCheckBox(parent.widget()), &parent, true)
{
    widget()->resize(97, 17);
    // toggled also fires when setChecked alters the state, but not when it sets the value already
    // there. On a user's click Qt emits it before clicked, so OnClick runs ahead of userChanged.
    QObject::connect(checkBox(*this), &QCheckBox::toggled, [this] { callHandler(OnClick); });
    QObject::connect(checkBox(*this), &QCheckBox::clicked, [this] { userChanged(); });
}

std::string TCheckBox::caption() const { return fromQString(checkBox(*this)->text()); }
void TCheckBox::setCaption(std::string_view caption) { checkBox(*this)->setText(toQString(caption)); }
bool TCheckBox::checked() const { return checkBox(*this)->isChecked(); }
void TCheckBox::setChecked(bool checked) { checkBox(*this)->setChecked(checked); }
