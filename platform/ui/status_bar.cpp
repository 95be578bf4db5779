#include "platform/ui/status_bar.h"

#include "platform/ui/ui_text.h"

#include <QLabel>
#include <QStatusBar>

TStatusBar::TStatusBar(TWinControl& parent) : TControl(new QStatusBar(parent.widget()), &parent)
{
    static_cast<QStatusBar*>(widget())->setSizeGripEnabled(false);
    widget()->resize(widget()->width(), 19);
    // The status line's own font, whatever the form's: the system's 9-point Ming font, whose 12-pixel line
    // fits the 19-pixel bar.
    setFontName("新細明體");
    setFontHeight(12);
    setAlign(alBottom);
}

int TStatusBar::addPanel(int width)
{
    auto* label = new QLabel(widget());
    label->setTextFormat(Qt::PlainText);
    label->setFixedWidth(width);
    static_cast<QStatusBar*>(widget())->addWidget(label);
    panels.push_back(label);
    return panelCount() - 1;
}

std::string TStatusBar::panelText(int index) const
{
    return index >= 0 && index < panelCount() ? fromQString(panels[index]->text()) : std::string();
}

void TStatusBar::setPanelText(int index, std::string_view text)
{
    if (index >= 0 && index < panelCount())
        panels[index]->setText(toQString(text));
}
