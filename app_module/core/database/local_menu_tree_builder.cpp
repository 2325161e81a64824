/*
 * Builds a JSON menu tree from the cached menus, categories and foods. All three tables are read
 * with the same vendor filter, then the categories are indexed by id, name and slug so that each
 * food can be matched to its positions in the category list. Foods are collected per position
 * first, and the category objects take over those lists afterwards. Foods that matched nothing go
 * into an extra category at the end, and the result is wrapped in a single menu.
 */
#include "core/database/local_menu_tree_builder.h"

#include "core/database/app_database.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <algorithm>

namespace qiro::app {

using common::json::Json;

namespace {

// Writes JSON null for a missing text, so the key is present either way.
Json optionalText(const std::optional<QString> &v) { return v ? Json(v->toStdString()) : Json(nullptr); }

// Surrounding blanks are dropped and the number is read in the C locale: " 12.50 " gives 12.5,
// while "12,5", "abc" and an empty text give 0.0 and not an error.
double priceOf(const QString &basePrice) {
    bool ok = false;
    const double price = basePrice.trimmed().toDouble(&ok);
    return ok ? price : 0.0;
}

// One parsed price fills all three price keys, and isActive fills both flags, so an inactive food
// is still listed but marked as unavailable. modifier_groups is an array even when the food has
// none.
Json foodMap(const FoodEntity &food) {
    Json f = Json::object();
    f["id"] = food.id.toStdString();
    f["name"] = food.name.toStdString();
    f["slug"] = food.slug.toStdString();
    f["description"] = optionalText(food.description);
    const double price = priceOf(food.basePrice);
    f["price"] = price;
    f["base_price"] = price;
    f["unit_price"] = price;
    f["thumbnail_url"] = optionalText(food.thumbnailUrl);
    f["image_url"] = optionalText(food.imageUrl);
    f["is_available"] = food.isActive;
    f["is_orderable"] = food.isActive;
    Json groups = Json::array();
    if (food.modifierGroups)
        for (const ModifierGroup &group : *food.modifierGroups)
            groups.push_back(group.toJson());
    f["modifier_groups"] = std::move(groups);
    return f;
}

} // namespace

std::optional<Json> buildLocalMenuTreeFromDatabase(AppDatabase &database, const std::optional<QString> &vendorId) {
    // An empty vendor id counts as no filter. The condition and its bind value hang on the same
    // flag, so the one placeholder always gets exactly one value.
    const bool filtered = vendorId && !vendorId->isEmpty();
    const QString where = filtered ? QStringLiteral("\"vendor_id\" = ?") : QString();
    const std::vector<SqlValue> binds = filtered ? std::vector<SqlValue>{*vendorId} : std::vector<SqlValue>{};
    const auto menus = database.select<MenuEntity>(AppDatabase::menus(), where, binds);
    const auto categories = database.select<CategoryEntity>(AppDatabase::categories(), where, binds);
    const auto foods = database.select<FoodEntity>(AppDatabase::foods(), where, binds);
    // All three have to be empty to return nothing; a menu row alone still gives a tree, with an
    // empty category list.
    if (menus.empty() && categories.empty() && foods.empty()) return std::nullopt;

    // Categories by id, name and slug, so that placing the foods stays linear
    // in the size of the catalog.
    QHash<QString, QList<int>> byKey;
    // Several categories may share a key: two named "Soups" at positions 0 and 3 give "n:Soups"
    // the list [0, 3]. The prefixes keep a name of "12" from matching an id of "12".
    auto index = [&](const QString &key, int position) {
        QList<int> &list = byKey[key];
        if (!list.contains(position)) list << position;
    };
    for (int i = 0; i < int(categories.size()); ++i) {
        index(QStringLiteral("i:") + categories[i].id, i);
        index(QStringLiteral("n:") + categories[i].name, i);
        index(QStringLiteral("s:") + categories[i].slug, i);
    }
    // Runs parallel to categories: entry i collects the foods of categories[i].
    std::vector<Json> foodLists(categories.size(), Json::array());
    QSet<QString> placed;
    for (const FoodEntity &food : foods) {
        if (!food.categories) continue;
        // Holds each position once, so a food that matches category 2 by id, name and slug is
        // still listed there only once.
        QList<int> targets;
        for (const Category &entry : *food.categories) {
            QStringList keys{QStringLiteral("i:") + entry.id, QStringLiteral("n:") + entry.name};
            if (entry.slug) keys << QStringLiteral("s:") + *entry.slug;
            for (const QString &key : keys)
                for (int position : byKey.value(key))
                    if (!targets.contains(position)) targets << position;
        }
        // Foods whose categories are not in the cache are not marked as placed and end up in the
        // catch-all below.
        if (targets.isEmpty()) continue;
        std::sort(targets.begin(), targets.end());
        const Json map = foodMap(food);
        for (int position : targets)
            foodLists[position].push_back(map);
        placed.insert(food.id);
    }
    Json categoryMaps = Json::array();
    for (int i = 0; i < int(categories.size()); ++i) {
        const CategoryEntity &category = categories[i];
        Json c = Json::object();
        c["id"] = category.id.toStdString();
        c["name"] = category.name.toStdString();
        c["slug"] = category.slug.toStdString();
        c["description"] = optionalText(category.description);
        c["sort_order"] = category.sortOrder;
        c["is_active"] = category.isActive;
        // Moves the list out, which is fine because each position is visited once and foodLists is
        // not read again.
        c["foods"] = std::move(foodLists[i]);
        categoryMaps.push_back(std::move(c));
    }
    Json others = Json::array();
    for (const FoodEntity &food : foods)
        if (!placed.contains(food.id)) others.push_back(foodMap(food));
    // The extra category appears only when it has foods, and it comes last because it is appended
    // after the real ones.
    if (!others.empty()) {
        Json c = Json::object();
        c["id"] = "uncategorized";
        c["name"] = "سایر اقلام";
        c["slug"] = "other";
        c["sort_order"] = 999;
        c["is_active"] = true;
        c["foods"] = std::move(others);
        categoryMaps.push_back(std::move(c));
    }

    Json menu = Json::object();
    // Only the first menu row supplies the id and name; the fixed values step in when there are
    // categories or foods but no menu.
    menu["id"] = menus.empty() ? std::string("default_menu") : menus.front().id.toStdString();
    menu["name"] = menus.empty() ? std::string("منوی اصلی") : menus.front().name.toStdString();
    menu["categories"] = std::move(categoryMaps);
    Json tree = Json::object();
    tree["menus"] = Json::array({std::move(menu)});
    return tree;
}

} // namespace qiro::app
