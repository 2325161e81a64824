#pragma once

// The quick ingredient sheet of the food form's ingredient picker.

#include "features/foods/presentation/foods_pages.h"
#include "features/foods/state/food_formula.h"

#include <QWidget>

#include <optional>
#include <vector>

namespace qiro::app {

// The quick ingredient sheet of the picker: creates one in inventory and answers it.
class IngredientQuickCreateSheet {
public:
    static QCoro::Task<std::optional<Ingredient>> show(QWidget *context, FoodSectionsBackend &backend,
                                                       std::vector<UnitCategory> categories,
                                                       std::optional<QString> initialName,
                                                       std::optional<QString> venueId);
};

} // namespace qiro::app
