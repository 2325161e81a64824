#pragma once

// A row of print_jobs as stored (PrintJobRow) and the typed record the
// queue, the worker and the window use (PrintJobRecord).

#include "common/sqlite/statement.h"
#include "db/job_state.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace qiro::agent {

struct PrintJobRow {
    QString id;
    QString server_job_id;
    std::int64_t schema_version = 0;
    QString location_id;
    QString kind;
    std::optional<QString> target_printer_id;
    std::optional<QString> template_id;
    std::optional<QString> printer_role;
    QString payload_json;
    std::int64_t copies = 0;
    std::int64_t priority = 0;
    QString state;
    std::int64_t attempt_count = 0;
    std::optional<QString> next_attempt_at;
    std::optional<QString> last_error_code;
    std::optional<QString> last_error_message;
    std::optional<QString> printer_config_id;
    std::optional<QString> backend_name;
    QString server_created_at;
    std::optional<QString> expires_at;
    QString received_at;
    QString updated_at;
    std::optional<QString> completed_at;
    std::optional<QString> attempt_id;

    // Reads the 24 columns by name. A missing column or a value of another
    // storage class throws the SQL layer's decode error.
    static PrintJobRow fromRow(const common::sqlite::Statement &row);
};

struct PrintJobRecord {
    QUuid id;
    QString server_job_id;
    QUuid location_id; // nil when the stored text is no UUID
    QString kind;
    std::optional<QUuid> target_printer_id;
    std::optional<QUuid> template_id;
    std::optional<QString> printer_role;
    QString payload_json;
    qint32 schema_version = 0;
    qint32 copies = 0;
    qint32 priority = 0;
    qint32 attempt_count = 0;
    JobState state = JobState::FAILED; // an unknown stored text reads as FAILED
    std::optional<QDateTime> next_attempt_at;
    std::optional<QString> last_error_code;
    std::optional<QString> last_error_message;
    std::optional<QUuid> printer_config_id;
    std::optional<QString> backend_name;
    QDateTime server_created_at; // unreadable texts give `now`
    std::optional<QDateTime> expires_at;
    QDateTime received_at;
    QDateTime updated_at;
    std::optional<QDateTime> completed_at;

    // Throws AgentError::internal("Invalid job UUID in DB: ...") when the id
    // is no UUID; every other unreadable value degrades (see members).
    static PrintJobRecord fromRow(const PrintJobRow &row, const QDateTime &now);
};

// Column list of print_jobs in schema order.
inline constexpr const char *kPrintJobColumns =
    "id, server_job_id, schema_version, location_id, kind, target_printer_id, template_id, printer_role, "
    "payload_json, copies, priority, state, attempt_count, next_attempt_at, last_error_code, last_error_message, "
    "printer_config_id, backend_name, server_created_at, expires_at, received_at, updated_at, completed_at, "
    "attempt_id";

} // namespace qiro::agent
