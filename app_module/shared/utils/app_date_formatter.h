#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <optional>

#include "core/calendar/jalali_calendar.h"

namespace qiro::app {

// Dates in the Jalali calendar, clock times and durations, all in Persian digits.
// Date values are QVariants holding a QDateTime (shown in local time), a QDate,
// a JalaliDate, or an ISO-8601 text. Anything else is no date and formats as "".
// The relative formatters take the present time as a parameter so that callers
// with an injected clock (and tests) stay deterministic.
class AppDateFormatter {
public:
    AppDateFormatter() = delete;

    static std::optional<QDateTime> parseToDateTime(const QVariant &value);
    static std::optional<JalaliDate> toJalali(const QVariant &value);

    static QString formatDate(const QVariant &value);
    static QString formatTime(const QVariant &value);
    static QString formatDateTime(const QVariant &value);
    static QString formatFullDate(const QVariant &value);
    static QString formatFullDateTime(const QVariant &value);
    static QString formatJalaliFullNamed(const QVariant &value);
    static QString formatJalaliMonthDay(const QVariant &value);

    static QString formatTimeAgo(const QVariant &value, const QDateTime &now = QDateTime::currentDateTime());
    static QString formatRemainingDuration(const QVariant &deadline,
                                           const QDateTime &now = QDateTime::currentDateTime());
    static QString formatSessionRemainingDuration(bool compact, int allowedMinutes, int elapsedMinutes,
                                                  const std::optional<QDateTime> &now = std::nullopt);
    static QString formatTimerSeconds(qint64 seconds);

    // Jalali month name for 1..12, "" otherwise.
    static QString monthName(int month);
    // Weekday name for Qt's day of week (1 = Monday .. 7 = Sunday).
    static QString weekdayName(int qtDayOfWeek);
};

} // namespace qiro::app
