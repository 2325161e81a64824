/*
 * Fills a complete ServerPrintJob from the app's envelope or for a test print. Both functions only
 * build a value and store nothing; the caller supplies the paired location and the time, and the
 * time is turned to UTC here.
 */
#include "db/intake_sources.h"

#include "common/time/rfc3339.h"
#include "db/intake.h"
#include "domain/uuid_text.h"

namespace qiro::agent {

ServerPrintJob localJobToServerJob(LocalJobFields fields, const std::optional<QString> &pairedLocationId,
                                   const QDateTime &now) {
    ServerPrintJob job;
    job.id = fields.id ? *fields.id : newUuidText();
    // Only a missing location falls through; an empty string in the envelope is kept.
    job.location_id = fields.location_id ? *fields.location_id : pairedLocationId.value_or(nilUuidText());
    job.kind = fields.kind;
    job.target_printer_id = fields.target_printer_id ? fields.target_printer_id : fields.printer_id;
    job.printer_id = job.target_printer_id;
    job.printer_role = fields.printer_role ? fields.printer_role : fields.printer_name;
    job.template_id = fields.template_id;
    job.schema_version = fields.schema_version.value_or(1);
    job.copies = fields.copies.value_or(1);
    job.priority = fields.priority.value_or(100);
    job.created_at = now.toUTC();
    job.payload = std::move(fields.payload);

    // Read from job.payload, because fields.payload has been moved from by now.
    std::optional<std::string> attempt;
    if (fields.attempt_id)
        attempt = fields.attempt_id->toStdString();
    else
        attempt = payloadAttemptId(job.payload);
    // A payload of {"attemptId": "a1"} gains "attempt_id": "a1"; an "attempt_id" already there
    // stays, even when the envelope names another.
    if (attempt && job.payload.is_object() && !job.payload.contains("attempt_id")) job.payload["attempt_id"] = *attempt;
    return job;
}

ServerPrintJob makeTestPrintJob(const QString &chosenPrinter, const std::optional<QString> &pairedLocationId,
                                const QDateTime &now) {
    ServerPrintJob job;
    job.id = QStringLiteral("test-") + newUuidText();
    job.location_id = pairedLocationId ? *pairedLocationId : newUuidText();
    job.kind = QStringLiteral("test_print");
    // A choice that parses as a UUID sets both ids; any other text leaves them unset, and the role
    // alone carries the choice.
    if (const auto printer = parseUuid(chosenPrinter)) {
        job.target_printer_id = uuidText(*printer);
        job.printer_id = job.target_printer_id;
    }
    job.printer_role = chosenPrinter;
    job.schema_version = 1;
    job.copies = 1;
    job.priority = 150;
    job.created_at = now.toUTC();
    job.payload = common::json::Json::object();
    job.payload["title"] = "Test Print";
    job.payload["timestamp"] = common::time::formatRfc3339(now.toUTC()).toStdString();
    return job;
}

} // namespace qiro::agent
