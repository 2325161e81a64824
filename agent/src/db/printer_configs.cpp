#include "db/printer_configs.h"

#include "db/agent_error.h"
#include "db/stored_time.h"
#include "domain/uuid_text.h"

namespace qiro::agent {

namespace json = common::json;
using common::sqlite::Statement;

PrinterConfigRow PrinterConfigRow::fromRow(const Statement &row) {
    PrinterConfigRow r;
    r.id = row.get<QString>("id");
    r.name = row.get<QString>("name");
    r.system_name = row.get<std::optional<QString>>("system_name");
    r.endpoint_type = row.get<QString>("endpoint_type");
    r.endpoint_json = row.get<QString>("endpoint_json");
    r.paper_profile_json = row.get<QString>("paper_profile_json");
    r.printable_width_px = row.get<std::optional<std::int64_t>>("printable_width_px");
    r.margin_left_px = row.get<std::optional<std::int64_t>>("margin_left_px");
    r.margin_right_px = row.get<std::optional<std::int64_t>>("margin_right_px");
    r.font_scale = row.get<std::optional<double>>("font_scale");
    r.line_spacing_px = row.get<std::optional<std::int64_t>>("line_spacing_px");
    r.enabled = row.get<bool>("enabled");
    r.created_at = row.get<QString>("created_at");
    r.updated_at = row.get<QString>("updated_at");
    return r;
}

namespace {

std::optional<quint32> low32Unsigned(const std::optional<std::int64_t> &value) {
    if (!value) return std::nullopt;
    return static_cast<quint32>(static_cast<std::uint64_t>(*value) & 0xffffffffu);
}

} // namespace

PrinterConfig printerConfigFromRow(const PrinterConfigRow &row, const QDateTime &now) {
    PrinterConfig c;
    c.id = storedRowId(row.id, QStringLiteral("Invalid printer UUID: "));
    try {
        c.endpoint = PrinterEndpoint::fromJsonText(row.endpoint_json.toStdString());
    } catch (const json::JsonError &e) {
        throw AgentError::internal(QStringLiteral("Invalid endpoint JSON: ") + QString::fromUtf8(e.what()));
    }
    try {
        c.paper = PaperProfile::fromJsonText(row.paper_profile_json.toStdString());
    } catch (const json::JsonError &e) {
        throw AgentError::internal(QStringLiteral("Invalid paper profile JSON: ") + QString::fromUtf8(e.what()));
    }
    c.created_at = parseStoredTime(row.created_at).value_or(now);
    c.updated_at = parseStoredTime(row.updated_at).value_or(now);
    c.printable_width_px = low32Unsigned(row.printable_width_px);
    c.margin_left_px = low32Unsigned(row.margin_left_px);
    c.margin_right_px = low32Unsigned(row.margin_right_px);
    if (row.line_spacing_px)
        c.line_spacing_px = static_cast<qint32>(static_cast<std::uint32_t>(*row.line_spacing_px & 0xffffffff));
    if (row.font_scale) c.font_scale = static_cast<float>(*row.font_scale);
    c.name = row.name;
    c.system_name = row.system_name;
    c.enabled = row.enabled;
    return c;
}

namespace {

std::optional<PrinterConfig> oneConfig(const DbPool &pool, const char *sql, const QUuid &id) {
    std::optional<PrinterConfigRow> row = dbCall([&]() -> std::optional<PrinterConfigRow> {
        auto lease = pool.reader();
        Statement st = lease->prepareCached(sql);
        st.bindAll(uuidText(id));
        if (!st.step()) return std::nullopt;
        return PrinterConfigRow::fromRow(st);
    });
    if (!row) return std::nullopt;
    return printerConfigFromRow(*row, pool.now());
}

} // namespace

std::optional<PrinterConfig> getPrinterConfig(const DbPool &pool, const QUuid &id) {
    return oneConfig(pool, "SELECT * FROM printer_configs WHERE id = ? LIMIT 1", id);
}

std::optional<PrinterConfig> getEnabledPrinterConfig(const DbPool &pool, const QUuid &id) {
    return oneConfig(pool, "SELECT * FROM printer_configs WHERE id = ? AND enabled = 1 LIMIT 1", id);
}

std::vector<PrinterConfig> selectPrinterConfigs(const DbPool &pool) {
    const std::vector<PrinterConfigRow> rows = dbCall([&] {
        std::vector<PrinterConfigRow> out;
        auto lease = pool.reader();
        Statement st = lease->prepareCached("SELECT * FROM printer_configs");
        while (st.step())
            out.push_back(PrinterConfigRow::fromRow(st));
        return out;
    });
    const QDateTime now = pool.now();
    std::vector<PrinterConfig> configs;
    configs.reserve(rows.size());
    for (const PrinterConfigRow &row : rows)
        configs.push_back(printerConfigFromRow(row, now));
    return configs;
}

void savePrinterConfig(const DbPool &pool, const PrinterConfig &config) {
    const QString now = storedTime(pool.now());
    const QString created = config.created_at.isValid() ? storedTime(config.created_at) : now;
    const QString updated = config.updated_at.isValid() ? storedTime(config.updated_at) : now;
    // Stored as the double nearest the float's shortest form (1.1, not 1.100000023841858).
    std::optional<double> fontScale;
    if (config.font_scale) {
        const json::Json shortest = jsonFloat32(*config.font_scale);
        if (shortest.is_number()) fontScale = shortest.get<double>();
    }
    auto lease = pool.writer();
    dbCall([&] {
        lease
            ->prepareCached("INSERT INTO printer_configs (id, name, system_name, endpoint_type, endpoint_json, "
                            "paper_profile_json, printable_width_px, margin_left_px, margin_right_px, font_scale, "
                            "line_spacing_px, enabled, created_at, updated_at) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                            "ON CONFLICT(id) DO UPDATE SET name = excluded.name, system_name = excluded.system_name, "
                            "endpoint_type = excluded.endpoint_type, endpoint_json = excluded.endpoint_json, "
                            "paper_profile_json = excluded.paper_profile_json, "
                            "printable_width_px = excluded.printable_width_px, "
                            "margin_left_px = excluded.margin_left_px, margin_right_px = excluded.margin_right_px, "
                            "font_scale = excluded.font_scale, line_spacing_px = excluded.line_spacing_px, "
                            "enabled = excluded.enabled, updated_at = excluded.updated_at")
            .bindAll(uuidText(config.id), config.name, config.system_name, config.endpoint.endpointType(),
                     json::dumpOrdered(config.endpoint.toJson()), json::dumpOrdered(config.paper.toJson()),
                     config.printable_width_px, config.margin_left_px, config.margin_right_px, fontScale,
                     config.line_spacing_px, config.enabled, created, updated)
            .exec();
    });
}

bool deletePrinterConfig(const DbPool &pool, const QUuid &id) {
    auto lease = pool.writer();
    return dbCall([&] {
        return lease->prepareCached("DELETE FROM printer_configs WHERE id = ?").bindAll(uuidText(id)).exec() > 0;
    });
}

} // namespace qiro::agent
