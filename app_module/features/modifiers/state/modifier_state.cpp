/*
 * Keeps the modifier library and the per-group details, and runs deletes that can be undone. A
 * delete is described as a request with a commit step, which calls the API, and an afterCommit
 * step, which invalidates through the registry; the callbacks registered by ModifierState then
 * invalidate the library and the details. Group deletes work on the group list itself, item
 * deletes go through an adapter that knows which group to hide the item from. Hidden items sit in
 * one shared map that both the optimistic changes and load() consult.
 */
#include "features/modifiers/state/modifier_state.h"

#include "common/async/spawn.h"
#include "core/networking/cache_invalidation_hub.h"
#include "core/undo/delete_with_undo.h"
#include "core/undo/undo_delete_manager.h"

namespace qiro::app::modifiers {

ModifierGroupsState::ModifierGroupsState(ModifiersRepository &repository) : repository_(repository) {}

// Matches on item and group together: an item hidden in group A stays in group B. A group is
// rebuilt only when it lost something.
void ModifierGroupsState::dropHiddenItems(QList<ModifierGroup> &groups, const HiddenItems &hidden) {
    if (hidden.isEmpty()) return;
    for (ModifierGroup &g : groups) {
        std::vector<ModifierItem> kept;
        kept.reserve(g.items.size());
        for (const ModifierItem &i : g.items) {
            const auto h = hidden.constFind(i.id);
            if (h == hidden.cend() || h->groupId != g.id) kept.push_back(i);
        }
        if (kept.size() != g.items.size()) g = g.copyWith(std::move(kept));
    }
}

void ModifierGroupsState::hideItem(const QString &itemId, const QString &groupId) {
    if (groupId.isEmpty()) return;
    // Recorded before looking at the list, so a load that answers later leaves the item out even
    // if nothing is listed yet. Hiding the same item again reuses the entry, and the copy saved
    // the first time survives because the item is no longer found in the list.
    HiddenItem &kept = (*hiddenItems_)[itemId];
    kept.groupId = groupId;
    const QList<ModifierGroup> *now = valueOrNull();
    if (!now) return;
    for (const ModifierGroup &g : *now) {
        if (g.id != groupId) continue;
        for (std::size_t i = 0; i < g.items.size(); ++i)
            if (g.items[i].id == itemId) {
                kept.item = g.items[i];
                kept.index = i;
            }
    }
    // Works on a copy, since the pointer refers to the state's own list, which the update
    // replaces.
    QList<ModifierGroup> next = *now;
    dropHiddenItems(next, *hiddenItems_);
    updateStateOptimistically(next);
}

// Forgets the entry in both cases, so later loads stop filtering the item. Without a saved item or
// a current list there is nothing to put back, and the item returns with a later load that
// contains it.
void ModifierGroupsState::unhideItem(const QString &itemId, bool restore) {
    const auto found = hiddenItems_->constFind(itemId);
    if (found == hiddenItems_->cend()) return;
    // Copied before the erase, which would leave the iterator dangling.
    const HiddenItem kept = *found;
    hiddenItems_->erase(found);
    const QList<ModifierGroup> *now = valueOrNull();
    if (!restore || !kept.item || !now) return;
    QList<ModifierGroup> next = *now;
    for (ModifierGroup &g : next) {
        if (g.id != kept.groupId) continue;
        // An item already listed in the group ends the work here, so it can't appear twice.
        for (const ModifierItem &i : g.items)
            if (i.id == itemId) return;
        std::vector<ModifierItem> items = g.items;
        // Hiding b in [a, b, c] saves index 1, and inserting at 1 in [a, c] restores the order.
        // The clamp covers a group that shrank meanwhile: index 3 with two items left inserts at
        // the end.
        items.insert(items.begin() + std::ptrdiff_t(std::min(kept.index, items.size())), *kept.item);
        g = g.copyWith(std::move(items));
        updateStateOptimistically(next);
        return;
    }
}

QCoro::Task<QList<ModifierGroup>> ModifierGroupsState::load() {
    // Shares the live map instead of copying its entries, so an item hidden or restored while the
    // fetch runs is judged by its state when the answer arrives.
    const std::shared_ptr<const HiddenItems> hidden = hiddenItems_;
    ModifiersRepository *repository = &repository_;
    // The lambda is a coroutine and reads its capture through the closure, so the closure is kept
    // in a local that lives across the await below.
    const std::function<QCoro::Task<QList<ModifierGroup>>()> fetch =
        [repository]() -> QCoro::Task<QList<ModifierGroup>> {
        QList<ModifierGroup> all = co_await repository->getAllModifierGroups();
        sortBySortOrder(all);
        co_return all;
    };
    const QList<ModifierGroup> fallback;
    QList<ModifierGroup> groups = co_await guardFetch(fallback, fetch);
    // Has to come after the await; filtering earlier would miss items hidden during the fetch.
    dropHiddenItems(groups, *hidden);
    co_return groups;
}

QCoro::Task<ModifierGroup> ModifierGroupDetailState::build() {
    // A local copy lives in the coroutine's frame for as long as the request runs.
    const QString id = groupId_;
    const ApiResponse<ModifierGroup> answer = co_await repository_.api().getModifierGroup(id);
    co_return answer.data;
}

// The groups state has to be built before the item adapter, which takes it by reference and
// becomes its QObject child; the adapter is therefore freed with it and needs no delete here.
ModifierState::ModifierState(ModifiersRepository &repository, CacheInvalidationRegistry &invalidation,
                             UndoDeleteManager *undo)
    : repository_(repository),
      invalidation_(invalidation),
      undo_(undo),
      groups_(std::make_unique<ModifierGroupsState>(repository)),
      itemsInGroups_(new ModifierItemsInGroups(*groups_)),
      details_(
          [&repository](const QString &id) { return std::make_unique<ModifierGroupDetailState>(repository, id); }) {
    // The first callback of a provider refreshes everything, the second a single id. The library
    // is one list, so its second callback stays empty. The callbacks capture this, which ties them
    // to the destructor's unregistering.
    invalidation_.registerProvider(QStringLiteral("modifierGroupsProvider"), {[this] { groups_->invalidate(); }, {}});
    invalidation_.registerProvider(
        QStringLiteral("modifierGroupDetailsProvider"),
        {[this] { details_.invalidateAll(); }, [this](const QString &id) { details_.invalidate(id); }});
}

// Unregisters under the same names while the members still exist, so the registry is not left with
// callbacks into a destroyed object. The registry must outlive this state.
ModifierState::~ModifierState() {
    invalidation_.unregisterProvider(QStringLiteral("modifierGroupsProvider"));
    invalidation_.unregisterProvider(QStringLiteral("modifierGroupDetailsProvider"));
}

void ModifierState::deleteModifierGroupWithUndo(QWidget *context, const QString &groupId,
                                                std::optional<QString> groupName) {
    // The given name, else the listed group's own (even an empty one), else the generic one.
    std::optional<QString> found = groupName;
    if (const QList<ModifierGroup> *shown = groups_->valueOrNull(); !found && shown)
        for (const ModifierGroup &g : *shown)
            if (g.id == groupId) {
                found = g.name;
                break;
            }
    // The delayed steps capture the repository and the registry rather than this, so they depend
    // on those two staying alive and not on ModifierState.
    ModifiersRepository *repository = &repository_;
    CacheInvalidationRegistry *registry = &invalidation_;
    DeleteWithUndo request;
    request.entityId = groupId;
    request.entityName = found.value_or(QStringLiteral("گروه مودیفایر"));
    request.entityType = QStringLiteral("modifier_group");
    request.commit = [repository, groupId]() -> QCoro::Task<void> {
        co_await repository->api().deleteModifierGroup(groupId);
    };
    // The invalidation reloads the library.
    request.afterCommit = [registry, groupId]() -> QCoro::Task<void> {
        AppCacheInvalidationRef(*registry).invalidateModifiers({groupId, std::nullopt});
        co_return;
    };
    // The QPointer yields null once the undo manager has been destroyed.
    scheduleDeleteWithUndo(undo_.data(), context, *groups_, std::move(request));
}

void ModifierState::deleteModifierItemWithUndo(QWidget *context, const QString &itemId, std::optional<QString> groupId,
                                               std::optional<QString> itemName) {
    ModifiersRepository *repository = &repository_;
    CacheInvalidationRegistry *registry = &invalidation_;
    DeleteWithUndo request;
    request.entityId = itemId;
    request.entityName = itemName.value_or(QStringLiteral("آیتم مودیفایر"));
    request.entityType = QStringLiteral("modifier_item");
    request.commit = [repository, itemId]() -> QCoro::Task<void> {
        co_await repository->api().deleteModifierItem(itemId);
    };
    request.afterCommit = [registry, groupId, itemId]() -> QCoro::Task<void> {
        AppCacheInvalidationRef(*registry).invalidateModifiers({groupId, itemId});
        co_return;
    };
    // Must precede the scheduling, because the adapter's hide() receives just the item id and
    // looks the group up here. Without a group an empty string is stored, which replaces the group
    // of an earlier delete and makes hideItem() return at once, so the item stays listed until a
    // reload.
    itemsInGroups_->setGroupOf(itemId, groupId.value_or(QString()));
    scheduleDeleteWithUndo(undo_.data(), context, *itemsInGroups_, std::move(request));
}

} // namespace qiro::app::modifiers
