// The date type: local-time parts, building from parts, texts, desktop date values, query pieces.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "tables/datetime.h"
#include "tests/support/test_support.h"

namespace {

// Switches the process's time zone for one test and restores it.
class TimeZone {
  public:
    // The old value is copied into a string before setenv, because the pointer from getenv may no
    // longer be valid once the environment changes. tzset makes the C library take up the new
    // zone.
    explicit TimeZone(const char* zone) {
        const char* old = getenv("TZ");
        hadOld = old != nullptr;
        if (hadOld) {
            saved = old;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    // A variable that was absent is removed again and not set to an empty text, which would be a
    // different setting. The second tzset brings the library back in step.
    ~TimeZone() {
        if (hadOld) {
            setenv("TZ", saved.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

  private:
    // Tells an absent TZ from an empty one; saved alone would be empty in both cases.
    bool hadOld;
    std::string saved;
};

TEST(DateTime, PartsInLocalTime) {
    TimeZone zone("Asia/Taipei");
    const struct {
        int32_t stamp;
        // Days of the year count from 1, so 5 March 2007 is 31 + 28 + 5 = 64. Days of the week run
        // from 1 for Sunday to 7 for Saturday.
        int year, month, day, hour, minute, second, dayOfYear, dayOfWeek;
    } cases[] = {
        {1173053350, 2007, 3, 5, 8, 9, 10, 64, 2},      // a Monday
        {1230739199, 2008, 12, 31, 23, 59, 59, 366, 4},  // last day of a leap year
        {1293811200, 2011, 1, 1, 0, 0, 0, 1, 7},         // a Saturday
        {1293940800, 2011, 1, 2, 12, 0, 0, 2, 1},        // a Sunday
        {951777000, 2000, 2, 29, 6, 30, 0, 60, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stamp);
        dbDateTime date{time_t(c.stamp)};
        EXPECT_EQ(date.year(), c.year);
        EXPECT_EQ(date.month(), c.month);
        EXPECT_EQ(date.day(), c.day);
        EXPECT_EQ(date.hour(), c.hour);
        EXPECT_EQ(date.minute(), c.minute);
        EXPECT_EQ(date.second(), c.second);
        EXPECT_EQ(date.dayOfYear(), c.dayOfYear);
        EXPECT_EQ(date.dayOfWeek(), c.dayOfWeek);
        // The way back: the parts just checked must build the same stamp again.
        EXPECT_EQ(dbDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second).getStamp(), c.stamp);
    }
}

TEST(DateTime, BuildingFromPartsRollsOver) {
    TimeZone zone("Asia/Taipei");
    const struct {
        // The first row of members holds the parts passed in, the second the parts expected after
        // rolling over.
        int y, m, d, h, mi, s;
        int ey, em, ed, eh, emi, es;
    } cases[] = {
        {2007, 3, 0, 0, 0, 0, 2007, 2, 28, 0, 0, 0},     // day 0: last day of the month before
        {2008, 3, 0, 0, 0, 0, 2008, 2, 29, 0, 0, 0},     // ... of a leap February
        {107, 3, 5, 0, 0, 0, 2007, 3, 5, 0, 0, 0},       // years since 1900
        {2007, 13, 1, 0, 0, 0, 2008, 1, 1, 0, 0, 0},     // month 13
        {2007, 1, 31, 23, 59, 60, 2007, 2, 1, 0, 0, 0},  // second 60
        {2007, 4, 31, 0, 0, 0, 2007, 5, 1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
        dbDateTime date(c.y, c.m, c.d, c.h, c.mi, c.s);
        // Both sides go through the same constructor, once with parts out of range and once with
        // ordinary ones. The fixed stamps in the test above tie the ordinary case to real moments.
        EXPECT_EQ(date.getStamp(), dbDateTime(c.ey, c.em, c.ed, c.eh, c.emi, c.es).getStamp());
        EXPECT_EQ(date.year(), c.ey);
        EXPECT_EQ(date.month(), c.em);
        EXPECT_EQ(date.day(), c.ed);
    }
    // Subtracting two dates gives seconds.
    EXPECT_EQ(dbDateTime(2011, 1, 2, 0, 0, 0) - dbDateTime(2011, 1, 1, 0, 0, 0), 86400);
    EXPECT_TRUE(dbDateTime(2011, 1, 1, 0, 0, 0) < dbDateTime(2011, 1, 1, 0, 0, 1));
    // Beyond what the 32-bit stamp holds: not set.
    EXPECT_EQ(dbDateTime(2100, 1, 1, 0, 0, 0).getStamp(), -1);
}

TEST(DateTime, NotSet) {
    dbDateTime date;
    EXPECT_EQ(date.getStamp(), -1);
    // An unset date prints as midnight. Formatted as a moment, -1 would be one second before 1970
    // and read 23:59 in UTC.
    EXPECT_EQ(formatTimeHHMM(date), "00:00");
    date = dbDateTime(2007, 3, 5, 0, 0, 0);
    date.clear();
    EXPECT_EQ(date.getStamp(), -1);
}

// Now is the clock's moment, today its local midnight: also where the day in UTC is another, and on the
// days a zone moves its clocks.
TEST(DateTime, NowAndToday) {
    // Taipei is eight hours ahead of UTC, so 07:59:59 on 18 March is still the 17th in UTC and
    // 08:00:00 is UTC midnight. The New York rows are noon on the two days of 2007 when the clocks
    // changed.
    const struct {
        const char* zone;
        int year, month, day, hour, minute, second;
    } cases[] = {
        {"Asia/Taipei", 2026, 3, 18, 0, 0, 0},    {"Asia/Taipei", 2026, 3, 18, 7, 59, 59},
        {"Asia/Taipei", 2026, 3, 18, 8, 0, 0},    {"Asia/Taipei", 2026, 3, 17, 23, 59, 59},
        {"Asia/Taipei", 2026, 12, 31, 23, 59, 59}, {"Asia/Taipei", 2028, 2, 29, 12, 0, 0},
        {"America/New_York", 2007, 3, 11, 12, 0, 0}, {"America/New_York", 2007, 11, 4, 12, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.month) + "/" + std::to_string(c.day) + " " +
                     std::to_string(c.hour) + ":" + std::to_string(c.minute));
        // The zone must be in force before the moment is built and the clock is set, since both
        // take local parts. It is restored at the end of each pass.
        TimeZone zone(c.zone);
        const dbDateTime moment(c.year, c.month, c.day, c.hour, c.minute, c.second);
        testsupport::setClock(c.year, c.month, c.day, c.hour, c.minute, c.second);
        EXPECT_EQ(dbDateTime::current().getStamp(), moment.getStamp());
        // Midnight cannot be had by subtracting the hours of the day: on 11 March 2007 in New
        // York, noon less twelve hours is 23:00 on the 10th.
        EXPECT_EQ(dbDateTime::currentDate().getStamp(), dbDateTime(c.year, c.month, c.day, 0, 0, 0).getStamp());
    }
}

TEST(DateTime, DaylightSavingZoneKeepsTheWallClock) {
    TimeZone zone("America/New_York");
    // The spring change of 2007 fell on 11 March: that day has 23 hours.
    dbDateTime before(2007, 3, 10, 12, 0, 0);
    dbDateTime after(2007, 3, 11, 12, 0, 0);
    EXPECT_EQ(after.hour(), 12);
    EXPECT_EQ(after - before, 23 * 3600);
    // Noon in summer time is 16:00 UTC. With the winter offset still applied, the stamp would be
    // 3600 higher.
    EXPECT_EQ(after.getStamp(), 1173628800);
}

TEST(DateTime, Formatters) {
    TimeZone zone("Asia/Taipei");
    // The time drops its seconds without rounding, so 23:59:59 gives 23:59. The short date has no
    // leading zeros, the other two forms pad month and day. Stamp 0 counts as set and prints as
    // 08:00 in Taipei.
    const struct {
        dbDateTime date;
        const char* hhmm;
        const char* yyyymmdd;
        const char* shortDate;
        const char* withSlashes;
    } cases[] = {
        {dbDateTime(2007, 3, 5, 9, 5, 0), "09:05", "20070305", "2007/3/5", "2007/03/05"},
        {dbDateTime(2011, 10, 9, 23, 59, 59), "23:59", "20111009", "2011/10/9", "2011/10/09"},
        {dbDateTime(2008, 12, 31, 10, 10, 0), "10:10", "20081231", "2008/12/31", "2008/12/31"},
        {dbDateTime(time_t(0)), "08:00", "19700101", "1970/1/1", "1970/01/01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.yyyymmdd);
        EXPECT_EQ(formatTimeHHMM(c.date), c.hhmm);
        EXPECT_EQ(formatDateYYYYMMDD(c.date), c.yyyymmdd);
        EXPECT_EQ(formatDate(c.date), c.shortDate);
        EXPECT_EQ(formatDateWithSlashes(c.date), c.withSlashes);
    }
    // Other negative stamps print as midnight too, not just -1; taken as a moment, -5 would read
    // 07:59 here.
    EXPECT_EQ(formatTimeHHMM(dbDateTime(time_t(-5))), "00:00");
}

TEST(DateTime, SetTimeOfDay) {
    TimeZone zone("Asia/Taipei");
    // The starting time has seconds of its own, so the cases also show that they are replaced:
    // 12:30 must end in second 0, not 30.
    const dbDateTime day(2007, 3, 5, 10, 20, 30);
    const struct {
        const char* text;
        bool ok;
        // The minutes 39, 49 and 59 give second 59, while 0, 3 and 30 give second 0. The hour
        // needs two digits, so 9:30 is refused, but a single minute digit is accepted: 12:3 is
        // three minutes past twelve.
        int hour, minute, second;
    } cases[] = {
        {"18:49", true, 18, 49, 59}, {"00:00", true, 0, 0, 0},   {"23:59", true, 23, 59, 59},
        {"12:39", true, 12, 39, 59}, {"12:30", true, 12, 30, 0}, {"12:3", true, 12, 3, 0},
        {"9:30", false, 0, 0, 0},    {"ab:cd", false, 0, 0, 0},  {"12:xx", false, 0, 0, 0},
        {"1x:30", false, 0, 0, 0},   {"12:", false, 0, 0, 0},    {"", false, 0, 0, 0},
        {"1", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        dbDateTime date = day;
        EXPECT_EQ(setTimeOfDay(date, c.text), c.ok);
        // A refused text must leave the date exactly as it was. The zeros in those rows are
        // placeholders, so the comparison below is skipped.
        if (!c.ok) {
            EXPECT_EQ(date.getStamp(), day.getStamp());
            continue;
        }
        EXPECT_EQ(date.getStamp(), dbDateTime(2007, 3, 5, c.hour, c.minute, c.second).getStamp());
    }

    // A date that is not set takes today, also in the hours when the day in UTC is still the day before.
    testsupport::setClock(2026, 3, 18, 0, 30, 0);
    // Half past midnight on the 18th in Taipei is 16:30 on the 17th in UTC. Taking the day from
    // UTC would give a stamp one day too early.
    dbDateTime unset;
    ASSERT_TRUE(setTimeOfDay(unset, "18:49"));
    EXPECT_EQ(unset.getStamp(), dbDateTime(2026, 3, 18, 18, 49, 59).getStamp());
    // Today's date is filled in only when the text is accepted; a refused one leaves the date
    // unset.
    dbDateTime stillUnset;
    EXPECT_FALSE(setTimeOfDay(stillUnset, "9:30"));
    EXPECT_EQ(stillUnset.getStamp(), -1);
}

TEST(DateTime, DesktopDateValues) {
    TimeZone zone("Asia/Taipei");
    // The value counts days from 30 December 1899, with the local time of day as the fraction:
    // noon is .5 and 18:00 is .75. Stamp 0 is day 25569 and 8/24 in Taipei. The 1950 row shows
    // that moments before 1970 convert both ways.
    const struct {
        dbDateTime date;
        double value;
    } cases[] = {
        {dbDateTime(2007, 3, 5, 12, 0, 0), 39146.5},
        {dbDateTime(2007, 3, 5, 0, 0, 0), 39146.0},
        {dbDateTime(time_t(0)), 25569.0 + 8.0 / 24},
        {dbDateTime(2000, 2, 29, 6, 30, 0), 36585.0 + 6.5 / 24},
        {dbDateTime(1950, 6, 1, 18, 0, 0), 18415.75},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Fractions such as 8/24 are not exact in binary, so the doubles are compared within a few
        // units in the last place.
        EXPECT_DOUBLE_EQ(toTDateTime(c.date), c.value);
        EXPECT_EQ(makeDbDateTime(c.value).getStamp(), c.date.getStamp());
    }
    // Milliseconds are dropped.
    EXPECT_EQ(makeDbDateTime(39146.5 + 0.4 / 86400).getStamp(), dbDateTime(2007, 3, 5, 12, 0, 0).getStamp());
    // A number far too large for any stamp gives an unset date.
    EXPECT_EQ(makeDbDateTime(1e300).getStamp(), -1);
}

TEST(DateTime, FieldListAndQueryFragments) {
    // The descriptors form a ring through nextSibling: the stored stamp first, then eight computed
    // parts that are methods and take no stored field of their own.
    dbFieldDescriptor* list = dbDateTime::describeFields();
    const char* names[] = {"stamp", "year", "month", "day", "dayOfYear", "dayOfWeek", "hour", "minute", "second"};
    dbFieldDescriptor* fd = list;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_STREQ(fd->name, name);
        if (fd == list) {
            EXPECT_EQ(fd->storedType, dbTypeInt4);
            EXPECT_EQ(fd->indexKinds, uint32_t(dbHashed | dbIndexed));
            EXPECT_EQ(fd->memberOffset, 0);
        } else {
            EXPECT_EQ(fd->storedType, dbTypeMethodInt4);
            EXPECT_NE(fd->method, nullptr);
        }
        fd = fd->nextSibling;
    }
    // After nine steps the walk is back at its start, which proves both the count and that the
    // ring is closed.
    EXPECT_EQ(fd, list);
    dbFieldDescriptor* date = describeDateTimeField(new dbFieldDescriptor("transDate", 0, sizeof(dbDateTime), 0));
    EXPECT_EQ(date->storedType, dbTypeStructure);
    EXPECT_STREQ(date->components->name, "stamp");
    // Both rings belong to this test and are freed by hand. The successor is read before its
    // descriptor is deleted, and the loop tests at the end because a ring starts on its own
    // stopping point.
    for (dbFieldDescriptor* fields : {list, date->components}) {
        dbFieldDescriptor* f = fields;
        do {
            dbFieldDescriptor* next = f->nextSibling;
            delete f;
            f = next;
        } while (f != fields);
    }
    // The components are already freed, so the link is cleared before the structure's descriptor
    // goes.
    date->components = nullptr;
    delete date;

    // The values of these variables do not matter: their addresses identify the parameters in the
    // queries below.
    int32_t first = 0;
    int32_t last = 0;
    dbDateTime bound;
    struct {
        dbQueryExpression expr;
        std::vector<std::string> pieces;
    } cases[] = {
        {dbDateTime::betweenExpr("transDate", &first, &last),
         {"(", "transDate", ".", "stamp", "between", "#first", "and", "#last", ")"}},
        {dbDateTime::lessThanExpr("transDate", &bound), {"(", "transDate", ".", "stamp", "<", "#bound", ")"}},
        {dbDateTime::ascendingExpr("transDate"), {"(", "transDate", ".", "stamp", ")"}},
        {dbDateTime::descendingExpr("payDate"), {"(", "payDate", ".", "stamp", "desc", ")"}},
        {dbDateTime::equalExpr("payDate", &bound), {"(", "payDate", ".", "stamp", "=", "#bound", ")"}},
        {dbDateTime::greaterThanExpr("payDate", &bound), {"(", "payDate", ".", "stamp", ">", "#bound", ")"}},
    };
    for (auto& c : cases) {
        dbQuery query;
        query.appendExpression(c.expr);
        std::vector<std::string> pieces;
        // A query is a linked list of text pieces and bound parameters. The loop turns it into
        // plain strings, with a label in place of each known address.
        for (dbQueryElement* e = query.getElements(); e != nullptr; e = e->next) {
            if (e->kind == dbQueryElement::textElement) {
                pieces.push_back(static_cast<const char*>(e->address));
            } else {
                // The dates are bound as four-byte integers. An address that is none of the three
                // becomes a question mark and fails the comparison.
                EXPECT_EQ(e->kind, dbQueryElement::int4Parameter);
                // The stamp is the date's only member.
                pieces.push_back(e->address == &first                         ? "#first"
                                 : e->address == &last                         ? "#last"
                                 : e->address == static_cast<void*>(&bound)  ? "#bound"
                                                                               : "?");
            }
        }
        EXPECT_EQ(pieces, c.pieces);
    }
}

}  // namespace
