#pragma once

// The sheet that edits a recipe line's ingredient before the food's save creates it.

#include "features/foods/state/food_form_state.h"
#include "features/foods/state/food_formula.h"

#include <QWidget>

#include <functional>
#include <vector>

namespace qiro::app {

class NewIngredientLineSheet {
public:
    // `index`: a new line of `formState`'s recipe; `categories`: the units offered
    // (the line's own is added when missing); `changed` runs after each edit, while
    // `host` lives.
    static void show(QWidget *host, FoodFormState *formState, int index, std::vector<UnitCategory> categories,
                     std::function<void()> changed);
};

} // namespace qiro::app
