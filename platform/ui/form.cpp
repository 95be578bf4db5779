#include "platform/ui/form.h"

#include "platform/ui/actions.h"
#include "platform/ui/handler_guard.h"
#include "platform/ui/modal_script.h"
#include "platform/ui/ui_application.h"
#include "platform/ui/ui_text.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QMoveEvent>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <vector>

namespace {

constexpr int captionHeight = 23;

// The forms running modally, the outermost first, and the number of each run.
std::vector<TForm*> modalRuns;
std::vector<long> modalRunNumbers;
long modalRunsStarted = 0;
// Set by endModalRuns until the last of the runs it ended has returned.
bool modalRunsEnding = false;

}  // namespace

// The Qt window of a form; it leaves Enter and Esc to the form's own key handling.
class FormWidget : public QDialog {
  public:
    FormWidget(TForm& form, QWidget* owner) : QDialog(owner), form(form) {}

  protected:
    void keyPressEvent(QKeyEvent* event) override { QWidget::keyPressEvent(event); }
    void showEvent(QShowEvent* event) override
    {
        QDialog::showEvent(event);
        if (!event->spontaneous())
            form.shown();
    }
    void closeEvent(QCloseEvent* event) override
    {
        if (form.inModalRun) {
            event->ignore();
            form.setModalResult(mrCancel);
        } else if (!form.closeAllowed()) {
            event->ignore();
        } else {
            QDialog::closeEvent(event);
            form.closing();
        }
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QDialog::resizeEvent(event);
        form.resized();
    }
    // The window system may place a window (or take it) where its caption is off the screen.
    void moveEvent(QMoveEvent* event) override
    {
        QDialog::moveEvent(event);
        form.keepOnScreen(false);
    }

  private:
    TForm& form;
};

namespace {

QWidget* newFormWidget(TForm& form, TForm* owner)
{
    ensureUiApplication();
    return new FormWidget(form, owner ? owner->widget() : nullptr);
}

}  // namespace

TForm::TForm(TForm* owner) : TWinControl(newFormWidget(*this, owner), nullptr, true), ownerForm(owner)
{
    hostForm = this;
    static bool tracking = false;
    if (!tracking) {
        tracking = true;
        QObject::connect(qApp, &QApplication::focusChanged, [](QWidget*, QWidget* now) { focusMoved(now); });
    }
    setBorderStyle(bsSizeable);
}

TForm::~TForm()
{
    for (TActionList* list : lists)
        list->owner = nullptr;
}

FormWidget* TForm::dialog() const { return static_cast<FormWidget*>(widget()); }

std::string TForm::caption() const { return fromQString(widget()->windowTitle()); }
void TForm::setCaption(std::string_view caption) { widget()->setWindowTitle(toQString(caption)); }

void TForm::setBorderStyle(TFormBorderStyle style)
{
    border = style;
    if (style == bsDialog) {
        widget()->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        widget()->setFixedSize(widget()->size());
    } else if (style == bsNone) {
        widget()->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    } else {
        widget()->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                 Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
        widget()->setMinimumSize(0, 0);
        widget()->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}

TWindowState TForm::windowState() const
{
    Qt::WindowStates state = widget()->windowState();
    return state & Qt::WindowMinimized ? wsMinimized : state & Qt::WindowMaximized ? wsMaximized : wsNormal;
}

void TForm::setWindowState(TWindowState state)
{
    designedMaximized = state == wsMaximized;
    widget()->setWindowState(state == wsMaximized   ? Qt::WindowMaximized
                             : state == wsMinimized ? Qt::WindowMinimized
                                                    : Qt::WindowNoState);
}

void TForm::readyToShow()
{
    // A window made to fill the screen fills it each time it opens, however the last opening ended.
    if (designedMaximized && !(widget()->windowState() & Qt::WindowMaximized))
        widget()->setWindowState(Qt::WindowMaximized);
    // On top of the windows made after it, where no window system raises it.
    widget()->raise();
}

int TForm::frameWidth() const { return border == bsNone ? 0 : border == bsDialog ? 3 : 4; }
int TForm::frameHeight() const { return border == bsNone ? 0 : frameWidth() * 2 + captionHeight; }

int TForm::width() const { return clientWidth() + 2 * frameWidth(); }
int TForm::height() const { return clientHeight() + frameHeight(); }
int TForm::clientWidth() const { return widget()->width(); }
int TForm::clientHeight() const { return widget()->height(); }

void TForm::setBounds(int left, int top, int width, int height)
{
    widget()->move(left, top);
    int w = std::max(width - 2 * frameWidth(), 0);
    int h = std::max(height - frameHeight(), 0);
    if (border == bsDialog)
        widget()->setFixedSize(w, h);
    else
        widget()->resize(w, h);
    realign();  // a hidden window gets its resize event only when shown
}

void TForm::setClientWidth(int width) { setBounds(left(), top(), width + 2 * frameWidth(), height()); }
void TForm::setClientHeight(int height) { setBounds(left(), top(), width(), height + frameHeight()); }

TWinControl* TForm::activeControl() const
{
    for (QWidget* w = widget()->focusWidget(); w; w = w->parentWidget())
        if (auto* control = dynamic_cast<TWinControl*>(TControl::of(w)))
            return control == this ? nullptr : control;
    return firstFocus;
}

void TForm::setActiveControl(TWinControl* control)
{
    firstFocus = control;
    if (control && widget()->isVisible())
        control->setFocus();
}

namespace {

// The first control in tab order that can take the focus, looking into containers.
TWinControl* firstInTabOrder(const TWinControl& parent)
{
    for (TWinControl* child : parent.tabList()) {
        if (child->canFocus())
            return child;
        if (child->visible() && child->enabled())
            if (TWinControl* inner = firstInTabOrder(*child))
                return inner;
    }
    return nullptr;
}

void chainTabOrder(const TWinControl& parent, QWidget*& previous)
{
    for (TWinControl* child : parent.tabList()) {
        if (previous)
            QWidget::setTabOrder(previous, child->widget());
        previous = child->widget();
        chainTabOrder(*child, previous);
    }
}

// Every control in tab order, looking into containers.
void flatTabOrder(const TWinControl& parent, std::vector<TWinControl*>& order)
{
    for (TWinControl* child : parent.tabList()) {
        order.push_back(child);
        flatTabOrder(*child, order);
    }
}

// The innermost control of a widget that can hold the focus.
TWinControl* focusControl(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* control = dynamic_cast<TWinControl*>(TControl::of(w)))
            return control;
    return nullptr;
}

}  // namespace

void TForm::focusMoved(QWidget* now)
{
    TWinControl* control = focusControl(now);
    if (!control || !control->form() || control == control->form())
        return;
    TForm* form = control->form();
    if (form->entered == control)
        return;
    auto* left = dynamic_cast<TWinControl*>(form->entered);
    form->entered = control;
    if (left)
        callHandler(left->OnExit);
    callHandler(control->OnEnter);
}

void TForm::selectNext(TWinControl& current)
{
    std::vector<TWinControl*> order;
    flatTabOrder(*this, order);
    auto at = std::find(order.begin(), order.end(), &current);
    if (at == order.end())
        return;
    size_t from = size_t(at - order.begin());
    for (size_t step = 1; step < order.size(); ++step) {
        TWinControl* next = order[(from + step) % order.size()];
        if (next->canFocus()) {
            next->setFocus();
            return;
        }
    }
}

void TForm::applyTabOrder()
{
    QWidget* previous = nullptr;
    chainTabOrder(*this, previous);
}

void TForm::place()
{
    // The window system places a maximised window: moved, it would no longer be maximised but keep the
    // size of the screen.
    if (widget()->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    QRect area;
    if (placement == poScreenCenter && QGuiApplication::primaryScreen())
        area = QGuiApplication::primaryScreen()->geometry();
    else if (placement == poOwnerFormCenter && ownerForm)
        area = QRect(ownerForm->left(), ownerForm->top(), ownerForm->width(), ownerForm->height());
    else
        return;
    widget()->move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

void TForm::keepOnScreen(bool whole)
{
    QWidget* w = widget();
    QScreen* screen = w->screen();
    if (keepingOnScreen || !screen || !w->isVisible() || border == bsNone ||
        (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        return;
    TRect outer = outerGeometry();
    QRect frame(outer.left, outer.top, outer.width(), outer.height());
    QRect area = screen->availableGeometry();
    int left, top;
    if (whole) {
        left = std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() + 1 - frame.width()));
        top = std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() + 1 - frame.height()));
    } else {
        // Enough of the caption to take the window by it.
        const int grip = std::min(100, frame.width());
        left = std::clamp(frame.left(), area.left() + grip - frame.width(), area.right() + 1 - grip);
        top = std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() + 1 - captionHeight));
    }
    if (left == frame.left() && top == frame.top())
        return;
    keepingOnScreen = true;
    w->move(w->pos() + QPoint(left - frame.left(), top - frame.top()));
    keepingOnScreen = false;
}

TRect TForm::outerGeometry() const
{
    QWidget* w = widget();
    QRect frame = w->frameGeometry();
    QRect client = w->geometry();
    // Until the window system has put a caption above the window (or where none does), the frame it will
    // get is taken as ours.
    if (border != bsNone && client.top() - frame.top() < captionHeight / 2)
        frame = client.adjusted(-frameWidth(), frameWidth() - frameHeight(), frameWidth(), frameWidth());
    return TRect{frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height()};
}

void TForm::shown()
{
    // Shown again (a dialog after its error, a list reopened), a window keeps the place it had: placed
    // anew, it would move by the frame the window system has added since. The focus goes back to the
    // control that had it.
    auto* before = placed ? dynamic_cast<TWinControl*>(entered) : nullptr;
    if (!placed) {
        place();
        placed = true;
    }
    keepOnScreen(true);
    applyTabOrder();
    focusedOnShow = nullptr;
    inOnShow = true;
    callHandler(OnShow);
    inOnShow = false;
    TWinControl* first = focusedOnShow && focusedOnShow->canFocus() ? focusedOnShow
                         : before && before->canFocus()              ? before
                         : firstFocus && firstFocus->canFocus()      ? firstFocus
                                                                     : firstInTabOrder(*this);
    if (first)
        first->setFocus();
}

bool TForm::closeAllowed()
{
    bool allowed = true;
    if (OnCloseQuery && !modalRunsEnding)
        guarded([&] { allowed = OnCloseQuery(); });
    return allowed;
}

void TForm::closing() { callHandler(OnClose); }

void TForm::resized()
{
    realign();
    callHandler(OnResize);
}

int TForm::showModal()
{
    if (modalRunsEnding) {
        result = mrCancel;
        return result;
    }
    result = mrNone;
    inModalRun = true;
    modalRuns.push_back(this);
    modalRunNumbers.push_back(++modalRunsStarted);
    struct RunEnd {
        TForm& form;
        ~RunEnd()
        {
            form.scripted = false;
            form.inModalRun = false;
            auto at = std::find(modalRuns.begin(), modalRuns.end(), &form);
            if (at != modalRuns.end()) {
                modalRunNumbers.erase(modalRunNumbers.begin() + (at - modalRuns.begin()));
                modalRuns.erase(at);
            }
            if (modalRuns.empty())
                modalRunsEnding = false;
        }
    } runEnd{*this};
    QPointer<QWidget> before = QApplication::activeWindow();
    readyToShow();
    if (TModalScript script = takeModalScript()) {
        scripted = true;
        widget()->show();
        QCoreApplication::processEvents();  // the window becomes active and its first control takes the focus
        script(*this);
        if (result == mrNone)
            result = mrCancel;
        widget()->hide();
    } else {
        dialog()->exec();
    }
    // As the window system should when a dialog goes: the window under it is active again, with the focus
    // where it was or where the caller puts it next (the field of an error).
    if (before && before->isVisible() && before != widget()) {
        before->activateWindow();
        QCoreApplication::processEvents();
    }
    inModalRun = false;
    closing();
    return result;
}

void TForm::setModalResult(int modalResult)
{
    if (modalResult == mrCancel && inModalRun && result != mrCancel && !closeAllowed())
        return;
    result = modalResult;
    if (modalResult != mrNone && inModalRun && !scripted)
        dialog()->done(modalResult);
}

void TForm::show()
{
    readyToShow();
    widget()->show();
}

void endModalRuns()
{
    if (modalRuns.empty())
        return;
    modalRunsEnding = true;
    std::vector<TForm*> running = modalRuns;
    for (auto form = running.rbegin(); form != running.rend(); ++form)
        (*form)->setModalResult(mrCancel);
}

void TForm::close()
{
    if (inModalRun) {
        setModalResult(mrCancel);
    } else if (widget()->isVisible() && closeAllowed()) {
        widget()->hide();
        closing();
    }
}

bool TForm::isShortCut(TShortCut shortCut)
{
    for (TActionList* list : lists)
        if (list->isShortCut(shortCut))
            return true;
    return false;
}

long innermostModalRun() { return modalRunNumbers.empty() ? 0 : modalRunNumbers.back(); }

int screenWidth()
{
    ensureUiApplication();
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().width() : 0;
}

int screenHeight()
{
    ensureUiApplication();
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() : 0;
}

namespace {

int hourGlasses = 0;

}  // namespace

THourGlass::THourGlass()
{
    ensureUiApplication();
    if (hourGlasses++ == 0)
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

THourGlass::~THourGlass()
{
    if (--hourGlasses == 0)
        QApplication::restoreOverrideCursor();
}

bool hourGlassShown() { return hourGlasses > 0; }
