// Actions: a caption, a short-cut and a handler that buttons and keys share. The form runs the action
// whose short-cut is pressed before the focused control sees the key.
#pragma once

#include "platform/ui/keys.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TForm;
class TActionList;

// A control bound to an action takes its caption, enabled and visible state from it.
class TActionClient {
  public:
    virtual void actionChanged() = 0;
    // The action is being destroyed; the client must drop it.
    virtual void actionReleased() = 0;

  protected:
    ~TActionClient() = default;
};

class TAction {
  public:
    explicit TAction(TActionList& list);
    ~TAction();
    TAction(const TAction&) = delete;
    TAction& operator=(const TAction&) = delete;

    const std::string& caption() const { return text; }
    void setCaption(std::string_view caption);
    TShortCut shortCut() const { return key; }
    void setShortCut(TShortCut shortCut) { key = shortCut; }
    bool enabled() const { return isEnabled; }
    void setEnabled(bool enabled);
    bool visible() const { return isVisible; }
    void setVisible(bool visible);

    std::function<void()> OnExecute;
    // Runs the handler when the action is enabled; true when it ran.
    bool execute();

    void link(TActionClient* client);
    void unlink(TActionClient* client);

  private:
    friend class TActionList;
    void changed();

    TActionList* list;
    std::string text;
    TShortCut key = 0;
    bool isEnabled = true;
    bool isVisible = true;
    std::vector<TActionClient*> clients;
};

class TActionList {
  public:
    explicit TActionList(TForm& owner);
    ~TActionList();
    TActionList(const TActionList&) = delete;
    TActionList& operator=(const TActionList&) = delete;

    const std::vector<TAction*>& actions() const { return items; }
    // Runs the first enabled action with this short-cut; true when one ran.
    bool isShortCut(TShortCut shortCut);

  private:
    friend class TAction;
    friend class TForm;
    TForm* owner;
    std::vector<TAction*> items;
};
