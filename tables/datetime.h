// The one date-and-time type of every table: seconds since 1970 read in local time, -1 when not set.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <utility>

#include "engine/core/class.h"
#include "engine/query/query.h"

class WWWconnection;

class dbDateTime {
  public:
    // Not set.
    dbDateTime() : stamp(-1) {}
    // The stamp as it is (also rebuilds a date read from a request or reply).
    explicit dbDateTime(time_t t) : stamp(int32_t(t)) {}
    // The local date and time; a year above 1900 is a calendar year, else years since 1900.
    // Parts out of range roll over (day 0 is the last day of the previous month).
    dbDateTime(int year, int month, int day, int hour, int minute, int second);

    static dbDateTime current();
    // Today at 00:00:00 local time.
    static dbDateTime currentDate();

    void clear() { stamp = -1; }
    int32_t getStamp() const { return stamp; }

    // Parts of the stamp in local time.
    int year() const;
    int month() const;       // 1 to 12
    int day() const;         // 1 to 31
    int dayOfYear() const;   // 1 to 366
    int dayOfWeek() const;   // 1 = Sunday to 7 = Saturday
    int hour() const;
    int minute() const;
    int second() const;

    // The engine calls the query methods through member pointers without const.
    int year() { return std::as_const(*this).year(); }
    int month() { return std::as_const(*this).month(); }
    int day() { return std::as_const(*this).day(); }
    int dayOfYear() { return std::as_const(*this).dayOfYear(); }
    int dayOfWeek() { return std::as_const(*this).dayOfWeek(); }
    int hour() { return std::as_const(*this).hour(); }
    int minute() { return std::as_const(*this).minute(); }
    int second() { return std::as_const(*this).second(); }

    // Seconds from the other date to this one.
    int64_t operator-(const dbDateTime& other) const { return int64_t(stamp) - other.stamp; }
    bool operator<(const dbDateTime& other) const { return stamp < other.stamp; }

    // The field list of a date: the int4 `stamp` (hash and tree index kinds) and the query methods
    // year, month, day, dayOfYear, dayOfWeek, hour, minute and second.
    static dbFieldDescriptor* describeFields();

    // Query fragments on the date field `fieldName`; the bounds are read when the query runs.
    static dbQueryExpression betweenExpr(const char* fieldName, const int32_t* first, const int32_t* last);
    // The field's date equal to the bound, or after (before) it, strictly; the bound is read from the
    // variable when the query runs.
    static dbQueryExpression equalExpr(const char* fieldName, const dbDateTime* bound);
    static dbQueryExpression greaterThanExpr(const char* fieldName, const dbDateTime* bound);
    static dbQueryExpression lessThanExpr(const char* fieldName, const dbDateTime* bound);
    static dbQueryExpression ascendingExpr(const char* fieldName);
    static dbQueryExpression descendingExpr(const char* fieldName);

  private:
    int32_t stamp;
};

// The components of a date member, offsets counted from the start of the member.
dbFieldDescriptor* describeDateTimeComponents();
// Finishes the descriptor of a date member: a structure of the date's fields.
dbFieldDescriptor* describeDateTimeField(dbFieldDescriptor* fd);

// The desktop date value: days since 30 December 1899, the time of day as the fraction.
double toTDateTime(const dbDateTime& date);
// The date of a desktop date value, milliseconds dropped.
dbDateTime makeDbDateTime(double value);

// Puts the time "hh:mm" into the date (today when it is not set); the seconds become 59 when the
// minutes end in 9, else 0. False, and the date unchanged, when the text holds no such time.
bool setTimeOfDay(dbDateTime& date, const char* text);

// "hh:mm"; "00:00" for a date that is not set.
std::string formatTimeHHMM(const dbDateTime& date);
// Year, two-digit month and two-digit day run together: 20070305.
std::string formatDateYYYYMMDD(const dbDateTime& date);
// The date in the system's short date format (yyyy/M/d).
std::string formatDate(const dbDateTime& date);
// Year, two-digit month and two-digit day joined by "/": 2007/03/05.
std::string formatDateWithSlashes(const dbDateTime& date);

// A date on the wire is its int32 stamp.
WWWconnection& appendDateTime(WWWconnection& con, const dbDateTime& date);
dbDateTime readDateTime(WWWconnection& con);
