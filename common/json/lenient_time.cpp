/*
 * Reads JSON text as a QDateTime: the dateTime forms find the member and pass its value to
 * dateTimeValue, which parses the text and lets kept() convert the zone.
 */
#include "common/json/lenient_time.h"

namespace qiro::common::json::lenient {

namespace {

QDateTime kept(const QDateTime &t, TimeZoneKept zone) {
    switch (zone) {
    case TimeZoneKept::asRead: return t;
    case TimeZoneKept::local: return t.toLocalTime();
    case TimeZoneKept::utc: return t.toUTC();
    // A text without a zone parses with Qt::LocalTime and stays as it is;
    // "2024-05-01T10:20:30+03:30" becomes 06:50:30 UTC.
    case TimeZoneKept::utcWhenZoned: return t.timeSpec() == Qt::LocalTime ? t : t.toUTC();
    }
    return t;
}

} // namespace

std::optional<QDateTime> dateTimeValue(const Json &value, TimeRules rules) {
    if (!value.is_string()) return std::nullopt;
    // get_ref throws on a value of another type, so the string check has to come first.
    QString text = QString::fromStdString(value.get_ref<const std::string &>());
    if (rules.blanks == Blanks::ignored) text = text.trimmed();
    // Qt 6 reads ISODate and ISODateWithMs alike: fractions and a space before the time in both.
    const QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid()) return std::nullopt;
    return kept(t, rules.zone);
}

std::optional<QDateTime> dateTime(const Json &obj, std::string_view key, TimeRules rules) {
    const Json *v = member(obj, key);
    return v ? dateTimeValue(*v, rules) : std::nullopt;
}

std::optional<QDateTime> dateTime(const Json &obj, std::string_view key, Refuse refuse, TimeRules rules,
                                  UnreadableTime unreadable) {
    const Json *v = member(obj, key);
    if (!v) return std::nullopt;
    // Tested before the parse, because dateTimeValue answers nullopt both for a value of another
    // kind and for unreadable text.
    if (!v->is_string()) return detail::orRefused<QDateTime>(obj, key, std::nullopt, refuse, "is not text");
    const auto reading = dateTimeValue(*v, rules);
    if (reading || unreadable == UnreadableTime::absent) return reading;
    return detail::orRefused(obj, key, reading, refuse, "is not a date-time");
}

} // namespace qiro::common::json::lenient
