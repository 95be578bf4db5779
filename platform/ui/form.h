// A window of the program. Forms run modally (showModal answers a modal result) or stay open beside
// the others (show). The client area holds the controls at pixel positions.
#pragma once

#include "platform/ui/controls.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TActionList;
class FormWidget;

enum : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };

// bsNone: no frame and no caption (a window for a second screen).
enum TFormBorderStyle { bsSizeable, bsDialog, bsNone };
enum TPosition { poDesigned, poScreenCenter, poOwnerFormCenter };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };

class TForm : public TWinControl {
  public:
    explicit TForm(TForm* owner = nullptr);
    ~TForm() override;

    TForm* owner() const { return ownerForm; }

    std::string caption() const;
    void setCaption(std::string_view caption);
    TFormBorderStyle borderStyle() const { return border; }
    void setBorderStyle(TFormBorderStyle style);
    TPosition position() const { return placement; }
    void setPosition(TPosition position) { placement = position; }
    TWindowState windowState() const;
    void setWindowState(TWindowState state);

    // Width and height are those of the whole window, frame and caption included.
    int width() const override;
    int height() const override;
    void setBounds(int left, int top, int width, int height) override;
    int clientWidth() const;
    int clientHeight() const;
    void setClientWidth(int width);
    void setClientHeight(int height);

    // Runs the form modally until a modal result is set; returns it. Closing the window gives mrCancel.
    int showModal();
    int modalResult() const { return result; }
    // During a modal run a result other than mrNone ends the run.
    void setModalResult(int modalResult);
    void show();
    // Ends a modal run with mrCancel; hides a form shown with show().
    void close();

    // The control that has the focus, or gets it when the form shows; null: the first in tab order. A
    // control that OnShow focuses keeps the focus.
    TWinControl* activeControl() const;
    void setActiveControl(TWinControl* control);

    // With key preview on, the form's OnKeyDown and OnKeyPress see every key before the focused control.
    bool keyPreview() const { return previewKeys; }
    void setKeyPreview(bool keyPreview) { previewKeys = keyPreview; }

    // Every control on the form, at any depth, in the order they were created.
    const std::vector<TControl*>& components() const { return everyControl; }

    // The user has changed a field (typed, chosen, ticked) since the form was made or this was cleared.
    bool typedChanges() const { return changedByUser; }
    void setTypedChanges(bool changed) { changedByUser = changed; }

    std::function<void()> OnShow;
    // Asked before the form closes without a result of its own: Esc's cancel, close(), the window's close
    // button or the window system's close key. False keeps the form open.
    std::function<bool()> OnCloseQuery;
    std::function<void()> OnClose;
    // The client area changed its size (the aligned controls have followed).
    std::function<void()> OnResize;

    // The whole window on the screen, frame and caption included: as the window system has framed it, or
    // with the frame it will get while it has not.
    TRect outerGeometry() const;

    // Runs the enabled action whose short-cut this is; true when one ran.
    bool isShortCut(TShortCut shortCut);
    // Moves the focus from the control to the next one in tab order that can take it, as Tab does.
    void selectNext(TWinControl& current);

  private:
    friend class FormWidget;
    friend class TActionList;
    friend class TControl;
    friend class TWinControl;
    friend void endModalRuns();
    void shown();
    // Asks OnCloseQuery; true when the form may close.
    bool closeAllowed();
    void closing();
    void resized();
    // Keeps each form's entered control and runs OnExit and OnEnter as the focus moves.
    static void focusMoved(QWidget* now);
    void place();
    // Before the window shows: maximised again when it was made so, and on top.
    void readyToShow();
    // Moves a shown window that is not maximised so that its caption is on the screen, and with whole the
    // whole window where it fits (as it opens; later moves keep only the caption within reach).
    void keepOnScreen(bool whole);
    void applyTabOrder();
    int frameWidth() const;
    int frameHeight() const;
    FormWidget* dialog() const;

    TForm* ownerForm;
    TFormBorderStyle border = bsSizeable;
    TPosition placement = poDesigned;
    int result = mrNone;
    bool inModalRun = false;
    bool scripted = false;
    bool previewKeys = false;
    bool changedByUser = false;
    bool keepingOnScreen = false;
    bool designedMaximized = false;  // the form asked to fill the screen
    bool placed = false;             // placed by its position rule at its first showing
    TWinControl* firstFocus = nullptr;
    // While OnShow runs: the control it gave the focus, which keeps it.
    bool inOnShow = false;
    TWinControl* focusedOnShow = nullptr;
    // The control that last took the focus on this form, for its OnExit.
    TControl* entered = nullptr;
    std::vector<TActionList*> lists;
    std::vector<TControl*> everyControl;
};

// Ends every modal run in progress with mrCancel, the innermost first, as the program ends (a signal to
// stop while dialogs are open). Until the outermost of them has returned, a form that is to run modally
// returns mrCancel at once without showing, so no new dialog holds the end up.
void endModalRuns();

// The number of the innermost modal run in progress (each run has its own, from 1 on); 0 when none is.
long innermostModalRun();

// The size of the screen in pixels.
int screenWidth();
int screenHeight();

// Shows the hourglass cursor while it lives.
class THourGlass {
  public:
    THourGlass();
    ~THourGlass();
    THourGlass(const THourGlass&) = delete;
    THourGlass& operator=(const THourGlass&) = delete;
};
// True while an hourglass is shown.
bool hourGlassShown();
