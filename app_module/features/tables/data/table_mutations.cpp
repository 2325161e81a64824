#include "features/tables/data/table_mutations.h"

#include "core/networking/cache_invalidation_hub.h"
#include "core/undo/delete_with_undo.h"
#include "core/undo/undo_delete_manager.h"
#include "features/tables/data/tables_repository.h"

#include <QMetaObject>

#include <memory>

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

void TableMutations::deleteTableWithUndo(QWidget *context, const QString &tableId,
                                         const std::optional<TableModel> &table, const QString &displayName,
                                         std::optional<TablesListParams> params) {
    (void)table; // the list holds the row itself; the snapshot puts it back
    // The list a view holds for the key; none listed means nothing to take out.
    const std::shared_ptr<TablesListNotifier> list =
        lists_ ? lists_->liveTables(params.value_or(TablesListParams{})) : nullptr;
    const std::optional<TablesListNotifier::State> snapshot =
        list ? list->saveState() : std::optional<TablesListNotifier::State>();
    const std::weak_ptr<TablesListNotifier> held = list;
    HoldOutView::Hooks hooks;
    // Out of the list now and out of every page that arrives meanwhile.
    hooks.hide = [held](const QString &id) {
        if (const auto l = held.lock()) l->hide(id);
    };
    // Undo or a failed delete: the list as it stood when the delete was asked for.
    hooks.unhide = [held, snapshot](const QString &id, bool restore) {
        const auto l = held.lock();
        if (!l) return;
        l->unhide(id, false);
        if (restore) l->revertState(snapshot);
    };
    QObject *owner = undo_ ? static_cast<QObject *>(undo_) : static_cast<QObject *>(lists_);
    HoldOutView *view = HoldOutView::forOneDelete(std::move(hooks), owner);
    TablesRepository *repo = &tables_;
    CacheInvalidationRegistry *invalidation = &invalidation_;
    DeleteWithUndo request;
    request.entityId = tableId;
    request.entityName = displayName;
    request.entityType = QStringLiteral("table");
    request.commit = [repo, tableId]() -> QCoro::Task<void> { co_await repo->remove(tableId); };
    // The tables invalidation reloads this list and every other one that is open.
    request.afterCommit = [invalidation, tableId]() -> QCoro::Task<void> {
        AppCacheInvalidationRef(*invalidation).invalidateTables({.tableId = tableId});
        co_return;
    };
    scheduleDeleteWithUndo(undo_, context, *view, std::move(request));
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

void TableGroupMutations::deleteGroupWithUndo(QWidget *context, const QString &groupName, const QString &groupId) {
    CacheInvalidationRegistry *invalidation = &invalidation_;
    // The manager marks the delete as waiting right after it takes the section
    // out, and clears the mark right after the undo: the reload runs a turn
    // later, so the section lists read the mark as it then stands.
    const QPointer<QObject> context_(undo_ ? static_cast<QObject *>(undo_) : static_cast<QObject *>(context));
    const auto reloadLists = [invalidation, context_, groupId] {
        if (!context_) return;
        QMetaObject::invokeMethod(
            context_.data(),
            [invalidation, groupId] {
                AppCacheInvalidationRef(*invalidation).invalidateTables({.tableGroupId = groupId});
            },
            Qt::QueuedConnection);
    };
    HoldOutView::Hooks hooks;
    hooks.hide = [reloadLists](const QString &) { reloadLists(); };
    hooks.unhide = [reloadLists](const QString &, bool restore) {
        if (restore) reloadLists();
    };
    QObject *owner = context_.data();
    HoldOutView *view = HoldOutView::forOneDelete(std::move(hooks), owner);
    TableGroupsRepository *repo = &groups_;
    DeleteWithUndo request;
    request.entityId = groupId;
    request.entityName = groupName;
    request.entityType = QStringLiteral("table_group");
    request.commit = [repo, groupId]() -> QCoro::Task<void> { co_await repo->remove(groupId); };
    request.afterCommit = [invalidation, groupId]() -> QCoro::Task<void> {
        AppCacheInvalidationRef(*invalidation).invalidateTables({.tableGroupId = groupId});
        co_return;
    };
    scheduleDeleteWithUndo(undo_, context, *view, std::move(request));
}

QCoro::Task<void> TableGroupMutations::commitDelete(QString groupId) {
    co_await groups_.remove(groupId);
    AppCacheInvalidationRef(invalidation_).invalidateTables({.tableGroupId = groupId});
}

} // namespace qiro::app::tables
