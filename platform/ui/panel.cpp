#include "panel.h"

#include <QFrame>

namespace {

class PanelWidget : public QFrame {
  public:
    explicit PanelWidget(QWidget* parent) : QFrame(parent)
    {
        setFrameStyle(QFrame::Panel | QFrame::Raised);
        setLineWidth(1);
    }

  protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QFrame::resizeEvent(event);
        if (auto* panel = dynamic_cast<TWinControl*>(TControl::of(this)))
            panel->realign();
    }
};

}  // namespace

TPanel::TPanel(TWinControl& parent) : TWinControl(new PanelWidget(parent.widget()), &parent, false)
{
    widget()->resize(185, 41);
}
