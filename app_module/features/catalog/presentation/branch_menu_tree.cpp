/*
 * Resolves the menu of one branch into a flat list of category objects. fetchBranchMenuTree asks
 * its sources in turn and consults a later one only while it has no usable tree; a source that
 * throws counts as one without an answer. The helpers in menu_tree bring differing tree shapes,
 * and catalog pages, to the same list form. Trees from the cloud, the hub, the local database and
 * the rebuild go through store() into the preferences cache, which is what the cached step reads
 * back on a later call.
 */
#include "features/catalog/presentation/branch_menu_tree.h"

#include "core/database/local_menu_tree_builder.h"
#include "core/errors/app_error.h"
#include "core/storage/preferences_storage.h"
#include "features/catalog/data/catalog_api.h"

#include "common/json/lenient_lists.h"

#include <QSet>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::catalog {

namespace menu_tree {

namespace {

// Handed to lenient::array as its error callback. flatten() runs outside the try blocks of
// fetchBranchMenuTree, so this exception reaches the caller instead of moving on to the next
// source.
[[noreturn]] void notAList(std::string_view key, std::string_view problem) {
    throw MenuTreeShapeError("menu tree member \"" + std::string(key) + "\" " + std::string(problem));
}

// A null `array` adds nothing, and elements that are not objects are dropped, so whoever reads
// `out` may look up members without testing the type first.
void objectsOf(const Json *array, std::vector<Json> &out) {
    if (!array) return;
    for (const auto &e : *array)
        if (e.is_object()) out.push_back(e);
}

// Surrounding blanks are ignored, so " 12.5 " gives 12.5. Text that does not parse as a number,
// the empty string included, gives 0 rather than an error.
double priceOf(const QString &text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? v : 0.0;
}

} // namespace

std::vector<Json> flatten(const Json &tree) {
    std::vector<Json> out;
    if (tree.is_object()) {
        // An answer may come wrapped: {"data": {"menus": [...]}} and {"menus": [...]} are read
        // alike.
        const Json &root = tree.contains("data") && tree["data"].is_object() ? tree["data"] : tree;
        if (const Json *menus = lenient::array(root, "menus", notAList))
            for (const auto &menu : *menus)
                if (menu.is_object()) objectsOf(lenient::array(menu, "categories", notAList), out);
        // Read only when the menus yielded no category, so a tree that carries both members does
        // not list its categories twice.
        if (out.empty()) objectsOf(lenient::array(root, "categories", notAList), out);
    } else if (tree.is_array()) {
        // In a bare array an element with "foods" is itself a category, while one with only
        // "categories" is a menu to unpack. "foods" is tested first, so an element with both is
        // kept whole; one with neither is skipped.
        for (const auto &e : tree) {
            if (!e.is_object()) continue;
            if (e.contains("foods"))
                out.push_back(e);
            else if (e.contains("categories"))
                objectsOf(lenient::array(e, "categories", notAList), out);
        }
    }
    return out;
}

// The three price keys hold the same number and both availability flags follow isActive. Absent
// texts are written as JSON null, so the set of keys is the same for every food.
Json food(const Food &f) {
    Json j = Json::object();
    const double price = priceOf(f.basePrice);
    j["id"] = f.id.toStdString();
    j["name"] = f.name.toStdString();
    j["slug"] = f.slug.toStdString();
    j["description"] = f.description ? Json(f.description->toStdString()) : Json();
    j["price"] = price;
    j["base_price"] = price;
    j["unit_price"] = price;
    j["thumbnail_url"] = f.thumbnailUrl ? Json(f.thumbnailUrl->toStdString()) : Json();
    j["image_url"] = f.imageUrl ? Json(f.imageUrl->toStdString()) : Json();
    j["is_available"] = f.isActive;
    j["is_orderable"] = f.isActive;
    Json groups = Json::array();
    for (const auto &g : f.modifierGroups)
        groups.push_back(g);
    j["modifier_groups"] = groups;
    return j;
}

// One matching field is enough. Empty values are left out of the comparison, otherwise a food and
// a category that both lack a slug would count as a match.
bool belongs(const Food &f, const Category &c) {
    for (const auto &own : f.categories) {
        if (!own.id.isEmpty() && own.id == c.id) return true;
        if (!own.name.isEmpty() && own.name == c.name) return true;
        if (!own.slug.isEmpty() && own.slug == c.slug) return true;
    }
    return false;
}

std::vector<Json> fromCatalog(const std::vector<Category> &categories, const std::vector<Food> &foods) {
    std::vector<Json> out;
    // Remembers which foods found a category, only to work out the rest. It does not stop repeats:
    // with food A in two categories and food B in none, A is listed under both and B alone lands
    // in the closing group.
    QSet<QString> placed;
    for (const auto &c : categories) {
        Json cat = Json::object();
        cat["id"] = c.id.toStdString();
        cat["name"] = c.name.toStdString();
        cat["slug"] = c.slug.toStdString();
        cat["description"] = c.description ? Json(c.description->toStdString()) : Json();
        cat["sort_order"] = c.sortOrder;
        cat["is_active"] = c.isActive;
        Json list = Json::array();
        for (const auto &f : foods)
            if (belongs(f, c)) {
                list.push_back(food(f));
                placed.insert(f.id);
            }
        cat["foods"] = list;
        out.push_back(cat);
    }
    Json rest = Json::array();
    for (const auto &f : foods)
        if (!placed.contains(f.id)) rest.push_back(food(f));
    if (!rest.empty()) {
        Json other = Json::object();
        other["id"] = "uncategorized";
        other["name"] = "سایر اقلام";
        other["slug"] = "other";
        other["sort_order"] = 999;
        other["is_active"] = true;
        other["foods"] = rest;
        out.push_back(other);
    }
    return out;
}

} // namespace menu_tree

// No database and a failed build look the same to the caller: no tree.
std::optional<Json> BranchMenuTreeSource::localTree() const {
    if (!d_.database) return std::nullopt;
    try {
        return buildLocalMenuTreeFromDatabase(*d_.database, d_.vendorId ? d_.vendorId() : std::nullopt);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

void BranchMenuTreeSource::store(const QString &branchId, const Json &tree) const {
    if (!d_.preferences || branchId.isEmpty()) return;
    d_.preferences->setBranchMenuTreeCache(branchId, QString::fromStdString(tree.dump()));
}

QCoro::Task<std::vector<Json>> BranchMenuTreeSource::fetchBranchMenuTree(QString branchId) {
    // Taken before the first await. If the generation was 4 here and is 5 once the cloud has
    // answered, the answer belongs to data that was reset in between and must be neither cached
    // nor returned.
    const std::optional<int> generation =
        d_.preferences ? std::optional(d_.preferences->accountDataGeneration()) : std::nullopt;
    const auto accountChanged = [this, generation] {
        return generation && d_.preferences && d_.preferences->accountDataGeneration() != *generation;
    };
    std::optional<Json> tree;
    bool cloudAnswered = false;

    // 1. The cloud.
    if (reachable()) {
        std::optional<Json> answer;
        bool notFound = false;
        try {
            answer = (co_await d_.api.getBranchMenuTree(branchId)).data;
        } catch (const AppError &e) {
            // Only a 404 is remembered. Other failures leave the cached copy in place for step 3.
            notFound = e.statusCode() == 404;
        } catch (const std::exception &) {
        }
        // The account's local data was reset meanwhile: nothing of the old one.
        if (accountChanged()) co_return std::vector<Json>{};
        if (answer) {
            tree = answer;
            cloudAnswered = true;
            // A bare array is still used as the tree for this call, but only an object is cached.
            if (answer->is_object()) store(branchId, *answer);
        } else if (notFound && d_.preferences) {
            // Dropped so that step 3 does not bring back a menu the cloud no longer knows. The hub
            // and the local database are still asked.
            d_.preferences->removeBranchMenuTreeCache(branchId);
        }
    }
    // 2. The LAN hub.
    if (!tree && d_.hubConnected && d_.hubConnected() && d_.hubTree) {
        try {
            // A copy in the coroutine's own frame keeps the callable, and whatever it captured,
            // alive until the awaited task is done.
            const auto hub = d_.hubTree;
            if (auto fromHub = co_await hub(branchId)) {
                tree = fromHub;
                store(branchId, *fromHub);
            }
        } catch (const std::exception &) {
        }
    }
    // 3. The cached copy.
    if (!tree && d_.preferences)
        if (const auto cached = d_.preferences->getBranchMenuTreeCache(branchId)) {
            // Cached text that does not parse is treated as if there were none, and the local
            // database gets its turn.
            try {
                tree = common::json::parseStrict(cached->toUtf8());
            } catch (const std::exception &) {
            }
        }
    // 4. The local database.
    if (!tree && (!reachable() || !cloudAnswered))
        if (auto local = localTree()) {
            tree = local;
            store(branchId, *local);
        }
    // 5. Flattened (a member of the wrong type fails the call).
    if (tree) {
        auto flat = menu_tree::flatten(*tree);
        // An empty list is not final: a tree without categories goes on to the rebuild below.
        if (!flat.empty()) co_return flat;
    }
    // 6. Rebuilt from the catalog's first pages.
    if (reachable()) {
        try {
            const auto categories = (co_await d_.api.getCategories(1)).data;
            const auto foods = (co_await d_.api.getFoods(1)).data;
            if (categories.empty() && foods.empty()) {
                // The cloud answered and the catalog is empty too, so the menu really is empty.
                // Without a cloud answer, step 7 may still find something.
                if (cloudAnswered) co_return std::vector<Json>{};
            } else {
                auto list = menu_tree::fromCatalog(categories, foods);
                if (!list.empty()) {
                    Json menus = Json::array();
                    Json cats = Json::array();
                    for (const auto &c : list)
                        cats.push_back(c);
                    // Wrapped as one menu, so that flatten() reads the cached copy like any other
                    // tree.
                    menus.push_back(
                        Json{{"id", "default"}, {"name", "منوی پیش‌فرض"}, {"categories", cats}});
                    store(branchId, Json{{"menus", menus}});
                    co_return list;
                }
            }
        } catch (const std::exception &) {
        }
    }
    // 7. The local database again.
    if (!(reachable() && cloudAnswered))
        if (auto local = localTree()) {
            // Unlike flatten(), this walk looks at "menus" alone and passes over members of the
            // wrong type instead of throwing.
            std::vector<Json> out;
            if (const auto it = local->find("menus"); it != local->end() && it->is_array())
                for (const auto &menu : *it)
                    if (menu.is_object() && menu.contains("categories") && menu["categories"].is_array())
                        for (const auto &c : menu["categories"])
                            if (c.is_object()) out.push_back(c);
            if (!out.empty()) co_return out;
        }
    co_return std::vector<Json>{};
}

} // namespace qiro::app::catalog
