/*
 * Turns dates, date-times, Jalali dates and ISO text into Persian display strings. The date
 * methods go through parseToDateTime() or toJalali(), which bring a value to local time or to the
 * Jalali calendar, and an unreadable value ends as an empty string, not an error. Text is built
 * with Latin digits first and converted by toPersianDigits() as the last step. The session and
 * timer methods take plain numbers and need no parsing.
 */
#include "shared/utils/app_date_formatter.h"

#include <QRegularExpression>
#include <QTimeZone>

#include "common/text/persian_digits.h"
#include "shared/utils/money_formatter.h"

namespace qiro::app {
namespace {

// Two is the least width, not the most: 7 gives "07" and 125 stays "125".
QString pad2(qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QChar(u'0')); }

// ISO-8601 as the cloud writes it: a date alone, or a date and time with optional
// fraction and zone; a space may stand for the "T".
std::optional<QDateTime> parseIso(const QString &raw) {
    // Anchored at both ends, so text with anything extra around the date is refused as a whole.
    static const QRegularExpression re(
        QStringLiteral(R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d))"
                       R"((?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?\s?(Z|z|[+-]\d\d(?::?\d\d)?)?)?$)"));
    const auto m = re.match(raw);
    if (!m.hasMatch()) return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid()) return std::nullopt;
    int hour = 0, minute = 0, second = 0, msec = 0;
    if (m.hasCaptured(4)) {
        hour = m.captured(4).toInt();
        minute = m.hasCaptured(5) ? m.captured(5).toInt() : 0;
        second = m.hasCaptured(6) ? m.captured(6).toInt() : 0;
        // Padded and then cut to milliseconds: ".5" becomes 500 and ".123456" becomes 123, with no
        // rounding.
        if (m.hasCaptured(7)) msec = (m.captured(7) + QStringLiteral("00")).left(3).toInt();
    }
    const QTime time(hour, minute, second, msec);
    // The pattern only counts digits; an hour of 24 or a second of 60 is turned away here.
    if (!time.isValid()) return std::nullopt;
    const QString zone = m.captured(8);
    // Text without a zone is read as local time already, so it is not shifted.
    if (zone.isEmpty()) {
        QDateTime local(date, time, Qt::LocalTime);
        return local.isValid() ? std::optional(local) : std::nullopt;
    }
    int offsetSeconds = 0;
    if (zone != u"Z" && zone != u"z") {
        QString digits = zone.mid(1);
        digits.remove(u':');
        const int hours = digits.left(2).toInt();
        const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
        offsetSeconds = (hours * 60 + minutes) * 60 * (zone.startsWith(u'-') ? -1 : 1);
    }
    // The offset is taken away to reach UTC: "+03:30" gives 12600 seconds, so 10:00 there is 06:30
    // UTC. A negative offset adds instead.
    const QDateTime utc = QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
    return utc.toLocalTime();
}

} // namespace

QString AppDateFormatter::monthName(int month) {
    static const QStringList names = {QStringLiteral("فروردین"), QStringLiteral("اردیبهشت"), QStringLiteral("خرداد"),
                                      QStringLiteral("تیر"),     QStringLiteral("مرداد"),    QStringLiteral("شهریور"),
                                      QStringLiteral("مهر"),     QStringLiteral("آبان"),     QStringLiteral("آذر"),
                                      QStringLiteral("دی"),      QStringLiteral("بهمن"),     QStringLiteral("اسفند")};
    return month >= 1 && month <= 12 ? names.at(month - 1) : QString();
}

QString AppDateFormatter::weekdayName(int qtDayOfWeek) {
    // Qt counts Monday as 1; the Persian week starts on Saturday.
    static const QStringList names = {
        QStringLiteral("دو شنبه"), QStringLiteral("سه شنبه"), QStringLiteral("چهار شنبه"), QStringLiteral("پنج شنبه"),
        QStringLiteral("جمعه"),    QStringLiteral("شنبه"),    QStringLiteral("یک شنبه")};
    return qtDayOfWeek >= 1 && qtDayOfWeek <= 7 ? names.at(qtDayOfWeek - 1) : QString();
}

// Accepts four types and nothing else, so a number is not taken for a timestamp. Values that hold
// only a date become local midnight.
std::optional<QDateTime> AppDateFormatter::parseToDateTime(const QVariant &value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = value.toDateTime();
        return dt.isValid() ? std::optional(dt.toLocalTime()) : std::nullopt;
    }
    if (value.typeId() == QMetaType::QDate) {
        const QDate d = value.toDate();
        return d.isValid() ? std::optional(QDateTime(d, QTime(0, 0), Qt::LocalTime)) : std::nullopt;
    }
    if (value.typeId() == qMetaTypeId<JalaliDate>()) {
        const QDate d = value.value<JalaliDate>().toGregorian();
        return d.isValid() ? std::optional(QDateTime(d, QTime(0, 0), Qt::LocalTime)) : std::nullopt;
    }
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        if (text.isEmpty()) return std::nullopt;
        return parseIso(text);
    }
    return std::nullopt;
}

std::optional<JalaliDate> AppDateFormatter::toJalali(const QVariant &value) {
    if (value.isValid() && value.typeId() == qMetaTypeId<JalaliDate>()) return value.value<JalaliDate>();
    const auto dt = parseToDateTime(value);
    if (!dt) return std::nullopt;
    // The day is the local one: 21:00 UTC seen from a zone at +03:30 is 00:30 and falls on the
    // next date.
    const JalaliDate j = JalaliDate::fromDate(dt->date());
    return j.isValid() ? std::optional(j) : std::nullopt;
}

QString AppDateFormatter::formatDate(const QVariant &value) {
    const auto j = toJalali(value);
    if (!j) return QString();
    return common::toPersianDigits(QString::number(j->year) + u'/' + pad2(j->month) + u'/' + pad2(j->day));
}

QString AppDateFormatter::formatTime(const QVariant &value) {
    const auto dt = parseToDateTime(value);
    if (!dt) return QString();
    return common::toPersianDigits(pad2(dt->time().hour()) + u':' + pad2(dt->time().minute()));
}

QString AppDateFormatter::formatDateTime(const QVariant &value) {
    // Without this check an unreadable value would come out as a lone separator instead of an
    // empty string.
    if (!parseToDateTime(value)) return QString();
    return formatDate(value) + QStringLiteral(" - ") + formatTime(value);
}

QString AppDateFormatter::formatFullDate(const QVariant &value) {
    const auto j = toJalali(value);
    if (!j) return QString();
    // The weekday comes from the Gregorian date, because weekdayName() expects Qt's numbering.
    const QDate g = j->toGregorian();
    return common::toPersianDigits(weekdayName(g.dayOfWeek()) + QStringLiteral("، ") + QString::number(j->day) + u' ' +
                                   monthName(j->month) + u' ' + QString::number(j->year));
}

QString AppDateFormatter::formatFullDateTime(const QVariant &value) {
    if (!parseToDateTime(value)) return QString();
    return formatFullDate(value) + QStringLiteral(" - ساعت ") + formatTime(value);
}

QString AppDateFormatter::formatJalaliFullNamed(const QVariant &value) {
    const auto j = toJalali(value);
    if (!j) return QString();
    return common::toPersianDigits(QString::number(j->day) + u' ' + monthName(j->month) + u' ' +
                                   QString::number(j->year));
}

QString AppDateFormatter::formatJalaliMonthDay(const QVariant &value) {
    const auto j = toJalali(value);
    if (!j) return QString();
    return common::toPersianDigits(QString::number(j->day) + u' ' + monthName(j->month));
}

// Each unit is cut down, not rounded: 119 minutes read as 1 hour and 47 hours as 1 day. A time
// after `now` reads as "just now", and from 30 days on the plain date takes over.
QString AppDateFormatter::formatTimeAgo(const QVariant &value, const QDateTime &now) {
    const auto dt = parseToDateTime(value);
    if (!dt) return QString();
    const qint64 ms = dt->msecsTo(now);
    if (ms < 0) return QStringLiteral("همین الان");
    const qint64 minutes = ms / 60000;
    if (minutes < 1) return QStringLiteral("همین الان");
    if (minutes < 60) return common::toPersianDigits(QString::number(minutes) + QStringLiteral(" دقیقه پیش"));
    const qint64 hours = minutes / 60;
    if (hours < 24) return common::toPersianDigits(QString::number(hours) + QStringLiteral(" ساعت پیش"));
    const qint64 days = hours / 24;
    if (days < 30) return common::toPersianDigits(QString::number(days) + QStringLiteral(" روز پیش"));
    return formatDate(value);
}

QString AppDateFormatter::formatRemainingDuration(const QVariant &deadline, const QDateTime &now) {
    const auto dt = parseToDateTime(deadline);
    if (!dt) return QString();
    const qint64 ms = now.msecsTo(*dt);
    // The last second before the deadline already counts as expired.
    if (ms < 1000) return QStringLiteral("منقضی شده");
    const qint64 totalMinutes = ms / 60000;
    const qint64 hours = totalMinutes / 60;
    if (hours == 0) {
        if (totalMinutes < 1) return QStringLiteral("کمتر از ۱ دقیقه باقی‌مانده");
        return common::toPersianDigits(QString::number(totalMinutes) +
                                       QStringLiteral(" دقیقه باقی‌مانده"));
    }
    // From 24 hours on only whole days are shown, so 47 hours left read as 1 day.
    if (hours > 23)
        return common::toPersianDigits(QString::number(hours / 24) + QStringLiteral(" روز باقی‌مانده"));
    // 125 minutes left give 2 hours and 5 minutes; a remainder of 0 drops the minutes part.
    const qint64 m = totalMinutes - hours * 60;
    if (m == 0)
        return common::toPersianDigits(QString::number(hours) + QStringLiteral(" ساعت باقی‌مانده"));
    return common::toPersianDigits(QString::number(hours) + QStringLiteral(" ساعت و ") + QString::number(m) +
                                   QStringLiteral(" دقیقه باقی‌مانده"));
}

QString AppDateFormatter::formatSessionRemainingDuration(bool compact, int allowedMinutes, int elapsedMinutes,
                                                         const std::optional<QDateTime> & /*now*/) {
    // Picks the largest unit that fits and drops the rest: 90 minutes read as 1 hour, and 43200
    // minutes, 30 days, as 1 month.
    const auto unitForm = [](qint64 n) {
        if (n < 60) return QString::number(n) + QStringLiteral(" دقیقه");
        if (n < 1440) return QString::number(n / 60) + QStringLiteral(" ساعت");
        if (n < 43200) return QString::number(n / 1440) + QStringLiteral(" روز");
        return QString::number(n / 43200) + QStringLiteral(" ماه");
    };
    // Widened before the subtraction, so extreme int values cannot overflow.
    const qint64 remaining = qint64(allowedMinutes) - elapsedMinutes;
    QString text;
    if (remaining < 0) {
        // The sign is written by hand and the amount made positive, as unitForm() picks its unit
        // by size: 60 allowed and 75 elapsed give "+15" minutes.
        text = u'+' + unitForm(-remaining);
        if (!compact) text += QStringLiteral(" اضافه");
    } else if (remaining == 0) {
        text = compact ? QStringLiteral("0 دقیقه") : QStringLiteral("پایان زمان");
    } else {
        text = unitForm(remaining);
        if (!compact) text += remaining > 15 ? QStringLiteral(" تا اتمام") : QStringLiteral(" مانده");
    }
    return common::toPersianDigits(text);
}

QString AppDateFormatter::formatTimerSeconds(qint64 seconds) {
    // A count-down never shows a negative time.
    const qint64 s = seconds < 0 ? 0 : seconds;
    // Minutes are not folded into hours: 3725 seconds show as 62:05, in Persian digits.
    return common::toPersianDigits(pad2(s / 60) + u':' + pad2(s % 60));
}

} // namespace qiro::app
