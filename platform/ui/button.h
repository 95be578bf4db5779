// A push button. Bound to an action it shows the action's caption and state and runs its handler.
#pragma once

#include "platform/ui/actions.h"
#include "platform/ui/controls.h"

class TButton : public TWinControl, private TActionClient {
  public:
    explicit TButton(TWinControl& parent);
    ~TButton() override;

    std::string caption() const;
    void setCaption(std::string_view caption);
    TAction* action() const { return bound; }
    void setAction(TAction* action);

    // Runs when the button is clicked and no action is bound.
    std::function<void()> OnClick;
    // Clicks the button as the mouse would (nothing happens when it is disabled).
    void click();

  private:
    void clicked();
    void actionChanged() override;
    void actionReleased() override { bound = nullptr; }
    TAction* bound = nullptr;
};
