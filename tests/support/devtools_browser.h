// A headless Chromium for tests of the web pages, driven over the DevTools protocol: JSON messages,
// each ended by a NUL byte, written to the browser's fd 3 and read from its fd 4.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <deque>
#include <memory>
#include <string>

#include "tests/support/test_support.h"

class HeadlessBrowser {
  public:
    // The browser program, or empty when it is not installed.
    static std::string program();
    // Chromium's own "--dump-dom" of the address: the document after its scripts ran, as UTF-8.
    static std::string dumpDom(const std::string& url);

    // Starts the browser with a fresh profile and opens one blank page.
    HeadlessBrowser();
    // Closes the browser, killing it if it does not end.
    ~HeadlessBrowser();
    HeadlessBrowser(const HeadlessBrowser&) = delete;
    HeadlessBrowser& operator=(const HeadlessBrowser&) = delete;

    // The browser runs and its page is attached.
    bool ready() const { return !session.isEmpty(); }
    // What went wrong last, and the browser's own log.
    const std::string& error() const { return lastError; }
    std::string browserLog() const;

    // Sends a command and waits for its reply; the result, or an empty object with error() set.
    // The page's own commands carry its session.
    QJsonObject command(const QString& method, const QJsonObject& params = {}, bool onPage = true);

    // Loads the address in the page.
    bool navigate(const std::string& url);
    // The value of a script expression in the page; undefined while the page is changing or on error.
    QJsonValue evaluate(const std::string& expression);
    // Evaluates the expression until it is true, for at most the seconds.
    bool waitUntil(const std::string& expression, int seconds = testsupport::deadlineMilliseconds / 1000);

  private:
    bool send(const QJsonObject& message);
    // The next message from the browser, waiting until the deadline (steady clock, milliseconds).
    bool receive(QJsonObject& message, long long deadline);

    testsupport::TempDir profile;
    std::unique_ptr<testsupport::ChildProcess> browser;
    int toBrowser = -1;
    int fromBrowser = -1;
    int nextId = 1;
    std::string pending;  // bytes received after the last whole message
    QString session;
    std::string lastError;
};
