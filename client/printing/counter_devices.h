// The simple devices of a counter: the cash drawer, the customer pole display and the weighing scale.
// Each routine blocks until the device has answered or failed. Port problems are shown in a message box (in
// English) and the routine returns its failure value; nothing is thrown.
//
// Device numbers are those of the device settings: the cash drawer type 0-15, the display and scale ports 0
// (none) or 1-8 for COM1-COM8 (the scale also 13 for LPT1). Ports ("ports/COM1") and the drawer programs are
// found in the program folder.
#pragma once

#include <string>
#include <string_view>

// The position, in the system's printer list, of the printer that opens a drawer of type 15.
extern int cashDrawerPrinter;

// Opens the cash drawer of the given type; true when the command went out or the drawer program started.
bool openCashDrawer(int type);

// One reading of the scale: the weight, 0 when the scale sent nothing, -1 on failure or without a port.
double readScaleWeight(int port);

// The weight in what a scale sent (see readScaleWeight); -1 when it holds no number.
double scaleWeightOf(std::string_view received);

// Shows a text on the pole display in a mode 0-9; true when both commands were written.
bool showOnPoleDisplay(int port, std::string_view text, int mode);
