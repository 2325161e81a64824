#pragma once

// Times as the agent stores them: RFC 3339 text in UTC with "+00:00" and a
// fraction only when it is not zero. Also the check on a stored row's id.

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace qiro::agent {

QString storedTime(const QDateTime &time);
std::optional<QString> storedTime(const std::optional<QDateTime> &time);
// UTC, or nullopt when the text is no RFC 3339 time.
std::optional<QDateTime> parseStoredTime(const QString &text);
// The form SQLite's datetime() gives ("2024-01-02 03:04:05", UTC), for
// cut-offs compared with stored texts the way datetime('now', ...) would be.
QString sqliteDateTime(const QDateTime &time);

// The id of a stored row; a text that is no UUID means a damaged row and
// throws AgentError::internal(`what` + why).
QUuid storedRowId(const QString &text, const QString &what);
// A stored UUID text as parseUuid reads it. The ids the agent writes are in
// the 36-character form, read directly; any other text takes parseUuid's
// way, which copies the digits out and builds the text again (a tenth of
// the intake's time under the writer, where every answer reads its row).
std::optional<QUuid> storedUuid(const QString &text);

} // namespace qiro::agent
