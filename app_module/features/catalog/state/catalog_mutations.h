#pragma once

// The catalog's writes as screens make them: the shown list changes at once,
// the repository writes, the list reloads, and a failed write puts the list
// back. A write the repository only queued offline ends in the offline notice
// (OfflineSyncQueuedException) and keeps the change on screen.

#include "features/catalog/state/catalog_lists.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace qiro::app {
class UndoDeleteManager;
}

namespace qiro::app::catalog {

class MenuMutations {
public:
    MenuMutations(CatalogState &state, UndoDeleteManager *undo) : state_(state), undo_(undo) {}
    // The payload of the menu form in create mode.
    QCoro::Task<Menu> createMenu(Json payload);
    QCoro::Task<Menu> updateMenu(QString menuId, Json payload);
    void deleteMenuWithUndo(QWidget *context, const QString &menuId, const std::optional<QString> &name = {});
    // The commit step alone (what the undo manager runs).
    QCoro::Task<void> commitDeleteMenu(QString menuId);

private:
    CatalogState &state_;
    UndoDeleteManager *undo_;
};

class CategoryMutations {
public:
    CategoryMutations(CatalogState &state, UndoDeleteManager *undo) : state_(state), undo_(undo) {}
    // The payload may name menus ("menu_ids"): their category lists reload.
    QCoro::Task<Category> createCategory(Json payload);
    QCoro::Task<Category> updateCategory(QString categoryId, Json payload);
    // The category leaves every loaded list that shows it (all categories,
    // its menus' lists and the shown menu's) until the undo time ends.
    void deleteCategoryWithUndo(const std::optional<QString> &name, QWidget *context, const QString &categoryId,
                                const std::optional<QString> &shownMenuId = std::nullopt);
    QCoro::Task<void> commitDeleteCategory(QString categoryId, QStringList menuIds);
    // Moves the shown categories into a new order; hidden ones keep their places.
    // With a menu id the order is that menu's ("menu_id" in the body).
    QCoro::Task<void> reorderCategories(QStringList shownInNewOrder, std::optional<QString> menuId = std::nullopt);

private:
    CatalogState &state_;
    UndoDeleteManager *undo_;
};

class FoodMutations {
public:
    FoodMutations(CatalogState &state, UndoDeleteManager *undo) : state_(state), undo_(undo) {}
    struct Extras {
        std::optional<QStringList> modifierGroupIds;
        std::optional<QStringList> dietaryTagIds;
    };
    QCoro::Task<QString> createFood(QString categoryId, Json payload, Extras extras = {});
    QCoro::Task<void> updateFood(QString categoryId, QString foodId, Json payload, Extras extras = {});
    void deleteFoodWithUndo(const QString &categoryId, QWidget *context, const std::optional<QString> &name,
                            const QString &foodId);
    QCoro::Task<void> commitDeleteFood(QString categoryId, QString foodId);
    // The full order of the list's foods after the shown ones moved; hidden
    // foods (filtered or searched out) keep their places.
    QCoro::Task<void> reorderFoods(QString categoryId, QStringList shownInNewOrder);
    // A venue's name by its id from the venues the app has read (none when
    // unknown), so a food shown before the cloud answers names its venue.
    using VenueNames = std::function<std::optional<QString>(const QString &venueId)>;
    void setVenueNames(VenueNames names) { venueNames_ = std::move(names); }

private:
    QCoro::Task<void> applyExtras(QString foodId, Extras extras);
    std::optional<QString> venueNameOf(const std::optional<QString> &venueId) const;
    CatalogState &state_;
    UndoDeleteManager *undo_;
    VenueNames venueNames_;
};

class DietaryTagMutations {
public:
    DietaryTagMutations(CatalogState &state, UndoDeleteManager *undo) : state_(state), undo_(undo) {}
    QCoro::Task<DietaryTag> createDietaryTag(Json payload);
    QCoro::Task<DietaryTag> updateDietaryTag(QString tagId, Json payload);
    void deleteDietaryTagWithUndo(QWidget *context, const QString &tagId, const std::optional<QString> &name = {});

private:
    CatalogState &state_;
    UndoDeleteManager *undo_;
};

} // namespace qiro::app::catalog
