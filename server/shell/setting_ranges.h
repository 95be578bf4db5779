// The ranges of the server's settings: what the settings dialog saves, and what a start takes from the
// stored `ServerSetup` record. `remainDay` takes every whole number (0 and below keep the messages for
// ever), so it has no range.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "tables/setup.h"

class ServerLog;

struct SettingRange {
    int32_t ServerSetup::*member;
    const char* field;  // the record's name of it, for the log
    const char* label;  // the dialog's name of it
    int32_t lowest;
    int32_t highest;
};

// The settings of a new database.
constexpr ServerSetup firstRunSettings{8001, true, 25, 1, 30, 0};

// The port (0: one the system chooses), the rows per list page, the web port (0: no web server) and the
// logins at once, in the order of the dialog.
extern const std::array<SettingRange, 4> settingRanges;

// The dialog's refusal of a number outside the range: "同時登入用戶數要在 1 至 1000 之間.".
std::string rangeMessage(const SettingRange& range);

// The settings a start serves from the stored record. A number outside its range, and an `autoStart`
// stored as neither false nor true, are taken as their first-run value, each with a line in the log
// that names the field and what is stored. The record itself stays as it is: the dialog shows it, and
// saving there puts it right.
ServerSetup settingsToServe(const ServerSetup& stored, ServerLog& log);
