#include "core/database/sync_mutation_entity.h"

#include "common/sqlite/statement.h"
#include "core/database/row_text.h"
#include "core/database/table_schema.h"

namespace qiro::app {

SyncMutation SyncMutation::fromRow(const common::sqlite::Statement &row) {
    SyncMutation e;
    e.localId = row.get<QString>("local_id");
    e.entityType = row.get<QString>("entity_type");
    e.action = row.get<QString>("action");
    e.payload = row.get<QString>("payload");
    e.syncStatus = row.get<std::int64_t>("sync_status");
    e.updatedAt = readDateTime(row, "updated_at");
    e.syncErrorMessage = row.get<std::optional<QString>>("sync_error_message");
    return e;
}

size_t qHash(const SyncMutation &row, size_t seed) {
    return rowHash(seed, row.localId, row.entityType, row.action, row.payload, row.syncStatus, row.updatedAt,
                   row.syncErrorMessage);
}

SyncMutationsCompanion SyncMutation::toCompanion() const {
    SyncMutationsCompanion c;
    c.localId = localId;
    c.entityType = entityType;
    c.action = action;
    c.payload = payload;
    c.syncStatus = syncStatus;
    c.updatedAt = updatedAt;
    c.syncErrorMessage = syncErrorMessage;
    return c;
}

QString SyncMutation::toString() const {
    return QStringLiteral("SyncMutation(") + QStringLiteral("localId: ") + rowText(localId) +
           QStringLiteral(", entityType: ") + rowText(entityType) + QStringLiteral(", action: ") + rowText(action) +
           QStringLiteral(", payload: ") + rowText(payload) + QStringLiteral(", syncStatus: ") + rowText(syncStatus) +
           QStringLiteral(", updatedAt: ") + rowText(updatedAt) + QStringLiteral(", syncErrorMessage: ") +
           rowText(syncErrorMessage) + QStringLiteral(")");
}

common::json::Json SyncMutation::toJson() const {
    common::json::Json j = common::json::Json::object();
    j["localId"] = rowJson(localId);
    j["entityType"] = rowJson(entityType);
    j["action"] = rowJson(action);
    j["payload"] = rowJson(payload);
    j["syncStatus"] = rowJson(syncStatus);
    j["updatedAt"] = rowJson(updatedAt);
    j["syncErrorMessage"] = rowJson(syncErrorMessage);
    return j;
}

const TableDef &SyncMutationsCompanion::table() { return schema::syncMutations(); }

RowValues SyncMutationsCompanion::toRow() const {
    RowValues row;
    row.add("local_id", localId);
    row.add("entity_type", entityType);
    row.add("action", action);
    row.add("payload", payload);
    row.add("sync_status", syncStatus);
    row.add("updated_at", updatedAt);
    row.add("sync_error_message", syncErrorMessage);
    row.rowid = rowid;
    return row;
}

QString SyncMutationsCompanion::toString() const {
    return QStringLiteral("SyncMutationsCompanion(") + QStringLiteral("localId: ") + valueText(localId) +
           QStringLiteral(", entityType: ") + valueText(entityType) + QStringLiteral(", action: ") + valueText(action) +
           QStringLiteral(", payload: ") + valueText(payload) + QStringLiteral(", syncStatus: ") +
           valueText(syncStatus) + QStringLiteral(", updatedAt: ") + valueText(updatedAt) +
           QStringLiteral(", syncErrorMessage: ") + valueText(syncErrorMessage) + QStringLiteral(", rowid: ") +
           valueText(rowid) + QStringLiteral(")");
}

} // namespace qiro::app
