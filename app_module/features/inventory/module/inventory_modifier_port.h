#pragma once

#include "features/modifiers/data/modifier_inventory.h"

namespace qiro::app {
class UndoDeleteManager;
} // namespace qiro::app

namespace qiro::app::inventory {

class InventoryMutations;
class InventoryRepository;
class InventoryState;

// What a modifier item's formula needs of inventory, given by the inventory
// itself: its repository's formula routes, its ingredient and unit category
// lists, and its quick-create sheet (an ingredient made there reaches the
// inventory's own lists at once). A modifier item belongs to no venue, so
// neither does the ingredient made for its formula.
class InventoryModifierPort : public modifiers::ModifierInventory {
public:
    InventoryModifierPort(InventoryRepository &repository, InventoryState &state, InventoryMutations &mutations,
                          UndoDeleteManager &undo)
        : repository_(repository), state_(state), mutations_(mutations), undo_(undo) {}

    QCoro::Task<std::optional<modifiers::ModifierFormula>> getModifierFormula(QString itemId) override;
    QCoro::Task<modifiers::ModifierFormula> upsertModifierFormula(QString itemId, Json body) override;
    QCoro::Task<void> deleteModifierFormula(QString itemId) override;
    QCoro::Task<QList<modifiers::Ingredient>> listIngredients() override;
    QCoro::Task<QList<modifiers::UnitCategory>> listUnitCategories() override;
    QCoro::Task<std::optional<modifiers::Ingredient>>
    quickCreateIngredient(QWidget *context, std::optional<QString> initialName) override;

private:
    InventoryRepository &repository_;
    InventoryState &state_;
    InventoryMutations &mutations_;
    UndoDeleteManager &undo_;
};

} // namespace qiro::app::inventory
