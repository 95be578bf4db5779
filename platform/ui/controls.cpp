#include "controls.h"

#include "ui_text.h"

#include <QPalette>
#include <QVariant>

#include <algorithm>

namespace {

const char controlProperty[] = "sudoraControl";

}  // namespace

TControl::TControl(QWidget* widget, TWinControl* parent) : qtWidget(widget), parentControl(parent)
{
    widget->setProperty(controlProperty, QVariant::fromValue(static_cast<void*>(this)));
    if (parent)
        parent->children.push_back(this);
}

TControl::~TControl()
{
    if (parentControl) {
        auto& siblings = parentControl->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    delete qtWidget.data();
}

TControl* TControl::of(const QObject* widget)
{
    if (!widget)
        return nullptr;
    return static_cast<TControl*>(widget->property(controlProperty).value<void*>());
}

int TControl::left() const { return qtWidget->x(); }
int TControl::top() const { return qtWidget->y(); }
int TControl::width() const { return qtWidget->width(); }
int TControl::height() const { return qtWidget->height(); }
void TControl::setLeft(int left) { setBounds(left, top(), width(), height()); }
void TControl::setTop(int top) { setBounds(left(), top, width(), height()); }
void TControl::setWidth(int width) { setBounds(left(), top(), width, height()); }
void TControl::setHeight(int height) { setBounds(left(), top(), width(), height); }

void TControl::setBounds(int left, int top, int width, int height)
{
    qtWidget->setGeometry(left, top, width, height);
    if (alignment != alNone && parentControl)
        parentControl->realign();
    if (auto* container = dynamic_cast<TWinControl*>(this))
        container->realign();  // a hidden widget gets its resize event only when shown
}

bool TControl::visible() const { return !qtWidget->isHidden(); }

void TControl::setVisible(bool visible)
{
    qtWidget->setVisible(visible);
    if (alignment != alNone && parentControl)
        parentControl->realign();
}

bool TControl::enabled() const { return qtWidget->isEnabled(); }
void TControl::setEnabled(bool enabled) { qtWidget->setEnabled(enabled); }

void TControl::setAlign(TAlign align)
{
    alignment = align;
    if (parentControl)
        parentControl->realign();
}

void TControl::setFontName(std::string_view name)
{
    ownFont.setFamily(toQString(name));
    qtWidget->setFont(ownFont);
}

void TControl::setFontHeight(int pixels)
{
    ownFont.setPixelSize(pixels);
    qtWidget->setFont(ownFont);
}

void TControl::setFontBold(bool bold)
{
    ownFont.setBold(bold);
    qtWidget->setFont(ownFont);
}

void TControl::setFontColor(TColor color)
{
    QColor rgb(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
    QPalette palette = qtWidget->palette();
    palette.setColor(QPalette::WindowText, rgb);
    palette.setColor(QPalette::Text, rgb);
    palette.setColor(QPalette::ButtonText, rgb);
    qtWidget->setPalette(palette);
}

int TControl::fontHeight() const { return qtWidget->font().pixelSize(); }
bool TControl::fontBold() const { return qtWidget->font().bold(); }

TWinControl::TWinControl(QWidget* widget, TWinControl* parent, bool tabStop) : TControl(widget, parent), stops(tabStop)
{
    widget->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::NoFocus);
    if (parent)
        parent->tabControls.push_back(this);
}

TWinControl::~TWinControl()
{
    if (TWinControl* owner = parent()) {
        auto& list = owner->tabControls;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

int TWinControl::tabOrder() const
{
    if (!parent())
        return -1;
    const auto& list = parent()->tabControls;
    return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

void TWinControl::setTabOrder(int order)
{
    if (!parent())
        return;
    auto& list = parent()->tabControls;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    order = std::clamp(order, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + order, this);
}

bool TWinControl::canFocus() const
{
    if (!stops)
        return false;
    for (const TControl* control = this; control; control = control->parent())
        if (!control->enabled() || (control->parent() && !control->visible()))
            return false;
    return true;
}

void TWinControl::setFocus() { widget()->setFocus(Qt::OtherFocusReason); }

bool TWinControl::focused() const
{
    for (QWidget* w = widget()->window()->focusWidget(); w; w = w->parentWidget())
        if (TControl* control = TControl::of(w))
            return control == this;
    return false;
}

void TWinControl::realign()
{
    QRect free = widget()->contentsRect();
    for (TAlign side : {alTop, alBottom, alLeft, alRight, alClient}) {
        for (TControl* child : children) {
            if (child->align() != side || !child->visible())
                continue;
            QWidget* w = child->widget();
            switch (side) {
            case alTop:
                w->setGeometry(free.left(), free.top(), free.width(), w->height());
                free.setTop(free.top() + w->height());
                break;
            case alBottom:
                w->setGeometry(free.left(), free.bottom() + 1 - w->height(), free.width(), w->height());
                free.setBottom(free.bottom() - w->height());
                break;
            case alLeft:
                w->setGeometry(free.left(), free.top(), w->width(), free.height());
                free.setLeft(free.left() + w->width());
                break;
            case alRight:
                w->setGeometry(free.right() + 1 - w->width(), free.top(), w->width(), free.height());
                free.setRight(free.right() - w->width());
                break;
            default:
                w->setGeometry(free);
                break;
            }
        }
    }
}
