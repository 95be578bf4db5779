// Reads a reply body as the counter program does: values back to back, little-endian, texts ended by
// their NUL. A read past the end yields zeros or the empty text and marks the reader failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testsupport {

class ReplyReader {
  public:
    explicit ReplyReader(std::vector<unsigned char> body) : body(std::move(body)) {}

    int32_t int4() { return scalar<int32_t>(); }
    int16_t int2() { return scalar<int16_t>(); }
    int8_t int1() { return scalar<int8_t>(); }
    float real4() { return scalar<float>(); }
    double real8() { return scalar<double>(); }
    std::string text() {
        const void* end = pos < body.size() ? memchr(body.data() + pos, 0, body.size() - pos) : nullptr;
        if (end == nullptr) {
            failed = true;
            pos = body.size();
            return "";
        }
        std::string s(reinterpret_cast<const char*>(body.data() + pos));
        pos += s.size() + 1;
        return s;
    }
    // Every text from here to the end of the body.
    std::vector<std::string> texts() {
        std::vector<std::string> all;
        while (!atEnd() && !failed) {
            all.push_back(text());
        }
        return all;
    }

    bool atEnd() const { return pos >= body.size(); }
    bool hasFailed() const { return failed; }
    size_t position() const { return pos; }

  private:
    template <class T>
    T scalar() {
        T value{};
        if (pos > body.size() || body.size() - pos < sizeof value) {
            failed = true;
            pos = body.size();
            return value;
        }
        memcpy(&value, body.data() + pos, sizeof value);
        pos += sizeof value;
        return value;
    }

    std::vector<unsigned char> body;
    size_t pos = 0;
    bool failed = false;
};

}  // namespace testsupport
