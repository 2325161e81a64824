#pragma once

// Receipt template records: the cloud's form, the stored row, the typed
// record readers get, and the window's save input, result and presets.

#include "common/json/json.h"
#include "common/sqlite/statement.h"

#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <vector>

namespace qiro::agent {

// A template as the cloud delivers it. Read strictly from an object (any key
// order; unknown keys skipped) or an array of exactly the eight values in
// member order; errors are common::json::JsonError.
struct ServerReceiptTemplate {
    QString id;
    std::optional<QString> vendor_id;
    QString name;
    QString kind;
    bool is_default = false;
    qint32 schema_version = 1;
    common::json::Json template_json;
    std::optional<QString> updated_at;

    static ServerReceiptTemplate fromJson(const common::json::Json &value);
    // The cloud's answer: one bad element fails the whole list.
    static std::vector<ServerReceiptTemplate> listFromJson(const common::json::Json &array);
    common::json::Json toJson() const;
};

// One row of receipt_templates as stored.
struct ReceiptTemplate {
    QString id;
    std::optional<QString> vendor_id;
    QString name;
    QString kind;
    std::int64_t is_default = 0;
    std::int64_t schema_version = 1;
    QString template_json;
    QString updated_at;

    static ReceiptTemplate fromRow(const common::sqlite::Statement &row);
};

struct ReceiptTemplateRecord {
    QUuid id;
    std::optional<QUuid> vendor_id; // a stored text that is no UUID reads as none
    QString name;
    QString kind;
    bool is_default = false;
    qint32 schema_version = 1;        // the low 32 bits of the stored value
    common::json::Json template_json; // stored text that is no JSON reads as null
    QString updated_at;

    // Throws AgentError::internal("Invalid template UUID in DB: ...").
    static ReceiptTemplateRecord fromRow(const ReceiptTemplate &row);
};

// The window's save input: an object (unknown keys skipped) or an array of
// the six values in member order.
struct SaveCustomTemplateInput {
    std::optional<QString> id;
    QString name;
    QString kind;
    common::json::Json template_json;
    bool is_default = false;
    std::optional<qint32> schema_version;

    static SaveCustomTemplateInput fromJson(const common::json::Json &value);
};

struct SavedTemplateResult {
    QString id;
    QString name;
    QString kind;
    bool is_default = false;
    common::json::Json template_json;
    QString updated_at;

    static SavedTemplateResult fromRecord(const ReceiptTemplateRecord &record);
    common::json::Json toJson() const;
};

struct BuiltinPreset {
    QString kind;
    QString display_name;
    QString description;
    common::json::Json template_json;

    common::json::Json toJson() const;
};

} // namespace qiro::agent
