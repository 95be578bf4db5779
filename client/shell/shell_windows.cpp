/*
 * Keeps the program's openers in one function-local static, built at the first call.
 */
#include "client/shell/shell_windows.h"

TShellWindows& shellWindows()
{
    static TShellWindows windows;
    return windows;
}
