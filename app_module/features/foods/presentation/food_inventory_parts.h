#pragma once

// What the food form's inventory screen and its quick ingredient sheet share.

#include "features/foods/state/food_formula.h"
#include "shared/components/search_select.h"

#include <vector>

namespace qiro::app::inventory_parts {

inline QList<SearchSelectItem> categoryItems(const std::vector<UnitCategory> &categories) {
    QList<SearchSelectItem> items;
    for (const auto &c : categories)
        items.push_back({c.id, c.name, {}, AppIcon::category, {}});
    return items;
}

} // namespace qiro::app::inventory_parts
