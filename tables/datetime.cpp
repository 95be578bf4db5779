/*
 * Converts one 32-bit stamp to and from local calendar parts, desktop day numbers, text and the
 * wire, and builds query fragments on it. Reading parts goes through localParts and building from
 * parts goes through stampOf, so the process's time zone governs both. The value -1 means "not
 * set" and is also the result of a time that does not fit. Query fragments compare the stored
 * stamp component and keep pointers to their bounds.
 */
#include "tables/datetime.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/net/connection.h"
#include "platform/wall_clock.h"

namespace {

// A stamp of -1 is not treated specially: it yields the parts of the second before 1970 began in
// UTC, so callers that care test the stamp first.
std::tm localParts(int32_t stamp) {
    time_t t = stamp;
    std::tm parts{};
    localtime_r(&t, &parts);
    return parts;
}

// mktime of the parts; -1 when the time cannot be held in the 32-bit stamp.
int32_t stampOf(std::tm& parts) {
    // The range is tested on time_t before narrowing, so 2147483648 becomes -1 instead of wrapping
    // to a negative date. A failure of mktime is already -1 and passes through.
    time_t t = mktime(&parts);
    return t < INT32_MIN || t > INT32_MAX ? -1 : int32_t(t);
}

// Pure calendar days without a time zone; 1 January 1970 is day 25569 from here.
constexpr std::chrono::sys_days desktopEpoch = std::chrono::sys_days{std::chrono::year{1899} / 12 / 30};
constexpr double millisecondsPerDay = 86400000.0;

// A time "hh" or "mm" field: blanks, an optional sign and at least one digit, nothing after.
bool parseTimeNumber(const char* text, size_t length, int& value) {
    // Leading blanks are skipped, so " 9" reads as 9.
    size_t i = 0;
    while (i < length && text[i] == ' ') {
        i++;
    }
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        i++;
    }
    // Refuses an empty field, blanks alone or a lone sign.
    if (i == length) {
        return false;
    }
    int n = 0;
    for (; i < length; i++) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        // Cannot overflow, as the callers pass two characters at most.
        n = n * 10 + (text[i] - '0');
    }
    value = negative ? -n : n;
    return true;
}

// Wraps a method as an int4 field that queries can name. The parameter type has no const, so it
// selects the non-const overload of year, month and the rest.
dbFieldDescriptor* describeDateTimeMethod(const char* name, int (dbDateTime::*method)()) {
    dbFieldDescriptor* fd = new dbFieldDescriptor(name);
    return describeMethodField(fd, dbTypeInt4, new dbMethodTrampoline<dbDateTime, int>(fd, method));
}

}  // namespace

dbDateTime::dbDateTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm parts{};
    // Both 2007 and 107 give tm_year 107.
    parts.tm_year = year <= 1900 ? year : year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // Lets mktime work out whether daylight saving applies; a fixed 0 would shift summer times by
    // an hour where clocks change.
    parts.tm_isdst = -1;
    stamp = stampOf(parts);
}

dbDateTime dbDateTime::current() { return dbDateTime(wallClockNow()); }

dbDateTime dbDateTime::currentDate() {
    std::tm parts = localParts(int32_t(wallClockNow()));
    // Clearing the parts, rather than subtracting 86400-second days, stays right on days of 23 or
    // 25 hours.
    parts.tm_hour = parts.tm_min = parts.tm_sec = 0;
    // Midnight may fall on the other side of a change of the clocks than now does.
    parts.tm_isdst = -1;
    dbDateTime date;
    date.stamp = stampOf(parts);
    return date;
}

int dbDateTime::year() const { return localParts(stamp).tm_year + 1900; }
int dbDateTime::month() const { return localParts(stamp).tm_mon + 1; }
int dbDateTime::day() const { return localParts(stamp).tm_mday; }
int dbDateTime::dayOfYear() const { return localParts(stamp).tm_yday + 1; }
// tm_wday counts from 0 for Sunday, hence the 1 added.
int dbDateTime::dayOfWeek() const { return localParts(stamp).tm_wday + 1; }
int dbDateTime::hour() const { return localParts(stamp).tm_hour; }
int dbDateTime::minute() const { return localParts(stamp).tm_min; }
int dbDateTime::second() const { return localParts(stamp).tm_sec; }

dbFieldDescriptor* dbDateTime::describeFields() {
    // Only stamp is stored data, with an offset and indexes; the entries linked after it are
    // computed from it by method calls.
    dbFieldDescriptor* list = describeInt4Field(
        new dbFieldDescriptor("stamp", offsetof(dbDateTime, stamp), sizeof(int32_t), dbHashed | dbIndexed));
    linkFieldDescriptors(list, describeDateTimeMethod("year", &dbDateTime::year));
    linkFieldDescriptors(list, describeDateTimeMethod("month", &dbDateTime::month));
    linkFieldDescriptors(list, describeDateTimeMethod("day", &dbDateTime::day));
    linkFieldDescriptors(list, describeDateTimeMethod("dayOfYear", &dbDateTime::dayOfYear));
    linkFieldDescriptors(list, describeDateTimeMethod("dayOfWeek", &dbDateTime::dayOfWeek));
    linkFieldDescriptors(list, describeDateTimeMethod("hour", &dbDateTime::hour));
    linkFieldDescriptors(list, describeDateTimeMethod("minute", &dbDateTime::minute));
    linkFieldDescriptors(list, describeDateTimeMethod("second", &dbDateTime::second));
    return list;
}

// Takes pointers to bare stamps, unlike the comparisons below, which take dates. Both variables
// must outlive the use of the expression.
dbQueryExpression dbDateTime::betweenExpr(const char* fieldName, const int32_t* first, const int32_t* last) {
    dbQueryExpression expr;
    expr.assignField(dbFieldPath(fieldName, "stamp"));
    expr.append(dbQueryElement::textElement, "between");
    expr.addInt4(first);
    expr.append(dbQueryElement::textElement, "and");
    expr.addInt4(last);
    return expr;
}

namespace {

dbQueryExpression comparisonExpr(const char* fieldName, const char* comparison, const int32_t* bound) {
    dbQueryExpression expr;
    expr.assignField(dbFieldPath(fieldName, "stamp"));
    expr.append(dbQueryElement::textElement, comparison);
    expr.addInt4(bound);
    return expr;
}

}  // namespace

dbQueryExpression dbDateTime::equalExpr(const char* fieldName, const dbDateTime* bound) {
    // The address points into the caller's date, so that date must stay alive while the query is
    // used, and changing it changes the next run.
    return comparisonExpr(fieldName, "=", &bound->stamp);
}

dbQueryExpression dbDateTime::greaterThanExpr(const char* fieldName, const dbDateTime* bound) {
    return comparisonExpr(fieldName, ">", &bound->stamp);
}

// A date that is not set is stored as -1 and so counts as earlier than a bound after 1970; add a
// lower bound to leave such records out.
dbQueryExpression dbDateTime::lessThanExpr(const char* fieldName, const dbDateTime* bound) {
    return comparisonExpr(fieldName, "<", &bound->stamp);
}

// The bare field is the whole fragment; descendingExpr differs only by the "desc" after it.
dbQueryExpression dbDateTime::ascendingExpr(const char* fieldName) {
    dbQueryExpression expr;
    expr.assignField(dbFieldPath(fieldName, "stamp"));
    return expr;
}

dbQueryExpression dbDateTime::descendingExpr(const char* fieldName) {
    dbQueryExpression expr;
    expr.assignField(dbFieldPath(fieldName, "stamp"));
    expr.append(dbQueryElement::textElement, "desc");
    return expr;
}

dbFieldDescriptor* describeDateTimeComponents() { return dbDateTime::describeFields(); }

dbFieldDescriptor* describeDateTimeField(dbFieldDescriptor* fd) {
    return describeStructureField(fd, describeDateTimeComponents());
}

// Counts days from the local calendar date and adds the clock time as a fraction: 5 March 2007 at
// 18:00 gives 39146.75.
double toTDateTime(const dbDateTime& date) {
    std::tm parts = localParts(date.getStamp());
    std::chrono::sys_days day{std::chrono::year{parts.tm_year + 1900} / (parts.tm_mon + 1) / parts.tm_mday};
    double time = (parts.tm_hour * 3600 + parts.tm_min * 60 + parts.tm_sec) / 86400.0;
    return double((day - desktopEpoch).count()) + time;
}

dbDateTime makeDbDateTime(double value) {
    dbDateTime date;
    // Far outside what a 32-bit stamp can hold (and not a number): stays not set.
    if (!(std::fabs(value) < 1e6)) {
        return date;
    }
    // The sign belongs to the day part alone; the size of the fraction is the time of day, also
    // for negative values.
    double days = std::trunc(value);
    // Rounding to milliseconds before dropping them keeps a fraction stored a hair under a whole
    // second from losing that second. For 39146.75 this gives 64800000, then 64800 seconds, then
    // 18:00:00.
    long long milliseconds = std::llround(std::fabs(value - days) * millisecondsPerDay);
    std::chrono::year_month_day ymd{desktopEpoch + std::chrono::days{(long long)days}};
    long long seconds = milliseconds / 1000;
    // A fraction that rounds up to a full day gives hour 24, which rolls over to midnight of the
    // next day. Dates beyond the 32-bit stamp come back not set.
    date = dbDateTime(int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day())), int(seconds / 3600),
                      int(seconds / 60 % 60), int(seconds % 60));
    return date;
}

bool setTimeOfDay(dbDateTime& date, const char* text) {
    if (text == nullptr) {
        return false;
    }
    size_t length = strlen(text);
    // The colon must be the third character, so "9:30" is refused while "09:30" and " 9:30" pass.
    if (length < 3 || text[2] != ':') {
        return false;
    }
    int hours = 0;
    int minutes = 0;
    // Both fields are parsed into locals before the date is touched, which keeps it unchanged on
    // failure. "09:" fails on its empty minutes, and in "09:30:15" the part after the minutes is
    // ignored.
    if (!parseTimeNumber(text, 2, hours) || !parseTimeNumber(text + 3, std::min<size_t>(length - 3, 2), minutes)) {
        return false;
    }
    if (date.getStamp() == -1) {
        date = dbDateTime::current();
    }
    // 17:59 becomes 17:59:59, the last second before 18:00, while 17:30 stays 17:30:00.
    int seconds = minutes % 10 == 9 ? 59 : 0;
    date = dbDateTime(date.year(), date.month(), date.day(), hours, minutes, seconds);
    return true;
}

std::string formatTimeHHMM(const dbDateTime& date) {
    // Covers every stamp before 1970, not just -1.
    if (date.getStamp() < 0) {
        return "00:00";
    }
    std::tm parts = localParts(date.getStamp());
    char text[16];
    snprintf(text, sizeof text, "%02d:%02d", parts.tm_hour, parts.tm_min);
    return text;
}

// The date formatters have no case for a date that is not set: -1 prints as 31 December 1969 or 1
// January 1970, depending on the time zone.
std::string formatDateYYYYMMDD(const dbDateTime& date) {
    std::tm parts = localParts(date.getStamp());
    char text[32];
    // The fixed width makes text order equal date order.
    snprintf(text, sizeof text, "%d%02d%02d", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
    return text;
}

std::string formatDate(const dbDateTime& date) {
    std::tm parts = localParts(date.getStamp());
    char text[32];
    // The pattern is fixed whatever the locale, and unpadded: 2007/3/5.
    snprintf(text, sizeof text, "%d/%d/%d", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
    return text;
}

std::string formatDateWithSlashes(const dbDateTime& date) {
    std::tm parts = localParts(date.getStamp());
    char text[32];
    snprintf(text, sizeof text, "%d/%02d/%02d", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
    return text;
}

// -1 travels unchanged, so "not set" survives the trip.
WWWconnection& appendDateTime(WWWconnection& con, const dbDateTime& date) { return con.appendInt4(date.getStamp()); }

// The stamp is the same at both ends, but each reads its parts in its own time zone. A failed read
// is not checked here; unpackFields does that after reading all members.
dbDateTime readDateTime(WWWconnection& con) { return dbDateTime(time_t(con.readInt4())); }
