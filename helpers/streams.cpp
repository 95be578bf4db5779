/*
 * Keeps a stream's bytes in a vector and a position that stays between 0 and the size.
 */
#include "helpers/streams.h"

#include <algorithm>
#include <cstring>

TMemoryStream::TMemoryStream(const void* data, size_t n)
    : bytes(static_cast<const char*>(data), static_cast<const char*>(data) + n) {}

void TMemoryStream::setPosition(int64_t to) { position = std::clamp<int64_t>(to, 0, getSize()); }

size_t TMemoryStream::read(void* buffer, size_t n) {
    // Cannot wrap below zero, because the position never passes the end; at the end the count is
    // 0.
    size_t count = std::min(n, bytes.size() - size_t(position));
    if (count != 0) {
        memcpy(buffer, bytes.data() + position, count);
    }
    position += int64_t(count);
    return count;
}

void TMemoryStream::write(const void* buffer, size_t n) {
    if (n == 0) {
        return;
    }
    size_t end = size_t(position) + n;
    // Overwrites existing bytes first and grows only by what extends past the end.
    if (end > bytes.size()) {
        bytes.resize(end);
    }
    memcpy(bytes.data() + position, buffer, n);
    position = int64_t(end);
}
