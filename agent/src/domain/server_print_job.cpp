#include "domain/server_print_job.h"

#include "common/time/rfc3339.h"

namespace qiro::agent {

ServerPrintJob ServerPrintJob::fromJson(const Json &value) {
    requireStruct(value, "ServerPrintJob");
    ServerPrintJob job;
    job.schema_version = requiredFieldAs<qint32>(value, "schema_version");
    job.id = requiredFieldAs<QString>(value, "id");
    job.location_id = requiredFieldAs<QString>(value, "location_id");
    job.kind = requiredFieldAs<QString>(value, "kind");
    job.target_printer_id = optionalTextField(value, "target_printer_id");
    job.printer_id = optionalTextField(value, "printer_id");
    job.template_id = optionalTextField(value, "template_id");
    job.printer_role = optionalTextField(value, "printer_role");
    job.copies = fieldAsOr<qint32>(value, "copies", 1);
    job.priority = fieldAsOr<qint32>(value, "priority", 100);
    job.created_at = requiredTimeField(value, "created_at");
    job.expires_at = optionalTimeField(value, "expires_at");
    job.payload = requiredField(value, "payload");
    return job;
}

std::vector<ServerPrintJob> ServerPrintJob::listFromJson(const Json &array) {
    requireSequence(array);
    std::vector<ServerPrintJob> jobs;
    jobs.reserve(array.size());
    for (const Json &element : array)
        jobs.push_back(fromJson(element));
    return jobs;
}

Json ServerPrintJob::toJson() const {
    Json out = Json::object();
    out["schema_version"] = schema_version;
    out["id"] = id.toStdString();
    out["location_id"] = location_id.toStdString();
    out["kind"] = kind.toStdString();
    out["target_printer_id"] = jsonText(target_printer_id);
    out["printer_id"] = jsonText(printer_id);
    out["template_id"] = jsonText(template_id);
    out["printer_role"] = jsonText(printer_role);
    out["copies"] = copies;
    out["priority"] = priority;
    out["created_at"] = common::time::formatRfc3339(created_at.toUTC()).toStdString();
    out["expires_at"] =
        expires_at ? Json(common::time::formatRfc3339(expires_at->toUTC()).toStdString()) : Json(nullptr);
    out["payload"] = payload;
    return out;
}

PdfPayload PdfPayload::fromJson(const Json &value) {
    requireStruct(value, "PdfPayload");
    PdfPayload p;
    p.url = requiredFieldAs<QString>(value, "url");
    p.sha256 = requiredFieldAs<QString>(value, "sha256");
    p.content_type = requiredFieldAs<QString>(value, "content_type");
    p.size_bytes = requiredFieldAs<std::uint64_t>(value, "size_bytes");
    return p;
}

} // namespace qiro::agent
