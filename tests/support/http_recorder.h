// A web server on a loopback port that keeps every request it gets, byte for byte, and answers each with the
// status and body the test has set. It serves one connection at a time until it is destroyed.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class HttpRecorder {
  public:
    HttpRecorder();
    ~HttpRecorder();
    HttpRecorder(const HttpRecorder&) = delete;
    HttpRecorder& operator=(const HttpRecorder&) = delete;

    // "http://127.0.0.1:<port>"
    std::string address() const;
    void answer(int status, const std::string& body);

    // The requests received so far, each as it arrived (request line, headers and body).
    std::vector<std::string> requests();

    // The request line of a request, and the value of one of its headers ("" when it has none).
    static std::string requestLine(const std::string& request);
    static std::string header(const std::string& request, const std::string& name);

  private:
    void serve();

    int listener = -1;
    int port = 0;
    std::mutex mutex;
    int status = 200;
    std::string body;
    std::vector<std::string> received;
    std::thread server;
};

}  // namespace testsupport
