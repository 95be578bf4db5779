// "Now" for both programs: the moment every date and time of day they record or show is taken from. It is
// the system's clock, unless the environment variable SUDORA_CLOCK names a file that holds the moment (a
// 64-bit count of seconds since 1970 at its start): the clock then stands at that moment, and follows the
// file as it changes. The tests keep such a file, so that what they check does not depend on when they
// run, and the programs they start share it with them.
#pragma once

#include <ctime>

inline constexpr const char* wallClockVariable = "SUDORA_CLOCK";

// Seconds since 1970.
time_t wallClockNow();
