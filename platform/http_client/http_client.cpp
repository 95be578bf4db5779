/*
 * Performs HTTP requests on one libcurl handle that lives as long as its client, so cookies and
 * connections carry over from request to request. Both post and get go through perform, which sets
 * the options anew from the public fields, gathers the reply in a local string and turns failures
 * into exceptions. Since the handle and the status are shared by all requests of a client, it
 * serves one request at a time.
 */
#include "platform/http_client/http_client.h"

#include <curl/curl.h>

#include <mutex>

namespace {

// libcurl's global set-up must run before any handle is made; call_once lets clients be
// constructed on several threads.
void initialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// libcurl may deliver a reply in several pieces, so each is appended. Returning any other count
// than the one received would abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

CURL* curlOf(void* handle) { return static_cast<CURL*>(handle); }

}  // namespace

THttpClient::THttpClient() {
    initialiseOnce();
    handle = curl_easy_init();
    if (handle == nullptr) {
        throw EHttpError("無法啟動網絡連線.", 0);
    }
}

THttpClient::~THttpClient() { curl_easy_cleanup(curlOf(handle)); }

std::string THttpClient::post(const std::string& url, const std::string& body) { return perform(url, &body); }

std::string THttpClient::get(const std::string& url) { return perform(url, nullptr); }

std::string THttpClient::perform(const std::string& url, const std::string* postBody) {
    CURL* curl = curlOf(handle);
    std::string reply;
    curl_slist* headers = nullptr;
    if (!contentType.empty()) {
        headers = curl_slist_append(headers, ("Content-Type: " + contentType).c_str());
    }
    if (!accept.empty()) {
        headers = curl_slist_append(headers, ("Accept: " + accept).c_str());
    }
    // The body goes at once, without waiting for a "100 Continue".
    headers = curl_slist_append(headers, "Expect:");

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Without signals, time-outs do not disturb other threads of the process.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // An empty string, unlike null, also overrides proxy variables of the environment.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    // Null takes back a user agent that an earlier request left on the handle.
    curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent.empty() ? nullptr : userAgent.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectTimeout);
    // A reply that stalls for the read time-out ends the request.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // libcurl counts whole seconds here, so the time is rounded up: 1500 ms becomes 2 s, and 1 ms
    // does not become 0, which would switch the limit off.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, (readTimeout + 999) / 1000);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, handleRedirects ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 15L);
    if (allowCookies) {
        // The empty name turns on the cookie engine without reading a file.
        curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    }
    if (postBody != nullptr) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(postBody->size()));
        // libcurl keeps only the pointer, so the body must live until the transfer ends. The size
        // set before lets it contain NUL bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, postBody->data());
        // A redirect after a post posts again.
        curl_easy_setopt(curl, CURLOPT_POSTREDIR, long(CURL_REDIR_POST_ALL));
    } else {
        // Brings the handle back to GET after an earlier post.
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);

    CURLcode result = curl_easy_perform(curl);
    // The handle outlives the list, so it must let go of it before the list is freed.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (result != CURLE_OK) {
        throw EHttpError("網絡連線失敗 (" + std::to_string(int(result)) + ").", 0);
    }
    if (status >= 400) {
        throw EHttpError("網絡伺服器錯誤 " + std::to_string(status) + ".", status);
    }
    return reply;
}

std::string percentEncode(const std::string& bytes) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}
