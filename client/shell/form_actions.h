// The table of a form's actions: each action's caption, its short-cut and the member function of the form
// that it runs, set in one call from the form's constructor; and the table of the events of its controls
// (a click, a change) with the member function each runs.
#pragma once

#include <functional>
#include <initializer_list>

#include "platform/ui/toolkit.h"

// One action of the table.
template <class Form>
struct TFormAction {
    TAction& action;
    const char* caption;
    TShortCut key;  // a key code (a short-cut without shift keys) or shortCut(key, shift)
    void (Form::*handler)();
    TButton* button = nullptr;  // the button that shows and runs the action, where the row names one
};

// Sets the caption and short-cut of each action, makes it run its member function on the form and gives
// it to its button.
template <class Form>
void setActions(Form& form, std::initializer_list<TFormAction<Form>> actions)
{
    for (const TFormAction<Form>& a : actions) {
        a.action.setCaption(a.caption);
        a.action.setShortCut(a.key);
        a.action.OnExecute = [&form, handler = a.handler] { (form.*handler)(); };
        if (a.button != nullptr)
            a.button->setAction(&a.action);
    }
}

// One event of the table: a control's event (its OnClick, OnChange ...) or the form's own.
template <class Form>
struct TFormHandler {
    std::function<void()>& event;
    void (Form::*handler)();
};

// Makes each event run its member function on the form.
template <class Form>
void setHandlers(Form& form, std::initializer_list<TFormHandler<Form>> handlers)
{
    for (const TFormHandler<Form>& h : handlers)
        h.event = [&form, handler = h.handler] { (form.*handler)(); };
}
