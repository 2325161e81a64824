#pragma once

#include <QDate>
#include <QDateTime>
#include <QMetaType>
#include <QTime>

#include <compare>

namespace qiro::app {

// A day of the Jalali (Solar Hijri) calendar. Compares by year, month, day.
struct JalaliDate {
    int year = 0;
    int month = 0;
    int day = 0;

    // Invalid (all zero) when the day lies outside the supported years.
    static JalaliDate fromDate(QDate gregorian);
    static JalaliDate today(); // local date
    QDate toGregorian() const; // invalid when the parts are not a real day
    bool isValid() const;
    friend bool operator==(const JalaliDate &, const JalaliDate &) = default;
    friend auto operator<=>(const JalaliDate &, const JalaliDate &) = default;
};

// A Jalali day with a time of day; compares by day first, then by time.
struct JalaliDateTime {
    JalaliDate date;
    QTime time = QTime(0, 0);

    static JalaliDateTime fromLocal(const QDateTime &local);
    static JalaliDateTime now();
    // The local date-time of this day and time (invalid for an invalid day).
    QDateTime toLocalDateTime() const;
    friend bool operator==(const JalaliDateTime &a, const JalaliDateTime &b) {
        return a.date == b.date && a.time == b.time;
    }
    friend bool operator<(const JalaliDateTime &a, const JalaliDateTime &b) {
        if (a.date != b.date) return a.date < b.date;
        return a.time < b.time;
    }
};

// The calendar Iran uses: years begin at the March equinox, which the
// published table of 33-year cycle breaks follows. Qt's own Jalali system
// runs a pure 33-year arithmetic that drifts from the equinox after 1436, so
// the app converts here instead.
class JalaliCalendar {
public:
    JalaliCalendar() = delete;

    // The years this calendar covers; days outside convert to invalid values.
    static int firstYear();
    static int lastYear();

    static bool isLeapYear(int year);
    // Days of a month (31 for 1..6, 30 for 7..11, 29 or 30 for 12); 0 when out of range.
    static int monthLength(int year, int month);
    static bool isValid(int year, int month, int day);

    static QDate toGregorian(int year, int month, int day);
    static JalaliDate fromGregorian(QDate date);
};

} // namespace qiro::app

Q_DECLARE_METATYPE(qiro::app::JalaliDate)
