#pragma once

// Strict reading of the cloud's expiry times (RFC 3339 date-time: "T", "t"
// or a space between date and time, "Z" or a numeric offset), with the
// fault named as the pairing and refresh messages show it.

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

namespace qiro::agent {

// nullopt for a valid date-time; otherwise one of "input is out of range",
// "input contains invalid characters", "premature end of input" and
// "trailing input".
std::optional<QString> rfc3339Fault(QStringView text);

// The instant in UTC, or the fault text.
struct ExpiryParse {
    std::optional<QDateTime> utc;
    QString fault;
};
ExpiryParse parseExpiry(QStringView text);

} // namespace qiro::agent
