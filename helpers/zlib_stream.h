// Compression of a whole byte stream into another with zlib's deflate, and inflation back, in 4096-byte
// steps. Between steps the window events waiting for the calling thread are dispatched, so that a window
// stays responsive while a large report is inflated; on a thread without windows nothing is dispatched.
// The data is in zlib format: a two-byte header, the deflate data and the Adler-32 trailer.
#pragma once

#include <cstdint>
#include <functional>

#include "helpers/streams.h"

struct z_stream_s;
class WWWconnection;

class TZlib {
  public:
    // The result of a call that was aborted.
    static constexpr int32_t aborted = -7;
    static constexpr size_t stepSize = 4096;

    TZlib();
    virtual ~TZlib();
    TZlib(const TZlib&) = delete;
    TZlib& operator=(const TZlib&) = delete;

    // Deflates the whole input into the output at the zlib level (0 to 9). 0 on success, `aborted`, or
    // the zlib error code. Both streams are read and written from position 0; the output is left at 0.
    int32_t compress(TStream& input, TStream& output, int level);
    // Inflates the whole input into the output; the same results. The output holds what was inflated
    // before a failure.
    int32_t decompress(TStream& input, TStream& output);

    // Asks the running call to stop at its next step, or withdraws the request.
    void setAbort(bool value);
    // How much of the input the running (or last) call has consumed, 0 to 100.
    int32_t progressPercent() const;
    // The last zlib return code of the running or last call.
    int32_t lastResult() const { return result; }

    // Told the progress after every step, and the outcome of every call: "Success" with 0, "Zlib Error"
    // with the zlib code, or "User Abort" with `aborted`.
    std::function<void(TZlib& zlib, int32_t percent)> onProgress;
    std::function<void(TZlib& zlib, const char* text, int32_t code)> onMessage;

  protected:
    virtual void doProgress(int32_t percent);
    virtual void doMessage(const char* text, int32_t code);

  private:
    int32_t run(TStream& input, TStream& output, bool deflating, int level);
    // Refills the input window when it is used up; the bytes it holds.
    size_t fillInput();
    // Writes what the output window holds and empties it; the bytes written.
    size_t flushOutput();

    z_stream_s* stream;
    TStream* input = nullptr;
    TStream* output = nullptr;
    int64_t inputSize = 0;
    int32_t result = 0;
    bool abortRequested = false;
    unsigned char inputBuffer[stepSize];
    unsigned char outputBuffer[stepSize];
};

// The compressed reply of the report "STOCK": the server replaces the message built on the connection by its
// zlib stream at the level, the bytes TZlib::compress gives (the buffer grows when the stream is the longer);
// the counter program replaces the body it received by what that inflates to, and reads the rows from its
// start. A damaged body leaves what was inflated before the damage. Each answers the result of compress or
// decompress.
int32_t compressReply(WWWconnection& connection, int level = 6);
int32_t decompressReply(WWWconnection& connection);
