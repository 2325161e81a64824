#pragma once

// The agent's copy of the receipt templates (receipt_templates), so jobs
// render with their template while the cloud is unreachable. Stateless
// operations on the pool; each is one statement.

#include "db/db_pool.h"
#include "db/receipt_template.h"

#include <optional>
#include <vector>

namespace qiro::agent {

// Inserts, or replaces every column but id of the row with the same id.
void upsertReceiptTemplate(const DbPool &pool, const ServerReceiptTemplate &tmpl);
// Upserts in list order; the first failure stops and is thrown (earlier ones
// stay). Nothing is deleted.
void cacheReceiptTemplates(const DbPool &pool, const std::vector<ServerReceiptTemplate> &templates);
// The template that serves a kind (exact match): one with a vendor id beats
// one without, then a default one, then the greater updated_at text.
std::optional<ReceiptTemplateRecord> findReceiptTemplate(const DbPool &pool, const QString &kind);
// All templates by kind; the first unreadable row fails the whole list.
std::vector<ReceiptTemplateRecord> listReceiptTemplates(const DbPool &pool);
// True whenever the statement ran, also when no row had the id.
bool deleteReceiptTemplate(const DbPool &pool, const QString &id);

// The window's save: the input's id when not blank (else a new one), no
// vendor, schema version 1 unless given, updated now.
SavedTemplateResult saveCustomTemplate(const DbPool &pool, const SaveCustomTemplateInput &input);

} // namespace qiro::agent
