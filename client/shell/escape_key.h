// Esc on a window whose buttons carry no key for it: the window sees Esc before its controls, after its
// actions, and runs what closes it.
#pragma once

#include <functional>

class TForm;

void closeOnEscape(TForm& form, std::function<void()> close);
