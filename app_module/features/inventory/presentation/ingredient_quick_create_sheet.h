#pragma once

// The small sheet that makes an ingredient from a picker: a name and a unit
// category, created through the inventory's writes (its lists follow).

#include "features/inventory/data/inventory_models.h"

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

namespace qiro::app::inventory {

class InventoryMutations;
class InventoryState;

class IngredientQuickCreateSheet {
public:
    // The created ingredient, or none when the sheet is closed.
    static QCoro::Task<std::optional<Ingredient>> show(QWidget *context, InventoryState &state,
                                                       InventoryMutations &mutations,
                                                       std::optional<QString> initialName,
                                                       std::optional<QString> venueId);
    // The category a new ingredient starts in: one that counts pieces, else the first.
    static std::optional<QString> defaultCategory(const std::vector<UnitCategory> &categories);
};

} // namespace qiro::app::inventory
