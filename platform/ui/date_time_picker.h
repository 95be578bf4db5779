// Dates on forms: the date or time picker and the month calendar. Their values are desktop date
// values: days since 30 December 1899 in local time, the time of day as the fraction.
#pragma once

#include "platform/ui/controls.h"

using TDateTime = double;

// The desktop date value of a local date and time, and back.
TDateTime encodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
void decodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second);
TDateTime nowDateTime();

enum TDateTimeKind { dtkDate, dtkTime };

// Picks the date (shown "yyyy/M/d", with a drop-down calendar) or the time of its value; the other part
// stays as it was.
class TDateTimePicker : public TWinControl {
  public:
    explicit TDateTimePicker(TWinControl& parent);

    TDateTimeKind kind() const { return pickerKind; }
    void setKind(TDateTimeKind kind);
    TDateTime dateTime() const { return value; }
    void setDateTime(TDateTime dateTime);

    // The user changed the value.
    std::function<void()> OnChange;

  private:
    void edited();
    void display();
    TDateTimeKind pickerKind = dtkDate;
    TDateTime value;
    bool showing = false;
};

// A month shown as a calendar. Moving to another month keeps the day (the last day of a shorter month).
class TMonthCalendar : public TWinControl {
  public:
    explicit TMonthCalendar(TWinControl& parent);

    TDateTime date() const;
    void setDate(TDateTime date);

    // A day was clicked, or the calendar moved to another month.
    std::function<void()> OnClick;
};
