// The modifier library of the stand-in: groups with their items, child-group
// links, per-branch overrides and item formulas, over a café's sample sizes,
// milks, syrups and toppings. Kept in the stand-in's SQLite file.
//
// A child-group link hangs under a group or under an item: the parent id in
// "/modifier-groups/{parent}/child-groups" names either, and the store tells
// them apart by looking the id up among the groups first, then the items.
// A group's links come back as its "child_groups", an item's as its
// "child_modifier_groups".

#include "common/json/lenient.h"
#include "testkit/stand_in_cloud/kept_state.h"
#include "testkit/stand_in_cloud/route_helpers.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include <algorithm>
#include <map>
#include <set>

namespace lenient = qiro::common::json::lenient;

namespace qiro::testkit {

using namespace routes;
using common::json::Json;

namespace {

// Serves the modifier library from one in-memory ModifierStore, which is restored from the
// database or filled with samples when the routes are installed. Groups, items and links are kept
// as flat lists tied together by ids, and the nested JSON that clients see is built afresh for
// each answer by groupOut, itemOut and childGroupsOf calling one another. Handlers check the
// sign-in first, then the ids and the body, and change the store last, so a refused request leaves
// it as it was. The food-facing functions reach the same store through a property on the cloud, so
// installModifierRoutes has to run before they can return groups.
constexpr int kModifierPageSize = 15;

// The relations live in the ids alone: an item names its group, and a link names its parent and
// its child. Nothing enforces them here, so code that removes a record also has to remove what
// points to it.
struct ModifierStore {
    std::vector<Json> groups;             // group fields only
    std::vector<Json> items;              // item fields with "modifier_group_id"
    std::vector<Json> links;              // {"parent_id", "child_modifier_group_id", rules...}
    Json itemOverrides = Json::object();  // "branch|item" -> {"is_available", "price_override"}
    Json groupOverrides = Json::object(); // "branch|group" -> {"is_available"}
    Json formulas = Json::object();       // item id -> formula
    // Shared by groups and items, and saved with the rest, so a restart goes on counting instead
    // of handing out an id that is already stored.
    int counter = 100;

    // The key names here and in restore() must stay the same. A field added to one side alone
    // would silently fall back to its default after a restart.
    Json snapshot() const {
        return Json::object({{"groups", groups},
                             {"items", items},
                             {"links", links},
                             {"item_overrides", itemOverrides},
                             {"group_overrides", groupOverrides},
                             {"formulas", formulas},
                             {"counter", counter}});
    }
    // A value that is not an object leaves the store untouched. A missing key gives an empty list
    // or object, or 100 for the counter, so state saved before a field existed still loads.
    void restore(const Json &saved) {
        if (!saved.is_object()) return;
        groups = saved.value("groups", Json::array()).get<std::vector<Json>>();
        items = saved.value("items", Json::array()).get<std::vector<Json>>();
        links = saved.value("links", Json::array()).get<std::vector<Json>>();
        itemOverrides = saved.value("item_overrides", Json::object());
        groupOverrides = saved.value("group_overrides", Json::object());
        formulas = saved.value("formulas", Json::object());
        counter = saved.value("counter", 100);
    }

    // Counts up before use: with the counter at 100, the first call with "mg-" gives "mg-101" and
    // a following one with "mi-" gives "mi-102".
    std::string newId(const char *prefix) { return prefix + std::to_string(++counter); }

    // Returns a pointer into the vector, or null for an unknown id. Adding or erasing a group can
    // move the elements, so don't keep the pointer across such a change. Writing through it
    // changes the stored group.
    Json *group(const std::string &id) {
        for (Json &g : groups)
            if (lenient::textOr(g, "id").toStdString() == id) return &g;
        return nullptr;
    }
    // Same contract as group(): null when nothing matches, and the pointer is good only until the
    // items vector changes.
    Json *item(const std::string &id) {
        for (Json &i : items)
            if (lenient::textOr(i, "id").toStdString() == id) return &i;
        return nullptr;
    }

    // Appends without looking for an id already in use, so the caller must pass a new one; group()
    // would find only the first of two. A missing cap is stored as JSON null, not left out.
    void addGroup(const char *id, const char *name, bool required, bool stackable, int min, int max, int sort,
                  std::optional<int> cap = std::nullopt) {
        Json g = Json::object({{"id", id},
                               {"vendor_id", s(standin::kVendorId)},
                               {"venue_id", s(standin::kVenueId)},
                               {"venue_name", "کافه نارنج"},
                               {"name", name},
                               {"description", nullptr},
                               {"is_required", required},
                               {"is_stackable", stackable},
                               {"min_selections", min},
                               {"max_selections", max},
                               {"max_item_quantity", cap ? Json(*cap) : Json(nullptr)},
                               {"sort_order", sort},
                               {"is_active", true},
                               {"show_on_tv", false},
                               {"created_at", "2026-01-12T08:00:00Z"},
                               {"updated_at", "2026-01-12T08:00:00Z"}});
        groups.push_back(g);
    }
    // The group id is not checked. An item whose group does not exist would be stored but would
    // show up under no group, since itemsOf() selects by that id.
    void addItem(const char *group, const char *id, const char *name, double price, int sort) {
        items.push_back(Json::object({{"id", id},
                                      {"vendor_id", s(standin::kVendorId)},
                                      {"modifier_group_id", group},
                                      {"venue_id", s(standin::kVenueId)},
                                      {"name", name},
                                      {"description", nullptr},
                                      {"price_adjustment", price},
                                      {"sort_order", sort},
                                      {"is_active", true},
                                      {"show_on_tv", true},
                                      {"created_at", "2026-01-12T08:00:00Z"},
                                      {"updated_at", "2026-01-12T08:00:00Z"}}));
    }
    // The parent may be a group or an item id, and neither end is checked here. All seven rule
    // fields are set, so under this parent they replace the child group's own values completely.
    void link(const char *parent, const char *child, bool required, int min, int max) {
        links.push_back(Json::object({{"parent_id", parent},
                                      {"child_modifier_group_id", child},
                                      {"is_required", required},
                                      {"is_stackable", false},
                                      {"min_selections", min},
                                      {"max_selections", max},
                                      {"max_item_quantity", nullptr},
                                      {"sort_order", 0},
                                      {"is_active", true}}));
    }

    // Meant for an empty store: it appends, so running it over restored state would duplicate the
    // ids. The ids are fixed strings because the links, the formula and the foods' group lists
    // refer to them by name.
    void seed() {
        addGroup("mg-size", "اندازه", true, false, 1, 1, 1);
        addItem("mg-size", "mi-size-small", "کوچک", 0, 1);
        addItem("mg-size", "mi-size-medium", "متوسط", 15000, 2);
        addItem("mg-size", "mi-size-large", "بزرگ", 30000, 3);
        addGroup("mg-milk", "نوع شیر", true, false, 1, 1, 2);
        addItem("mg-milk", "mi-milk-regular", "شیر معمولی", 0, 1);
        addItem("mg-milk", "mi-milk-oat", "شیر جو دوسر", 25000, 2);
        addItem("mg-milk", "mi-milk-almond", "شیر بادام", 30000, 3);
        addItem("mg-milk", "mi-milk-soy", "شیر سویا", 20000, 4);
        // Up to three selections, with a max_item_quantity of 2. This is the one sample group that
        // is stackable and has a cap.
        addGroup("mg-syrup", "سیروپ", false, true, 0, 3, 3, 2);
        addItem("mg-syrup", "mi-syrup-caramel", "سیروپ کارامل", 15000, 1);
        addItem("mg-syrup", "mi-syrup-vanilla", "سیروپ وانیل", 15000, 2);
        addItem("mg-syrup", "mi-syrup-hazelnut", "سیروپ فندق", 18000, 3);
        addGroup("mg-extra", "افزودنی", false, false, 0, 2, 4);
        addItem("mg-extra", "mi-shot", "شات اضافه", 20000, 1);
        addItem("mg-extra", "mi-cream", "خامه", 12000, 2);
        addGroup("mg-topping", "تاپینگ خامه", false, false, 0, 2, 5);
        addItem("mg-topping", "mi-topping-cinnamon", "پودر دارچین", 0, 1);
        addItem("mg-topping", "mi-topping-cocoa", "پودر کاکائو", 5000, 2);
        addItem("mg-topping", "mi-topping-chocolate", "سس شکلات", 10000, 3);
        // Whipped cream opens the toppings; the extras group offers them too.
        addGroup("mg-side", "همراه", false, false, 0, 2, 6);
        addItem("mg-side", "mi-rice", "برنج اضافه", 60000, 1);
        addItem("mg-side", "mi-tomato", "گوجه کبابی", 20000, 2);
        // The same group hangs under two parents with different rules. Under mi-cream the toppings
        // come out with max_selections 2, under mg-extra with 1, while the stored group keeps its
        // own 2.
        link("mi-cream", "mg-topping", false, 0, 2);
        link("mg-extra", "mg-topping", false, 0, 1);
        // Keyed by the item's id, not by the formula's, because itemOut() looks it up that way.
        formulas["mi-shot"] =
            Json::object({{"id", "mf-shot"},
                          {"vendor_id", s(standin::kVendorId)},
                          {"modifier_item_id", "mi-shot"},
                          {"formula_type", "recipe"},
                          {"notes", "یک شات اسپرسو"},
                          {"is_active", true},
                          {"ingredients",
                           Json::array({Json::object(
                               {{"ingredient_id", "ing-coffee"}, {"quantity", 18}, {"ingredient", coffeeBeans()}})})}});
    }

    // Static because the formula route also needs it, as the fallback for "ing-coffee" when the
    // ingredient lookup finds nothing.
    static Json coffeeBeans() {
        return Json::object(
            {{"id", "ing-coffee"},
             {"name", "دانه قهوه"},
             {"unit_category_id", "uc-weight"},
             {"unit_category", Json::object({{"id", "uc-weight"},
                                             {"name", "وزن"},
                                             {"base_scale", Json::object({{"name", "گرم"}, {"symbol", "g"}})}})},
             {"branch_inventories", Json::array({Json::object({{"branch_id", "brn-0001"}, {"unit_price", 1200}})})}});
    }

    bool isGroup(const std::string &id) { return group(id) != nullptr; }

    // Collects the links under one parent, orders them and expands each child group one level
    // deeper. The parent itself is not looked up, so an unknown id gives an empty array. The set
    // is passed by reference through the whole recursion and has to be the same one on the way
    // down.
    Json childGroupsOf(const std::string &parent, int depth, std::set<std::string> &seen) {
        Json out = Json::array();
        std::vector<Json> mine;
        for (const Json &l : links)
            if (lenient::textOr(l, "parent_id").toStdString() == parent) mine.push_back(l);
        // Stable, so links with equal sort_order keep the order in which they were added. A link
        // without the field counts as 0.
        std::stable_sort(mine.begin(), mine.end(), [](const Json &a, const Json &b) {
            return a.value("sort_order", 0) < b.value("sort_order", 0);
        });
        for (const Json &l : mine) {
            const std::string childId = lenient::textOr(l, "child_modifier_group_id").toStdString();
            Json *child = group(childId);
            // A link whose child group no longer exists is skipped instead of producing an empty
            // entry.
            if (!child) continue;
            // groupOut() returns a copy, so the link's rules written over it below do not reach
            // the stored group. For example, mg-topping has sort_order 5 of its own but comes out
            // with 0 under mg-extra. A rule the link lacks keeps the group's value.
            Json g = groupOut(*child, depth + 1, seen);
            // The link's own rules stand for the child group under this parent.
            for (const char *k : {"is_required", "is_stackable", "min_selections", "max_selections",
                                  "max_item_quantity", "sort_order", "is_active"})
                if (l.contains(k)) g[k] = l[k];
            out.push_back(g);
        }
        return out;
    }

    // Works on a copy of the item, adding its child groups and, if there is one, its formula. The
    // depth is passed on unchanged, since childGroupsOf() adds the one level itself. From depth 4
    // on, the child list is an empty array, so the key is present either way.
    Json itemOut(const Json &i, int depth, std::set<std::string> &seen) {
        Json out = i;
        const std::string id = lenient::textOr(i, "id").toStdString();
        out["child_modifier_groups"] = depth < 4 ? childGroupsOf(id, depth, seen) : Json::array();
        if (formulas.contains(id)) out["formula"] = formulas[id];
        return out;
    }

    // Builds a group with its items and child groups. Two limits bound the recursion: the set of
    // ids being expanded, and the depth, which holds whatever the set contains. Starting from 0,
    // groups at depth 0 and 1 expand their items, groups up to depth 3 list child groups, and a
    // group at depth 4 has an empty list.
    Json groupOut(const Json &g, int depth, std::set<std::string> &seen) {
        Json out = g;
        const std::string id = lenient::textOr(g, "id").toStdString();
        // insert() reports false in second when the id was already in the set. Such a group still
        // lists its items, but its child_groups stay empty.
        const bool again = !seen.insert(id).second;
        Json list = Json::array();
        // From depth 2 on, items go out as stored, without child_modifier_groups or formula. This
        // keeps the answer from growing through items and child groups at once.
        for (const Json &i : itemsOf(id))
            list.push_back(depth < 2 ? itemOut(i, depth, seen) : i);
        out["items"] = list;
        out["child_groups"] = (!again && depth < 4) ? childGroupsOf(id, depth, seen) : Json::array();
        // The id is taken out again because one group may be offered in several places. In
        // mg-extra, mg-topping appears first under the item mi-cream and then as a direct child
        // group; without the erase the second would count as a repeat.
        seen.erase(id);
        return out;
    }
    // Entry point for a whole answer. The set starts empty on each call, so one answer does not
    // affect the next.
    Json groupOut(const Json &g) {
        std::set<std::string> seen;
        return groupOut(g, 0, seen);
    }
    Json itemOut(const Json &i) {
        std::set<std::string> seen;
        return itemOut(i, 0, seen);
    }

    // Returns copies in display order, so changing them does not change the store. An item without
    // sort_order counts as 0 and comes before the samples, which start at 1; equal values keep the
    // order in which they were added.
    std::vector<Json> itemsOf(const std::string &group) const {
        std::vector<Json> out;
        for (const Json &i : items)
            if (lenient::textOr(i, "modifier_group_id").toStdString() == group) out.push_back(i);
        std::stable_sort(out.begin(), out.end(), [](const Json &a, const Json &b) {
            return a.value("sort_order", 0) < b.value("sort_order", 0);
        });
        return out;
    }
};

// Cuts one page out of the full list, with pages counted from 1. A page past the end is answered
// with an empty data list and the true last_page, not with an error.
HttpResponse modifierPage(const std::vector<Json> &all, int page) {
    const int total = int(all.size());
    // Rounds up: 15 entries give (15 + 14) / 15 = 1 page and 16 give 30 / 15 = 2. An empty list
    // still has one page, so last_page is never 0.
    const int last = std::max(1, (total + kModifierPageSize - 1) / kModifierPageSize);
    Json list = Json::array();
    // For page 2 of 16 entries, i starts at 15 and one entry is added before i reaches the total.
    for (int i = (page - 1) * kModifierPageSize; i >= 0 && i < total && i < page * kModifierPageSize; ++i)
        list.push_back(all[i]);
    Json body = Json::object();
    body["data"] = list;
    body["meta"] =
        Json::object({{"current_page", page}, {"last_page", last}, {"per_page", kModifierPageSize}, {"total", total}});
    return HttpResponse::json(200, QByteArray::fromStdString(body.dump()));
}

// For refusals with a ready-made errors object, keyed by the name of the field at fault.
HttpResponse modifierInvalid(const Json &errors) {
    return StandInCloud::error(422, QStringLiteral("The given data was invalid."), errors);
}

// The rules of a group or a link, checked as the cloud does.
std::optional<HttpResponse> checkRules(const Json &b) {
    // Looks at the request body alone, not at what is stored. Missing fields count as 0 and 1, so
    // an empty body passes, while min_selections 2 without max_selections is refused because 1 is
    // less than 2. No value returned means the rules hold.
    const int min = b.value("min_selections", 0), max = b.value("max_selections", 1);
    if (min < 0)
        return modifierInvalid(
            Json::object({{"min_selections", {"حداقل انتخاب نمی‌تواند منفی باشد."}}}));
    if (max < 1 || max < min)
        return modifierInvalid(Json::object({{"max_selections", {"حداکثر انتخاب باید از حداقل کمتر نباشد."}}}));
    return std::nullopt;
}

// The group fields a client may write. The id, vendor_id and the timestamps are not listed, so
// values sent for them are ignored.
const char *const kGroupKeys[] = {"name",           "description",    "is_required",       "is_stackable",
                                  "min_selections", "max_selections", "max_item_quantity", "sort_order",
                                  "is_active",      "show_on_tv",     "venue_id"};
// Has to match the list in childGroupsOf(): a rule added here alone would be stored with the link
// but not show in the child group that goes out.
const char *const kLinkKeys[] = {"is_required",       "is_stackable", "min_selections", "max_selections",
                                 "max_item_quantity", "sort_order",   "is_active"};

} // namespace

// Gives the listed groups as a food offers them, in the order of the ids. Unknown ids, inactive
// groups and groups switched off for the branch are left out. An empty branch id means that no
// overrides apply.
Json standInModifierGroupsFor(StandInCloud &cloud, const std::vector<std::string> &ids, const std::string &branchId) {
    auto *st = static_cast<ModifierStore *>(cloud.property("qiroStandInModifiers").value<void *>());
    Json out = Json::array();
    // The property is unset until installModifierRoutes() has run, and then the conversion gives
    // null.
    if (!st) return out;
    for (const std::string &id : ids)
        if (Json *g = st->group(id)) {
            if (!g->value("is_active", true)) continue;
            // The key has the form the override routes store, such as "brn-0001|mg-milk". Both
            // sides have to build it alike or the override is not found.
            const std::string key = branchId + "|" + lenient::textOr(*g, "id").toStdString();
            if (!branchId.empty() && st->groupOverrides.contains(key) &&
                !st->groupOverrides[key].value("is_available", true))
                continue;
            Json full = st->groupOut(*g);
            // The branch's own availability and price of each item.
            Json items = Json::array();
            // Iterates over copies and puts the list back afterwards. This covers the group's own
            // items; those inside nested child groups stay as groupOut() made them.
            for (Json item : full["items"]) {
                item["is_available"] = item.value("is_active", true);
                const std::string itemKey = branchId + "|" + lenient::textOr(item, "id").toStdString();
                if (!branchId.empty() && st->itemOverrides.contains(itemKey)) {
                    const Json &o = st->itemOverrides[itemKey];
                    // An override can switch an item off but not on: an inactive item stays
                    // unavailable even if the branch marks it available.
                    if (!o.value("is_available", true)) item["is_available"] = false;
                    // The branch price replaces the adjustment and is not added to it: oat milk at
                    // 25000 with an override of 20000 goes out as 20000. A stored null means no
                    // branch price and is passed over.
                    if (o.contains("price_override") && o["price_override"].is_number())
                        item["price_adjustment"] = o["price_override"];
                }
                items.push_back(item);
            }
            full["items"] = items;
            out.push_back(full);
        }
    return out;
}

Json standInModifierGroups(StandInCloud &cloud, const std::string &foodId, const std::string &branchId) {
    // The cappuccino and the kebab offer the library's own groups until the
    // vendor attaches others; none that opens groups of its own (the waiter's
    // sheet refuses nested choices).
    if (foodId == "fd-0002") return standInModifierGroupsFor(cloud, {"mg-milk", "mg-topping"}, branchId);
    if (foodId == "fd-0006") return standInModifierGroupsFor(cloud, {"mg-side"}, branchId);
    // Other foods get an empty array, not null, so callers can iterate over the result directly.
    return Json::array();
}

// Sets up the store before the routes, since the handlers copy the shared pointer when they are
// created.
void installModifierRoutes(StandInCloud &cloud) {
    auto st = std::make_shared<ModifierStore>();
    bool restored = false;
    // The snapshot callback holds its own copy of the pointer and can be called later. The restore
    // callback refers to the locals st and restored, so it may run only while this function does.
    keepStateInDatabase(
        cloud, QStringLiteral("modifier_routes"), [st] { return st->snapshot(); },
        [&st, &restored](const Json &saved) {
            st->restore(saved);
            restored = true;
        });
    // Samples go in only if the restore callback did not run. Seeding after a restore would bring
    // deleted samples back and duplicate the others.
    if (!restored) st->seed();
    cloud.keepAlive(st);
    // A plain pointer without ownership, under the name standInModifierGroupsFor() reads. The
    // keepAlive() call above is what ties the store's life to the cloud.
    cloud.setProperty("qiroStandInModifiers", QVariant::fromValue(static_cast<void *>(st.get())));
    StandInCloud *c = &cloud;
    FakeCloud &f = cloud.fake();
    auto authed = [c](const HttpRequest &r) { return c->authenticatedUser(r).has_value(); };
    // Text that is not a number converts to 0, and max() raises that and negative values to page
    // 1.
    auto pageOf = [](const HttpRequest &r) { return std::max(1, r.queryValue(u"page", QStringLiteral("1")).toInt()); };

    f.answerWith("GET", "/v1/vendor/modifier-groups", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        std::vector<Json> all;
        for (const Json &g : st->groups)
            all.push_back(st->groupOut(g));
        // Sorted before paging, so the order runs across pages and not just within one.
        std::stable_sort(all.begin(), all.end(), [](const Json &a, const Json &b) {
            return a.value("sort_order", 0) < b.value("sort_order", 0);
        });
        return modifierPage(all, pageOf(r));
    });
    f.answerWith("GET", "/v1/vendor/modifier-groups/{id}", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        Json *g = st->group(s(r.param(QStringLiteral("id"))));
        return g ? StandInCloud::ok(st->groupOut(*g)) : notFound();
    });
    f.answerWith("POST", "/v1/vendor/modifier-groups", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        const Json b = bodyOf(r);
        if (lenient::textOr(b, "name").toStdString().empty())
            return invalid("name", QStringLiteral("نام گروه الزامی است."));
        // The checks come before newId(), so a refused request neither uses up a number nor leaves
        // a half-made group.
        if (auto refusal = checkRules(b)) return *refusal;
        // These are defaults that the loop below overwrites with what the body holds. The
        // sort_order puts the new group last: with the six samples it is 7.
        Json g = Json::object({{"id", st->newId("mg-")},
                               {"vendor_id", s(standin::kVendorId)},
                               {"venue_id", nullptr},
                               {"description", nullptr},
                               {"max_item_quantity", nullptr},
                               {"sort_order", int(st->groups.size()) + 1},
                               {"created_at", s(c->now().toString(Qt::ISODate))}});
        for (const char *k : kGroupKeys)
            if (b.contains(k)) g[k] = b[k];
        // The name is derived from the venue_id after the body was copied in. It is not a writable
        // key, so a group of another venue or of none has no venue_name here.
        if (lenient::textOr(g, "venue_id").toStdString() == s(standin::kVenueId)) g["venue_name"] = "کافه نارنج";
        g["updated_at"] = g["created_at"];
        st->groups.push_back(g);
        return StandInCloud::ok(st->groupOut(g));
    });
    f.answerWith("PUT", "/v1/vendor/modifier-groups/{id}", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        Json *g = st->group(s(r.param(QStringLiteral("id"))));
        if (!g) return notFound();
        const Json b = bodyOf(r);
        // On an update the name may be left out, which keeps the stored one, but it may not be
        // emptied.
        if (b.contains("name") && lenient::textOr(b, "name").toStdString().empty())
            return invalid("name", QStringLiteral("نام گروه الزامی است."));
        // g points at the stored group, so the writes below take effect at once. This check has to
        // come before the first of them.
        if (auto refusal = checkRules(b)) return *refusal;
        for (const char *k : kGroupKeys)
            if (b.contains(k)) (*g)[k] = b[k];
        // A stackable cap left out of a full replace is cleared.
        if (!b.contains("max_item_quantity")) (*g)["max_item_quantity"] = nullptr;
        (*g)["updated_at"] = s(c->now().toString(Qt::ISODate));
        return StandInCloud::ok(st->groupOut(*g));
    });
    f.answerWith("DELETE", "/v1/vendor/modifier-groups/{id}", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        const std::string id = s(r.param(QStringLiteral("id")));
        if (!st->group(id)) return notFound();
        std::erase_if(st->groups, [&](const Json &g) { return lenient::textOr(g, "id").toStdString() == id; });
        std::erase_if(st->items,
                      [&](const Json &i) { return lenient::textOr(i, "modifier_group_id").toStdString() == id; });
        // Links go in both directions: those under the group, and those that offer it under
        // another group or an item.
        std::erase_if(st->links, [&](const Json &l) {
            return lenient::textOr(l, "parent_id").toStdString() == id ||
                   lenient::textOr(l, "child_modifier_group_id").toStdString() == id;
        });
        return StandInCloud::ok(nullptr, QStringLiteral("گروه حذف شد."));
    });

    f.answerWith("GET", "/v1/vendor/modifier-groups/{id}/items", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        const std::string id = s(r.param(QStringLiteral("id")));
        if (!st->group(id)) return notFound();
        std::vector<Json> all;
        for (const Json &i : st->itemsOf(id))
            all.push_back(st->itemOut(i));
        return modifierPage(all, pageOf(r));
    });
    // New items need an existing group, which also supplies their venue_id. Sort order and price
    // are stored only if sent; itemsOf() treats a missing sort_order as 0.
    f.answerWith("POST", "/v1/vendor/modifier-groups/{id}/items", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        const std::string group = s(r.param(QStringLiteral("id")));
        if (!st->group(group)) return notFound();
        const Json b = bodyOf(r);
        if (lenient::textOr(b, "name").toStdString().empty())
            return invalid("name", QStringLiteral("نام گزینه الزامی است."));
        const std::string id = st->newId("mi-");
        Json i = Json::object({{"id", id},
                               {"vendor_id", s(standin::kVendorId)},
                               {"modifier_group_id", group},
                               {"venue_id", (*st->group(group)).value("venue_id", Json(nullptr))},
                               {"created_at", s(c->now().toString(Qt::ISODate))}});
        for (const char *k : {"name", "description", "price_adjustment", "sort_order", "is_active", "show_on_tv"})
            if (b.contains(k)) i[k] = b[k];
        i["updated_at"] = i["created_at"];
        st->items.push_back(i);
        // The ingredient exists only inside this formula. For an item "mi-101" the ids are
        // "ing-mi-101" and "mf-mi-101", and the quantity is 1 unless formula_quantity is sent.
        if (b.value("auto_create_ingredient", false)) {
            // One stock item named after the modifier, and a one-line retail formula.
            Json ingredient = Json::object({{"id", "ing-" + id},
                                            {"name", i.value("name", std::string())},
                                            {"unit_category_id", b.value("unit_category_id", Json(nullptr))},
                                            {"branch_inventories", Json::array()}});
            st->formulas[id] =
                Json::object({{"id", "mf-" + id},
                              {"vendor_id", s(standin::kVendorId)},
                              {"modifier_item_id", id},
                              {"formula_type", "retail"},
                              {"notes", nullptr},
                              {"is_active", true},
                              {"ingredients", Json::array({Json::object({{"ingredient_id", "ing-" + id},
                                                                         {"quantity", b.value("formula_quantity", 1.0)},
                                                                         {"ingredient", ingredient}})})}});
        }
        // Built after the formula is stored, so the answer already includes it.
        return StandInCloud::ok(st->itemOut(i));
    });
    f.answerWith("GET", "/v1/vendor/modifier-items/{id}", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        Json *i = st->item(s(r.param(QStringLiteral("id"))));
        return i ? StandInCloud::ok(st->itemOut(*i)) : notFound();
    });
    f.answerWith("PATCH", "/v1/vendor/modifier-items/{id}", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        Json *i = st->item(s(r.param(QStringLiteral("id"))));
        if (!i) return notFound();
        const Json b = bodyOf(r);
        if (b.contains("name") && lenient::textOr(b, "name").toStdString().empty())
            return invalid("name", QStringLiteral("نام گزینه الزامی است."));
        // The group id is not among these keys, so an item cannot be moved to another group by
        // this route.
        for (const char *k : {"name", "description", "price_adjustment", "sort_order", "is_active", "show_on_tv"})
            if (b.contains(k)) (*i)[k] = b[k];
        (*i)["updated_at"] = s(c->now().toString(Qt::ISODate));
        return StandInCloud::ok(st->itemOut(*i));
    });
    f.answerWith("DELETE", "/v1/vendor/modifier-items/{id}", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        const std::string id = s(r.param(QStringLiteral("id")));
        if (!st->item(id)) return notFound();
        std::erase_if(st->items, [&](const Json &i) { return lenient::textOr(i, "id").toStdString() == id; });
        // Checking the parent side is enough, because the child of a link is always a group: the
        // route that adds links refuses anything else.
        std::erase_if(st->links, [&](const Json &l) { return lenient::textOr(l, "parent_id").toStdString() == id; });
        st->formulas.erase(id);
        return StandInCloud::ok(nullptr, QStringLiteral("گزینه حذف شد."));
    });

    // ---- child-group links: the parent is a group or an item ----
    auto parentKnown = [st](const std::string &id) { return st->group(id) || st->item(id); };
    f.answerWith("GET", "/v1/vendor/modifier-groups/{id}/child-groups", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        const std::string parent = s(r.param(QStringLiteral("id")));
        if (!parentKnown(parent)) return notFound();
        std::set<std::string> seen;
        return StandInCloud::ok(st->childGroupsOf(parent, 0, seen));
    });
    f.answerWith("POST", "/v1/vendor/modifier-groups/{id}/child-groups", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        const std::string parent = s(r.param(QStringLiteral("id")));
        if (!parentKnown(parent)) return notFound();
        const Json b = bodyOf(r);
        const std::string child = lenient::textOr(b, "child_modifier_group_id").toStdString();
        // The child must be a group, although the parent may also be an item.
        if (child.empty() || !st->group(child))
            return invalid("child_modifier_group_id",
                           QStringLiteral("گروه انتخاب‌شده یافت نشد."));
        // Stops a group from being linked directly under itself. A longer loop, such as A under B
        // and B under A, is accepted, and the depth limit in groupOut() ends its expansion.
        if (child == parent)
            return invalid("child_modifier_group_id",
                           QStringLiteral("گروه نمی‌تواند زیرگروه خودش باشد."));
        for (const Json &l : st->links)
            if (lenient::textOr(l, "parent_id").toStdString() == parent &&
                lenient::textOr(l, "child_modifier_group_id").toStdString() == child)
                return invalid("child_modifier_group_id", QStringLiteral("این گروه قبلاً متصل شده است."));
        if (auto refusal = checkRules(b)) return *refusal;
        // Rules the body leaves out are not stored, so the child group's own values show through.
        // The cap is the exception: it is stored as null and then replaces the group's own cap
        // under this parent.
        Json l =
            Json::object({{"parent_id", parent}, {"child_modifier_group_id", child}, {"max_item_quantity", nullptr}});
        for (const char *k : kLinkKeys)
            if (b.contains(k)) l[k] = b[k];
        st->links.push_back(l);
        return StandInCloud::ok(nullptr, QStringLiteral("زیرگروه متصل شد."));
    });
    f.answerWith("PATCH", "/v1/vendor/modifier-groups/{id}/child-groups/{child}", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        const std::string parent = s(r.param(QStringLiteral("id"))), child = s(r.param(QStringLiteral("child")));
        const Json b = bodyOf(r);
        // Runs before the search, so bad rules are answered with 422 even when no such link
        // exists.
        if (auto refusal = checkRules(b)) return *refusal;
        for (Json &l : st->links)
            if (lenient::textOr(l, "parent_id").toStdString() == parent &&
                lenient::textOr(l, "child_modifier_group_id").toStdString() == child) {
                for (const char *k : kLinkKeys)
                    if (b.contains(k)) l[k] = b[k];
                // Like a group's update, a missing cap clears the stored one, while the other
                // missing rules keep their values.
                if (!b.contains("max_item_quantity")) l["max_item_quantity"] = nullptr;
                return StandInCloud::ok(nullptr);
            }
        return notFound();
    });
    f.answerWith("DELETE", "/v1/vendor/modifier-groups/{id}/child-groups/{child}", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        const std::string parent = s(r.param(QStringLiteral("id"))), child = s(r.param(QStringLiteral("child")));
        // The size before and after tells whether a link was removed, so deleting the same link
        // twice answers not found the second time.
        const auto before = st->links.size();
        std::erase_if(st->links, [&](const Json &l) {
            return lenient::textOr(l, "parent_id").toStdString() == parent &&
                   lenient::textOr(l, "child_modifier_group_id").toStdString() == child;
        });
        return st->links.size() == before ? notFound() : StandInCloud::ok(nullptr);
    });

    // ---- per-branch overrides ----
    f.answerWith("PUT", "/v1/vendor/branches/{branch}/modifier-item-overrides/{item}", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        const std::string item = s(r.param(QStringLiteral("item")));
        if (!st->item(item)) return notFound();
        const Json b = bodyOf(r);
        // Replaces the whole override: leaving out is_available means available again, and leaving
        // out price_override drops the branch price. The branch id is taken as given, without a
        // lookup.
        Json o = Json::object({{"branch_id", s(r.param(QStringLiteral("branch")))},
                               {"modifier_item_id", item},
                               {"is_available", b.value("is_available", true)},
                               {"price_override", b.contains("price_override") ? b["price_override"] : Json(nullptr)}});
        st->itemOverrides[s(r.param(QStringLiteral("branch"))) + "|" + item] = o;
        return StandInCloud::ok(o);
    });
    f.answerWith("GET", "/v1/vendor/modifier-items/{id}/branch-overrides", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        const std::string item = s(r.param(QStringLiteral("id")));
        Json list = Json::array();
        // The keys begin with the branch, so finding one item's overrides means going through the
        // whole object. An unknown item gives an empty list, not an error.
        for (const auto &[key, o] : st->itemOverrides.items())
            if (lenient::textOr(o, "modifier_item_id").toStdString() == item) list.push_back(o);
        return StandInCloud::ok(list);
    });
    f.answerWith("PUT", "/v1/vendor/branches/{branch}/modifier-group-overrides/{group}", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        const std::string group = s(r.param(QStringLiteral("group")));
        if (!st->group(group)) return notFound();
        const Json b = bodyOf(r);
        // Stores availability alone. standInModifierGroupsFor() then leaves out the whole group
        // for that branch when it is false.
        Json o = Json::object({{"branch_id", s(r.param(QStringLiteral("branch")))},
                               {"modifier_group_id", group},
                               {"is_available", b.value("is_available", true)}});
        st->groupOverrides[s(r.param(QStringLiteral("branch"))) + "|" + group] = o;
        return StandInCloud::ok(o);
    });

    // ---- a modifier item's formula ----
    f.answerWith("GET", "/v1/vendor/modifier-items/{id}/formula", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        const std::string id = s(r.param(QStringLiteral("id")));
        // No formula is a normal state and is answered with null data. The item itself is not
        // looked up, so an unknown id gets the same answer.
        return st->formulas.contains(id) ? StandInCloud::ok(st->formulas[id]) : StandInCloud::ok(nullptr);
    });
    f.answerWith("PUT", "/v1/vendor/modifier-items/{id}/formula", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        const std::string id = s(r.param(QStringLiteral("id")));
        if (!st->item(id)) return notFound();
        const Json b = bodyOf(r);
        Json lines = Json::array();
        // Each line is rebuilt from the id and quantity, and the ingredient's details are looked
        // up here, not taken from the body. A line whose ingredient is unknown is kept, but
        // without the "ingredient" field.
        for (const Json &l : b.value("ingredients", Json::array())) {
            Json line = Json::object({{"ingredient_id", l.value("ingredient_id", Json(nullptr))},
                                      {"quantity", l.value("quantity", Json(0))}});
            if (auto known =
                    standInIngredient(*c, QString::fromStdString(lenient::textOr(l, "ingredient_id").toStdString())))
                line["ingredient"] = *known;
            else if (lenient::textOr(l, "ingredient_id").toStdString() == "ing-coffee")
                line["ingredient"] = ModifierStore::coffeeBeans();
            lines.push_back(line);
        }
        // Replaces the earlier formula as a whole. The id is derived from the item, which has at
        // most one formula, so saving again does not create a second.
        Json formula = Json::object({{"id", "mf-" + id},
                                     {"vendor_id", s(standin::kVendorId)},
                                     {"modifier_item_id", id},
                                     {"formula_type", b.value("formula_type", std::string("recipe"))},
                                     {"notes", b.value("notes", Json(nullptr))},
                                     {"is_active", b.value("is_active", true)},
                                     {"ingredients", lines}});
        st->formulas[id] = formula;
        return StandInCloud::ok(formula);
    });
    f.answerWith("DELETE", "/v1/vendor/modifier-items/{id}/formula", [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        // Erasing a key that is not there does nothing, so the request succeeds whether or not a
        // formula existed.
        st->formulas.erase(s(r.param(QStringLiteral("id"))));
        return StandInCloud::ok(nullptr);
    });
}

} // namespace qiro::testkit
