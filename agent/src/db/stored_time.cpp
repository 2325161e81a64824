#include "db/stored_time.h"

#include "common/time/rfc3339.h"
#include "db/agent_error.h"
#include "domain/uuid_text.h"

namespace qiro::agent {

QString storedTime(const QDateTime &time) { return common::time::formatRfc3339(time.toUTC()); }

std::optional<QString> storedTime(const std::optional<QDateTime> &time) {
    if (!time) return std::nullopt;
    return storedTime(*time);
}

std::optional<QDateTime> parseStoredTime(const QString &text) {
    try {
        return common::time::parseRfc3339(text);
    } catch (const common::time::TimeParseError &) {
        return std::nullopt;
    }
}

QString sqliteDateTime(const QDateTime &time) { return time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

std::optional<QUuid> storedUuid(const QString &text) {
    if (text.size() == 36 && text.front() != u'{') {
        // Null for anything that is not five hex groups (and for the nil id).
        const QUuid id = QUuid::fromString(text);
        if (!id.isNull()) return id;
    }
    return parseUuid(text);
}

QUuid storedRowId(const QString &text, const QString &what) {
    if (const auto id = text.size() == 36 ? storedUuid(text) : std::nullopt) return *id;
    QString error;
    const auto id = parseUuid(text, &error);
    if (!id) throw AgentError::internal(what + error);
    return *id;
}

} // namespace qiro::agent
