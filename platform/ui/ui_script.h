// Drives a form as the keyboard would, for scripted modal runs: keys go to the form's focused control
// through the same path as real keys (action short-cuts first).
#pragma once

#include "form.h"

#include <string_view>

void sendKey(TForm& form, int key, TShiftState shift = 0);
// Types a Big5 text into the focused control, one character after another.
void typeText(TForm& form, std::string_view text);
