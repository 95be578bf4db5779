/*
 * Converts between day-count date values and Qt dates, and builds the picker and the month
 * calendar on that. In the picker, typed characters gather in the editor until Enter or loss of
 * focus, then are parsed and set as the editor's date or time. The editor's change signal leads to
 * edited(), which merges the shown part into the stored value and calls OnChange. Values set by
 * code take the path through display(), whose showing flag keeps that signal from counting as a
 * user's change.
 */
#include "platform/ui/date_time_picker.h"

#include "platform/ui/handler_guard.h"
#include "platform/wall_clock.h"

#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>

#include <cmath>
#include <stdexcept>

namespace {

const QDate dayZero(1899, 12, 30);
constexpr double millisecondsPerDay = 86400000.0;

QDateTime toQDateTime(TDateTime value)
{
    // Rounding down keeps the fraction positive before day zero too: -1.25 becomes day -2 plus
    // 0.75, which is 18:00 on 28 December 1899. Milliseconds are rounded because a fraction such
    // as 1/3 is not exact in a double; if that reaches a full day, addMSecs carries it over.
    double days = std::floor(value);
    qint64 milliseconds = std::llround((value - days) * millisecondsPerDay);
    return QDateTime(dayZero.addDays(qint64(days)), QTime(0, 0)).addMSecs(milliseconds);
}

TDateTime fromQDateTime(const QDateTime& dateTime)
{
    return double(dayZero.daysTo(dateTime.date())) + dateTime.time().msecsSinceStartOfDay() / millisecondsPerDay;
}

}  // namespace

TDateTime encodeDateTime(int year, int month, int day, int hour, int minute, int second)
{
    return fromQDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute, second)));
}

void decodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second)
{
    QDateTime dateTime = toQDateTime(value);
    year = dateTime.date().year();
    month = dateTime.date().month();
    day = dateTime.date().day();
    hour = dateTime.time().hour();
    minute = dateTime.time().minute();
    second = dateTime.time().second();
}

TDateTime nowDateTime() { return fromQDateTime(QDateTime::fromSecsSinceEpoch(wallClockNow())); }

namespace {

// A picker's editor. Tab leaves it as it leaves any field. What is typed into it stands in place of the
// value shown; when the field is left or Enter pressed it becomes the value if it is a whole date (or time
// of day), else the value stays as it was and the field says why.
class PickerEdit : public QDateTimeEdit {
  public:
    using QDateTimeEdit::QDateTimeEdit;

  protected:
    // Goes past QDateTimeEdit's own version, which would let Tab step through the year, month and
    // day sections first.
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }

    void keyPressEvent(QKeyEvent* event) override
    {
        QString text = event->text();
        // Digits and separators are gathered here and kept from QDateTimeEdit, which would apply
        // them to its current section. Other keys, such as the arrows, go on to it, as do
        // Backspace and Enter while nothing is typed.
        if (text.size() == 1 && (text[0].isDigit() || QStringLiteral("/-:").contains(text[0]))) {
            typed += text;
            lineEdit()->setText(typed);
            return;
        }
        if (!typed.isNull() && event->key() == Qt::Key_Backspace) {
            typed.chop(1);
            lineEdit()->setText(typed);
            return;
        }
        if (!typed.isNull() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
            takeTyped();
            return;
        }
        QDateTimeEdit::keyPressEvent(event);
    }

    void focusInEvent(QFocusEvent* event) override
    {
        typed = QString();
        QDateTimeEdit::focusInEvent(event);
    }

    void focusOutEvent(QFocusEvent* event) override
    {
        // Must come before the base class handles the loss of focus, so that the typed text has
        // already become the value or been dropped.
        takeTyped();
        QDateTimeEdit::focusOutEvent(event);
    }

  private:
    void takeTyped()
    {
        if (typed.isNull())
            return;
        QString text = typed;
        // Cleared before the date is set, because that can run OnChange; if the handler moves the
        // focus, the nested call finds nothing left to take.
        typed = QString();
        bool whole = false;
        // setKind turns the calendar popup on for dates alone, so it tells the two kinds apart
        // here. The first format that fits wins: "20240305" is 5 March 2024, and for a time "0930"
        // is 9:30:00.
        if (calendarPopup()) {
            for (const char* format : {"yyyy/M/d", "yyyy-M-d", "yyyyMMdd"})
                if (QDate day = QDate::fromString(text, QString::fromLatin1(format)); day.isValid() && !whole) {
                    setDate(day);
                    whole = true;
                }
        } else {
            for (const char* format : {"H:mm:ss", "H:mm", "HHmm"})
                if (QTime time = QTime::fromString(text, QString::fromLatin1(format)); time.isValid() && !whole) {
                    setTime(time);
                    whole = true;
                }
        }
        // Needed after success as well as refusal: setting a value equal to the present one need
        // not redraw the field, and the raw text would stay.
        lineEdit()->setText(textFromDateTime(dateTime()));
        // Said once the focus has gone where it was going.
        if (!whole)
            if (TControl* picker = TControl::of(this))
                queueCall(*picker, [] { throw std::runtime_error(refusal); });
    }

    static constexpr const char* refusal = "日期錯誤";
    // What is typed since the field showed its value; null while nothing is.
    QString typed;
};

QDateTimeEdit* editor(const TDateTimePicker& picker) { return static_cast<QDateTimeEdit*>(picker.widget()); }

}  // namespace

TDateTimePicker::TDateTimePicker(TWinControl& parent)
    : TWinControl(new PickerEdit(parent.widget()), &parent, true), value(nowDateTime())
{
    setDefaultColor(clWindow);
    widget()->resize(186, 21);
    // Connected before setKind shows the first value; display() holds showing true meanwhile, so
    // edited() ignores that signal.
    QObject::connect(editor(*this), &QDateTimeEdit::dateTimeChanged, [this] { edited(); });
    setKind(dtkDate);
}

void TDateTimePicker::setKind(TDateTimeKind kind)
{
    pickerKind = kind;
    QDateTimeEdit* edit = editor(*this);
    edit->setCalendarPopup(kind == dtkDate);
    edit->setDisplayFormat(kind == dtkDate ? QStringLiteral("yyyy/M/d") : QStringLiteral("H:mm:ss"));
    display();
}

void TDateTimePicker::setDateTime(TDateTime dateTime)
{
    value = dateTime;
    display();
}

void TDateTimePicker::display()
{
    showing = true;
    editor(*this)->setDateTime(toQDateTime(value));
    showing = false;
}

// The part the picker shows comes from the editor, the other part stays.
void TDateTimePicker::edited()
{
    if (showing)
        return;
    QDateTime shown = editor(*this)->dateTime();
    QDateTime kept = toQDateTime(value);
    // With a stored value of 1 March 14:30, picking 5 March gives 5 March 14:30. The value is
    // stored before userChanged and OnChange, so a handler that reads dateTime() gets the new one.
    QDateTime combined = pickerKind == dtkDate ? QDateTime(shown.date(), kept.time())
                                               : QDateTime(kept.date(), shown.time());
    value = fromQDateTime(combined);
    userChanged();
    callHandler(OnChange);
}

namespace {

QCalendarWidget* calendar(const TMonthCalendar& month) { return static_cast<QCalendarWidget*>(month.widget()); }

}  // namespace

TMonthCalendar::TMonthCalendar(TWinControl& parent) : TWinControl(new QCalendarWidget(parent.widget()), &parent, true)
{
    QCalendarWidget* days = calendar(*this);
    widget()->resize(225, 160);
    days->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    QObject::connect(days, &QCalendarWidget::clicked, [this] { callHandler(OnClick); });
    QObject::connect(days, &QCalendarWidget::currentPageChanged, [this](int year, int month) {
        QDate chosen = calendar(*this)->selectedDate();
        // The page already shows the selected day's month, as when setDate moved it, so there is
        // nothing to carry over and no OnClick.
        if (chosen.year() == year && chosen.month() == month)
            return;
        QDate first(year, month, 1);
        // From 31 January 2023 to February, min(31, 28) - 1 adds 27 days to the 1st and selects
        // the 28th. Going on to March then keeps 28, since the earlier 31 is not remembered.
        calendar(*this)->setSelectedDate(first.addDays(std::min(chosen.day(), first.daysInMonth()) - 1));
        callHandler(OnClick);
    });
}

TDateTime TMonthCalendar::date() const { return fromQDateTime(QDateTime(calendar(*this)->selectedDate(), QTime(0, 0))); }

void TMonthCalendar::setDate(TDateTime date)
{
    QDate day = toQDateTime(date).date();
    // The day is selected before the page is turned; the other way round, the page handler would
    // pick a day itself and call OnClick.
    calendar(*this)->setSelectedDate(day);
    calendar(*this)->setCurrentPage(day.year(), day.month());
}
