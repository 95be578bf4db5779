/*
 * Drives zlib over whole streams in fixed windows, and packs or unpacks the message held by a
 * connection. Both directions of TZlib share one loop: fillInput loads the input window, zlib
 * works from it into the output window and flushOutput writes that out, until the input ends, zlib
 * stops or an abort is asked for. The zlib state and both windows are members, so one object runs
 * one call at a time. compressReply stays outside that loop and deflates in one zlib call, from a
 * state kept per thread.
 */
#include "helpers/zlib_stream.h"

#include "engine/net/connection.h"

#include <zlib.h>

#include <QCoreApplication>
#include <QThread>

#include <vector>

namespace {

// Lets the windows of the calling thread handle what happened meanwhile; only the GUI thread has any.
void dispatchWaitingEvents() {
    QCoreApplication* application = QCoreApplication::instance();
    if (application != nullptr && QThread::currentThread() == application->thread()) {
        QCoreApplication::processEvents();
    }
}

}  // namespace

// The header only declares z_stream_s, so the state lives on the heap; value-initialised, its null
// allocator fields make zlib use its own.
TZlib::TZlib() : stream(new z_stream{}) {}

TZlib::~TZlib() { delete stream; }

int32_t TZlib::compress(TStream& in, TStream& out, int level) { return run(in, out, true, level); }

int32_t TZlib::decompress(TStream& in, TStream& out) { return run(in, out, false, 0); }

void TZlib::setAbort(bool value) {
    if (value == abortRequested) {
        return;
    }
    abortRequested = value;
    if (value) {
        result = aborted;
    }
}

int32_t TZlib::progressPercent() const {
    if (inputSize == 0) {
        return 100;
    }
    int64_t consumed = int64_t(stream->total_in);
    // Above 10,000,000 bytes the size is divided first, which still reaches 100 at the end: with
    // 12,345,678 bytes a hundredth is 123,456, so 6,000,000 consumed give 48 and the whole input
    // gives 100.
    if (inputSize <= 10000000) {
        return int32_t(consumed * 100 / inputSize);
    }
    return int32_t(consumed / (inputSize / 100));
}

void TZlib::doProgress(int32_t percent) {
    if (onProgress) {
        onProgress(*this, percent);
    }
}

void TZlib::doMessage(const char* text, int32_t code) {
    if (onMessage) {
        onMessage(*this, text, code);
    }
}

int32_t TZlib::run(TStream& in, TStream& out, bool deflating, int level) {
    in.setPosition(0);
    out.setPosition(0);
    result = 0;
    *stream = z_stream{};
    stream->next_in = inputBuffer;
    stream->avail_in = 0;
    stream->next_out = outputBuffer;
    stream->avail_out = stepSize;
    // Clears a request left from an earlier call, so only a setAbort made while this call runs can
    // stop it.
    setAbort(false);
    input = &in;
    output = &out;
    inputSize = in.getSize();

    int initialised = deflating ? deflateInit(stream, level) : inflateInit(stream);
    if (initialised != Z_OK) {
        result = initialised;
    } else {
        while (!abortRequested && fillInput() != 0) {
            result = deflating ? deflate(stream, Z_NO_FLUSH) : inflate(stream, Z_NO_FLUSH);
            flushOutput();
            if (result != Z_OK) {
                break;
            }
            doProgress(progressPercent());
        }
        while (!abortRequested) {
            // When deflating, Z_FINISH returns Z_OK as long as the output window was too small for
            // the rest, and Z_STREAM_END once the trailer is out: 10,000 pending bytes leave in
            // steps of 4096, 4096 and 1808.
            result = deflating ? deflate(stream, Z_FINISH) : inflate(stream, Z_FINISH);
            if (flushOutput() == 0 || result != Z_OK) {
                break;
            }
        }
        doProgress(progressPercent());
        if (deflating) {
            deflateEnd(stream);
        } else {
            inflateEnd(stream);
        }
    }

    if (abortRequested) {
        doMessage("User Abort", aborted);
    } else if (result != Z_OK && result != Z_STREAM_END) {
        doMessage("Zlib Error", result);
    } else {
        doMessage("Success", 0);
        result = Z_OK;
    }
    input = nullptr;
    output = nullptr;
    out.setPosition(0);
    // The flag decides and not result, because an abort asked for during fillInput is followed by
    // one more zlib step, which overwrites result.
    return abortRequested ? aborted : result;
}

size_t TZlib::fillInput() {
    dispatchWaitingEvents();
    // Input that zlib left because the output window was full is offered again before more is
    // read.
    if (stream->avail_in == 0) {
        stream->next_in = inputBuffer;
        stream->avail_in = uInt(input->read(inputBuffer, stepSize));
    }
    return stream->avail_in;
}

size_t TZlib::flushOutput() {
    dispatchWaitingEvents();
    size_t n = stepSize - stream->avail_out;
    if (n != 0) {
        output->write(outputBuffer, n);
        stream->next_out = outputBuffer;
        stream->avail_out = stepSize;
    }
    return n;
}

namespace {

// The deflate state that the calling thread's replies share. A fresh state takes a quarter of a megabyte
// and clears its tables, which costs more than deflating a stock list does; reset, it deflates the next
// reply as a fresh one of the level would, to the same bytes.
class ReplyDeflater {
  public:
    ReplyDeflater() = default;
    ~ReplyDeflater() {
        if (ready) {
            deflateEnd(&stream);
        }
    }
    ReplyDeflater(const ReplyDeflater&) = delete;
    ReplyDeflater& operator=(const ReplyDeflater&) = delete;

    // The state at the start of a stream of the level; null when zlib refuses, with its code in `result`.
    z_stream* start(int level, int& result) {
        // deflateReset keeps the level the state was made with, so another level needs a new
        // state.
        if (ready && level != streamLevel) {
            deflateEnd(&stream);
            ready = false;
        }
        result = ready ? deflateReset(&stream) : deflateInit(&stream, level);
        ready = result == Z_OK;
        streamLevel = level;
        return ready ? &stream : nullptr;
    }

  private:
    z_stream stream{};
    bool ready = false;
    int streamLevel = 0;
};

}  // namespace

int32_t compressReply(WWWconnection& connection, int level) {
    thread_local ReplyDeflater deflater;
    int result = Z_OK;
    z_stream* stream = deflater.start(level, result);
    std::vector<char> packed;
    if (stream != nullptr) {
        // deflateBound gives the largest size the stream can take, so one deflate with Z_FINISH
        // ends it and no loop is needed; the vector is then cut to the bytes written.
        packed.resize(deflateBound(stream, uLong(connection.getReplyLength())));
        stream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(connection.getReplyBuffer()));
        stream->avail_in = uInt(connection.getReplyLength());
        stream->next_out = reinterpret_cast<Bytef*>(packed.data());
        stream->avail_out = uInt(packed.size());
        result = deflate(stream, Z_FINISH);
        packed.resize(packed.size() - stream->avail_out);
        result = result == Z_STREAM_END ? Z_OK : result;
    }
    connection.replaceMessage(packed.data(), packed.size());
    return result;
}

int32_t decompressReply(WWWconnection& connection) {
    TMemoryStream body(connection.getRequestBuffer(), connection.getRequestLength());
    TMemoryStream inflated;
    int32_t result = TZlib().decompress(body, inflated);
    connection.replaceReceived(inflated.data(), inflated.size());
    return result;
}
