// The web server: a listener that hands each request to the page named by its "page" variable, its
// HTTP/1.1 implementation (files of the program folder, query strings, POST bodies, the request log),
// and a queue manager with a fixed set of worker threads and connection slots.
#pragma once

#include <atomic>
#include <cstddef>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/net/connection.h"
#include "engine/net/connection_queue.h"
#include "engine/net/listener.h"
#include "engine/net/socket.h"

class dbDatabase;

// Appends a line to the month's log file in the folder (the current folder when empty), named from the
// local year and month with "%d%d.log" (20263.log): the day of the month, a blank, the time as
// hour:minute:second without leading zeros, a comma and the text. Nothing is written when the file
// cannot be opened. A line, its line end included, is at most logLineLength bytes: a longer text is cut.
void appendMonthlyLogLine(const std::string& folder, std::string_view text, time_t when);
constexpr size_t logLineLength = 256;
// The longest start of a log line: "31 23:59:59,".
constexpr size_t logStampLength = 12;

// Writes the rest of the reply after the status and Content-Length lines: its own header lines, an
// empty line and the body. The result is not used.
typedef bool (*WWWpageHandler)(WWWconnection& con);

// An entry of the page table; the server supplies an array of them, WWWapi fills hash and next.
struct WWWpage {
    const char* name;
    WWWpageHandler handler;
    unsigned hash = 0;
    WWWpage* next = nullptr;  // the next page of the same bucket
};

class WWWapi {
  public:
    static constexpr unsigned pageBuckets = 113;

    // Chains the pages into the table; a later page of a bucket comes first.
    WWWapi(dbDatabase* db, int nPages, WWWpage* pages);
    virtual ~WWWapi() = default;
    WWWapi(const WWWapi&) = delete;
    WWWapi& operator=(const WWWapi&) = delete;

    // Listening and accepting, as connectionListener does them.
    bool open(const char* address, int socketKind, int listenQueueSize) {
        return listener.open(address, socketKind, listenQueueSize);
    }
    bool connect(WWWconnection& slot) { return listener.connect(slot); }
    std::unique_ptr<socket_t> accept() { return listener.accept(); }
    std::unique_ptr<socket_t> acceptWaiting(acceptOutcome& outcome) { return listener.acceptWaiting(outcome); }
    // A client just accepted keeps the buffers it has.
    static void prepareWaiting(int) {}
    void attach(WWWconnection& slot, std::unique_ptr<socket_t> client) { listener.attach(slot, std::move(client)); }
    // Clients wait outside the slots until their request's headers have come, closed when they have not
    // within secondsToBegin (connection_queue.h), so that browsers and strangers that connect and send
    // nothing, or part of a request, hold no worker; those whose headers have come wait for a slot to come
    // free.
    static constexpr bool clientsWaitOutsideSlots() { return true; }
    static constexpr bool makesRoomForNewClients() { return false; }
    static constexpr bool dropsClientsThatLeave() { return false; }
    // Headers that wait outside until they are whole: longer ones are read in a slot as they come.
    static constexpr size_t headersWaitedOutside = 16384;
    // Whole once the request's headers have come, as the serving loop finds their end (or the client has
    // gone), begun before.
    static waitingRequest requestWaitingOn(int fd);
    // Begun headers of fewer than headersWaitedOutside bytes wait outside until they are whole.
    static bool restComesOutside(int fd);
    void cancel() { listener.cancel(); }
    void close() { listener.close(); }
    // The port listened on; an address with port 0 lets the system choose it.
    int boundPort() const { return listener.port(); }
    // The listening socket's descriptor; -1 when not listening.
    int listenHandle() const { return listener.handle(); }

    // Calls the page of that name, if there is one, and ends its transaction. Always true.
    bool dispatch(WWWconnection& slot, const char* page);

    // Serves the connection in the slot until it ends; false stops the queue manager.
    virtual bool serve(WWWconnection& slot) = 0;

  protected:
    dbDatabase* db;

  private:
    connectionListener listener;
    WWWpage* buckets[pageBuckets] = {};
};

class HTTPapi : public WWWapi {
  public:
    // The request line and headers must fit in this area, with a NUL behind them.
    static constexpr size_t requestAreaSize = 262144;
    // A POST body must be shorter than this.
    static constexpr size_t postAreaSize = 1048576;
    // The longest wait for the next bytes of a request, in seconds.
    static constexpr int maxReadTimeout = 30;
    // Seconds a connection has for the whole of each request, headers and body: a client that sends
    // slowly holds a worker no longer.
    static constexpr int requestTime = 10;
    // The longest request text the log writes, so that its line fits logLineLength bytes whatever the
    // day and time; a longer one is cut and ends with "...".
    static constexpr size_t loggedTextLength = logLineLength - logStampLength - 1;

    // The read time-out is the given one when it lies between 1 and maxReadTimeout, else
    // maxReadTimeout: a client that sends nothing must not hold a worker for hours. UTF-8 output is
    // off and the request log on.
    HTTPapi(dbDatabase* db, int nPages, WWWpage* pages, bool keepAlive, int readTimeout);

    // Serves requests on the connection until it closes; its socket is deleted then. Always true.
    bool serve(WWWconnection& slot) override;

    // The folder whose files are served and which holds the request log; empty: the current folder.
    // Set before serving.
    void setFolder(const char* path) { folder = path != nullptr ? path : ""; }
    const std::string& getFolder() const { return folder; }
    int getReadTimeout() const { return readTimeout; }
    void setUtf8(bool on) { utf8 = on; }
    void setRequestLog(bool on) { logRequests = on; }
    // The request log writes "***" in place of the value of every request variable whose name holds the
    // name (letter case aside, escapes decoded), however the request is encoded. Set before serving.
    void maskInLog(const char* variableName) { maskedVariables.emplace_back(variableName); }
    // The only files that a GET fetches, by their paths in the folder; any other is answered as a missing
    // file. None named: every file that may be served. Set before serving.
    void serveOnly(std::vector<std::string> paths) { servedFiles = std::move(paths); }

  private:
    struct request;
    enum ending { keepConnection, closeConnection };

    ending serveRequest(WWWconnection& con, request& req);
    ending serveFile(WWWconnection& con, request& req, const char* target, size_t length);
    ending servePost(WWWconnection& con, request& req);
    // Logs the request text [text, end), runs the page it names and sends the reply.
    ending handleRequest(WWWconnection& con, request& req, char* text, char* end);
    // Reads and decodes the body into variables; uploaded files go to temporary files that the
    // request removes when it ends.
    bool takePostBody(WWWconnection& con, request& req, const char* contentType);
    // Reads the part of the body that did not come with the headers; the count of bytes now there.
    size_t readBody(WWWconnection& con, char* area, size_t received, size_t length);
    // Seconds that the next read of the request may wait; -1 once its time is over.
    int readWait(const WWWconnection& con) const;
    void logRequest(std::string_view text);
    // Writes one of the engine's error pages.
    void sendErrorPage(WWWconnection& con, const char* status);
    // The real path of the served folder with no trailing "/"; empty when it cannot be resolved.
    std::string servedFolder() const;

    int readTimeout;
    bool keepAlive;
    std::atomic<bool> utf8{false};
    std::atomic<bool> logRequests{true};
    std::string folder;
    std::vector<std::string> maskedVariables;
    std::vector<std::string> servedFiles;
};

// The request text "name=value&name=value..." with the value of every variable whose name (decoded from
// its %XX escapes and "+", letter case aside) holds one of the names replaced by "***"; a piece without
// "=" that holds one of them is replaced whole.
std::string maskedRequestText(std::string_view text, const std::vector<std::string>& names);
// The request text as the log writes it, on one line: masked, every byte below a blank (and DEL) as %XX;
// when that is longer than loggedTextLength bytes, as much of it as leaves room for "..." and then "...",
// cut between whole escapes and whole Big5 characters.
std::string loggedRequestText(std::string_view text, const std::vector<std::string>& names);

// Runs a web server with a fixed set of worker threads and connection slots; accepted connections
// are served in the order they came.
class QueueManager : public connectionQueue<WWWapi, readyOrder::firstAcceptedFirst> {
  public:
    // Starts the worker threads; both counts must be at least 1.
    using connectionQueue::connectionQueue;
};
