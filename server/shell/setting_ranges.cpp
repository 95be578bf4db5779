/*
 * Checks a stored settings record against a table of ranges. The table ties each number's member
 * to its log name, dialog label and limits, so the refusal text and the check at start draw on the
 * same figures. The served record begins as the first-run settings, and only stored values that
 * pass overwrite them.
 */
#include "server/shell/setting_ranges.h"

#include <cstring>

#include "server/core/server_log.h"

const std::array<SettingRange, 4> settingRanges = {{
    {&ServerSetup::port, "port", "伺服器Port", 0, 65535},
    {&ServerSetup::maxCount, "maxCount", "每次列表傳送數量", 1, 10000},
    {&ServerSetup::webPort, "webPort", "Web伺服器Port", 0, 65535},
    {&ServerSetup::maxClient, "maxClient", "同時登入用戶數", 1, 1000},
}};

std::string rangeMessage(const SettingRange& range) {
    return std::string(range.label) + "要在 " + std::to_string(range.lowest) + " 至 " + std::to_string(range.highest) +
           " 之間.";
}

namespace {

void logReplaced(ServerLog& log, const char* field, const std::string& stored, const std::string& used) {
    log.add(std::string("伺服器設定 ") + field + " 的值 " + stored + " 不正確, 改用 " + used + ".");
}

}  // namespace

ServerSetup settingsToServe(const ServerSetup& stored, ServerLog& log) {
    ServerSetup served = firstRunSettings;
    for (const SettingRange& range : settingRanges) {
        int32_t value = stored.*range.member;
        // Both limits are allowed. A stored port of 70000 is above 65535, so the first-run port
        // stays and the log line shows both numbers.
        if (value >= range.lowest && value <= range.highest) {
            served.*range.member = value;
        } else {
            logReplaced(log, range.field, std::to_string(value), std::to_string(served.*range.member));
        }
    }
    // A bool is stored as one byte; any other byte than 0 or 1 is no setting.
    unsigned char autoStart;
    // The byte is copied out because reading a bool that holds, say, 7 is undefined behaviour.
    memcpy(&autoStart, &stored.autoStart, 1);
    if (autoStart <= 1) {
        served.autoStart = autoStart == 1;
    } else {
        logReplaced(log, "autoStart", std::to_string(autoStart), served.autoStart ? "1" : "0");
    }
    served.remainDay = stored.remainDay;
    return served;
}
