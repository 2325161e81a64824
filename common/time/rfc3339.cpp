#include "common/time/rfc3339.h"

#include <QTimeZone>

#include <cstdint>
#include <string>

namespace qiro::common::time {

namespace {

using std::chrono::nanoseconds;

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

// Days since 1970-01-01 for a proleptic Gregorian date (H. Hinnant).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t &y, unsigned &m, unsigned &d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

QString pad(std::int64_t value, int width) { return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')); }

// Whole seconds since the Unix epoch and the nanoseconds within the second.
// Seconds cover every four-digit year; nanoseconds alone would only reach
// about 1678..2262.
struct ParsedTime {
    std::int64_t seconds = 0;
    std::int64_t fraction = 0;
};

class Parser {
public:
    explicit Parser(QStringView text) : m_text(text) {}

    ParsedTime parse() {
        if (m_text.trimmed().isEmpty()) fail(QStringLiteral("empty text"));
        const int year = number(4, "year");
        expect(u'-', "expected '-' after the year");
        const int month = number(2, "month");
        if (month < 1 || month > 12) fail(QStringLiteral("month %1 out of range").arg(month));
        expect(u'-', "expected '-' after the month");
        const int day = number(2, "day");
        if (day < 1 || day > daysInMonth(year, month)) {
            if (day < 1 || day > 31) fail(QStringLiteral("day %1 out of range").arg(day));
            fail(QStringLiteral("day %1 out of range for %2-%3").arg(day).arg(pad(year, 4), pad(month, 2)));
        }
        if (atEnd()) fail(QStringLiteral("missing time"));
        const QChar sep = m_text[m_pos];
        if (sep != u'T' && sep != u't' && sep != u' ') fail(QStringLiteral("expected 'T' between date and time"));
        ++m_pos;
        const int hour = number(2, "hour");
        if (hour > 23) fail(QStringLiteral("hour %1 out of range").arg(hour));
        expect(u':', "expected ':' after the hour");
        const int minute = number(2, "minute");
        if (minute > 59) fail(QStringLiteral("minute %1 out of range").arg(minute));
        expect(u':', "expected ':' after the minute");
        const int second = number(2, "second");
        if (second > 59) fail(QStringLiteral("second %1 out of range").arg(second));

        std::int64_t fraction = 0;
        if (!atEnd() && m_text[m_pos] == u'.') {
            ++m_pos;
            int digits = 0;
            while (!atEnd() && isDigit(m_text[m_pos])) {
                if (++digits > 9) fail(QStringLiteral("fraction longer than 9 digits"));
                fraction = fraction * 10 + (m_text[m_pos].unicode() - u'0');
                ++m_pos;
            }
            if (digits == 0) fail(QStringLiteral("empty fraction"));
            for (int i = digits; i < 9; ++i)
                fraction *= 10;
        }

        if (atEnd()) fail(QStringLiteral("missing time zone"));
        int offsetMinutes = 0;
        const QChar zone = m_text[m_pos];
        if (zone == u'Z' || zone == u'z') {
            ++m_pos;
        } else if (zone == u'+' || zone == u'-') {
            ++m_pos;
            const int oh = number(2, "offset hour");
            if (oh > 23) fail(QStringLiteral("offset hour %1 out of range").arg(oh));
            expect(u':', "expected ':' in the time zone offset");
            const int om = number(2, "offset minute");
            if (om > 59) fail(QStringLiteral("offset minute %1 out of range").arg(om));
            offsetMinutes = (oh * 60 + om) * (zone == u'-' ? -1 : 1);
        } else {
            fail(QStringLiteral("invalid time zone"));
        }
        if (!atEnd()) fail(QStringLiteral("trailing text after the time zone"));

        const std::int64_t seconds =
            daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 + hour * 3600 +
            minute * 60 + second - offsetMinutes * 60;
        return ParsedTime{seconds, fraction};
    }

    [[noreturn]] void fail(const QString &what) const {
        QString shown = m_text.left(64).toString();
        if (m_text.size() > 64) shown += QStringLiteral("...");
        throw TimeParseError(QStringLiteral("invalid RFC 3339 time \"%1\": %2").arg(shown, what).toStdString());
    }

private:
    static bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
    bool atEnd() const { return m_pos >= m_text.size(); }

    int number(int width, const char *field) {
        int value = 0;
        for (int i = 0; i < width; ++i) {
            if (atEnd() || !isDigit(m_text[m_pos]))
                fail(QStringLiteral("expected a %1-digit %2").arg(width).arg(QLatin1String(field)));
            value = value * 10 + (m_text[m_pos].unicode() - u'0');
            ++m_pos;
        }
        return value;
    }

    void expect(QChar c, const char *message) {
        if (atEnd() || m_text[m_pos] != c) fail(QLatin1String(message));
        ++m_pos;
    }

    QStringView m_text;
    qsizetype m_pos = 0;
};

} // namespace

namespace {

// Seconds since the epoch and nanoseconds within the second (0..999999999).
QString formatParts(std::int64_t seconds, std::int64_t fraction) {
    std::int64_t days = seconds / 86400;
    std::int64_t secondOfDay = seconds % 86400;
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    std::int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    civilFromDays(days, year, month, day);
    if (year < 0 || year > 9999)
        throw std::invalid_argument("RFC 3339 time needs a year in 0000..9999, got " + std::to_string(year));

    // Written into one buffer: every stored time of the agent's jobs comes
    // through here, several a job.
    char out[40];
    std::size_t at = 0;
    const auto digits = [&](std::int64_t value, int width) {
        for (int i = width - 1; i >= 0; --i, value /= 10)
            out[at + std::size_t(i)] = char('0' + value % 10);
        at += std::size_t(width);
    };
    const auto put = [&](char c) { out[at++] = c; };
    digits(year, 4);
    put('-');
    digits(month, 2);
    put('-');
    digits(day, 2);
    put('T');
    digits(secondOfDay / 3600, 2);
    put(':');
    digits(secondOfDay / 60 % 60, 2);
    put(':');
    digits(secondOfDay % 60, 2);
    if (fraction != 0) {
        put('.');
        if (fraction % 1'000'000 == 0)
            digits(fraction / 1'000'000, 3);
        else if (fraction % 1000 == 0)
            digits(fraction / 1000, 6);
        else
            digits(fraction, 9);
    }
    for (char c : {'+', '0', '0', ':', '0', '0'})
        put(c);
    return QString::fromLatin1(out, qsizetype(at));
}

} // namespace

QString formatRfc3339(std::chrono::nanoseconds sinceEpoch) {
    const std::int64_t ns = sinceEpoch.count();
    std::int64_t seconds = ns / kNanosPerSecond;
    std::int64_t fraction = ns % kNanosPerSecond;
    if (fraction < 0) {
        fraction += kNanosPerSecond;
        --seconds;
    }
    return formatParts(seconds, fraction);
}

QString formatRfc3339(std::chrono::system_clock::time_point timePoint) {
    return formatRfc3339(std::chrono::duration_cast<nanoseconds>(timePoint.time_since_epoch()));
}

QString formatRfc3339(const QDateTime &dateTime) {
    if (!dateTime.isValid()) throw std::invalid_argument("cannot format an invalid date-time as RFC 3339");
    // Through seconds, not nanoseconds, which hold only about 1678..2262.
    const std::int64_t ms = dateTime.toMSecsSinceEpoch();
    std::int64_t seconds = ms / 1000;
    std::int64_t milli = ms % 1000;
    if (milli < 0) {
        milli += 1000;
        --seconds;
    }
    return formatParts(seconds, milli * 1'000'000);
}

std::chrono::nanoseconds parseRfc3339Nanos(QStringView text) {
    Parser parser(text);
    const ParsedTime t = parser.parse();
    std::int64_t ns = 0;
    if (__builtin_mul_overflow(t.seconds, kNanosPerSecond, &ns) || __builtin_add_overflow(ns, t.fraction, &ns))
        parser.fail(QStringLiteral("outside the range of nanosecond times (%1 to %2)")
                        .arg(formatRfc3339(nanoseconds::min()), formatRfc3339(nanoseconds::max())));
    return nanoseconds(ns);
}

QDateTime parseRfc3339(QStringView text) {
    const ParsedTime t = Parser(text).parse();
    // Floor to whole milliseconds; the fraction is never negative.
    return QDateTime::fromMSecsSinceEpoch(t.seconds * 1000 + t.fraction / 1'000'000, Qt::UTC);
}

QString nowRfc3339() { return formatRfc3339(std::chrono::system_clock::now()); }

} // namespace qiro::common::time
