#pragma once

// RFC 3339 timestamps: written in UTC with "+00:00" and a fraction of 3, 6 or
// 9 digits only when it is not zero; read with any offset and "Z".

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <chrono>
#include <stdexcept>

namespace qiro::common::time {

class TimeParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "2024-05-01T10:20:30.123+00:00". Throws std::invalid_argument for an invalid
// QDateTime or a year outside 0000..9999.
QString formatRfc3339(const QDateTime &dateTime);
// Nanosecond precision (fraction of 6 or 9 digits when needed).
QString formatRfc3339(std::chrono::system_clock::time_point timePoint);
// Nanoseconds since the Unix epoch.
QString formatRfc3339(std::chrono::nanoseconds sinceEpoch);

// Accepts "T"/"t" (or a space) between date and time, "Z"/"z" or "+HH:MM" /
// "-HH:MM", and a fraction of 1..9 digits. Returns UTC (milliseconds; finer
// digits are dropped); every year 0000..9999 reads. Throws TimeParseError
// saying what is wrong.
QDateTime parseRfc3339(QStringView text);
// Same rules, full precision: nanoseconds since the Unix epoch. A time that
// 64-bit nanoseconds cannot hold (before 1677-09-21 or after 2262-04-11) is
// a TimeParseError, never a wrapped value.
std::chrono::nanoseconds parseRfc3339Nanos(QStringView text);

// The current time, formatted.
QString nowRfc3339();

} // namespace qiro::common::time
