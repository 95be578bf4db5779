// Key codes and short-cuts as the forms use them: virtual-key numbers, with the shift state as flags.
#pragma once

#include <Qt>

enum : int {
    vkBack = 8, vkTab = 9, vkReturn = 13, vkEscape = 27, vkSpace = 32,
    vkPrior = 33, vkNext = 34, vkEnd = 35, vkHome = 36,
    vkLeft = 37, vkUp = 38, vkRight = 39, vkDown = 40,
    vkInsert = 45, vkDelete = 46,
    vkF1 = 112, vkF2, vkF3, vkF4, vkF5, vkF6, vkF7, vkF8, vkF9, vkF10, vkF11, vkF12,
};
// Digits and letters are their upper-case character codes ('0'..'9', 'A'..'Z').

using TShiftState = int;
enum : int { ssShift = 1, ssAlt = 2, ssCtrl = 4 };

// A short-cut is a key code with these flags added; 0 is none.
using TShortCut = int;
enum : int { scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000 };

constexpr TShortCut shortCut(int key, TShiftState shift = 0)
{
    return key | ((shift & ssShift) ? scShift : 0) | ((shift & ssCtrl) ? scCtrl : 0) | ((shift & ssAlt) ? scAlt : 0);
}

// The virtual-key code of a Qt key, 0 when the forms have no code for it.
int keyFromQt(int qtKey);
// The Qt key of a virtual-key code, 0 when there is none.
int qtFromKey(int key);
TShiftState shiftFromQt(Qt::KeyboardModifiers modifiers);
Qt::KeyboardModifiers qtFromShift(TShiftState shift);
