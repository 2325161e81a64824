#pragma once

// A print job in the form every path hands it to the job intake: the cloud
// delivers it so, and the local job route and the window's test print build
// it. PdfPayload is the document reference a PDF job carries.

#include "domain/json_values.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace qiro::agent {

struct ServerPrintJob {
    qint32 schema_version = 1;
    QString id;
    QString location_id;
    QString kind;
    std::optional<QString> target_printer_id;
    std::optional<QString> printer_id;
    std::optional<QString> template_id;
    std::optional<QString> printer_role;
    qint32 copies = 1;
    qint32 priority = 100;
    QDateTime created_at; // UTC
    std::optional<QDateTime> expires_at;
    Json payload;

    // Strict reading (common::json::JsonError): integers in 32-bit range
    // only, texts as strings only, dates with an offset; "copies" and
    // "priority" default to 1 and 100 when absent, but null is refused.
    static ServerPrintJob fromJson(const Json &value);
    // One bad element refuses the whole list.
    static std::vector<ServerPrintJob> listFromJson(const Json &array);
    Json toJson() const;
};

struct PdfPayload {
    QString url;
    QString sha256;
    QString content_type;
    std::uint64_t size_bytes = 0;

    static PdfPayload fromJson(const Json &value);
};

} // namespace qiro::agent
