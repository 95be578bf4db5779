// How the product dialog shows and checks the numbers of a product, its branch lines and its prices by
// quantity.
#pragma once

#include <string>

// A stored real4 as the dialog shows it: at the decimals setting when that text reads back as the same
// real4, otherwise as its shortest text, so that saving the dialog unchanged stores the same number.
std::string storedText(float value);
// The text is a number a real4 holds.
bool isReal4(const std::string& text);
// The text is a whole number from lowest to highest.
bool isWholeWithin(const std::string& text, int lowest, int highest);
bool isInt16(const std::string& text);
