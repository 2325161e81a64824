#pragma once

#include "common/json/json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>

namespace qiro::app::venue_json {

using Json = common::json::Json;

// The reading rules of the venue records. A value of the wrong type throws
// common::json::JsonError naming the key; the whole record fails with it.

// A record is an object, and null is none: lenient::dataObject(value, what,
// lenient::refuseAsJsonError, lenient::NoData::refused); a member of it, null
// when absent, is lenient::at(record, key).

// Single fields are read with common::json::lenient's refusing forms
// (lenient::text(o, key, lenient::refuseAsJsonError) and the like), a field
// with several names by the same readers given the names in a list; a
// figure that may come as a number or its text, and is none when it is
// neither, by lenient::number / numberOr / truncated with NumericText::accepted.
// "9:5" -> "09:05", "18:30:00" -> "18:30"; text without ":" stays (trimmed).
QString formatTimeString(const QString &text);

inline std::string s(const QString &t) { return t.toStdString(); }
inline QString q(const Json &v) { return QString::fromStdString(v.get<std::string>()); }

} // namespace qiro::app::venue_json
