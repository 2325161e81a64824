#include "core/database/sync_mutation_entity.h"

#include "common/sqlite/statement.h"
#include "core/database/row_fields.h"
#include "core/database/table_schema.h"

namespace qiro::app {

namespace {

const auto &syncMutationFields() {
    static const auto fields = std::make_tuple(
        rows::column("local_id", "localId", &SyncMutation::localId, &SyncMutationsCompanion::localId),
        rows::column("entity_type", "entityType", &SyncMutation::entityType, &SyncMutationsCompanion::entityType),
        rows::column("action", "action", &SyncMutation::action, &SyncMutationsCompanion::action),
        rows::column("payload", "payload", &SyncMutation::payload, &SyncMutationsCompanion::payload),
        rows::column("sync_status", "syncStatus", &SyncMutation::syncStatus, &SyncMutationsCompanion::syncStatus),
        rows::column("updated_at", "updatedAt", &SyncMutation::updatedAt, &SyncMutationsCompanion::updatedAt),
        rows::column("sync_error_message", "syncErrorMessage", &SyncMutation::syncErrorMessage,
                     &SyncMutationsCompanion::syncErrorMessage));
    return fields;
}

} // namespace

SyncMutation SyncMutation::fromRow(const common::sqlite::Statement &row) {
    return rows::read<SyncMutation>(row, syncMutationFields());
}

size_t qHash(const SyncMutation &row, size_t seed) { return rows::hash(row, seed, syncMutationFields()); }

SyncMutationsCompanion SyncMutation::toCompanion() const {
    return rows::companionOf<SyncMutationsCompanion>(*this, syncMutationFields());
}

QString SyncMutation::toString() const { return rows::text("SyncMutation", *this, syncMutationFields()); }

common::json::Json SyncMutation::toJson() const { return rows::json(*this, syncMutationFields()); }

const TableDef &SyncMutationsCompanion::table() { return schema::syncMutations(); }

RowValues SyncMutationsCompanion::toRow() const { return rows::row(*this, syncMutationFields()); }

QString SyncMutationsCompanion::toString() const {
    return rows::text("SyncMutationsCompanion", *this, syncMutationFields());
}

} // namespace qiro::app
