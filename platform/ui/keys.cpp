/*
 * Translates key codes and shift states between Qt and the forms, in both directions. Digits and
 * letters pass unchanged, as both sides use their upper-case character codes. Function keys are
 * shifted by a fixed distance, and the remaining keys are looked up in one table that both
 * directions search from the front.
 */
#include "platform/ui/keys.h"

#include <array>
#include <utility>

namespace {

// Order matters: vkReturn and vkTab stand twice, and qtFromKey() takes the first match, Key_Return
// and Key_Tab. The last two pairs serve only keyFromQt(), where Key_Enter also gives 13 and
// Key_Backtab 9.
constexpr std::array<std::pair<int, int>, 17> namedKeys{{
    {vkBack, Qt::Key_Backspace}, {vkTab, Qt::Key_Tab}, {vkReturn, Qt::Key_Return}, {vkEscape, Qt::Key_Escape},
    {vkSpace, Qt::Key_Space}, {vkPrior, Qt::Key_PageUp}, {vkNext, Qt::Key_PageDown}, {vkEnd, Qt::Key_End},
    {vkHome, Qt::Key_Home}, {vkLeft, Qt::Key_Left}, {vkUp, Qt::Key_Up}, {vkRight, Qt::Key_Right},
    {vkDown, Qt::Key_Down}, {vkInsert, Qt::Key_Insert}, {vkDelete, Qt::Key_Delete},
    {vkReturn, Qt::Key_Enter}, {vkTab, Qt::Key_Backtab},
}};

}  // namespace

int keyFromQt(int qtKey)
{
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        return qtKey;
    // Both ranges run without gaps: Key_F3 gives 112 + 2 = 114, which is vkF3.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return vkF1 + (qtKey - Qt::Key_F1);
    for (auto [key, qt] : namedKeys)
        if (qt == qtKey)
            return key;
    return 0;
}

int qtFromKey(int key)
{
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
        return key;
    if (key >= vkF1 && key <= vkF12)
        return Qt::Key_F1 + (key - vkF1);
    for (auto [vk, qt] : namedKeys)
        if (vk == key)
            return qt;
    return 0;
}

// Other Qt modifiers, such as the keypad flag, are dropped.
TShiftState shiftFromQt(Qt::KeyboardModifiers modifiers)
{
    return ((modifiers & Qt::ShiftModifier) ? ssShift : 0) | ((modifiers & Qt::ControlModifier) ? ssCtrl : 0) |
           ((modifiers & Qt::AltModifier) ? ssAlt : 0);
}

Qt::KeyboardModifiers qtFromShift(TShiftState shift)
{
    Qt::KeyboardModifiers modifiers;
    if (shift & ssShift)
        modifiers |= Qt::ShiftModifier;
    if (shift & ssCtrl)
        modifiers |= Qt::ControlModifier;
    if (shift & ssAlt)
        modifiers |= Qt::AltModifier;
    return modifiers;
}
