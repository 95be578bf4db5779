// The table of a form's actions: each action's caption, its short-cut and the member function of the form
// that it runs, set in one call from the form's constructor.
#pragma once

#include <initializer_list>

#include "platform/ui/toolkit.h"

// One action of the table.
template <class Form>
struct TFormAction {
    TAction& action;
    const char* caption;
    TShortCut key;  // a key code (a short-cut without shift keys) or shortCut(key, shift)
    void (Form::*handler)();
};

// Sets the caption and short-cut of each action and makes it run its member function on the form.
template <class Form>
void setActions(Form& form, std::initializer_list<TFormAction<Form>> actions)
{
    for (const TFormAction<Form>& a : actions) {
        a.action.setCaption(a.caption);
        a.action.setShortCut(a.key);
        a.action.OnExecute = [&form, handler = a.handler] { (form.*handler)(); };
    }
}
