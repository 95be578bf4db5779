// Byte streams: a position in a sequence of bytes that can be read and written from there on, and the
// stream that keeps its bytes in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TStream {
  public:
    virtual ~TStream() = default;

    virtual int64_t getSize() const = 0;
    virtual int64_t getPosition() const = 0;
    virtual void setPosition(int64_t position) = 0;
    // Copies up to n bytes from the position on and moves the position behind them; the number copied.
    virtual size_t read(void* buffer, size_t n) = 0;
    // Writes n bytes at the position, growing the stream as needed, and moves the position behind them.
    // Raises an exception when the bytes cannot be written.
    virtual void write(const void* buffer, size_t n) = 0;
};

class TMemoryStream : public TStream {
  public:
    TMemoryStream() = default;
    // A stream holding a copy of the bytes, positioned at 0.
    TMemoryStream(const void* data, size_t n);

    int64_t getSize() const override { return int64_t(bytes.size()); }
    int64_t getPosition() const override { return position; }
    void setPosition(int64_t to) override;
    size_t read(void* buffer, size_t n) override;
    void write(const void* buffer, size_t n) override;

    const char* data() const { return bytes.data(); }
    size_t size() const { return bytes.size(); }

  private:
    std::vector<char> bytes;
    int64_t position = 0;
};
