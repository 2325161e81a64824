#include "features/modifiers/state/modifier_state.h"

#include "common/async/spawn.h"
#include "core/networking/cache_invalidation_hub.h"
#include "core/undo/undo_delete_manager.h"

namespace qiro::app::modifiers {

QCoro::Task<QList<ModifierGroup>> ModifierGroupsState::build() {
    ModifiersRepository *repository = &repository_;
    const std::function<QCoro::Task<QList<ModifierGroup>>()> fetch =
        [repository]() -> QCoro::Task<QList<ModifierGroup>> {
        QList<ModifierGroup> all = co_await repository->getAllModifierGroups();
        sortBySortOrder(all);
        co_return all;
    };
    const QList<ModifierGroup> fallback;
    co_return co_await guardFetch(fallback, fetch);
}

QCoro::Task<ModifierGroup> ModifierGroupDetailState::build() {
    const QString id = groupId_;
    const ApiResponse<ModifierGroup> answer = co_await repository_.api().getModifierGroup(id);
    co_return answer.data;
}

ModifierState::ModifierState(ModifiersRepository &repository, CacheInvalidationRegistry &invalidation,
                             UndoDeleteManager *undo)
    : repository_(repository),
      invalidation_(invalidation),
      undo_(undo),
      groups_(std::make_unique<ModifierGroupsState>(repository)),
      details_(
          [&repository](const QString &id) { return std::make_unique<ModifierGroupDetailState>(repository, id); }) {
    invalidation_.registerProvider(QStringLiteral("modifierGroupsProvider"), {[this] { groups_->invalidate(); }, {}});
    invalidation_.registerProvider(
        QStringLiteral("modifierGroupDetailsProvider"),
        {[this] { details_.invalidateAll(); }, [this](const QString &id) { details_.invalidate(id); }});
}

ModifierState::~ModifierState() {
    invalidation_.unregisterProvider(QStringLiteral("modifierGroupsProvider"));
    invalidation_.unregisterProvider(QStringLiteral("modifierGroupDetailsProvider"));
}

void ModifierState::deleteModifierGroupWithUndo(QWidget *context, const QString &groupId,
                                                std::optional<QString> groupName) {
    const QList<ModifierGroup> *shown = groups_->valueOrNull();
    const std::optional<QList<ModifierGroup>> snapshot =
        shown ? std::optional<QList<ModifierGroup>>(*shown) : std::nullopt;
    // The given name, else the listed group's own (even an empty one), else the generic one.
    std::optional<QString> found = groupName;
    if (!found && snapshot)
        for (const ModifierGroup &g : *snapshot)
            if (g.id == groupId) {
                found = g.name;
                break;
            }
    const QString name = found.value_or(QStringLiteral("گروه مودیفایر"));
    ModifierGroupsState *groups = groups_.get();
    ModifiersRepository *repository = &repository_;
    CacheInvalidationRegistry *registry = &invalidation_;
    UndoDeleteManager::Request request;
    request.entityId = groupId;
    request.entityName = name;
    request.entityType = QStringLiteral("modifier_group");
    request.onRemove = [groups, snapshot, groupId] {
        if (!snapshot) return;
        QList<ModifierGroup> rest;
        for (const ModifierGroup &g : *snapshot)
            if (g.id != groupId) rest << g;
        groups->updateStateOptimistically(rest);
    };
    request.onRestore = [groups, snapshot] {
        if (snapshot) groups->updateStateOptimistically(*snapshot);
    };
    request.onCommit = [repository, registry, groupId]() -> QCoro::Task<void> {
        co_await repository->api().deleteModifierGroup(groupId);
        AppCacheInvalidationRef(*registry).invalidateModifiers({groupId, std::nullopt});
    };
    if (undo_) {
        undo_->scheduleDelete(context, std::move(request));
        return;
    }
    request.onRemove();
    common::spawn(request.onCommit(), QStringLiteral("modifier group delete"));
}

void ModifierState::deleteModifierItemWithUndo(QWidget *context, const QString &itemId, std::optional<QString> groupId,
                                               std::optional<QString> itemName) {
    const QList<ModifierGroup> *shown = groups_->valueOrNull();
    const std::optional<QList<ModifierGroup>> snapshot =
        shown ? std::optional<QList<ModifierGroup>>(*shown) : std::nullopt;
    ModifierGroupsState *groups = groups_.get();
    ModifiersRepository *repository = &repository_;
    CacheInvalidationRegistry *registry = &invalidation_;
    UndoDeleteManager::Request request;
    request.entityId = itemId;
    request.entityName = itemName.value_or(QStringLiteral("آیتم مودیفایر"));
    request.entityType = QStringLiteral("modifier_item");
    request.onRemove = [groups, snapshot, groupId, itemId] {
        if (!groupId || !snapshot) return;
        QList<ModifierGroup> next;
        for (const ModifierGroup &g : *snapshot) {
            if (g.id != *groupId) {
                next << g;
                continue;
            }
            std::vector<ModifierItem> items;
            for (const ModifierItem &i : g.items)
                if (i.id != itemId) items.push_back(i);
            next << g.copyWith(std::move(items));
        }
        groups->updateStateOptimistically(next);
    };
    request.onRestore = [groups, snapshot] {
        if (snapshot) groups->updateStateOptimistically(*snapshot);
    };
    request.onCommit = [repository, registry, groupId, itemId]() -> QCoro::Task<void> {
        co_await repository->api().deleteModifierItem(itemId);
        AppCacheInvalidationRef(*registry).invalidateModifiers({groupId, itemId});
    };
    if (undo_) {
        undo_->scheduleDelete(context, std::move(request));
        return;
    }
    request.onRemove();
    common::spawn(request.onCommit(), QStringLiteral("modifier item delete"));
}

} // namespace qiro::app::modifiers
