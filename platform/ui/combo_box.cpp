/*
 * Wraps a QComboBox, whose editable flag stands for the style. Picking an item and typing arrive
 * through separate Qt signals, and both call userChanged and then OnChange. Changes made by code
 * go straight to the Qt box and do not call OnChange.
 */
#include "platform/ui/combo_box.h"

#include "platform/ui/handler_guard.h"
#include "platform/ui/ui_text.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

QComboBox* comboBox(const TComboBox& box) { return static_cast<QComboBox*>(box.widget()); }

}  // namespace

TComboBox::TComboBox(TWinControl& parent) : TWinControl(new QComboBox(parent.widget()), &parent, true)
{
    widget()->resize(145, 21);
    // activated fires only for a user's choice, unlike Qt's signals for a changed index, so
    // setItemIndex stays silent.
    QObject::connect(comboBox(*this), &QComboBox::activated, [this] {
        userChanged();
        callHandler(OnChange);
    });
    // A new QComboBox is not editable, so this call does switch it and connects the line edit.
    setStyle(csDropDown);
}

TComboBoxStyle TComboBox::style() const { return comboBox(*this)->isEditable() ? csDropDown : csDropDownList; }

void TComboBox::setStyle(TComboBoxStyle style)
{
    QComboBox* box = comboBox(*this);
    // Leaving here when the style stays the same keeps the line edit from being connected twice,
    // which would call OnChange twice per keystroke.
    if (box->isEditable() == (style == csDropDown))
        return;
    box->setEditable(style == csDropDown);
    // Qt makes a new line edit on each switch to editable and deletes it on the way back, so the
    // connection is made anew here.
    if (QLineEdit* edit = box->lineEdit())
        QObject::connect(edit, &QLineEdit::textEdited, [this] {
            userChanged();
            callHandler(OnChange);
        });
}

int TComboBox::itemCount() const { return comboBox(*this)->count(); }
std::string TComboBox::item(int index) const { return fromQString(comboBox(*this)->itemText(index)); }
void TComboBox::addItem(std::string_view item) { comboBox(*this)->addItem(toQString(item)); }
void TComboBox::setItem(int index, std::string_view item) { comboBox(*this)->setItemText(index, toQString(item)); }
void TComboBox::deleteItem(int index) { comboBox(*this)->removeItem(index); }
void TComboBox::clearItems() { comboBox(*this)->clear(); }
int TComboBox::itemIndex() const { return comboBox(*this)->currentIndex(); }
void TComboBox::setItemIndex(int index) { comboBox(*this)->setCurrentIndex(index); }
std::string TComboBox::text() const { return fromQString(comboBox(*this)->currentText()); }

void TComboBox::setText(std::string_view text)
{
    QComboBox* box = comboBox(*this);
    // A plain list can only show one of its items; for a text it does not have, findText gives -1
    // and the choice is cleared.
    if (box->isEditable())
        box->setEditText(toQString(text));
    else
        box->setCurrentIndex(box->findText(toQString(text)));
}
