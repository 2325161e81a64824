#include "features/modifiers/data/modifier_models.h"

#include "common/json/lenient.h"
#include "common/json/lenient_lists.h"

#include <QLocale>

#include <algorithm>
#include <stdexcept>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::modifiers {

namespace {

[[noreturn]] void refused(std::string_view key, std::string_view problem) {
    throw std::runtime_error("modifier record: \"" + std::string(key) + "\" " + std::string(problem));
}

[[noreturn]] void wrongType(std::string_view key, std::string_view expected) {
    refused(key, "is not " + std::string(expected));
}

// For lists: a member that is no list, or one holding an element that is no
// object, fails the record in the words it always used.
[[noreturn]] void refusedList(std::string_view key, std::string_view problem) {
    refused(key, problem == "has an element that is not an object" ? "is not a list of objects" : problem);
}

constexpr lenient::Rows kObjectsOnly = lenient::Rows::refuseBad;

Json optOut(const std::optional<QString> &v) { return v ? Json(v->toStdString()) : Json(nullptr); }

} // namespace

Ingredient Ingredient::fromJson(const Json &json) {
    Ingredient i;
    if (!json.is_object()) return i;
    i.raw = json;
    i.id = lenient::textOr(json, "id", {}, refused);
    i.name = lenient::textOr(json, "name", {}, refused);
    for (const char *key : {"picture", "image_url", "image"})
        if (json.contains(key) && json[key].is_string() && !json[key].get<std::string>().empty()) {
            i.picture = QString::fromStdString(json[key].get<std::string>());
            break;
        }
    if (json.contains("branch_inventories") && json["branch_inventories"].is_array())
        for (const Json &row : json["branch_inventories"]) {
            if (!row.is_object()) continue;
            BranchRow r;
            if (row.contains("branch_id") && row["branch_id"].is_string())
                r.branchId = QString::fromStdString(row["branch_id"].get<std::string>());
            if (row.contains("unit_price") && row["unit_price"].is_number())
                r.unitPrice = row["unit_price"].get<double>();
            else if (row.contains("unit_price") && row["unit_price"].is_string()) {
                bool ok = false;
                const double d = QString::fromStdString(row["unit_price"].get<std::string>()).toDouble(&ok);
                if (ok) r.unitPrice = d;
            }
            i.branchInventories.push_back(r);
        }
    return i;
}

QString Ingredient::displayUnit() const {
    auto textAt = [](const Json &o, const char *key) {
        return o.is_object() && o.contains(key) && o[key].is_string()
                   ? QString::fromStdString(o[key].get<std::string>())
                   : QString();
    };
    const Json category = raw.is_object() && raw.contains("unit_category") ? raw["unit_category"] : Json();
    if (category.is_object()) {
        const Json base = category.contains("base_scale") ? category["base_scale"] : Json();
        if (!textAt(base, "name").isEmpty()) return textAt(base, "name");
        if (!textAt(base, "symbol").isEmpty()) return textAt(base, "symbol");
    }
    if (!textAt(raw, "symbol").isEmpty()) return textAt(raw, "symbol");
    if (category.is_object() && category.contains("scales") && category["scales"].is_array())
        for (const Json &scale : category["scales"]) {
            if (!textAt(scale, "name").isEmpty()) return textAt(scale, "name");
            if (!textAt(scale, "symbol").isEmpty()) return textAt(scale, "symbol");
        }
    return QStringLiteral("واحد");
}

UnitCategory UnitCategory::fromJson(const Json &json) {
    UnitCategory c;
    if (!json.is_object()) return c;
    c.id = lenient::textOr(json, "id", {}, refused);
    c.name = lenient::textOr(json, "name", {}, refused);
    return c;
}

ModifierFormula ModifierFormula::fromJson(const Json &json) {
    if (!json.is_object()) wrongType("formula", "an object");
    ModifierFormula f;
    f.id = lenient::textOr(json, "id", {}, refused);
    f.vendorId = lenient::textOr(json, "vendor_id", {}, refused);
    f.modifierItemId = lenient::text(json, "modifier_item_id", refused);
    f.formulaType = lenient::textOr(json, "formula_type", QStringLiteral("recipe"), refused);
    f.notes = lenient::text(json, "notes", refused);
    f.isActive = lenient::flagOr(json, "is_active", true, refused);
    f.ingredients = lenient::listOf<ModifierFormulaIngredient>(
        json, "ingredients", kObjectsOnly, refusedList, [](const Json &line) {
            ModifierFormulaIngredient l;
            l.ingredientId = lenient::textOr(line, "ingredient_id", {}, refused);
            if (lenient::present(line, "quantity")) {
                if (line["quantity"].is_number())
                    l.quantity = line["quantity"].get<double>();
                else if (line["quantity"].is_string())
                    l.quantity = QString::fromStdString(line["quantity"].get<std::string>()).toDouble();
                else
                    wrongType("quantity", "a number");
            }
            if (const Json *ingredient = lenient::object(line, "ingredient"))
                l.ingredient = Ingredient::fromJson(*ingredient);
            return l;
        });
    f.createdAt = lenient::text(json, "created_at", refused);
    f.updatedAt = lenient::text(json, "updated_at", refused);
    return f;
}

ModifierItem ModifierItem::fromJson(const Json &json) {
    if (!json.is_object()) wrongType("item", "an object");
    ModifierItem i;
    i.id = lenient::textOr(json, "id", {}, refused);
    i.vendorId = lenient::textOr(json, "vendor_id", {}, refused);
    i.modifierGroupId = lenient::text(json, "modifier_group_id", refused);
    i.venueId = lenient::text(json, "venue_id", refused);
    if (json.contains("formula") && json["formula"].is_object()) i.formula = ModifierFormula::fromJson(json["formula"]);
    i.name = lenient::textOr(json, "name", {}, refused);
    i.description = lenient::text(json, "description", refused);
    // As the cloud sent it: text as it is, a number without a needless fraction.
    i.priceAdjustment = lenient::textOrNumberOr(json, "price_adjustment", i.priceAdjustment);
    i.sortOrder = lenient::wholeOr<int>(json, "sort_order", 0, refused);
    i.isActive = lenient::flagOr(json, "is_active", true, refused);
    i.showOnTv = lenient::flagOr(json, "show_on_tv", true, refused);
    i.childModifierGroups = lenient::listOf<ModifierGroup>(json, "child_modifier_groups", kObjectsOnly, refusedList);
    i.createdAt = lenient::text(json, "created_at", refused);
    i.updatedAt = lenient::text(json, "updated_at", refused);
    return i;
}

Json ModifierItem::toJson() const {
    Json j = Json::object();
    j["id"] = id.toStdString();
    j["vendor_id"] = vendorId.toStdString();
    j["modifier_group_id"] = optOut(modifierGroupId);
    j["venue_id"] = optOut(venueId);
    j["name"] = name.toStdString();
    j["description"] = optOut(description);
    j["price_adjustment"] = priceAdjustment.toStdString();
    j["sort_order"] = sortOrder;
    j["is_active"] = isActive;
    j["show_on_tv"] = showOnTv;
    Json children = Json::array();
    for (const ModifierGroup &g : childModifierGroups)
        children.push_back(g.toJson());
    j["child_modifier_groups"] = children;
    j["created_at"] = optOut(createdAt);
    j["updated_at"] = optOut(updatedAt);
    return j;
}

double ModifierItem::price() const {
    bool ok = false;
    const double d = priceAdjustment.trimmed().toDouble(&ok);
    return ok ? d : 0.0;
}

ModifierGroup ModifierGroup::fromJson(const Json &json) {
    if (!json.is_object()) wrongType("group", "an object");
    ModifierGroup g;
    g.id = lenient::textOr(json, "id", {}, refused);
    g.vendorId = lenient::textOr(json, "vendor_id", {}, refused);
    g.venueId = lenient::text(json, "venue_id", refused);
    g.venueName = lenient::text(json, "venue_name", refused);
    if (!g.venueName && json.contains("venue") && json["venue"].is_object())
        g.venueName = lenient::text(json["venue"], "name", refused);
    g.name = lenient::textOr(json, "name", {}, refused);
    g.description = lenient::text(json, "description", refused);
    g.isRequired = lenient::flagOr(json, "is_required", false, refused);
    g.isStackable = lenient::flagOr(json, "is_stackable", false, refused);
    g.minSelections = lenient::wholeOr<int>(json, "min_selections", 0, refused);
    g.maxSelections = lenient::wholeOr<int>(json, "max_selections", 1, refused);
    g.maxItemQuantity = lenient::whole<int>(json, "max_item_quantity", refused);
    g.sortOrder = lenient::wholeOr<int>(json, "sort_order", 0, refused);
    g.isActive = lenient::flagOr(json, "is_active", true, refused);
    g.showOnTv = lenient::flagOr(json, "show_on_tv", false, refused);
    g.items = lenient::listOf<ModifierItem>(json, "items", kObjectsOnly, refusedList);
    // "child_groups" wins whenever it is present, even empty.
    auto children = lenient::optionalListOf<ModifierGroup>(json, "child_groups", kObjectsOnly, refusedList);
    if (!children)
        children = lenient::optionalListOf<ModifierGroup>(json, "child_modifier_groups", kObjectsOnly, refusedList);
    g.childGroups = std::move(children).value_or(std::vector<ModifierGroup>{});
    g.createdAt = lenient::text(json, "created_at", refused);
    g.updatedAt = lenient::text(json, "updated_at", refused);
    return g;
}

Json ModifierGroup::toJson() const {
    Json j = Json::object();
    j["id"] = id.toStdString();
    j["vendor_id"] = vendorId.toStdString();
    if (venueId) j["venue_id"] = venueId->toStdString();
    j["name"] = name.toStdString();
    j["description"] = optOut(description);
    j["is_required"] = isRequired;
    j["is_stackable"] = isStackable;
    j["min_selections"] = minSelections;
    j["max_selections"] = maxSelections;
    j["max_item_quantity"] = maxItemQuantity ? Json(*maxItemQuantity) : Json(nullptr);
    j["sort_order"] = sortOrder;
    j["is_active"] = isActive;
    j["show_on_tv"] = showOnTv;
    Json list = Json::array();
    for (const ModifierItem &i : items)
        list.push_back(i.toJson());
    j["items"] = list;
    Json children = Json::array();
    for (const ModifierGroup &g : childGroups)
        children.push_back(g.toJson());
    j["child_groups"] = children;
    j["created_at"] = optOut(createdAt);
    j["updated_at"] = optOut(updatedAt);
    return j;
}

ModifierGroup ModifierGroup::copyWith(std::vector<ModifierItem> newItems) const {
    ModifierGroup g = *this;
    g.items = std::move(newItems);
    return g;
}

void sortBySortOrder(QList<ModifierGroup> &groups) {
    std::stable_sort(groups.begin(), groups.end(),
                     [](const ModifierGroup &a, const ModifierGroup &b) { return a.sortOrder < b.sortOrder; });
}

void sortBySortOrder(std::vector<ModifierItem> &items) {
    std::stable_sort(items.begin(), items.end(),
                     [](const ModifierItem &a, const ModifierItem &b) { return a.sortOrder < b.sortOrder; });
}

QList<ModifierGroup> groupsOf(const Json &payload) {
    return lenient::listOfValue<ModifierGroup, QList<ModifierGroup>>(payload, "data", kObjectsOnly, refusedList);
}

QList<ModifierItem> itemsOf(const Json &payload) {
    return lenient::listOfValue<ModifierItem, QList<ModifierItem>>(payload, "data", kObjectsOnly, refusedList);
}

} // namespace qiro::app::modifiers
