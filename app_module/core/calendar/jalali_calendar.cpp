#include "core/calendar/jalali_calendar.h"

#include <algorithm>
#include <array>
#include <vector>

namespace qiro::app {
namespace {

// Years at which the placement of leap years within the 33-year cycle
// shifts to stay on the equinox (the published break table of the Jalali
// calendar). Between two breaks the cycle restarts at the earlier one; the
// last few years before a break are counted back from the break instead.
constexpr std::array<int, 20> kBreaks = {-61,  9,    38,   199,  426,  686,  756,  818,  1111, 1181,
                                         1210, 1635, 2060, 2097, 2192, 2262, 2324, 2394, 2456, 3178};

// 1 Farvardin 1403 fell on 20 March 2024: the anchor the year starts are
// counted from.
constexpr int kAnchorYear = 1403;

bool leapByBreaks(int year) {
    for (std::size_t i = 0; i + 1 < kBreaks.size(); ++i) {
        const int from = kBreaks[i], to = kBreaks[i + 1];
        if (year >= to) continue;
        const int span = to - from;
        int pos = year - from;
        // Near the break the cycle is aligned to the break's end.
        if (span - pos < 6) pos = pos - span + ((span + 4) / 33) * 33;
        const int inCycle = pos % 33;
        // Leap at positions 0, 4, ..., 28 of the cycle; position 32 never is.
        return inCycle != 32 && inCycle % 4 == 0;
    }
    return false;
}

// Julian day of 1 Farvardin for every covered year, plus the day after the
// last one.
struct YearTable {
    std::vector<qint64> starts; // index: year - firstYear
    std::vector<bool> leap;
    YearTable() {
        const int first = kBreaks.front(), last = kBreaks.back() - 1;
        const int count = last - first + 1;
        leap.resize(count);
        for (int y = first; y <= last; ++y)
            leap[y - first] = leapByBreaks(y);
        starts.resize(count + 1);
        starts[kAnchorYear - first] = QDate(2024, 3, 20).toJulianDay();
        for (int y = kAnchorYear; y <= last; ++y)
            starts[y + 1 - first] = starts[y - first] + (leap[y - first] ? 366 : 365);
        for (int y = kAnchorYear - 1; y >= first; --y)
            starts[y - first] = starts[y + 1 - first] - (leap[y - first] ? 366 : 365);
    }
};

const YearTable &table() {
    static const YearTable t;
    return t;
}

int daysBeforeMonth(int month) { return month <= 7 ? (month - 1) * 31 : 186 + (month - 7) * 30; }

} // namespace

int JalaliCalendar::firstYear() { return kBreaks.front(); }
int JalaliCalendar::lastYear() { return kBreaks.back() - 1; }

bool JalaliCalendar::isLeapYear(int year) {
    if (year < firstYear() || year > lastYear()) return false;
    return table().leap[year - firstYear()];
}

int JalaliCalendar::monthLength(int year, int month) {
    if (year < firstYear() || year > lastYear() || month < 1 || month > 12) return 0;
    if (month <= 6) return 31;
    if (month <= 11) return 30;
    return isLeapYear(year) ? 30 : 29;
}

bool JalaliCalendar::isValid(int year, int month, int day) { return day >= 1 && day <= monthLength(year, month); }

QDate JalaliCalendar::toGregorian(int year, int month, int day) {
    if (!isValid(year, month, day)) return {};
    return QDate::fromJulianDay(table().starts[year - firstYear()] + daysBeforeMonth(month) + day - 1);
}

JalaliDate JalaliCalendar::fromGregorian(QDate date) {
    if (!date.isValid()) return {};
    const auto &t = table();
    const qint64 jd = date.toJulianDay();
    if (jd < t.starts.front() || jd >= t.starts.back()) return {};
    // The Jalali year starts in March: it is the Gregorian year less 621 or 622.
    int year = std::clamp(date.year() - 621, firstYear(), lastYear());
    while (year > firstYear() && jd < t.starts[year - firstYear()])
        --year;
    while (year < lastYear() && jd >= t.starts[year + 1 - firstYear()])
        ++year;
    const int dayOfYear = int(jd - t.starts[year - firstYear()]);
    if (dayOfYear < 186) return {year, dayOfYear / 31 + 1, dayOfYear % 31 + 1};
    const int rest = dayOfYear - 186;
    return {year, rest / 30 + 7, rest % 30 + 1};
}

JalaliDate JalaliDate::fromDate(QDate gregorian) { return JalaliCalendar::fromGregorian(gregorian); }
JalaliDate JalaliDate::today() { return fromDate(QDate::currentDate()); }
QDate JalaliDate::toGregorian() const { return JalaliCalendar::toGregorian(year, month, day); }
bool JalaliDate::isValid() const { return JalaliCalendar::isValid(year, month, day); }

JalaliDateTime JalaliDateTime::fromLocal(const QDateTime &local) {
    if (!local.isValid()) return {};
    const QDateTime l = local.toLocalTime();
    return {JalaliDate::fromDate(l.date()), l.time()};
}

JalaliDateTime JalaliDateTime::now() { return fromLocal(QDateTime::currentDateTime()); }

QDateTime JalaliDateTime::toLocalDateTime() const {
    const QDate d = date.toGregorian();
    if (!d.isValid()) return {};
    return QDateTime(d, time.isValid() ? time : QTime(0, 0), Qt::LocalTime);
}

} // namespace qiro::app
