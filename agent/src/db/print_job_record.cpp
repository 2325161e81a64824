#include "db/print_job_record.h"

#include "db/stored_time.h"
#include "domain/uuid_text.h"

namespace qiro::agent {

namespace {

std::optional<QUuid> optionalUuid(const std::optional<QString> &text) {
    if (!text) return std::nullopt;
    return storedUuid(*text);
}

std::optional<QDateTime> optionalTime(const std::optional<QString> &text) {
    if (!text) return std::nullopt;
    return parseStoredTime(*text);
}

QDateTime timeOr(const QString &text, const QDateTime &fallback) { return parseStoredTime(text).value_or(fallback); }

} // namespace

PrintJobRow PrintJobRow::fromRow(const common::sqlite::Statement &row) {
    using OptText = std::optional<QString>;
    PrintJobRow r;
    r.id = row.get<QString>("id");
    r.server_job_id = row.get<QString>("server_job_id");
    r.schema_version = row.get<std::int64_t>("schema_version");
    r.location_id = row.get<QString>("location_id");
    r.kind = row.get<QString>("kind");
    r.target_printer_id = row.get<OptText>("target_printer_id");
    r.template_id = row.get<OptText>("template_id");
    r.printer_role = row.get<OptText>("printer_role");
    r.payload_json = row.get<QString>("payload_json");
    r.copies = row.get<std::int64_t>("copies");
    r.priority = row.get<std::int64_t>("priority");
    r.state = row.get<QString>("state");
    r.attempt_count = row.get<std::int64_t>("attempt_count");
    r.next_attempt_at = row.get<OptText>("next_attempt_at");
    r.last_error_code = row.get<OptText>("last_error_code");
    r.last_error_message = row.get<OptText>("last_error_message");
    r.printer_config_id = row.get<OptText>("printer_config_id");
    r.backend_name = row.get<OptText>("backend_name");
    r.server_created_at = row.get<QString>("server_created_at");
    r.expires_at = row.get<OptText>("expires_at");
    r.received_at = row.get<QString>("received_at");
    r.updated_at = row.get<QString>("updated_at");
    r.completed_at = row.get<OptText>("completed_at");
    r.attempt_id = row.get<OptText>("attempt_id");
    return r;
}

PrintJobRecord PrintJobRecord::fromRow(const PrintJobRow &row, const QDateTime &now) {
    PrintJobRecord r;
    r.id = storedRowId(row.id, QStringLiteral("Invalid job UUID in DB: "));
    r.server_job_id = row.server_job_id;
    r.location_id = storedUuid(row.location_id).value_or(QUuid());
    r.kind = row.kind;
    r.target_printer_id = optionalUuid(row.target_printer_id);
    r.template_id = optionalUuid(row.template_id);
    r.printer_role = row.printer_role;
    r.payload_json = row.payload_json;
    r.schema_version = static_cast<qint32>(row.schema_version);
    r.copies = static_cast<qint32>(row.copies);
    r.priority = static_cast<qint32>(row.priority);
    r.attempt_count = static_cast<qint32>(row.attempt_count);
    r.state = parseJobState(row.state).value_or(JobState::FAILED);
    r.next_attempt_at = optionalTime(row.next_attempt_at);
    r.last_error_code = row.last_error_code;
    r.last_error_message = row.last_error_message;
    r.printer_config_id = optionalUuid(row.printer_config_id);
    r.backend_name = row.backend_name;
    r.server_created_at = timeOr(row.server_created_at, now);
    r.expires_at = optionalTime(row.expires_at);
    r.received_at = timeOr(row.received_at, now);
    r.updated_at = timeOr(row.updated_at, now);
    r.completed_at = optionalTime(row.completed_at);
    return r;
}

} // namespace qiro::agent
