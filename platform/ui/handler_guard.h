// Every call from the window system into a form's handler (actions, clicks, keys, timers, grid events,
// showing, closing) goes through this guard: what the handler throws is shown to the user, once, and
// the program goes on. A handler that a handler calls directly is not guarded again: its exception
// travels up to the guard of the outer call.
#pragma once

#include <exception>
#include <functional>
#include <string>

// How the program shows a failed handler's text. The counter program's dialogs set their message box;
// with none set the text goes to the error output.
using TExceptionHandler = std::function<void(const std::string& text)>;
void setExceptionHandler(TExceptionHandler handler);

// The text of an exception of a type that is not a std::exception, or false when the describer does
// not know the type (it rethrows the exception to look at it).
using TExceptionDescriber = std::function<bool(std::exception_ptr error, std::string& text)>;
void addExceptionDescriber(TExceptionDescriber describer);

// The text the guard shows for an exception.
std::string exceptionText(std::exception_ptr error);

class TControl;

// Runs the body; an exception it throws is shown and goes no further.
void guarded(const std::function<void()>& body) noexcept;

// Runs a handler when one is set, guarded.
template <class Handler, class... Args>
void callHandler(const Handler& handler, Args&&... args) noexcept
{
    if (handler)
        guarded([&] { handler(std::forward<Args>(args)...); });
}

// Runs the call later, from the event loop, guarded; it is dropped when the control is gone by then.
void queueCall(TControl& owner, std::function<void()> call);
