/*
 * Expected replies are put together here as lists of typed fields, and that list then steers the
 * reading of the actual bytes: each field's kind decides how the next value is read. The fixture
 * part brings up the time zone, the server, its data and a logged-in client in that order, and
 * takes them down in reverse.
 */
#include "tests/server/report_test_support.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "helpers/zlib_stream.h"
#include "platform/big5.h"
#include "tests/support/reply_reader.h"

Reply operator+(Reply a, const Reply& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Reply texts(std::initializer_list<std::string> values) {
    Reply reply;
    for (const std::string& value : values) {
        reply.push_back({Field::text, value});
    }
    return reply;
}

// Numbers of all kinds are kept as double, which holds every int32 and int16 exactly.
Reply int4(int32_t value) { return {{Field::int4, "", double(value)}}; }
Reply int2(int16_t value) { return {{Field::int2, "", double(value)}}; }
Reply real4(double value) { return {{Field::real4, "", value}}; }
Reply real8(double value) { return {{Field::real8, "", value}}; }

Reply reals(std::initializer_list<double> values) {
    Reply reply;
    for (double value : values) {
        reply = reply + real8(value);
    }
    return reply;
}

// Stops at the first mismatch, since after a wrong value the reader may no longer stand at the
// start of a field and later differences would mean little.
void expectReply(const Bytes& actual, const Reply& expected) {
    testsupport::ReplyReader reader(actual);
    for (size_t i = 0; i < expected.size(); i++) {
        const Field& field = expected[i];
        if (field.kind == Field::text) {
            std::string got = reader.text();
            if (got != field.s || reader.hasFailed()) {
                ADD_FAILURE() << "field " << i << ": expected \"" << big5ToUtf8(field.s) << "\", got \""
                              << big5ToUtf8(got) << "\"" << (reader.hasFailed() ? " (past the end)" : "");
                return;
            }
            continue;
        }
        double got = 0;
        switch (field.kind) {
            case Field::int4:
                got = reader.int4();
                break;
            case Field::int2:
                got = reader.int2();
                break;
            case Field::real4:
                got = reader.real4();
                break;
            default:
                got = reader.real8();
                break;
        }
        // The tolerance is relative above 1 and absolute below it: 636 may be off by 0.000636, and
        // 0 by 0.000001. A real4 gets ten times as much, because a float keeps only about seven
        // digits.
        double tolerance = 1e-6 * std::max(1.0, std::fabs(field.number)) * (field.kind == Field::real4 ? 10 : 1);
        if (reader.hasFailed() || std::fabs(got - field.number) > tolerance) {
            ADD_FAILURE() << "field " << i << ": expected " << field.number << ", got " << got
                          << (reader.hasFailed() ? " (past the end)" : "");
            return;
        }
    }
    if (!reader.atEnd()) {
        std::string rest;
        // What is left has no expected kinds, so it is read as texts for the message, even where
        // it holds numbers.
        for (const std::string& t : reader.texts()) {
            rest += "\"" + big5ToUtf8(t) + "\" ";
        }
        ADD_FAILURE() << "the reply goes on after " << expected.size() << " fields: " << rest;
    }
}

// A failed decompression is reported but does not end the test; the caller then gets whatever was
// unpacked.
Bytes inflated(const Bytes& body) {
    TMemoryStream packed(reinterpret_cast<const char*>(body.data()), body.size());
    TMemoryStream plain;
    EXPECT_EQ(TZlib().decompress(packed, plain), 0);
    return Bytes(plain.data(), plain.data() + plain.size());
}

Bytes stampOf(const dbDateTime& date) { return le32(date.getStamp()); }

std::string orderTime(const dbDateTime& date) { return formatDate(date) + " " + formatTimeHHMM(date); }

// The zone comes first, so that the chain's dates are made under it. A failed login is fatal here,
// and the test body is then skipped.
void ReportTest::SetUp() {
    zone = std::make_unique<testsupport::ZoneScope>("Asia/Taipei");
    ServerTest::SetUp();
    withDatabase([this] { chain = ReportChain::build(); });
    client = std::make_unique<ProtocolClient>(port);
    ASSERT_NE(loginAdmin(*client), 0);
}

// The client goes before the server it is connected to, and the zone stays in force until the
// server is down.
void ReportTest::TearDown() {
    client.reset();
    ServerTest::TearDown();
    zone.reset();
}

// Reads one reply for each request, which keeps the two paired on the shared connection.
Bytes ReportTest::report(const Bytes& body) {
    client->send(10, body);
    return client->reply();
}
