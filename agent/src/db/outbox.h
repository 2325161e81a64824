#pragma once

// Rows of pending_server_events, the job events owed to the cloud.

#include "common/json/json.h"
#include "common/sqlite/statement.h"
#include "db/job_state.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace qiro::agent {

struct PendingServerEventRow {
    QString id;
    QString server_job_id;
    QString body_json;
    std::int64_t attempt_count = 0;
    std::optional<QString> next_attempt_at;
    QString created_at;

    // By column name; a missing column or another storage class throws the
    // SQL layer's decode error.
    static PendingServerEventRow fromRow(const common::sqlite::Statement &row);
};

struct PendingServerEvent {
    QUuid id;
    QString server_job_id;
    common::json::Json body;
    qint32 attempt_count = 0;
    std::optional<QDateTime> next_attempt_at;
    QDateTime created_at; // an unreadable text gives `now`

    // Throws AgentError::internal for an id that is no UUID ("Invalid outbox
    // event UUID: ...") or a body that is no JSON ("Invalid outbox JSON body: ...").
    static PendingServerEvent fromRow(const PendingServerEventRow &row, const QDateTime &now);
};

// The event body callers hand to transitionJobState: "event_id" (new),
// "device_id", "state" (lower case), "occurred_at" and "details".
common::json::Json makeJobEventBody(const QString &deviceId, JobState state, const QDateTime &occurredAt,
                                    common::json::Json details);

} // namespace qiro::agent
