// The number by which the server knows this counter machine at login (an employee may be tied to one).
#pragma once

#include <cstdint>
#include <string>

// The file-system id of the folder, its low 32 bits made non-negative (a negative value is negated, the
// lowest becomes the highest). 0 when the folder cannot be examined.
int32_t terminalNumber(const std::string& folder);
