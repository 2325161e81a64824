#include "features/catalog/state/catalog_mutations.h"

#include "common/json/lenient.h"
#include "common/json/lenient_lists.h"

#include "core/errors/offline_sync_queued_exception.h"
#include "core/undo/delete_with_undo.h"
#include "features/catalog/domain/catalog_reorder.h"

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::catalog {

using namespace jsonread;

namespace {
// A member of the wrong kind fails the record.
constexpr lenient::Refuse kRefuse = lenient::refuseAsJsonError;
// Ids come as text or numbers: any value counts, in its text form.
constexpr lenient::TextRule kAnyIdForm{.kinds = lenient::TextKinds::anyValue};

// The commits below load their list again themselves.
QCoro::Task<void> catalogCommitReloads() { co_return; }

// The name a deletion's undo bar shows: the one given, else the listed
// record's, else the kind's own word.
template <class List>
QString shownName(const List &list, const QString &id, const std::optional<QString> &given, const QString &fallback) {
    QString display = given.value_or(QString());
    if (display.isEmpty())
        if (const auto *shown = list.valueOrNull())
            for (const auto &item : shown->items)
                if (item.id == id) display = item.name;
    return display.isEmpty() ? fallback : display;
}

DeleteWithUndo undoRequest(const QString &id, const QString &name, const QString &entityType) {
    DeleteWithUndo request;
    request.entityId = id;
    request.entityName = name;
    request.entityType = entityType;
    return request;
}

// The members an edit of a menu, category, food or tag changes alike, shown
// before the cloud answers: those the payload names.
template <class T>
void patchShared(T &record, const Json &payload) {
    if (payload.contains("name")) record.name = lenient::textOr(payload, "name", {}, kRefuse);
    if (payload.contains("description")) record.description = lenient::text(payload, "description", kRefuse);
}

// The name and description of a payload as a record's changes; a null description clears it.
template <class C>
void sharedChanges(C &changes, const Json &payload) {
    if (payload.contains("name")) changes.name = lenient::textOr(payload, "name", {}, kRefuse);
    if (payload.contains("description")) changes.description = lenient::text(payload, "description", kRefuse);
}

template <class T>
QStringList idsOf(const QList<T> &items) {
    QStringList ids;
    for (const auto &i : items)
        ids << i.id;
    return ids;
}

} // namespace

// ---- menus ----

QCoro::Task<Menu> MenuMutations::createMenu(Json payload) {
    auto &list = state_.menus();
    const auto saved = list.saveState();
    Menu temp;
    temp.id = state_.repository().temporaryId();
    temp.name = lenient::textOr(payload, "name", {}, kRefuse);
    temp.slug = lenient::textOr(payload, "slug", {}, kRefuse);
    temp.description = lenient::text(payload, "description", kRefuse);
    temp.isActive = lenient::flag(payload, "is_active", kRefuse).value_or(true);
    list.addOptimistic(temp);
    try {
        const auto answer = co_await state_.repository().createMenu(payload);
        co_await list.forceRefresh();
        // The whole catalog: category lists show their menus too.
        state_.invalidateCatalog();
        if (answer.isOffline) throw OfflineSyncQueuedException();
        co_return answer.data;
    } catch (const OfflineSyncQueuedException &) {
        throw;
    } catch (...) {
        list.revertState(saved);
        throw;
    }
}

QCoro::Task<Menu> MenuMutations::updateMenu(QString menuId, Json payload) {
    auto &list = state_.menus();
    const auto saved = list.saveState();
    list.updateOptimistic(menuId, [&](const Menu &m) {
        Menu n = m;
        patchShared(n, payload);
        if (payload.contains("is_active")) n.isActive = lenient::flag(payload, "is_active", kRefuse).value_or(true);
        return n;
    });
    try {
        const auto answer = co_await state_.repository().updateMenu(menuId, payload);
        co_await list.forceRefresh();
        state_.invalidateCatalog(menuId);
        if (answer.isOffline) throw OfflineSyncQueuedException();
        co_return answer.data;
    } catch (const OfflineSyncQueuedException &) {
        throw;
    } catch (...) {
        list.revertState(saved);
        throw;
    }
}

QCoro::Task<void> MenuMutations::commitDeleteMenu(QString menuId) {
    const auto answer = co_await state_.repository().deleteMenu(menuId);
    co_await state_.menus().forceRefresh();
    state_.invalidateCatalog(menuId);
    if (answer.isOffline) throw OfflineSyncQueuedException();
}

void MenuMutations::deleteMenuWithUndo(QWidget *context, const QString &menuId, const std::optional<QString> &name) {
    auto &list = state_.menus();
    DeleteWithUndo request =
        undoRequest(menuId, shownName(list, menuId, name, QStringLiteral("منو")), QStringLiteral("menu"));
    request.commit = [this, menuId]() -> QCoro::Task<void> { co_await commitDeleteMenu(menuId); };
    request.afterCommit = catalogCommitReloads;
    scheduleDeleteWithUndo(undo_, context, list, std::move(request));
}

// ---- categories ----

QCoro::Task<Category> CategoryMutations::createCategory(Json payload) {
    auto &list = state_.categories();
    const auto saved = list.saveState();
    Category temp;
    temp.id = state_.repository().temporaryId();
    temp.name = lenient::textOr(payload, "name", {}, kRefuse);
    temp.description = lenient::text(payload, "description", kRefuse);
    temp.isActive = lenient::flag(payload, "is_active", kRefuse).value_or(true);
    temp.venueId = lenient::text(payload, "venue_id", kRefuse);
    list.addOptimistic(temp);
    try {
        const auto answer = co_await state_.repository().createCategory(payload);
        co_await list.forceRefresh();
        for (const auto &menuId : lenient::textList(payload, "menu_ids", kAnyIdForm))
            state_.invalidateMenuCategories(menuId);
        state_.invalidateCatalog();
        if (answer.isOffline) throw OfflineSyncQueuedException();
        co_return answer.data;
    } catch (const OfflineSyncQueuedException &) {
        throw;
    } catch (...) {
        list.revertState(saved);
        throw;
    }
}

QCoro::Task<Category> CategoryMutations::updateCategory(QString categoryId, Json payload) {
    auto &list = state_.categories();
    const auto saved = list.saveState();
    QStringList menuIds;
    if (saved)
        for (const auto &c : saved->items)
            if (c.id == categoryId)
                for (const auto &m : c.menus)
                    menuIds << m.id;
    list.updateOptimistic(categoryId, [&](const Category &c) {
        Category::Changes changes;
        sharedChanges(changes, payload);
        if (payload.contains("is_active"))
            changes.isActive = lenient::flag(payload, "is_active", kRefuse).value_or(true);
        if (payload.contains("sort_order"))
            changes.sortOrder = lenient::integer<int>(payload, "sort_order", kRefuse).value_or(0);
        return c.copyWith(changes);
    });
    try {
        const auto answer = co_await state_.repository().updateCategory(categoryId, payload);
        co_await list.forceRefresh();
        state_.invalidateCatalog();
        for (const auto &m : answer.data.menus)
            if (!menuIds.contains(m.id)) menuIds << m.id;
        for (const auto &id : menuIds)
            state_.invalidateMenuCategories(id);
        if (answer.isOffline) throw OfflineSyncQueuedException();
        co_return answer.data;
    } catch (const OfflineSyncQueuedException &) {
        throw;
    } catch (...) {
        list.revertState(saved);
        throw;
    }
}

QCoro::Task<void> CategoryMutations::commitDeleteCategory(QString categoryId, QStringList menuIds) {
    const auto answer = co_await state_.repository().deleteCategory(categoryId);
    co_await state_.categories().forceRefresh();
    state_.invalidateCatalog();
    for (const auto &id : menuIds)
        state_.invalidateMenuCategories(id);
    if (answer.isOffline) throw OfflineSyncQueuedException();
}

void CategoryMutations::deleteCategoryWithUndo(const std::optional<QString> &name, QWidget *context,
                                               const QString &categoryId, const std::optional<QString> &shownMenuId) {
    auto &list = state_.categories();
    QString display = name.value_or(QString());
    QStringList menuIds;
    if (const auto *shown = list.valueOrNull())
        for (const auto &c : shown->items)
            if (c.id == categoryId) {
                if (display.isEmpty()) display = c.name;
                for (const auto &m : c.menus)
                    menuIds << m.id;
            }
    if (display.isEmpty()) display = QStringLiteral("دسته‌بندی");
    DeleteWithUndo request = undoRequest(categoryId, display, QStringLiteral("category"));
    request.commit = [this, categoryId, menuIds]() -> QCoro::Task<void> {
        co_await commitDeleteCategory(categoryId, menuIds);
    };
    QStringList shownIn = menuIds;
    if (shownMenuId && !shownIn.contains(*shownMenuId)) shownIn << *shownMenuId;
    QList<QPointer<MenuCategoriesState>> menuLists;
    for (const QString &menu : std::as_const(shownIn))
        menuLists << &state_.menuCategories(menu);
    request.onRemoved = [menuLists, categoryId] {
        for (const auto &l : menuLists)
            if (l) l->hide(categoryId);
    };
    request.onRestored = [menuLists, categoryId] {
        for (const auto &l : menuLists)
            if (l) l->unhide(categoryId, true);
    };
    request.afterCommit = [menuLists, categoryId]() -> QCoro::Task<void> {
        // Gone from the cloud: the menus' reloads do not list it anyway.
        for (const auto &l : menuLists)
            if (l) l->unhide(categoryId, false);
        co_return;
    };
    scheduleDeleteWithUndo(undo_, context, list, std::move(request));
}

QCoro::Task<void> CategoryMutations::reorderCategories(QStringList shownInNewOrder, std::optional<QString> menuId) {
    auto &list = state_.categories();
    const auto saved = list.saveState();
    if (!saved) co_return;
    const QStringList full = mergeShownOrder(idsOf(saved->items), shownInNewOrder);
    list.applyOrder(full);
    try {
        Json body = reorderBody(full, "category_id");
        if (menuId) body["menu_id"] = menuId->toStdString();
        co_await state_.repository().reorderCategories(body);
    } catch (...) {
        list.revertState(saved);
        throw;
    }
}

// ---- foods ----

QCoro::Task<void> FoodMutations::applyExtras(QString foodId, Extras extras) {
    // Each list goes on its own; a failed one leaves the food saved without it.
    const auto idsBody = [](const char *key, const QStringList &list) {
        Json ids = Json::array();
        for (const auto &id : list)
            ids.push_back(id.toStdString());
        return Json::object({{key, ids}});
    };
    if (extras.modifierGroupIds) {
        try {
            co_await state_.repository().replaceModifierGroupsForFood(
                foodId, idsBody("modifier_group_ids", *extras.modifierGroupIds));
        } catch (...) {
        }
    }
    if (extras.dietaryTagIds) {
        try {
            co_await state_.repository().replaceDietaryTagsForFood(foodId,
                                                                   idsBody("dietary_tag_ids", *extras.dietaryTagIds));
        } catch (...) {
        }
    }
}

std::optional<QString> FoodMutations::venueNameOf(const std::optional<QString> &venueId) const {
    if (!venueId || venueId->isEmpty() || !venueNames_) return std::nullopt;
    return venueNames_(*venueId);
}

QCoro::Task<QString> FoodMutations::createFood(QString categoryId, Json payload, Extras extras) {
    auto &list = state_.foods(categoryId);
    const auto saved = list.saveState();
    const bool hasCategories = !lenient::textList(payload, "category_ids", kAnyIdForm).isEmpty();
    Food temp;
    temp.id = state_.repository().temporaryId();
    temp.venueId = lenient::text(payload, "venue_id", kRefuse);
    temp.venueName = venueNameOf(temp.venueId);
    temp.name = lenient::requiredText(payload, "name");
    temp.description = lenient::text(payload, "description", kRefuse);
    if (auto price = lenient::textForm(payload, "base_price")) temp.basePrice = *price;
    temp.sortOrder = lenient::integer<int>(payload, "sort_order", kRefuse).value_or(0);
    temp.aiCategoryStatus = QStringLiteral("completed");
    temp.isActive = lenient::flag(payload, "is_active", kRefuse).value_or(true);
    if (hasCategories) list.addOptimistic(temp);
    try {
        const auto answer = co_await state_.repository().createFood(payload);
        const QString id = answer.data.id;
        if (id.isEmpty()) throw std::runtime_error("the created food has no id");
        co_await applyExtras(id, extras);
        co_await list.forceRefresh();
        state_.invalidateCatalog();
        if (answer.isOffline) throw OfflineSyncQueuedException();
        co_return id;
    } catch (const OfflineSyncQueuedException &) {
        throw;
    } catch (...) {
        if (hasCategories) list.revertState(saved);
        throw;
    }
}

QCoro::Task<void> FoodMutations::updateFood(QString categoryId, QString foodId, Json payload, Extras extras) {
    auto &list = state_.foods(categoryId);
    const auto saved = list.saveState();
    list.updateOptimistic(foodId, [&](const Food &f) {
        Food::Changes changes;
        sharedChanges(changes, payload);
        // A price cleared to null shows as 0, as the food's record reads it.
        if (lenient::listed(payload, "base_price"))
            changes.basePrice = lenient::textFormOr(payload, "base_price", QStringLiteral("0"));
        if (payload.contains("is_active"))
            changes.isActive = lenient::flag(payload, "is_active", kRefuse).value_or(true);
        if (auto v = lenient::text(payload, "venue_id", kRefuse)) {
            changes.venueId = v;
            // A venue this device has not read keeps the food's own name.
            if (auto name = venueNameOf(v)) changes.venueName = name;
        }
        return f.copyWith(changes);
    });
    try {
        const auto answer = co_await state_.repository().updateFood(foodId, payload);
        co_await applyExtras(foodId, extras);
        co_await list.forceRefresh();
        state_.invalidateCatalog();
        if (answer.isOffline) throw OfflineSyncQueuedException();
    } catch (const OfflineSyncQueuedException &) {
        throw;
    } catch (...) {
        list.revertState(saved);
        throw;
    }
}

QCoro::Task<void> FoodMutations::commitDeleteFood(QString categoryId, QString foodId) {
    const auto answer = co_await state_.repository().deleteFood(foodId);
    co_await state_.foods(categoryId).forceRefresh();
    state_.invalidateCatalog();
    if (answer.isOffline) throw OfflineSyncQueuedException();
}

void FoodMutations::deleteFoodWithUndo(const QString &categoryId, QWidget *context, const std::optional<QString> &name,
                                       const QString &foodId) {
    auto &list = state_.foods(categoryId);
    DeleteWithUndo request =
        undoRequest(foodId, shownName(list, foodId, name, QStringLiteral("غذا")), QStringLiteral("food"));
    request.commit = [this, categoryId, foodId]() -> QCoro::Task<void> {
        co_await commitDeleteFood(categoryId, foodId);
    };
    request.afterCommit = catalogCommitReloads;
    scheduleDeleteWithUndo(undo_, context, list, std::move(request));
}

QCoro::Task<void> FoodMutations::reorderFoods(QString categoryId, QStringList shownInNewOrder) {
    auto &list = state_.foods(categoryId);
    const auto saved = list.saveState();
    if (!saved) co_return;
    const QStringList full = mergeShownOrder(idsOf(saved->items), shownInNewOrder);
    list.applyOrder(full);
    try {
        Json body = reorderBody(full, "food_id");
        if (categoryId.isEmpty() || categoryId == QLatin1String("all"))
            co_await state_.repository().reorderAllFoods(body);
        else
            co_await state_.repository().reorderCategoryFoods(categoryId, body);
    } catch (...) {
        list.revertState(saved);
        throw;
    }
}

// ---- dietary tags ----

QCoro::Task<DietaryTag> DietaryTagMutations::createDietaryTag(Json payload) {
    auto &list = state_.dietaryTags();
    const auto saved = list.saveState();
    DietaryTag temp;
    temp.id = state_.repository().temporaryId();
    temp.name = lenient::requiredText(payload, "name");
    temp.slug = lenient::textOr(payload, "slug", {}, kRefuse);
    temp.description = lenient::text(payload, "description", kRefuse);
    temp.color = lenient::text(payload, "color", kRefuse);
    temp.isActive = lenient::flag(payload, "is_active", kRefuse).value_or(true);
    list.addOptimistic(temp);
    try {
        const auto answer = co_await state_.repository().createDietaryTag(payload);
        co_await list.forceRefresh();
        state_.invalidateCatalog();
        co_return answer.data;
    } catch (...) {
        list.revertState(saved);
        throw;
    }
}

QCoro::Task<DietaryTag> DietaryTagMutations::updateDietaryTag(QString tagId, Json payload) {
    auto &list = state_.dietaryTags();
    const auto saved = list.saveState();
    list.updateOptimistic(tagId, [&](const DietaryTag &t) {
        DietaryTag::Changes changes;
        sharedChanges(changes, payload);
        if (payload.contains("slug")) changes.slug = lenient::textOr(payload, "slug", {}, kRefuse);
        if (payload.contains("color")) changes.color = lenient::text(payload, "color", kRefuse);
        if (payload.contains("is_active"))
            changes.isActive = lenient::flag(payload, "is_active", kRefuse).value_or(true);
        return t.copyWith(changes);
    });
    try {
        const auto answer = co_await state_.repository().updateDietaryTag(tagId, payload);
        co_await list.forceRefresh();
        state_.invalidateCatalog();
        co_return answer.data;
    } catch (...) {
        list.revertState(saved);
        throw;
    }
}

void DietaryTagMutations::deleteDietaryTagWithUndo(QWidget *context, const QString &tagId,
                                                   const std::optional<QString> &name) {
    auto &list = state_.dietaryTags();
    DeleteWithUndo request =
        undoRequest(tagId, shownName(list, tagId, name, QStringLiteral("برچسب")), QStringLiteral("dietary_tag"));
    request.commit = [this, tagId]() -> QCoro::Task<void> {
        co_await state_.repository().deleteDietaryTag(tagId);
        co_await state_.dietaryTags().forceRefresh();
        state_.invalidateCatalog();
    };
    request.afterCommit = catalogCommitReloads;
    scheduleDeleteWithUndo(undo_, context, list, std::move(request));
}

} // namespace qiro::app::catalog
