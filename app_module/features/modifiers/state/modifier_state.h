#pragma once

#include "core/state/async_state.h"
#include "core/state/optimistic_update_mixin.h"
#include "core/state/state_family.h"
#include "features/modifiers/data/modifiers_repository.h"

#include <QHash>
#include <QPointer>

#include <memory>
#include <optional>

class QWidget;

namespace qiro::app {
class CacheInvalidationRegistry;
class UndoDeleteManager;
} // namespace qiro::app

namespace qiro::app::modifiers {

// The whole library, sorted by sort order. An optimistic change made while a
// fetch runs wins over that fetch's answer. A group or an item whose delete
// waits for its undo stays out of every answer.
class ModifierGroupsState : public OptimisticUpdateMixin<ModifierGroup> {
public:
    explicit ModifierGroupsState(ModifiersRepository &repository);

    // An item inside this group, taken out of it now and out of every load
    // until unhideItem(); other groups listing it keep it. No group: nothing hidden.
    void hideItem(const QString &itemId, const QString &groupId);
    // With `restore` the item goes back where it stood in its group.
    void unhideItem(const QString &itemId, bool restore);

protected:
    QCoro::Task<QList<ModifierGroup>> load() override;

private:
    struct HiddenItem {
        QString groupId;
        std::optional<ModifierItem> item; // none when no group listed it
        std::size_t index = 0;
    };
    using HiddenItems = QHash<QString, HiddenItem>;
    static void dropHiddenItems(QList<ModifierGroup> &groups, const HiddenItems &hidden);

    ModifiersRepository &repository_;
    std::shared_ptr<HiddenItems> hiddenItems_ = std::make_shared<HiddenItems>();
};

// The items inside the groups, as a delete with undo sees them.
class ModifierItemsInGroups : public QObject {
public:
    explicit ModifierItemsInGroups(ModifierGroupsState &groups) : QObject(&groups), groups_(groups) {}
    // The group a coming delete of the item hides it from (empty: none).
    void setGroupOf(const QString &itemId, const QString &groupId) { groupOf_[itemId] = groupId; }
    void hide(const QString &itemId) { groups_.hideItem(itemId, groupOf_.value(itemId)); }
    void unhide(const QString &itemId, bool restore) { groups_.unhideItem(itemId, restore); }
    QCoro::Task<void> refresh() { return groups_.refresh(); }

private:
    ModifierGroupsState &groups_;
    QHash<QString, QString> groupOf_;
};

// One group as the cloud gives it, with its items and child groups.
class ModifierGroupDetailState : public AsyncState<ModifierGroup> {
public:
    ModifierGroupDetailState(ModifiersRepository &repository, QString groupId)
        : repository_(repository), groupId_(std::move(groupId)) {}

protected:
    QCoro::Task<ModifierGroup> build() override;

private:
    ModifiersRepository &repository_;
    QString groupId_;
};

// The modifier screens' shared state: the library, each group's details and
// the deletes with undo. Registered with the cache-invalidation hub under the
// names its modifiers operation refreshes.
class ModifierState {
public:
    ModifierState(ModifiersRepository &repository, CacheInvalidationRegistry &invalidation, UndoDeleteManager *undo);
    ~ModifierState();
    ModifierState(const ModifierState &) = delete;
    ModifierState &operator=(const ModifierState &) = delete;

    ModifiersRepository &repository() const { return repository_; }
    ModifierGroupsState &groups() { return *groups_; }
    ModifierGroupDetailState &details(const QString &groupId) { return details_.get(groupId); }
    void invalidateDetails(const QString &groupId) { details_.invalidate(groupId); }
    CacheInvalidationRegistry &invalidation() const { return invalidation_; }

    // The group leaves the list at once; the cloud delete follows the undo window.
    void deleteModifierGroupWithUndo(QWidget *context, const QString &groupId,
                                     std::optional<QString> groupName = std::nullopt);
    // With a group id the item leaves that group in the list at once.
    void deleteModifierItemWithUndo(QWidget *context, const QString &itemId,
                                    std::optional<QString> groupId = std::nullopt,
                                    std::optional<QString> itemName = std::nullopt);

private:
    ModifiersRepository &repository_;
    CacheInvalidationRegistry &invalidation_;
    QPointer<UndoDeleteManager> undo_;
    std::unique_ptr<ModifierGroupsState> groups_;
    ModifierItemsInGroups *itemsInGroups_;
    StateFamily<QString, ModifierGroupDetailState> details_;
};

} // namespace qiro::app::modifiers
