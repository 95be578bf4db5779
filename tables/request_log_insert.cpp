#include "tables/request_log_insert.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/net/connection.h"
#include "tables/request_log.h"

namespace {

// A login request: int32 version, int32 terminal, the id and the password.
const int32_t loginCommand = 1;
const size_t loginIdOffset = 8;
const char hiddenPassword[] = "***";
// What is kept of a refused request: the start of its first text (its table or request name) and of its
// bytes, enough to tell what it was.
const size_t keptTextLength = 64;
const size_t keptByteCount = 256;

// The start of the bytes the handler had read; of a login, what follows the id is replaced.
std::string storedBytes(int32_t command, const char* body, size_t consumed) {
    consumed = std::min(consumed, keptByteCount);
    std::string bytes(body, consumed);
    if (command == loginCommand && consumed > loginIdOffset) {
        const void* idEnd = memchr(body + loginIdOffset, '\0', consumed - loginIdOffset);
        if (idEnd != nullptr) {
            size_t kept = size_t(static_cast<const char*>(idEnd) - body) + 1;
            if (kept < consumed) {
                bytes.resize(kept);
                bytes.append(hiddenPassword, sizeof hiddenPassword);
            }
        }
    }
    return bytes;
}

}  // namespace

void insertRequestFailure(int32_t command, const WWWconnection& con) {
    const char* body = con.getRequestBuffer();
    size_t length = con.getRequestLength();
    // Up to the first NUL, which in a login lies no later than the end of the id.
    std::string text(body, strnlen(body, std::min(length, keptTextLength)));
    std::string bytes = storedBytes(command, body, std::min(con.getRequestPosition(), length));

    QuelmException record;
    record.transDate = dbDateTime::current();
    record.command = command;
    record.errMsg = text.c_str();
    record.errBuf.assign(reinterpret_cast<const signed char*>(bytes.data()), bytes.size());
    insert(record);
}
