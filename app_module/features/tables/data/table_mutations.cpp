#include "features/tables/data/table_mutations.h"

#include "core/networking/cache_invalidation_hub.h"
#include "features/tables/data/tables_repository.h"

namespace qiro::app::tables {

QCoro::Task<TableModel> TableMutations::createTable(TablePayload payload) {
    const std::optional<QString> group = payload.tableGroupId;
    TableModel made = co_await tables_.create(std::move(payload));
    AppCacheInvalidationRef(invalidation_).invalidateTables({.tableGroupId = group});
    co_return made;
}

QCoro::Task<TableModel> TableMutations::updateTable(QString tableId, TablePayload payload) {
    const std::optional<QString> group = payload.tableGroupId;
    TableModel saved = co_await tables_.update(tableId, std::move(payload));
    AppCacheInvalidationRef(invalidation_).invalidateTables({.tableId = tableId, .tableGroupId = group});
    co_return saved;
}

QCoro::Task<void> TableMutations::commitDelete(QString tableId) {
    co_await tables_.remove(tableId);
    AppCacheInvalidationRef(invalidation_).invalidateTables({.tableId = tableId});
}

QCoro::Task<TableGroupModel> TableGroupMutations::createGroup(TableGroupPayload payload) {
    TableGroupModel made = co_await groups_.create(std::move(payload));
    AppCacheInvalidationRef(invalidation_).invalidateTables();
    co_return made;
}

QCoro::Task<TableGroupModel> TableGroupMutations::updateGroup(QString groupId, TableGroupPayload payload) {
    TableGroupModel saved = co_await groups_.update(groupId, std::move(payload));
    AppCacheInvalidationRef(invalidation_).invalidateTables({.tableGroupId = groupId});
    co_return saved;
}

QCoro::Task<void> TableGroupMutations::commitDelete(QString groupId) {
    co_await groups_.remove(groupId);
    AppCacheInvalidationRef(invalidation_).invalidateTables({.tableGroupId = groupId});
}

} // namespace qiro::app::tables
