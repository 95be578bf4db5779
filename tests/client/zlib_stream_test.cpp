// Compression of whole streams: round trips, the zlib format, damaged input and aborting.
#include "helpers/zlib_stream.h"
#include "platform/ui/ui_application.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs TZlib on streams held in memory and checks its result codes, its output and what it reports
// through onMessage and onProgress. The generated inputs use fixed seeds, so every run sees the
// same bytes. Compressed output feeds the later steps: it is unpacked again, damaged on purpose,
// or read from a worker thread.
std::string contents(const TMemoryStream& s) { return std::string(s.data(), s.size()); }

// Half random bytes, half repeated Big5 text: compressible, but not to nothing.
std::string largeInput() {
    std::string bytes;
    std::mt19937 random(20);
    // Blocks are added whole, so the result ends slightly above 200000 bytes.
    while (bytes.size() < 200000) {
        for (int i = 0; i < 300; i++) {
            bytes.push_back(char(random()));
        }
        bytes += "洗衣液,貨品,4711,3,90.00\n";
    }
    return bytes;
}

std::string randomBytes(size_t n) {
    std::string bytes;
    std::mt19937 random(7);
    while (bytes.size() < n) {
        bytes.push_back(char(random()));
    }
    return bytes;
}

TEST(TZlib, RoundTripsInZlibFormat) {
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"one byte", "A"},
        {"small", "磅洗衣物"},
        {"above 64 KiB", largeInput()},
        {"1 MB of random bytes", randomBytes(1 << 20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<std::string, int32_t>> messages;
        TZlib zlib;
        zlib.onMessage = [&](TZlib&, const char* text, int32_t code) { messages.emplace_back(text, code); };

        TMemoryStream input(c.bytes.data(), c.bytes.size());
        TMemoryStream packed;
        ASSERT_EQ(zlib.compress(input, packed, 6), 0);
        EXPECT_EQ(zlib.progressPercent(), 100);
        // The packed stream is left at its start, so it can be passed to decompress without a
        // seek.
        EXPECT_EQ(packed.getPosition(), 0);
        // A zlib stream has at least its 2 header bytes and the 4 bytes of its checksum, even for
        // empty input.
        ASSERT_GE(packed.size(), 6u);
        // CMF 0x78: deflate with a 32 KiB window; the header is a multiple of 31.
        EXPECT_EQ(uint8_t(packed.data()[0]), 0x78);
        // For example, 0x78 0x9C is 30876, which is 31 times 996.
        EXPECT_EQ((uint8_t(packed.data()[0]) * 256 + uint8_t(packed.data()[1])) % 31, 0);

        TMemoryStream unpacked;
        ASSERT_EQ(zlib.decompress(packed, unpacked), 0);
        EXPECT_EQ(zlib.progressPercent(), 100);
        // Compared with == because EXPECT_EQ would print both buffers, up to a megabyte each, on a
        // failure.
        EXPECT_TRUE(contents(unpacked) == c.bytes);
        EXPECT_EQ(messages, (std::vector<std::pair<std::string, int32_t>>{{"Success", 0}, {"Success", 0}}));
    }
}

TEST(TZlib, DamagedOrMissingInputGivesTheZlibError) {
    std::string text = largeInput();
    TMemoryStream input(text.data(), text.size());
    TMemoryStream packed;
    TZlib zlib;
    ASSERT_EQ(zlib.compress(input, packed, 6), 0);

    std::string damaged(packed.data(), packed.size());
    // Byte 2 is the first after the header, so the header still passes and the damage is met in
    // the compressed data.
    damaged[2] = char(damaged[2] ^ 0x7F);
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x55);
    // The codes are zlib's own: -3 is a data error, -5 a buffer error, given here when there is no
    // input at all. "hello, world" already fails as a header, since 0x6865 is not a multiple of
    // 31.
    const struct {
        const char* what;
        std::string bytes;
        int32_t result;
    } cases[] = {
        {"damaged", damaged, -3},
        {"not zlib at all", "hello, world", -3},
        {"empty", "", -5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<std::string, int32_t>> messages;
        zlib.onMessage = [&](TZlib&, const char* text, int32_t code) { messages.emplace_back(text, code); };
        TMemoryStream in(c.bytes.data(), c.bytes.size());
        TMemoryStream out;
        EXPECT_EQ(zlib.decompress(in, out), c.result);
        EXPECT_EQ(messages, (std::vector<std::pair<std::string, int32_t>>{{"Zlib Error", c.result}}));
        EXPECT_LT(out.size(), text.size());
    }
}

TEST(TZlib, AbortStopsAtTheNextStep) {
    std::string text = largeInput();
    TMemoryStream input(text.data(), text.size());
    TMemoryStream packed;
    TZlib zlib;
    std::vector<int32_t> progress;
    std::vector<std::string> messages;
    zlib.onProgress = [&](TZlib& z, int32_t percent) {
        progress.push_back(percent);
        // The abort is requested from inside the third report, while compress is still running.
        if (progress.size() == 3) {
            z.setAbort(true);
        }
    };
    zlib.onMessage = [&](TZlib&, const char* text, int32_t) { messages.push_back(text); };
    EXPECT_EQ(zlib.compress(input, packed, 6), TZlib::aborted);
    EXPECT_EQ(messages, std::vector<std::string>{"User Abort"});
    ASSERT_EQ(progress.size(), 4u);  // three steps, then the closing report
    EXPECT_LT(progress.back(), 100);

    // The next call starts afresh.
    progress.clear();
    // The handler has to go: with the list cleared it would count to three and abort again.
    zlib.onProgress = nullptr;
    // Nothing resets the abort flag in between, so the call itself must not carry it over.
    EXPECT_EQ(zlib.compress(input, packed, 6), 0);
    EXPECT_EQ(zlib.progressPercent(), 100);
}

// Between steps the window events waiting on the GUI thread run there, so that the window answers; a worker
// thread runs none of them.
TEST(TZlib, DispatchesWindowEventsOnlyOnTheGuiThread) {
    ensureUiApplication();
    std::string bytes = largeInput();
    TMemoryStream input(bytes.data(), bytes.size());
    TMemoryStream packed;
    // Packed before the event is queued, because compressing on this thread would already run it.
    ASSERT_EQ(TZlib().compress(input, packed, 6), 0);

    bool ran = false;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { ran = true; }, Qt::QueuedConnection);
    std::thread worker([&] {
        // The worker reads a copy, so the position of packed stays untouched for the second pass
        // below.
        TMemoryStream copy(packed.data(), packed.size());
        TMemoryStream unpacked;
        EXPECT_EQ(TZlib().decompress(copy, unpacked), 0);
    });
    // join blocks without running events, so the flag could only have been set by the worker's
    // call.
    worker.join();
    EXPECT_FALSE(ran);

    TMemoryStream unpacked;
    EXPECT_EQ(TZlib().decompress(packed, unpacked), 0);
    EXPECT_TRUE(ran);
}

}  // namespace
