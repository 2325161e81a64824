#pragma once

// The offline mutation queue's row and partial row.

#include "common/json/json.h"
#include "core/database/sql_value.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace qiro::common::sqlite {
class Statement;
}

namespace qiro::app {

struct TableDef;

struct SyncMutationsCompanion;

// One row of `sync_mutations`.
struct SyncMutation {
    QString localId;
    QString entityType;
    QString action;
    QString payload;
    std::int64_t syncStatus = 0;
    QDateTime updatedAt;
    std::optional<QString> syncErrorMessage;

    static SyncMutation fromRow(const common::sqlite::Statement &row);
    SyncMutationsCompanion toCompanion() const;
    QString toString() const;
    common::json::Json toJson() const;
    friend bool operator==(const SyncMutation &, const SyncMutation &) = default;
};

size_t qHash(const SyncMutation &row, size_t seed = 0);

// A partial row of `sync_mutations`: each column absent or given.
struct SyncMutationsCompanion {
    Value<QString> localId;
    Value<QString> entityType;
    Value<QString> action;
    Value<QString> payload;
    Value<std::int64_t> syncStatus;
    Value<QDateTime> updatedAt;
    Value<std::optional<QString>> syncErrorMessage;
    std::optional<std::int64_t> rowid;

    static const TableDef &table();
    RowValues toRow() const;
    QString toString() const;
};

} // namespace qiro::app
