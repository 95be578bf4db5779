/*
 * Answers HTTP requests on a socket, either by running a page handler against the database or by
 * sending a file from a folder. serve() loops over the requests of one connection and keeps one
 * receive area, in which bytes behind a request are moved to the front for the next.
 * serveRequest() waits for the headers and picks serveFile(), servePost() or handleRequest(),
 * whose result says whether the connection goes on. Replies are built in the connection's buffer,
 * while decoded text lives in its pool, reset once per request. Requests for pages are logged with
 * chosen variables masked before the handler runs.
 */
#include "engine/net/web_server.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string_view>
#include <vector>

#include "engine/core/database.h"
#include "engine/net/internal/connection_queue_impl.h"
#include "engine/net/socket.h"
#include "platform/wall_clock.h"

namespace {

// Where the length of a page reply goes: "HTTP/1.1 200 OK\r\n" and "Content-Length:" take 32 bytes,
// then come seven blanks; the digits start at the second one.
const char pageReplyStart[] = "HTTP/1.1 200 OK\r\nContent-Length:       \r\n";
// Index of the 'C' of "Content-Length:", since the status line with its CR LF takes 17 bytes.
// handleRequest() starts looking for the end of the page's header lines here.
const size_t contentLengthLine = 17;
const size_t lengthDigits = 33;
// Six blanks, at 33 to 38, hold a length up to 999999. handleRequest() widens the field for longer
// numbers, so these constants and the string above must change together.
const size_t lengthRoom = 6;

const char multipartType[] = "multipart/form-data; boundary=";
const char partStart[] = "Content-Disposition: form-data;";

// Files that are never served, whatever the case of their name.
const char* const refusedSuffixes[] = {".kor", ".kbf", ".log", ".cfg", ".exe", ".dll", ".so"};

// Only the letters A to Z change, whatever the locale; bytes above 127 come back as they are.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool equalNoCase(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; i++) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

// The first place of the pattern in the bytes, letters compared without regard to case; null when none.
const char* findNoCase(const char* text, size_t length, std::string_view pattern) {
    // The sum on the left avoids a subtraction that would wrap when the pattern is longer than the
    // text. An empty pattern matches at the first place.
    for (size_t i = 0; i + pattern.size() <= length; i++) {
        if (equalNoCase(text + i, pattern.data(), pattern.size())) {
            return text + i;
        }
    }
    return nullptr;
}

// Compares exactly and does not stop at a NUL, so it also works on binary bodies.
const char* findBytes(const char* text, size_t length, std::string_view pattern) {
    return static_cast<const char*>(memmem(text, length, pattern.data(), pattern.size()));
}

// The value of the header line "name: value" among the header lines, without the blanks around it.
bool findHeader(std::string_view headers, std::string_view name, std::string_view& value) {
    // Here line is the position of the LF before the header to be looked at, and each round moves
    // it to the next LF. The value found is a view into the headers and is not ended by a NUL.
    size_t line = headers.find('\n');  // the request line is not a header
    while (line != std::string_view::npos && line + 1 < headers.size()) {
        size_t start = line + 1;
        line = headers.find('\n', start);
        std::string_view text = headers.substr(start, line == std::string_view::npos ? line : line - start);
        // The colon must follow the name directly, which keeps "Host" from matching "Hostname: x".
        // With duplicate headers the first one wins.
        if (text.size() > name.size() && text[name.size()] == ':' &&
            equalNoCase(text.data(), name.data(), name.size())) {
            text.remove_prefix(name.size() + 1);
            while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
                text.remove_prefix(1);
            }
            // Lines are split at LF alone, so the CR is still at the end of the value and must go.
            while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) {
                text.remove_suffix(1);
            }
            value = text;
            return true;
        }
    }
    return false;
}

// A decimal Content-Length; -1 when absent or not a number, a huge value when it has too many digits.
long long contentLengthOf(std::string_view headers) {
    std::string_view value;
    if (!findHeader(headers, "Content-Length", value) || value.empty()) {
        return -1;
    }
    long long length = 0;
    for (char c : value) {
        if (c < '0' || c > '9') {
            return -1;
        }
        // Capping in each round keeps the product far from overflow however many digits come. The
        // cap, 2 to the power 40, is only reached by absurd lengths, which the limit in
        // takePostBody() is meant to turn down.
        length = std::min(length * 10 + (c - '0'), 1LL << 40);
    }
    return length;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = lowerAscii(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// A request target as a path: '+' is a blank, '%' and two hexadecimal digits that byte.
std::string decodeFilePath(const char* target, size_t length) {
    std::string path;
    for (size_t i = 0; i < length; i++) {
        char c = target[i];
        if (c == '+') {
            c = ' ';
        } else if (c == '%' && i + 2 < length && hexValue(target[i + 1]) >= 0 && hexValue(target[i + 2]) >= 0) {
            // "%2e" gives 2 * 16 + 14 = 46, a dot. The decoding is done once, so "%252e" ends as
            // the text "%2e"; a '%' without two digits behind it stays a plain '%'.
            c = char(hexValue(target[i + 1]) * 16 + hexValue(target[i + 2]));
            i += 2;
        }
        path += c;
    }
    return path;
}

// A relative path of a file that may be served: no parent or hidden component, no file of the database,
// its backups, logs, settings or programs.
bool isServableName(std::string_view path) {
    // The path is later passed on as a C string, which would end at a NUL, so the name checked
    // here and the name opened would differ.
    if (path.empty() || path.front() == '/' || path.find('\0') != std::string_view::npos) {
        return false;
    }
    size_t start = 0;
    for (;;) {
        size_t slash = path.find('/', start);
        std::string_view component = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
        // One test on the first character covers ".", ".." and hidden names, in folders as well as
        // in the file name.
        if (!component.empty() && component.front() == '.') {
            return false;
        }
        if (slash == std::string_view::npos) {
            // Suffixes are compared on the last component only; a folder named "a.log" does not
            // make its files unservable.
            for (const char* suffix : refusedSuffixes) {
                size_t n = strlen(suffix);
                if (component.size() >= n && equalNoCase(component.data() + component.size() - n, suffix, n)) {
                    return false;
                }
            }
            return true;
        }
        start = slash + 1;
    }
}

void writeAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        ssize_t written = ::write(fd, data, n);
        // An interrupted call wrote nothing and is repeated; a short write goes on at the first
        // byte not yet written.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        data += written;
        n -= size_t(written);
    }
}

// A copy of the bytes with a NUL behind them, kept in the connection's pool.
char* poolCopy(WWWconnection& con, const char* data, size_t n) {
    char* copy = con.getPool().allocate(n);
    memcpy(copy, data, n);
    copy[n] = '\0';
    return copy;
}

}  // namespace

// ---- WWWapi ----

WWWapi::WWWapi(dbDatabase* db, int nPages, WWWpage* pages) : db(db) {
    for (int i = 0; i < nPages; i++) {
        WWWpage& page = pages[i];
        // The pages are linked into the buckets, not copied, so the caller's array must outlive
        // this object. Each goes to the front of its chain, so of two pages with the same name the
        // later one is found.
        page.hash = elfHash(page.name);
        WWWpage*& head = buckets[page.hash % pageBuckets];
        page.next = head;
        head = &page;
    }
}

waitingRequest WWWapi::requestWaitingOn(int fd) {
    char head[headersWaitedOutside];
    waitingRequest state;
    const ssize_t got = peekWaiting(fd, head, sizeof head, state);
    // On a negative count there are no bytes to look at, and state is the answer.
    if (got < 0) {
        return state;
    }
    // The headers end where the serving loop finds their empty line: at the first LF CR, with the byte
    // behind them come.
    const char* emptyLine = findBytes(head, size_t(got), "\n\r");
    // With the LF CR at 40, 42 waiting bytes are not enough (42 < 42 fails), while 43 make the
    // headers whole.
    return emptyLine != nullptr && emptyLine - head + 2 < got ? waitingRequest::whole : waitingRequest::begun;
}

bool WWWapi::restComesOutside(int fd) {
    int waiting = 0;
    // Once headersWaitedOutside bytes are waiting, the look-ahead buffer of that size is full and
    // more waiting could not show more, so such a request is not held back.
    return ::ioctl(fd, FIONREAD, &waiting) == 0 && size_t(waiting) < headersWaitedOutside &&
           requestWaitingOn(fd) == waitingRequest::begun;
}

// Returns true whether or not a page was found. handleRequest() recognises an unknown name by the
// reply, in which no empty line ends the headers.
bool WWWapi::dispatch(WWWconnection& slot, const char* page) {
    unsigned hash = elfHash(page);
    for (WWWpage* entry = buckets[hash % pageBuckets]; entry != nullptr; entry = entry->next) {
        // The hash is compared first, since pages with different hashes share a bucket and the
        // string comparison is then spared.
        if (entry->hash == hash && strcmp(entry->name, page) == 0) {
            bool failed = false;
            try {
                entry->handler(slot);
            } catch (...) {
                failed = true;
            }
            // A page that failed half-way keeps none of its changes; what it wrote is still sent.
            if (db->isOpen()) {
                // The transaction is ended here and not in the handler, so that every page, failed
                // or not, leaves nothing pending for the next request. An exception goes no
                // further than this.
                if (failed) {
                    db->rollback();
                } else {
                    db->commit();
                }
            }
            break;
        }
    }
    return true;
}

// ---- HTTPapi ----

// One request on a connection: the area holding what was received, and what the headers said.
struct HTTPapi::request {
    request(char* area, size_t received, bool first) : area(area), received(received), first(first) {}
    // Runs on every way out of a request, exceptions included, so temporary files go even when no
    // page was called.
    ~request() { removeUploads(); }
    // A copy would own the same file names, and the first of the two destroyed would remove files
    // the other still lists.
    request(const request&) = delete;
    request& operator=(const request&) = delete;

    std::string_view headers() const { return std::string_view(area, headerEnd); }
    void removeUploads() {
        for (const std::string& name : uploads) {
            unlink(name.c_str());
        }
        // Clearing the list makes a second call harmless; handleRequest() calls this after the
        // page, and the destructor calls it again.
        uploads.clear();
    }

    char* area;
    size_t received;       // bytes in the area
    bool first;            // the first request of the connection
    size_t headerEnd = 0;  // the first byte after the empty line
    size_t consumed = 0;   // the end of this request in the area, when the connection can go on
    // A request that is not whole must not keep the connection, because the unread rest of its
    // body would be taken for the next request.
    bool whole = false;    // the request and its body were read to their end
    long long contentLength = -1;
    bool keepRequested = false;
    // Used for the page base address when the Host header is absent or empty.
    const char* host = "localhost";
    std::vector<std::string> uploads;  // temporary files of the request
    std::string loggedText;            // what the log writes of a multipart body: its fields, url-encoded
};

// A timeout outside 1 to maxReadTimeout is replaced by maxReadTimeout, so zero or a negative
// number never reaches the reads.
HTTPapi::HTTPapi(dbDatabase* db, int nPages, WWWpage* pages, bool keepAlive, int readTimeout)
    : WWWapi(db, nPages, pages),
      readTimeout(readTimeout >= 1 && readTimeout <= maxReadTimeout ? readTimeout : maxReadTimeout),
      keepAlive(keepAlive) {}

bool HTTPapi::serve(WWWconnection& con) {
    con.setPeer(con.getSocket()->getPeerName().c_str());
    std::unique_ptr<char[]> area(new char[requestAreaSize]);
    size_t pending = 0;
    for (bool first = true;; first = false) {
        request req(area.get(), pending, first);
        // One deadline for the whole request, set anew in each round. Single reads are cut to the
        // time left by readWait(), so bytes that trickle in do not prolong it.
        con.setReadDeadline(std::chrono::steady_clock::now() +
                            std::chrono::milliseconds(int64_t(requestTime) * socket_t::secondLength()));
        // The value holds unless serveRequest() returns, so an exception ends the connection.
        ending end = closeConnection;
        try {
            end = serveRequest(con, req);
        } catch (...) {
        }
        if (end != keepConnection || con.isInputShut()) {
            break;
        }
        // What came behind this request starts the next one.
        pending = req.received - req.consumed;
        // With 300 bytes received and 250 consumed, the last 50 move to the front and count as
        // already received in the next round. The two ranges may overlap, hence memmove.
        memmove(area.get(), area.get() + req.consumed, pending);
    }
    con.closeSocket();
    con.releaseLargeBuffers();
    return true;
}

HTTPapi::ending HTTPapi::serveRequest(WWWconnection& con, request& req) {
    con.reset();
    socket_t* sock = con.getSocket();
    char* area = req.area;

    // The headers end with an empty line; the byte behind its CR must be there too.
    const char* emptyLine = nullptr;
    size_t searched = 0;  // no empty line starts before this
    for (;;) {
        // The read below leaves one byte of the area free, so there is always room for this NUL.
        area[req.received] = '\0';
        emptyLine = findBytes(area + searched, req.received - searched, "\n\r");
        // Steps back two bytes so that a LF CR at the very end is found again once its next byte
        // is there: with 50 bytes received and the pair at 48, the next search starts at 48.
        searched = req.received > 2 ? req.received - 2 : 0;
        if (emptyLine != nullptr && size_t(emptyLine - area) + 2 < req.received) {
            break;
        }
        size_t room = requestAreaSize - req.received - 1;
        if (room == 0) {
            return closeConnection;  // headers too long: dropped without a reply
        }
        size_t least = std::min<size_t>(5, room);
        const int wait = readWait(con);
        // A negative wait means the request's time is used up; nothing is read then and the case
        // is handled like a read that timed out.
        std::ptrdiff_t n = wait < 0 ? 0 : sock->read(area + req.received, least, room, wait);
        if (n < 0) {
            return closeConnection;
        }
        if (size_t(n) < least) {
            // The time ran out, or the request is a few bytes only.
            if (n == 0 && req.received == 0 && !req.first) {
                return closeConnection;  // a kept connection that stays silent ends quietly
            }
            sendErrorPage(con, "200 OK");
            return closeConnection;
        }
        req.received += size_t(n);
    }
    // The pointer is at the LF of the last header line; LF, CR and LF are three bytes, so a match
    // at 100 puts the body at 103.
    req.headerEnd = size_t(emptyLine - area) + 3;
    if (emptyLine[2] != '\n' || memchr(area, '\0', req.headerEnd) != nullptr) {
        sendErrorPage(con, "400 Bad Request");
        return closeConnection;
    }

    // Must come before the first poolCopy() of the request: host, address and form text are kept
    // in the pool until the next request gets here.
    con.getPool().reset();
    con.setUserData(nullptr);
    std::string_view headers = req.headers();
    std::string_view value;
    req.contentLength = contentLengthOf(headers);
    // Only an explicit keep-alive counts. It is searched for inside the value because the header
    // may list several options.
    req.keepRequested = findHeader(headers, "Connection", value) && findNoCase(value.data(), value.size(), "keep-alive");
    if (findHeader(headers, "Host", value) && !value.empty()) {
        req.host = poolCopy(con, value.data(), value.size());
    }
    // From is preferred when it has text, otherwise Referer is used. The order of the tests
    // matters, since value holds the last header that was found.
    if ((findHeader(headers, "From", value) && !value.empty()) || findHeader(headers, "Referer", value)) {
        con.setAddress(poolCopy(con, value.data(), value.size()));
    } else {
        con.setAddress("");
    }
    // Where this request ends, when its body lies in the area.
    size_t bodyInArea = std::min<long long>(std::max(req.contentLength, 0LL), req.received - req.headerEnd);
    // With headers ending at 200, 300 bytes received and a length of 50, the request ends at 250
    // and 50 bytes belong to the next one. With a length of 500 all 300 are consumed, and
    // takePostBody() reads the rest from the socket.
    req.consumed = req.headerEnd + bodyInArea;
    req.whole = req.contentLength <= 0 || req.headerEnd + size_t(req.contentLength) <= req.received;

    if (strncmp(area, "POST ", 5) == 0) {
        return servePost(con, req);
    }
    if (strncmp(area, "GET ", 4) != 0) {
        sendErrorPage(con, "405 Method not allowed");
        return closeConnection;
    }
    // The target runs from the first '/' of the request line to the next blank.
    const char* lineEnd = static_cast<const char*>(memchr(area, '\n', req.headerEnd));
    const char* slash = static_cast<const char*>(memchr(area, '/', size_t(lineEnd - area)));
    const char* blank = slash != nullptr ? static_cast<const char*>(memchr(slash, ' ', size_t(lineEnd - slash))) : nullptr;
    if (blank == nullptr) {
        sendErrorPage(con, "400 Bad Request");
        return closeConnection;
    }
    // Adds the offset to area to get a writable pointer from the const one. For "GET /a.html
    // HTTP/1.1" the slash is at 4 and the target starts at 5.
    char* target = area + (slash + 1 - area);
    char* targetEnd = area + (blank - area);
    char* query = static_cast<char*>(memchr(target, '?', size_t(targetEnd - target)));
    if (query != nullptr) {
        // A '?' makes this a page request whatever stands before it; the path part is not looked
        // at.
        return handleRequest(con, req, query + 1, targetEnd);
    }
    return serveFile(con, req, target, size_t(targetEnd - target));
}

HTTPapi::ending HTTPapi::serveFile(WWWconnection& con, request& req, const char* target, size_t length) {
    // Decoding comes before the check, so isServableName() sees the name that will really be
    // opened.
    std::string path = length == 0 ? std::string("index.html") : decodeFilePath(target, length);
    if (!isServableName(path)) {
        sendErrorPage(con, "404 File Not Found");
        return closeConnection;
    }
    // Links are followed, but what they reach must lie in the folder and be servable too.
    int fd = -1;
    std::string root = servedFolder();
    // An empty list allows every servable name; otherwise the decoded path must equal an entry
    // exactly, case included.
    if (!servedFiles.empty() && std::find(servedFiles.begin(), servedFiles.end(), path) == servedFiles.end()) {
        root.clear();  // answered as a missing file
    }
    if (!root.empty()) {
        std::string prefix = root == "/" ? root : root + "/";
        char resolved[PATH_MAX];
        if (realpath((prefix + path).c_str(), resolved) != nullptr) {
            std::string_view real(resolved);
            // The prefix ends with a slash, so for the folder "/srv/www" a link to "/srv/www2/x"
            // is refused. The folder itself passes here but is no regular file and ends as a
            // missing one.
            if (real != root && (real.substr(0, prefix.size()) != prefix || !isServableName(real.substr(prefix.size())))) {
                sendErrorPage(con, "404 File Not Found");
                return closeConnection;
            }
            // The path is already resolved, so a link as its last part must have appeared since
            // and is refused. O_NONBLOCK keeps the open from hanging on a pipe.
            fd = ::open(resolved, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        }
    }
    struct stat info;
    // The open descriptor is examined, not the path, so the checks hold for the very file that is
    // read.
    if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        // A missing file: the page of the empty name answers.
        char* text = poolCopy(con, "page=", 5);
        // The end points at the NUL that poolCopy() put behind the text, which handleRequest() may
        // read as the byte at the end.
        return handleRequest(con, req, text, text + 5);
    }
    // A file with any execute permission counts as a program and is not sent.
    if ((info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) {
        ::close(fd);
        sendErrorPage(con, "404 File Not Found");
        return closeConnection;
    }

    bool keep = keepAlive && req.keepRequested && req.whole;
    size_t size = size_t(info.st_size);
    char header[160];
    // The longest header, with a 20-digit size, takes 107 bytes and fits. The type depends on
    // ".jpg" in the target as it was sent, before decoding.
    int headerLength = snprintf(header, sizeof header,
                                "HTTP/1.1 200 OK\r\nContent-Length: %zu\r\nContent-Type: %s\r\nConnection: %s\r\n\r\n",
                                size, std::string_view(target, length).find(".jpg") != std::string_view::npos ? "image/jpeg" : "text/html",
                                keep ? "Keep-Alive" : "close");
    char* body = nullptr;
    try {
        con.append(header, size_t(headerLength));
        // extendBuffer() hands back the start of the reply, so the file's bytes go behind the
        // header already appended.
        body = con.extendBuffer(size) + headerLength;
    } catch (const std::bad_alloc&) {
        ::close(fd);
        con.reset();
        sendErrorPage(con, "413 Request Entity Too Large");
        return closeConnection;
    }
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(fd, body + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += size_t(n);
    }
    ::close(fd);
    // The file became shorter while being read. Nothing has been sent yet, so the header with the
    // old size can still be dropped for an error page.
    if (done < size) {
        con.reset();
        sendErrorPage(con, "500 Internal server error");
        return closeConnection;
    }
    bool written = con.getSocket()->write(con.getReplyBuffer(), con.getReplyLength());
    return written && keep ? keepConnection : closeConnection;
}

HTTPapi::ending HTTPapi::servePost(WWWconnection& con, request& req) {
    char* area = req.area;
    // The code scanner posts its reading without a page name.
    const char* reading = findNoCase(area, req.received, "vgdecoderesult=");
    if (reading != nullptr) {
        static const char prefix[] = "page=vguang&";
        size_t n = strnlen(reading, size_t(area + req.received - reading));
        char* text = con.getPool().allocate(sizeof prefix - 1 + n);
        memcpy(text, prefix, sizeof prefix - 1);
        memcpy(text + sizeof prefix - 1, reading, n);
        text[sizeof prefix - 1 + n] = '\0';
        // The text is taken from what has arrived so far, without reading the body to its end, so
        // the connection has to close after the reply.
        req.whole = false;
        return handleRequest(con, req, text, text + sizeof prefix - 1 + n);
    }
    std::string_view value;
    if (!findHeader(req.headers(), "Content-Type", value)) {
        sendErrorPage(con, "405 Method not allowed");
        return closeConnection;
    }
    const char* contentType = poolCopy(con, value.data(), value.size());
    // The variables of the body are stored before the query is looked at, which gives a page named
    // in the body precedence in handleRequest().
    bool taken = takePostBody(con, req, contentType);
    if (!taken) {
        // The page gets the content type in the user slot in place of the body, which was not
        // taken.
        con.setUserData(const_cast<char*>(contentType));
        req.whole = false;
    }
    const char* lineEnd = static_cast<const char*>(memchr(area, '\n', req.headerEnd));
    char* slash = static_cast<char*>(memchr(area, '/', size_t(lineEnd - area)));
    char* blank = slash != nullptr ? static_cast<char*>(memchr(slash, ' ', size_t(lineEnd - slash))) : nullptr;
    if (blank == nullptr) {
        return closeConnection;
    }
    char* query = static_cast<char*>(memchr(slash, '?', size_t(blank - slash)));
    if (query != nullptr && query + 1 < blank) {
        return handleRequest(con, req, query + 1, blank);
    }
    if (!taken) {
        // Neither a query nor a body that could be read: nothing names a page.
        sendErrorPage(con, "Not acceptable");
        return closeConnection;
    }
    char* body = area + req.headerEnd;
    // Bounded by the end of this request, so bytes of a following one are not read as form text.
    // Only the part of the body lying in the area is passed on.
    return handleRequest(con, req, body, body + strnlen(body, req.consumed - req.headerEnd));
}

HTTPapi::ending HTTPapi::handleRequest(WWWconnection& con, request& req, char* text, char* end) {
    if (logRequests && text != end) {
        logRequest(!req.loggedText.empty() ? std::string_view(req.loggedText)
                                           : std::string_view(text, strnlen(text, size_t(end - text))));
    }
    // This byte belongs to others: the blank after the target, or the first byte of the next
    // request. It is put back before each return, whatever the parsing wrote there.
    char kept = *end;
    con.setUtf8(utf8);
    // A POST body may have set the variable already; only without it is the text parsed, and its
    // page name used.
    const char* page = con.get("page");
    if (page == nullptr) {
        page = con.parseVariables(text, size_t(end - text));
    }
    if (page == nullptr) {
        *end = kept;
        sendErrorPage(con, "Not acceptable");
        return closeConnection;
    }

    bool keep = keepAlive && req.keepRequested && req.whole;
    con.append(pageReplyStart, sizeof pageReplyStart - 1);
    const char* connection = keep ? "Connection: Keep-Alive\r\n" : "Connection: close\r\n";
    con.append(connection, strlen(connection));
    size_t hostLength = strlen(req.host);
    char* base = con.getPool().allocate(hostLength + 8);
    snprintf(base, hostLength + 9, "http://%s/", req.host);
    con.setPageBase(base);

    dispatch(con, page);
    // Done before the reply is sent, so a handler that wants to keep an upload must copy or move
    // the file itself.
    req.removeUploads();  // the page is done with them

    // The page's header lines end at the first LF followed by LF or CR.
    char* reply = con.extendBuffer(0);
    size_t length = con.getReplyLength();
    size_t bodyStart = 0;
    for (size_t i = contentLengthLine; i + 1 < length; i++) {
        if (reply[i] == '\n' && (reply[i + 1] == '\n' || reply[i + 1] == '\r')) {
            // The line end after the headers may be LF, CR LF or a lone CR. With the first LF at
            // 80, the body starts at 83 for CR LF and at 82 for the other two.
            bodyStart = reply[i + 1] == '\r' && i + 2 < length && reply[i + 2] == '\n' ? i + 3 : i + 2;
            break;
        }
    }
    // No empty line was written: either no page has this name, or its handler did not finish its
    // header lines.
    if (bodyStart == 0) {
        *end = kept;
        con.reset();
        sendErrorPage(con, "404 Not found");
        return closeConnection;
    }
    char digits[24];
    size_t nDigits = size_t(snprintf(digits, sizeof digits, "%zu", length - bodyStart));
    if (nDigits > lengthRoom) {
        // A body of a million bytes or more: the field grows.
        reply = con.extendBuffer(nDigits - lengthRoom);
        memmove(reply + lengthDigits + nDigits, reply + lengthDigits + lengthRoom, length - lengthDigits - lengthRoom);
        length = con.getReplyLength();
    }
    // A shorter number leaves blanks behind it, before the CR LF: 512 fills 33 to 35, and 36 to 38
    // stay blank.
    memcpy(reply + lengthDigits, digits, nDigits);

    bool written = con.getSocket()->write(reply, length);
    *end = kept;
    return written && keep ? keepConnection : closeConnection;
}

bool HTTPapi::takePostBody(WWWconnection& con, request& req, const char* contentType) {
    con.setUserData(nullptr);
    size_t inArea = req.received - req.headerEnd;
    // The length must stay below the area's size, which leaves a byte for the NUL set after
    // reading.
    if (req.contentLength < 0 || req.contentLength >= (long long)postAreaSize || inArea > postAreaSize) {
        con.reset();
        return false;
    }
    size_t length = size_t(req.contentLength);
    // Bytes received beyond the stated length belong to the next request and are left out.
    size_t have = std::min(inArea, length);
    std::unique_ptr<char[]> area(new char[postAreaSize]);
    memcpy(area.get(), req.area + req.headerEnd, have);
    size_t total = readBody(con, area.get(), have, length);
    area[total] = '\0';
    if (total < length) {
        return false;  // a body cut short is not decoded
    }
    // Also catches a length of zero, as the first byte is then the NUL just set. The total - 1
    // below relies on this.
    if (have == length && area[0] == '\0') {
        return false;
    }
    req.whole = true;

    if (strncmp(contentType, "binary/octet-stream", 19) == 0) {
        // A raw form: the last byte is not part of it.
        char* text = poolCopy(con, area.get(), total - 1);
        con.parseVariables(text, total - 1);
        return true;
    }
    if (strncmp(contentType, multipartType, sizeof multipartType - 1) == 0) {
        // The line break before the boundary is part of the delimiter, so the data of a part ends
        // without it. "boundary=abc" gives CR LF "--abc".
        std::string delimiter = std::string("\r\n--") + (contentType + sizeof multipartType - 1);
        const char* end = area.get() + total;
        const char* part = findNoCase(area.get(), total, partStart);
        while (part != nullptr) {
            const char* headEnd = findBytes(part, size_t(end - part), "\r\n\r\n");
            if (headEnd == nullptr) {
                break;
            }
            const char* data = headEnd + 4;
            std::string_view head(part, size_t(headEnd - part));
            const char* dataEnd = findBytes(data, size_t(end - data), delimiter);
            if (dataEnd == nullptr) {
                return false;
            }
            std::string_view name;
            for (size_t at = head.find("name=\""); at != std::string_view::npos; at = head.find("name=\"", at + 1)) {
                // Skips the "name=" inside "filename=", where the character before it is an 'e'.
                if (at > 0 && (head[at - 1] == ';' || head[at - 1] == ' ')) {
                    size_t close = head.find('"', at + 6);
                    name = head.substr(at + 6, close == std::string_view::npos ? close : close - at - 6);
                    break;
                }
            }
            size_t file = head.find("filename=\"");
            if (!req.loggedText.empty()) {
                req.loggedText += '&';
            }
            // Only the field's name is logged for an upload, as in "photo="; the file's content
            // does not get into the log text.
            req.loggedText += urlEncoded(name);
            req.loggedText += '=';
            if (file == std::string_view::npos) {
                // A field keeps its first line only. The search always succeeds, because the
                // delimiter found above itself starts with CR LF.
                const char* lineEnd = findBytes(data, size_t(end - data), "\r\n");
                con.addVariable(poolCopy(con, name.data(), name.size()), poolCopy(con, data, size_t(lineEnd - data)));
                req.loggedText += urlEncoded(std::string_view(data, size_t(lineEnd - data)));
            } else if (file + 10 < head.size() && head[file + 10] != '"') {
                // Reached only when the file name has a first character; a file field left empty
                // sets no variable. The page receives the path of the temporary file as the value.
                std::string tempName = (std::filesystem::temp_directory_path() / "sudora-upload-XXXXXX").string();
                int fd = mkstemp(tempName.data());
                if (fd < 0) {
                    return false;
                }
                // Listed before anything is written, so the file is removed even if storing it
                // fails.
                req.uploads.push_back(tempName);
                writeAll(fd, data, size_t(dataEnd - data));
                bool stored = ::close(fd) == 0;
                if (!stored) {
                    return false;
                }
                con.addVariable(poolCopy(con, name.data(), name.size()), poolCopy(con, tempName.data(), tempName.size()));
            }
            part = findNoCase(dataEnd, size_t(end - dataEnd), partStart);
        }
        return true;
    }
    // A url-encoded form: the user slot keeps the body as it came.
    con.setUserData(const_cast<char*>(con.getPool().copyString(area.get())));
    // The body is copied a second time for parsing, so the copy in the user slot is not touched by
    // it. Both stop at the first NUL, and both outlive the local area.
    char* text = poolCopy(con, area.get(), strlen(area.get()));
    con.parseVariables(text, strlen(text));
    return true;
}

// Returns how many bytes the area holds. Less than length means that time ran out, the peer closed
// or a read failed; takePostBody() then refuses the body.
size_t HTTPapi::readBody(WWWconnection& con, char* area, size_t received, size_t length) {
    while (received < length && received < postAreaSize - 1) {
        // Never asks for more than this body still lacks, so a following request stays in the
        // socket.
        size_t most = std::min(length - received, postAreaSize - 1 - received);
        const int wait = readWait(con);
        std::ptrdiff_t n = wait < 0 ? 0 : con.getSocket()->read(area + received, 1, most, wait);
        if (n <= 0) {
            break;
        }
        received += size_t(n);
    }
    return received;
}

// The time left for the request, but at most readTimeout for one read: 3 left with a timeout of 10
// gives 3. When the time is used up it is -1, and the callers skip the read.
int HTTPapi::readWait(const WWWconnection& con) const {
    const int left = con.readWait();
    return left < 0 ? -1 : std::min(left, readTimeout);
}

void appendMonthlyLogLine(const std::string& folder, std::string_view text, time_t when) {
    struct tm local;
    localtime_r(&when, &local);
    char name[32];
    // The month is not padded: a tm_year of 100 and a tm_mon of 2 give "20003.log".
    snprintf(name, sizeof name, "%d%d.log", local.tm_year + 1900, local.tm_mon + 1);
    char stamp[32];
    int stampLength = snprintf(stamp, sizeof stamp, "%d %d:%d:%d,", local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::string line(stamp, size_t(stampLength));
    line.append(text);
    // Leaves room for the LF, so a line in the file never exceeds logLineLength bytes.
    if (line.size() >= logLineLength) {
        line.resize(logLineLength - 1);
    }
    line += '\n';
    // HTTPapi passes the folder it also serves files from, so the ".log" entry in refusedSuffixes
    // is what keeps these files from being sent.
    std::string path = folder.empty() ? std::string(name) : folder + "/" + name;
    // O_APPEND puts each write at the current end of the file, and a new file is readable by its
    // owner only. If the open fails, the line is dropped and the request goes on.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        writeAll(fd, line.data(), line.size());
        ::close(fd);
    }
}

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// A variable name as the page reads it: "+" is a blank and %XX the byte XX.
std::string decodedName(std::string_view name) {
    std::string decoded;
    for (size_t i = 0; i < name.size(); i++) {
        if (name[i] == '+') {
            decoded += ' ';
        } else if (name[i] == '%' && i + 2 < name.size() && hexDigit(name[i + 1]) >= 0 && hexDigit(name[i + 2]) >= 0) {
            // Decoding lets a masked name be recognised when it is written with escapes: "p%61ss"
            // is "pass", as 6 * 16 + 1 = 97 is an 'a'.
            decoded += char(hexDigit(name[i + 1]) * 16 + hexDigit(name[i + 2]));
            i += 2;
        } else {
            decoded += name[i];
        }
    }
    return decoded;
}

}  // namespace

// With "pass" as the only name, "page=a&userPass=x&b" becomes "page=a&userPass=***&b". Pairs that
// are not hidden are copied undecoded.
std::string maskedRequestText(std::string_view text, const std::vector<std::string>& names) {
    std::string masked;
    size_t at = 0;
    // The end of the text is included, so after a closing '&' an empty last pair is handled and
    // the '&' survives.
    while (at <= text.size()) {
        size_t end = text.find('&', at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view pair = text.substr(at, end - at);
        size_t equals = pair.find('=');
        const std::string name = decodedName(pair.substr(0, equals));
        bool hidden = false;
        for (const std::string& hiddenName : names) {
            // A name is hidden when it contains an entry anywhere, without regard to case.
            hidden = hidden || findNoCase(name.data(), name.size(), hiddenName) != nullptr;
        }
        if (!hidden) {
            masked.append(pair);
        } else if (equals != std::string_view::npos) {
            masked.append(pair.substr(0, equals + 1)).append("***");
        } else {
            masked.append("***");
        }
        if (end == text.size()) {
            break;
        }
        masked += '&';
        at = end + 1;
    }
    return masked;
}

std::string loggedRequestText(std::string_view text, const std::vector<std::string>& names) {
    static const char hexDigits[] = "0123456789ABCDEF";
    static constexpr char ellipsis[] = "...";
    // Three bytes are set aside for the dots, so a shortened line still keeps to loggedTextLength.
    const size_t room = HTTPapi::loggedTextLength - (sizeof ellipsis - 1);
    const std::string masked = maskedRequestText(text, names);
    std::string line;
    size_t cut = 0;  // the length up to the last whole unit that leaves room for "..."
    for (size_t i = 0; i < masked.size();) {
        const unsigned char byte = static_cast<unsigned char>(masked[i]);
        // Zero at the end of the text fails the trail byte test below, so a lone lead byte is
        // copied as a single character.
        const unsigned char next = i + 1 < masked.size() ? static_cast<unsigned char>(masked[i + 1]) : 0;
        char unit[3];
        size_t unitLength = 1;
        size_t taken = 1;
        if (byte < ' ' || byte == 0x7F) {
            unit[0] = '%';
            // A LF becomes "%0A" (10 >> 4 is 0, 10 & 15 is 10), so request text cannot start a new
            // line in the log.
            unit[1] = hexDigits[byte >> 4];
            unit[2] = hexDigits[byte & 15];
            unitLength = 3;
        } else if (byte >= 0x81 && byte <= 0xFE && next >= 0x40 && next != 0x7F && next != 0xFF) {
            unit[0] = char(byte);  // a Big5 character: its lead and trail bytes stay together
            unit[1] = char(next);
            unitLength = taken = 2;
        } else {
            unit[0] = char(byte);
        }
        if (line.size() + unitLength > HTTPapi::loggedTextLength) {
            // With a limit of 100, room is 97: if units end at 96 and 99 and the next takes 2, the
            // line is cut back to 96 and ends at 99 with the dots. No escape or double byte is
            // split.
            line.resize(cut);
            return line + ellipsis;
        }
        line.append(unit, unitLength);
        if (line.size() <= room) {
            cut = line.size();
        }
        i += taken;
    }
    return line;
}

void HTTPapi::logRequest(std::string_view text) {
    // The exclusive lock keeps the lines of the workers apart.
    bool locked = db->isOpen();
    if (locked) {
        db->lock();
    }
    appendMonthlyLogLine(folder, loggedRequestText(text, maskedVariables), wallClockNow());
    if (locked) {
        // Ends the locked section before handleRequest() calls the page, so the lock is not held
        // during the handler.
        db->commit();
    }
}

// Written straight to the socket, past the reply buffer. It states no length, so the end of the
// connection marks the end of the page, and callers return closeConnection afterwards.
void HTTPapi::sendErrorPage(WWWconnection& con, const char* status) {
    std::string page = std::string("HTTP/1.1 ") + status +
                       "\r\nConnection: close\r\n\r\n"
                       "<HTML><HEAD><TITLE>Invalid request to the database</TITLE>\r\n</HEAD><BODY>\n\r<H1>" +
                       status + "</H1>\n\r</BODY></HTML>\r\n\r\n";
    con.getSocket()->write(page.data(), page.size());
    con.getSocket()->shutdown();
}

std::string HTTPapi::servedFolder() const {
    char resolved[PATH_MAX];
    // Resolved in the same way as the requested files, or the prefix comparison in serveFile()
    // would fail for a folder reached through a link. An empty setting means the current
    // directory.
    if (realpath(folder.empty() ? "." : folder.c_str(), resolved) == nullptr) {
        return std::string();
    }
    return resolved;
}

// Has the queue's member functions for this pair of arguments compiled here, where the
// implementation header is included.
template class connectionQueue<WWWapi, readyOrder::firstAcceptedFirst>;
