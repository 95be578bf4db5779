/*
 * Turns a file system's id into a non-negative number; an empty folder means the root.
 */
#include "client/shell/terminal_number.h"

#include <sys/statvfs.h>

#include <climits>

int32_t terminalNumber(const std::string& folder)
{
    struct statvfs info;
    if (statvfs(folder.empty() ? "/" : folder.c_str(), &info) != 0) {
        return 0;
    }
    int32_t number = int32_t(uint32_t(info.f_fsid));
    // Its negation would overflow.
    if (number == INT32_MIN) {
        return INT32_MAX;
    }
    return number < 0 ? -number : number;
}
