// An HTTP client: one object keeps its settings and its cookies across requests. Requests go straight to
// the server, never through a proxy of the environment. A request that fails
// (no connection, a time-out, an HTTP error status) raises EHttpError.
#pragma once

#include <stdexcept>
#include <string>

class EHttpError : public std::runtime_error {
  public:
    // status: the HTTP status of an error reply, 0 when no reply came.
    EHttpError(const std::string& message, long status) : std::runtime_error(message), httpStatus(status) {}
    long status() const { return httpStatus; }

  private:
    long httpStatus;
};

class THttpClient {
  public:
    THttpClient();
    ~THttpClient();
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    // Headers of every request; an empty value sends no such header.
    std::string contentType;
    std::string accept;
    std::string userAgent;
    // Milliseconds to connect, and to wait for more of the reply.
    long connectTimeout = 60000;
    long readTimeout = 60000;
    bool handleRedirects = true;
    bool allowCookies = true;

    // Posts the body to the address; the reply body.
    std::string post(const std::string& url, const std::string& body);
    // Gets the address, its bytes sent as they are (the caller encodes what must be); the reply body.
    std::string get(const std::string& url);

    // The status of the last reply, 0 when none came.
    long responseCode() const { return status; }

  private:
    std::string perform(const std::string& url, const std::string* postBody);

    void* handle;
    long status = 0;
};

// Every byte but the letters, digits and "-._~" as %XX (capital hex digits): a value ready to stand in a
// form body or a query.
std::string percentEncode(const std::string& bytes);
