/*
 * Puts a text on a form through a QLabel that also reports clicks. Caption and word wrap live in
 * the widget itself, while the two alignments are kept in the label and sent to the widget
 * together after each change.
 */
#include "platform/ui/label.h"

#include "platform/ui/click_widgets.h"
#include "platform/ui/ui_text.h"

#include <QLabel>

TLabel::TLabel(TWinControl& parent) : TControl(new Clickable<QLabel>(parent.widget()), &parent)
{
    // The static casts in this file rely on the widget made here.
    auto* label = static_cast<Clickable<QLabel>*>(widget());
    // Without this Qt would guess the format, and a caption holding tags could appear as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    // The widget gets the address of the member, so a handler assigned later needs no new
    // connection.
    label->onClick = &OnClick;
    label->onDblClick = &OnDblClick;
    applyAlignment();
}

std::string TLabel::caption() const { return fromQString(static_cast<QLabel*>(widget())->text()); }
void TLabel::setCaption(std::string_view caption) { static_cast<QLabel*>(widget())->setText(toQString(caption)); }

void TLabel::setAlignment(TAlignment alignment)
{
    horizontal = alignment;
    applyAlignment();
}

void TLabel::setLayout(TTextLayout layout)
{
    vertical = layout;
    applyAlignment();
}

bool TLabel::wordWrap() const { return static_cast<QLabel*>(widget())->wordWrap(); }
void TLabel::setWordWrap(bool wordWrap) { static_cast<QLabel*>(widget())->setWordWrap(wordWrap); }

void TLabel::applyAlignment()
{
    Qt::Alignment h = horizontal == taCenter ? Qt::AlignHCenter : horizontal == taRightJustify ? Qt::AlignRight : Qt::AlignLeft;
    Qt::Alignment v = vertical == tlCenter ? Qt::AlignVCenter : vertical == tlBottom ? Qt::AlignBottom : Qt::AlignTop;
    static_cast<QLabel*>(widget())->setAlignment(h | v);
}
