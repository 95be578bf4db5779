// What the report tests share: a logged-in client of a server that holds the report chain, requests
// of command 10, and replies compared field by field with their expected values.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/query/typed_cursor.h"
#include "tables/datetime.h"
#include "tests/support/report_chain.h"
#include "tests/support/server_fixture.h"

// One value of an expected reply.
struct Field {
    enum Kind { text, int4, int2, real4, real8 } kind;
    std::string s;
    double number = 0;
};
typedef std::vector<Field> Reply;

Reply operator+(Reply a, const Reply& b);
Reply texts(std::initializer_list<std::string> values);
Reply int4(int32_t value);
Reply int2(int16_t value);
Reply real4(double value);
Reply real8(double value);
Reply reals(std::initializer_list<double> values);

// Reads the reply as the expected fields say and compares: texts exactly, numbers within a millionth;
// the reply must end where the expected fields do. Failures show texts as UTF-8.
void expectReply(const Bytes& actual, const Reply& expected);

// Inside a transaction: stores a record and gives its oid; changes a stored record.
template <class T>
oid_t storeRecord(const T& record) {
    return insert(record).getOid();
}
template <class T, class Change>
void changeRecord(oid_t oid, Change change) {
    dbCursor<T> cursor(dbCursorForUpdate);
    change(*cursor.at(dbReference<T>(oid)));
    cursor.update();
}

// A compressed reply ("STOCK") inflated.
Bytes inflated(const Bytes& body);

// A date as it travels: its int32 stamp.
Bytes stampOf(const dbDateTime& date);
// The date and time of a document as the reports show it.
std::string orderTime(const dbDateTime& date);

class ReportTest : public ServerTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The reply of command 10 with the body; empty when none came.
    Bytes report(const Bytes& body);

    // The period of day 1 to day 3 and the branch requests of it.
    Bytes period() const { return stampOf(chain.day[1]) + stampOf(endOfDay(3)); }
    // A period that starts after it ends.
    Bytes emptyPeriod() const { return stampOf(endOfDay(3)) + stampOf(chain.day[1]); }
    dbDateTime endOfDay(int day) const { return dbDateTime(time_t(chain.day[day].getStamp() + 86399)); }
    Bytes oid(oid_t value) const { return le32(int32_t(value)); }
    std::string decimal(oid_t value) const { return std::to_string(value); }

    ReportChain chain;
    std::unique_ptr<ProtocolClient> client;

  private:
    std::unique_ptr<testsupport::ZoneScope> zone;
};
