#pragma once

// How the three callers of the intake fill the job they hand it: the local
// job route (from the app's envelope), the cloud fetch (as delivered) and
// the window's test print.

#include "domain/server_print_job.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace qiro::agent {

// The members of the app's print-job envelope the intake needs; the local
// route fills it from the envelope it has read.
struct LocalJobFields {
    std::optional<QString> id;
    std::optional<qint32> schema_version;
    std::optional<QString> location_id;
    QString kind;
    std::optional<QString> target_printer_id;
    std::optional<QString> printer_id;
    std::optional<QString> printer_name;
    std::optional<QString> template_id;
    std::optional<QString> printer_role;
    std::optional<qint32> copies;
    std::optional<qint32> priority;
    std::optional<QString> attempt_id;
    common::json::Json payload;
};

// Missing id: a new UUID; location: the envelope's, else the paired one,
// else the nil UUID; both printer ids from target_printer_id, else
// printer_id; role from printer_role, else printer_name. The attempt id
// (the envelope's, else the payload's) is written into an object payload
// that lacks "attempt_id": the intake recognises LAN deliveries by it.
ServerPrintJob localJobToServerJob(LocalJobFields fields, const std::optional<QString> &pairedLocationId,
                                   const QDateTime &now);

// The window's test print on a printer chosen by id or by role.
ServerPrintJob makeTestPrintJob(const QString &chosenPrinter, const std::optional<QString> &pairedLocationId,
                                const QDateTime &now);

} // namespace qiro::agent
