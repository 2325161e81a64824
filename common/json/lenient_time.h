#pragma once

// The lenient date-time reader, beside the field readers of lenient.h and
// under their contract: a document that is no object, a missing member and a
// null read as absent, and so does a member that is no JSON string (in the
// refusing form it is refused with "is not text").
//
// Text is read as Qt reads ISO 8601: "2024-05-01T10:20:30Z", an offset
// ("+03:30" or "+0330"), a fraction (cut to milliseconds), a space or "T"
// between date and time, a date alone (midnight), and a time without a zone
// (local time). Text it cannot read is absent, or refused ("is not a
// date-time") where the caller asks for it. The copies it replaced differed
// only in the rules below; a new field takes the defaults.

#include "common/json/lenient.h"

#include <QDateTime>

#include <optional>
#include <string_view>

namespace qiro::common::json::lenient {

// The zone the reading is kept in; the instant is the same in each.
enum class TimeZoneKept {
    asRead,       // as the text says: UTC for "Z", the offset for "+03:30", local time without a zone
    local,        // turned into local time
    utc,          // turned into UTC
    utcWhenZoned, // a text with a zone turned into UTC; one without stays local time
};

// Blanks around the text.
enum class Blanks {
    unreadable, // " 2024-05-01 " is no date-time
    ignored,    // trimmed before the reading
};

struct TimeRules {
    TimeZoneKept zone = TimeZoneKept::asRead;
    Blanks blanks = Blanks::unreadable;
};

// What the refusing form does with text that is no date-time.
enum class UnreadableTime {
    absent,  // reads as absent (a member of another kind is still refused)
    refused, // refuse(key, "is not a date-time")
};

// A value already in hand (a list's element, the first of several keys).
std::optional<QDateTime> dateTimeValue(const Json &value, TimeRules rules = {});

std::optional<QDateTime> dateTime(const Json &obj, std::string_view key, TimeRules rules = {});
// A member that is no JSON string is refused; text that is no date-time is
// refused only under UnreadableTime::refused.
std::optional<QDateTime> dateTime(const Json &obj, std::string_view key, Refuse refuse, TimeRules rules = {},
                                  UnreadableTime unreadable = UnreadableTime::absent);

} // namespace qiro::common::json::lenient
