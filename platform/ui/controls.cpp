/*
 * Wraps Qt widgets in controls that form a tree: construction enters a control in its parent's
 * child list and its form's list, and destruction takes it out again before deleting the widget.
 * Changes to the bounds, visibility or alignment of an aligned control lead to realign on the
 * parent, which hands out its area strip by strip. Colours and fonts set here are remembered apart
 * from what Qt shows, so that attributes left unset can follow the parent. A property on the
 * widget leads back from Qt to the control.
 */
#include "platform/ui/controls.h"

#include "platform/ui/form.h"
#include "platform/ui/menus.h"
#include "platform/ui/ui_text.h"

#include <QPalette>
#include <QVariant>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace {

const char controlProperty[] = "sudoraControl";

}  // namespace

TControl::TControl(QWidget* widget, TWinControl* parent)
    : qtWidget(widget), parentControl(parent), hostForm(parent ? parent->hostForm : nullptr)
{
    // of() casts the void pointer straight back to TControl*, so it has to be stored from a
    // TControl*, as this is here.
    widget->setProperty(controlProperty, QVariant::fromValue(static_cast<void*>(this)));
    if (parent)
        parent->children.push_back(this);
    if (hostForm)
        hostForm->everyControl.push_back(this);
}

TControl::~TControl()
{
    if (parentControl) {
        auto& siblings = parentControl->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    // A form can be its own hostForm. The derived part that holds everyControl is then already
    // destroyed when this base destructor runs, so the list must not be touched.
    if (hostForm && hostForm != this) {
        auto& all = hostForm->everyControl;
        all.erase(std::remove(all.begin(), all.end(), this), all.end());
        if (hostForm->entered == this)
            hostForm->entered = nullptr;
    }
    // The QPointer is null if Qt has already deleted the widget along with its parent widget, and
    // deleting null does nothing.
    delete qtWidget.data();
}

void TControl::userChanged()
{
    if (hostForm)
        hostForm->setTypedChanges(true);
}

TControl* TControl::of(const QObject* widget)
{
    if (!widget)
        return nullptr;
    // A widget without the property yields an empty variant, whose pointer value is null.
    return static_cast<TControl*>(widget->property(controlProperty).value<void*>());
}

// Uses the run-time type, so a derived control reports its own class. Qualifiers are cut at the
// last "::", so "ui::TPanel" gives "TPanel"; if demangling fails, the mangled name takes its
// place.
std::string TControl::className() const
{
    const char* mangled = typeid(*this).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    std::size_t scope = name.rfind("::");
    return scope == std::string::npos ? name : name.substr(scope + 2);
}

int TControl::left() const { return qtWidget->x(); }
int TControl::top() const { return qtWidget->y(); }
int TControl::width() const { return qtWidget->width(); }
int TControl::height() const { return qtWidget->height(); }
void TControl::setLeft(int left) { setBounds(left, top(), width(), height()); }
void TControl::setTop(int top) { setBounds(left(), top, width(), height()); }
void TControl::setWidth(int width) { setBounds(left(), top(), width, height()); }
void TControl::setHeight(int height) { setBounds(left(), top(), width(), height); }

// The single-value setters come through here, so an override sees them too. For an aligned control
// the parent's realign then has the last word: one with alTop keeps the height given, but its
// left, top and width are set again.
void TControl::setBounds(int left, int top, int width, int height)
{
    qtWidget->setGeometry(left, top, width, height);
    if (alignment != alNone && parentControl)
        parentControl->realign();
    if (auto* container = dynamic_cast<TWinControl*>(this))
        container->realign();  // a hidden widget gets its resize event only when shown
}

// Asks for the control's own hidden flag, not QWidget::isVisible, which is false for everything on
// a form not yet shown and would make realign skip those controls.
bool TControl::visible() const { return !qtWidget->isHidden(); }

void TControl::setVisible(bool visible)
{
    qtWidget->setVisible(visible);
    if (alignment != alNone && parentControl)
        parentControl->realign();
}

void TControl::bringToFront() { qtWidget->raise(); }

bool TControl::enabled() const { return qtWidget->isEnabled(); }
void TControl::setEnabled(bool enabled) { qtWidget->setEnabled(enabled); }

void TControl::setAlign(TAlign align)
{
    alignment = align;
    if (parentControl)
        parentControl->realign();
}

void TControl::setColor(TColor color)
{
    backColor = color;
    ownBackColor = true;
    applyColors();
}

// Starts from the widget's present palette and replaces just the roles whose colour was set here.
// A colour from setDefaultColor leaves ownBackColor false and so is not painted.
void TControl::applyColors()
{
    QPalette palette = qtWidget->palette();
    if (ownBackColor) {
        palette.setColor(qtWidget->backgroundRole(), toQColor(backColor));
        qtWidget->setAutoFillBackground(true);
    }
    if (ownTextColor) {
        QColor text = toQColor(textColor);
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(role, text);
    }
    qtWidget->setPalette(palette);
}

TFont TControl::font() const
{
    TFont font = fromQFont(qtWidget->font());
    font.color = fontColor();
    font.logFont = ownLogFont;
    return font;
}

void TControl::setFont(const TFont& font)
{
    ownFont = toQFont(font);
    ownLogFont = font.logFont;
    qtWidget->setFont(ownFont);
    setFontColor(font.color);
}

void TControl::setFontName(std::string_view name)
{
    // ownFont records just the attributes set on this control; Qt fills in the others from the
    // parent widget, which is why the widget's resolved font is not used as the starting point.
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
    textColor = color;
    ownTextColor = true;
    applyColors();
}

int TControl::fontHeight() const { return font().height; }
bool TControl::fontBold() const { return qtWidget->font().bold(); }

TColor TControl::fontColor() const
{
    // Climbs the parents to the nearest control with a text colour of its own; if the top is
    // reached without one, the result is clWindowText.
    if (ownTextColor)
        return textColor;
    return parentControl ? parentControl->fontColor() : clWindowText;
}

std::string TControl::hint() const { return fromQString(qtWidget->toolTip()); }
void TControl::setHint(std::string_view hint) { qtWidget->setToolTip(toQString(hint)); }

void TControl::setPopupMenu(TPopupMenu* popupMenu)
{
    if (!menu && popupMenu) {
        qtWidget->setContextMenuPolicy(Qt::CustomContextMenu);
        // The handler reads menu when the click comes, so changing from one menu to another needs
        // no new connection, and a null menu opens nothing.
        QObject::connect(qtWidget, &QWidget::customContextMenuRequested, [this](const QPoint& at) {
            if (menu)
                menu->popup(qtWidget->mapToGlobal(at));
        });
    }
    menu = popupMenu;
}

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
    // The limit is taken after the control has left the list. With A, B, C, moving A to 5 leaves
    // two entries, clamps 5 to 2 and gives B, C, A.
    order = std::clamp(order, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + order, this);
}

bool TWinControl::canFocus() const
{
    if (!stops)
        return false;
    // A disabled or hidden ancestor rules out the focus as well. The visibility of a control
    // without a parent is not asked, so a form that is still hidden does not rule out its
    // controls.
    for (const TControl* control = this; control; control = control->parent())
        if (!control->enabled() || (control->parent() && !control->visible()))
            return false;
    return true;
}

void TWinControl::setFocus()
{
    if (TForm* host = form(); host && host->inOnShow)
        host->focusedOnShow = this;
    widget()->setFocus(Qt::OtherFocusReason);
}

bool TWinControl::focused() const
{
    // Climbs from the window's focus widget to the nearest one that has a control, so an inner
    // widget of a compound control counts as that control. The search ends there: a panel is not
    // focused when a control on it is.
    for (QWidget* w = widget()->window()->focusWidget(); w; w = w->parentWidget())
        if (TControl* control = TControl::of(w))
            return control == this;
    return false;
}

// Sides are served in the order top, bottom, left, right, client, and within a side in order of
// creation. In an area of 200 by 100, a top control 20 high, a bottom one 10 high and a left one
// 50 wide leave the client 150 by 70 at (50, 20). Client controls share the same remaining
// rectangle.
void TWinControl::realign()
{
    QRect free = widget()->contentsRect();
    for (TAlign side : {alTop, alBottom, alLeft, alRight, alClient}) {
        for (TControl* child : children) {
            if (child->align() != side || !child->visible())
                continue;
            // Moves the widget directly: setBounds on an aligned child would call this realign
            // again without end.
            QWidget* w = child->widget();
            switch (side) {
            case alTop:
                w->setGeometry(free.left(), free.top(), free.width(), w->height());
                free.setTop(free.top() + w->height());
                break;
            case alBottom:
                // QRect::bottom() is the last row inside the rectangle, hence the 1 added; right()
                // works the same way below.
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
