#include "db/template_store.h"

#include "db/stored_time.h"
#include "domain/uuid_text.h"

namespace qiro::agent {

namespace json = common::json;
using common::sqlite::Statement;

void upsertReceiptTemplate(const DbPool &pool, const ServerReceiptTemplate &tmpl) {
    std::string templateText;
    try {
        templateText = json::dumpOrdered(tmpl.template_json);
    } catch (const std::exception &) {
        templateText = "[]";
    }
    const QString updatedAt = tmpl.updated_at ? *tmpl.updated_at : storedTime(pool.now());
    auto lease = pool.writer();
    dbCall([&] {
        lease
            ->prepareCached("INSERT INTO receipt_templates (id, vendor_id, name, kind, is_default, schema_version, "
                            "template_json, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?) "
                            "ON CONFLICT(id) DO UPDATE SET vendor_id = excluded.vendor_id, name = excluded.name, "
                            "kind = excluded.kind, is_default = excluded.is_default, "
                            "schema_version = excluded.schema_version, template_json = excluded.template_json, "
                            "updated_at = excluded.updated_at")
            .bindAll(tmpl.id, tmpl.vendor_id, tmpl.name, tmpl.kind, tmpl.is_default, tmpl.schema_version, templateText,
                     updatedAt)
            .exec();
    });
}

void cacheReceiptTemplates(const DbPool &pool, const std::vector<ServerReceiptTemplate> &templates) {
    for (const ServerReceiptTemplate &tmpl : templates)
        upsertReceiptTemplate(pool, tmpl);
}

std::optional<ReceiptTemplateRecord> findReceiptTemplate(const DbPool &pool, const QString &kind) {
    std::optional<ReceiptTemplate> row = dbCall([&]() -> std::optional<ReceiptTemplate> {
        auto lease = pool.reader();
        Statement st = lease->prepareCached("SELECT * FROM receipt_templates WHERE kind = ? "
                                            "ORDER BY vendor_id IS NOT NULL DESC, is_default DESC, updated_at DESC "
                                            "LIMIT 1");
        st.bindAll(kind);
        if (!st.step()) return std::nullopt;
        return ReceiptTemplate::fromRow(st);
    });
    if (!row) return std::nullopt;
    return ReceiptTemplateRecord::fromRow(*row);
}

std::vector<ReceiptTemplateRecord> listReceiptTemplates(const DbPool &pool) {
    const std::vector<ReceiptTemplate> rows = dbCall([&] {
        std::vector<ReceiptTemplate> out;
        auto lease = pool.reader();
        Statement st = lease->prepareCached(
            "SELECT * FROM receipt_templates ORDER BY kind ASC, vendor_id IS NOT NULL DESC, is_default DESC");
        while (st.step())
            out.push_back(ReceiptTemplate::fromRow(st));
        return out;
    });
    std::vector<ReceiptTemplateRecord> records;
    records.reserve(rows.size());
    for (const ReceiptTemplate &row : rows)
        records.push_back(ReceiptTemplateRecord::fromRow(row));
    return records;
}

bool deleteReceiptTemplate(const DbPool &pool, const QString &id) {
    auto lease = pool.writer();
    dbCall([&] { lease->prepareCached("DELETE FROM receipt_templates WHERE id = ?").bindAll(id).exec(); });
    return true;
}

SavedTemplateResult saveCustomTemplate(const DbPool &pool, const SaveCustomTemplateInput &input) {
    ServerReceiptTemplate tmpl;
    tmpl.id = input.id && !input.id->trimmed().isEmpty() ? *input.id : newUuidText();
    tmpl.name = input.name;
    tmpl.kind = input.kind;
    tmpl.is_default = input.is_default;
    tmpl.schema_version = input.schema_version.value_or(1);
    // Stored with its object members in key order, whatever order they came in.
    tmpl.template_json = json::parseStrict(json::dumpSorted(input.template_json));
    tmpl.updated_at = storedTime(pool.now());
    upsertReceiptTemplate(pool, tmpl);

    SavedTemplateResult result;
    result.id = tmpl.id;
    result.name = tmpl.name;
    result.kind = tmpl.kind;
    result.is_default = tmpl.is_default;
    result.template_json = input.template_json;
    result.updated_at = *tmpl.updated_at;
    return result;
}

} // namespace qiro::agent
