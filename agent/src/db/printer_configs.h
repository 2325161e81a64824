#pragma once

// The configured printers (printer_configs): the row as stored, its
// conversion to a PrinterConfig, the reads the registry offers and the
// writes the window's save and delete use.

#include "common/sqlite/statement.h"
#include "db/db_pool.h"
#include "domain/printer.h"

#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <vector>

namespace qiro::agent {

struct PrinterConfigRow {
    QString id;
    QString name;
    std::optional<QString> system_name;
    QString endpoint_type;
    QString endpoint_json;
    QString paper_profile_json;
    std::optional<std::int64_t> printable_width_px;
    std::optional<std::int64_t> margin_left_px;
    std::optional<std::int64_t> margin_right_px;
    std::optional<double> font_scale;
    std::optional<std::int64_t> line_spacing_px;
    bool enabled = true;
    QString created_at;
    QString updated_at;

    // Decode errors of the SQL layer for a missing, NULL-where-required or
    // differently typed column.
    static PrinterConfigRow fromRow(const common::sqlite::Statement &row);
};

// Throws AgentError::internal: "Invalid printer UUID: ...", "Invalid
// endpoint JSON: ...", "Invalid paper profile JSON: ...". Unreadable times
// become `now`.
PrinterConfig printerConfigFromRow(const PrinterConfigRow &row, const QDateTime &now);

std::optional<PrinterConfig> getPrinterConfig(const DbPool &pool, const QUuid &id);
std::optional<PrinterConfig> getEnabledPrinterConfig(const DbPool &pool, const QUuid &id);
// In the table's storage order; the first unreadable row fails the call.
std::vector<PrinterConfig> selectPrinterConfigs(const DbPool &pool);

// Inserts or replaces the row of config.id; endpoint_type comes from the
// endpoint. created_at is kept for an existing row.
void savePrinterConfig(const DbPool &pool, const PrinterConfig &config);
// True when a row was deleted.
bool deletePrinterConfig(const DbPool &pool, const QUuid &id);

} // namespace qiro::agent
