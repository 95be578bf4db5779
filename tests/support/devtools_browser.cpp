/*
 * Runs Chromium as a child process and exchanges DevTools messages with it over two pipes. The
 * constructor starts the browser, opens a page and attaches to it; the session id it gets then
 * goes into each command meant for the page. A command is sent and its reply awaited before the
 * call returns, with bytes read beyond one message kept for the next. Since the id counter and
 * that buffer are shared without a lock, one object serves one thread at a time. Failures come
 * back as empty or false results with a text in lastError. Dumping a document uses a separate
 * browser run without pipes.
 */
#include "tests/support/devtools_browser.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QJsonDocument>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

namespace {

// The steady clock keeps deadlines unaffected when the system time is changed.
long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Used by both ways of starting the browser. Chromium refuses to run as root unless --no-sandbox
// is given.
const char* const browserFlags[] = {"--headless",
                                    "--no-sandbox",
                                    "--disable-gpu",
                                    "--no-first-run",
                                    "--disable-background-networking",
                                    "--disable-component-update",
                                    "--disable-sync"};

// Starts the program with the arguments; the given descriptors become the child's fds 3 and 4 (when
// not -1) and its output goes to the file. The child dies with the test process.
std::unique_ptr<testsupport::ChildProcess> spawn(const std::vector<std::string>& args, int fd3, int fd4,
                                                 const std::string& output) {
    // Built before the fork: the child only opens, duplicates and execs.
    std::vector<char*> argv;
    // argv borrows the characters of args, which must stay unchanged until execv has run; execv
    // does not modify them.
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    const std::string errors = output + ".err";
    return std::make_unique<testsupport::ChildProcess>([&] {
        int in = open("/dev/null", O_RDONLY);
        int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The files just opened may themselves have got the numbers 3 and 4, so they are copied to
        // 0, 1 and 2 before those numbers are replaced. dup2 leaves close-on-exec off on the copy,
        // so the pipe ends survive execv as 3 and 4 while their originals close.
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
            (fd3 >= 0 && dup2(fd3, 3) < 0) || (fd4 >= 0 && dup2(fd4, 4) < 0)) {
            // As in a shell, 126 means that the start could not be prepared and 127 that execv
            // failed, since it returns on failure alone.
            return 126;
        }
        execv(argv[0], argv.data());
        return 127;
    });
}

// A file that cannot be opened reads as an empty string.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A pipe whose two ends lie above the standard descriptors and 3 and 4, closed on exec.
bool highPipe(int ends[2]) {
    int raw[2];
    if (pipe2(raw, O_CLOEXEC) != 0) {
        return false;
    }
    for (int i = 0; i < 2; i++) {
        // Takes the lowest free descriptor from 10 up. Were a raw end already 3, dup2 onto 3 would
        // change nothing and leave close-on-exec set, so the browser would find it closed; a raw
        // end at 3 meant for 4 would be overwritten first.
        ends[i] = fcntl(raw[i], F_DUPFD_CLOEXEC, 10);
        close(raw[i]);
    }
    return ends[0] >= 0 && ends[1] >= 0;
}

}  // namespace

std::string HeadlessBrowser::program() {
    for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
        if (access(path, X_OK) == 0) {
            return path;
        }
    }
    return std::string();
}

std::string HeadlessBrowser::dumpDom(const std::string& url) {
    testsupport::TempDir dir;
    std::vector<std::string> args = {program()};
    args.insert(args.end(), std::begin(browserFlags), std::end(browserFlags));
    args.push_back("--user-data-dir=" + dir.file("profile"));
    args.push_back("--dump-dom");
    args.push_back(url);
    // The temporary child object lives to the end of this statement, so the browser is done with
    // the file before it is read.
    spawn(args, -1, -1, dir.file("dom"))->waitFor();  // a browser still running then is killed
    return readAll(dir.file("dom"));
}

HeadlessBrowser::HeadlessBrowser() {
    int commands[2];
    int replies[2];
    if (!highPipe(commands) || !highPipe(replies)) {
        lastError = "no pipe";
        return;
    }
    std::vector<std::string> args = {program()};
    args.insert(args.end(), std::begin(browserFlags), std::end(browserFlags));
    args.push_back("--user-data-dir=" + profile.file("profile"));
    args.push_back("--remote-debugging-pipe");
    args.push_back("about:blank");
    browser = spawn(args, commands[0], replies[1], profile.file("browser.log"));
    // The parent must drop the child's ends. While it held the writing end of the replies, a read
    // would never report that the browser had ended.
    close(commands[0]);
    close(replies[1]);
    toBrowser = commands[1];
    fromBrowser = replies[0];
    QJsonObject target = command("Target.createTarget", {{"url", "about:blank"}}, false);
    QString targetId = target.value("targetId").toString();
    if (targetId.isEmpty()) {
        return;
    }
    // With flatten, the page's messages travel on the same pipe, marked by a sessionId beside the
    // id.
    QJsonObject attached = command("Target.attachToTarget", {{"targetId", targetId}, {"flatten", true}}, false);
    QString id = attached.value("sessionId").toString();
    if (id.isEmpty()) {
        return;
    }
    // Set before the two commands below, which carry it. Every earlier return leaves it empty, so
    // ready() stays false.
    session = id;
    command("Page.enable");
    command("Runtime.enable");
}

HeadlessBrowser::~HeadlessBrowser() {
    if (browser) {
        // Goes without a session, as it addresses the whole browser. The reply is not read; the
        // end of the process is awaited instead, with the pipes still open.
        send(QJsonObject{{"id", nextId++}, {"method", "Browser.close"}});
        browser->waitFor(15000);  // then killed with what it started
    }
    if (toBrowser >= 0) {
        close(toBrowser);
    }
    if (fromBrowser >= 0) {
        close(fromBrowser);
    }
}

// Chromium logs to its error output, for which spawn adds ".err" to the output name.
std::string HeadlessBrowser::browserLog() const { return readAll(profile.file("browser.log.err")); }

bool HeadlessBrowser::send(const QJsonObject& message) {
    // JSON escapes control characters inside texts, so the NUL appended here can only be the end
    // of the message.
    QByteArray bytes = QJsonDocument(message).toJson(QJsonDocument::Compact);
    bytes.append('\0');
    const char* data = bytes.constData();
    size_t left = size_t(bytes.size());
    while (left > 0) {
        // A pipe may accept just a part of a long message, so the loop goes on from the first
        // unwritten byte.
        ssize_t n = write(toBrowser, data, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            lastError = "the browser closed its pipe";
            return false;
        }
        data += n;
        left -= size_t(n);
    }
    return true;
}

bool HeadlessBrowser::receive(QJsonObject& message, long long deadline) {
    for (;;) {
        // Looks at the kept bytes before waiting, as one read can bring several messages: after
        // "A\0B\0C" two calls return A and B without reading, and C waits for its rest.
        size_t end = pending.find('\0');
        if (end != std::string::npos) {
            QByteArray bytes(pending.data(), qsizetype(end));
            pending.erase(0, end + 1);
            message = QJsonDocument::fromJson(bytes).object();
            return true;
        }
        long long wait = deadline - nowMs();
        if (wait <= 0) {
            lastError = "no answer from the browser in time";
            return false;
        }
        pollfd p{fromBrowser, POLLIN, 0};
        // A timeout or an interrupted poll returns to the top, where the remaining wait is
        // computed afresh, so interruptions do not extend the deadline.
        if (poll(&p, 1, int(wait)) <= 0) {
            continue;
        }
        char buffer[65536];
        ssize_t n = read(fromBrowser, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            lastError = "the browser ended";
            return false;
        }
        pending.append(buffer, size_t(n));
    }
}

QJsonObject HeadlessBrowser::command(const QString& method, const QJsonObject& params, bool onPage) {
    int id = nextId++;
    QJsonObject message{{"id", id}, {"method", method}, {"params", params}};
    if (onPage) {
        message.insert("sessionId", session);
    }
    if (!send(message)) {
        return {};
    }
    long long deadline = nowMs() + testsupport::deadlineMilliseconds;
    QJsonObject reply;
    while (receive(reply, deadline)) {
        // An event has no id and yields 0, which matches no command because ids start at 1. A late
        // reply to a command that timed out carries a smaller id and is dropped too.
        if (reply.value("id").toInt() != id) {
            continue;  // an event, or the reply to an earlier command
        }
        if (reply.contains("error")) {
            lastError = method.toStdString() + ": " +
                        QJsonDocument(reply.value("error").toObject()).toJson(QJsonDocument::Compact).toStdString();
            return {};
        }
        return reply.value("result").toObject();
    }
    return {};
}

// True means that the navigation was accepted, not that the page has loaded; use waitUntil for its
// content. A failed one, such as a refused connection, can still have a frameId, hence the test
// for errorText.
bool HeadlessBrowser::navigate(const std::string& url) {
    QJsonObject result = command("Page.navigate", {{"url", QString::fromStdString(url)}});
    return result.contains("frameId") && !result.contains("errorText");
}

QJsonValue HeadlessBrowser::evaluate(const std::string& expression) {
    QJsonObject result =
        command("Runtime.evaluate", {{"expression", QString::fromStdString(expression)}, {"returnByValue", true}});
    // Checked first because a script that throws also delivers a result, which describes the
    // exception.
    if (result.contains("exceptionDetails")) {
        return QJsonValue(QJsonValue::Undefined);
    }
    // The value sits two levels deep: for 1+1 the reply holds
    // {"result":{"type":"number","value":2}}.
    return result.value("result").toObject().value("value");
}

bool HeadlessBrowser::waitUntil(const std::string& expression, int seconds) {
    for (long long end = nowMs() + seconds * 1000LL; nowMs() < end;) {
        // toBool() is false for anything but a JSON boolean, so "!!" turns a count of 3 into true.
        // The parentheses make it cover the whole expression. An undefined value, as from a script
        // error, counts as not yet true.
        if (evaluate("!!(" + expression + ")").toBool()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Replaces whatever error the last evaluation left, so the message names the condition.
    lastError = "waited in vain for " + expression;
    return false;
}
