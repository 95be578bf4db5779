// Times of day typed as "HH:MM".
#pragma once

#include <string_view>

// Two digits of an hour from 00 to 23, a colon and two digits of a minute from 00 to 59.
bool isTimeOfDay(std::string_view text);
