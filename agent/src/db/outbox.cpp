#include "db/outbox.h"

#include "db/agent_error.h"
#include "db/stored_time.h"
#include "domain/uuid_text.h"

namespace qiro::agent {

PendingServerEventRow PendingServerEventRow::fromRow(const common::sqlite::Statement &row) {
    PendingServerEventRow r;
    r.id = row.get<QString>("id");
    r.server_job_id = row.get<QString>("server_job_id");
    r.body_json = row.get<QString>("body_json");
    r.attempt_count = row.get<std::int64_t>("attempt_count");
    r.next_attempt_at = row.get<std::optional<QString>>("next_attempt_at");
    r.created_at = row.get<QString>("created_at");
    return r;
}

PendingServerEvent PendingServerEvent::fromRow(const PendingServerEventRow &row, const QDateTime &now) {
    PendingServerEvent e;
    e.id = storedRowId(row.id, QStringLiteral("Invalid outbox event UUID: "));
    e.server_job_id = row.server_job_id;
    try {
        e.body = common::json::parseStrict(row.body_json.toStdString());
    } catch (const common::json::JsonError &error) {
        throw AgentError::internal(QStringLiteral("Invalid outbox JSON body: ") + QString::fromUtf8(error.what()));
    }
    e.attempt_count = static_cast<qint32>(row.attempt_count);
    if (row.next_attempt_at) e.next_attempt_at = parseStoredTime(*row.next_attempt_at);
    e.created_at = parseStoredTime(row.created_at).value_or(now);
    return e;
}

common::json::Json makeJobEventBody(const QString &deviceId, JobState state, const QDateTime &occurredAt,
                                    common::json::Json details) {
    common::json::Json body = common::json::Json::object();
    body["event_id"] = newUuidText().toStdString();
    body["device_id"] = deviceId.toStdString();
    body["state"] = jobStateLowerText(state).toStdString();
    body["occurred_at"] = storedTime(occurredAt).toStdString();
    body["details"] = std::move(details);
    return body;
}

} // namespace qiro::agent
