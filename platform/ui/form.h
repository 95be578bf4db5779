// A window of the program. Forms run modally (showModal answers a modal result) or stay open beside
// the others (show). The client area holds the controls at pixel positions.
#pragma once

#include "controls.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TActionList;
class FormWidget;

enum : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };

enum TFormBorderStyle { bsSizeable, bsDialog };
enum TPosition { poDesigned, poScreenCenter, poOwnerFormCenter };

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

    // The control that gets the focus when the form shows; null: the first in tab order.
    TWinControl* activeControl() const;
    void setActiveControl(TWinControl* control);

    std::function<void()> OnShow;
    std::function<void()> OnClose;

    // Runs the enabled action whose short-cut this is; true when one ran.
    bool isShortCut(TShortCut shortCut);

  private:
    friend class FormWidget;
    friend class TActionList;
    void shown();
    void closing();
    void place();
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
    TWinControl* firstFocus = nullptr;
    std::vector<TActionList*> lists;
};

// When set, showModal calls the script in place of the event loop, with the form shown (offscreen in
// tests). The script drives the form (keys, clicks); when it returns without a modal result the run
// ends as if the window had been closed (mrCancel). Empty: modal runs are real.
using TModalScript = std::function<void(TForm&)>;
void setModalScript(TModalScript script);
