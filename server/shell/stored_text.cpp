/*
 * Finds a column's descriptor by its member offset and copies its text out of a raw row after
 * checking every offset and size against the size in the row's header.
 */
#include "server/shell/stored_text.h"

#include <cstring>

#include "engine/core/file.h"

std::optional<std::string> wholeStoredText(const char* row, const dbFieldDescriptor& field) {
    dbRecord header;
    memcpy(&header, row, sizeof header);
    const size_t end = header.size;
    if (field.storedType != dbTypeString || field.storedOffset < 0 ||
        size_t(field.storedOffset) + sizeof(dbVarying) > end) {
        return std::nullopt;
    }
    dbVarying text;
    memcpy(&text, row + field.storedOffset, sizeof text);
    // The size counts the NUL. Testing the offset first keeps the subtraction from wrapping: with
    // end 44, offset 40 and size 6, 6 exceeds the 4 bytes left and the text is refused.
    if (text.size == 0 || text.offs > end || text.size > end - text.offs || row[text.offs + text.size - 1] != '\0') {
        return std::nullopt;
    }
    return std::string(row + text.offs);
}

const dbFieldDescriptor* storedFieldAt(const dbTableDescriptor& table, size_t memberOffset) {
    const dbFieldDescriptor* columns = table.columnList;
    for (const dbFieldDescriptor* fd = columns; fd != nullptr && !fd->isMethod();) {
        if (size_t(fd->memberOffset) == memberOffset) {
            return fd;
        }
        // The siblings form a ring, so coming back to the first column ends the search.
        fd = fd->nextSibling != columns ? fd->nextSibling : nullptr;
    }
    return nullptr;
}
