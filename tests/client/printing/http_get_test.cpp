// The HTTP client's GET against a loopback recorder: the address goes out byte for byte as it was built.
#include <gtest/gtest.h>

#include "platform/http_client/http_client.h"
#include "tests/support/http_recorder.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::HttpRecorder;

TEST(HttpGet, AddressBytesAsBuilt) {
    HttpRecorder recorder;
    recorder.answer(200, "OK");
    THttpClient client;
    client.accept = "text/html, */*";
    client.userAgent = "Mozilla/3.0 (compatible; Indy Library)";
    const std::string query = "/sms?user=a%20b&msg=洗衣<br>Dear%20Customer";
    EXPECT_EQ(client.get(recorder.address() + query), "OK");
    ASSERT_EQ(recorder.requests().size(), 1u);
    const std::string request = recorder.requests()[0];
    EXPECT_EQ(HttpRecorder::requestLine(request), "GET " + query + " HTTP/1.1");
    EXPECT_EQ(HttpRecorder::header(request, "Accept"), "text/html, */*");
    EXPECT_EQ(HttpRecorder::header(request, "User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");
    EXPECT_EQ(HttpRecorder::header(request, "Content-Length"), "");

    // An error status and a closed port raise.
    recorder.answer(500, "busy");
    EXPECT_THROW(client.get(recorder.address() + "/"), EHttpError);
    const testsupport::ClosedPort closed;
    EXPECT_THROW(client.get("http://127.0.0.1:" + std::to_string(closed.number()) + "/"), EHttpError);
}

}  // namespace
