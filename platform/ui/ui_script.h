// Drives forms as the keyboard and mouse would, for scripted modal runs: keys go to the form's focused
// control through the same path as real keys (action short-cuts first).
#pragma once

#include "platform/ui/form.h"
#include "platform/ui/modal_script.h"

#include <functional>
#include <string_view>

void sendKey(TForm& form, int key, TShiftState shift = 0);
// Types a Big5 text into the focused control, one character after another.
void typeText(TForm& form, std::string_view text);

// Lets the event loop run for the given time, so that timers, queued calls and repaints happen inside
// a scripted run (0: what is waiting now).
void processEvents(int milliseconds = 0);
// Lets the event loop run until done() holds, at most for the time limit; answers done().
bool processEventsUntil(const std::function<bool()>& done, int limitMilliseconds = 10000);

class TStringGrid;
// Clicks a grid's cell as the mouse would (the pointer moves there first); with doubleClick a second
// click follows as a double click.
void clickCell(TStringGrid& grid, int col, int row, TShiftState shift = 0, bool doubleClick = false);
// Clicks the middle of a control (a label, an edit) with the left button as the mouse would.
void clickControl(TControl& control);
