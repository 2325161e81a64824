/*
 * Converts the inventory's JSON into records and back, and derives the costs and labels shown for
 * them. The readers go through the lenient helpers, which fill in defaults for absent members and
 * refuse wrong kinds with `kRefuse`. Some reads drop their result: they are there so that a member
 * of the wrong kind still fails the record although no field keeps it. Nested records are read by
 * their own `fromJson`, so a bad ingredient can fail the transfer or formula around it. Writers
 * cover the records that are sent or stored, and they carry fewer members than the readers take.
 */
#include "features/inventory/data/inventory_models.h"

#include "common/json/lenient.h"
#include "common/json/lenient_lists.h"

#include <cmath>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::inventory {

namespace cj = common::json;

namespace {

// A member of the wrong kind fails the record.
constexpr lenient::Refuse kRefuse = lenient::refuseAsJsonError;

// Names the key, the kind found and the kind expected, for a member that is checked by hand
// instead of through a lenient helper.
[[noreturn]] void invTypeError(const Json &value, const char *key, const char *expected) {
    throw cj::JsonError(std::string("type error: key \"") + key + "\" holds " + cj::typeName(value) + ", expected " +
                        expected);
}

// Keeps the key in the output with an explicit null, where the other optional members are simply
// left out.
Json textOrNull(const OptText &t) { return t ? Json(t->toStdString()) : Json(nullptr); }

// Falls back to the same word as `Ingredient::displayUnit`, so rows without a unit read alike
// across the inventory.
QString unitOr(const Json &obj) {
    const OptText unit = lenient::text(obj, "unit", kRefuse);
    return unit ? *unit : QStringLiteral("واحد");
}

} // namespace

UnitScale UnitScale::fromJson(const Json &json) {
    UnitScale s;
    s.id = lenient::textOr(json, "id", {}, kRefuse);
    s.unitCategoryId = lenient::textOr(json, "unit_category_id", {}, kRefuse);
    s.name = lenient::textOr(json, "name", {}, kRefuse);
    s.symbol = lenient::textOr(json, "symbol", {}, kRefuse);
    // A scale without a multiplier counts as 1, which leaves quantities unchanged when they are
    // multiplied by it; 0 would wipe them out.
    s.multiplier = lenient::numberOr(json, "multiplier", 1, lenient::NumericText::accepted);
    s.isBase = lenient::flagOr(json, "is_base", false, kRefuse);
    s.isVariable = lenient::flagOr(json, "is_variable", false, kRefuse);
    return s;
}

Json UnitScale::toJson() const {
    Json j = Json::object();
    j["id"] = id.toStdString();
    j["unit_category_id"] = unitCategoryId.toStdString();
    j["name"] = name.toStdString();
    j["symbol"] = symbol.toStdString();
    j["multiplier"] = multiplier;
    j["is_base"] = isBase;
    j["is_variable"] = isVariable;
    return j;
}

UnitCategory UnitCategory::fromJson(const Json &json) {
    UnitCategory c;
    c.id = lenient::textOr(json, "id", {}, kRefuse);
    c.name = lenient::textOr(json, "name", {}, kRefuse);
    c.scales = lenient::listOf<UnitScale>(json, "scales", lenient::Rows::refuseBad, kRefuse);
    // The category's own "base_scale" wins. The search below runs when there is none, and its
    // break keeps the first flagged scale if several are flagged.
    c.baseScale = lenient::nested<UnitScale>(json, "base_scale");
    if (!c.baseScale)
        for (const UnitScale &s : c.scales)
            if (s.isBase) {
                // Stores a copy, so later changes to `scales` do not reach `baseScale`.
                c.baseScale = s;
                break;
            }
    return c;
}

Json UnitCategory::toJson() const {
    Json j = Json::object();
    j["id"] = id.toStdString();
    j["name"] = name.toStdString();
    Json list = Json::array();
    for (const UnitScale &s : scales)
        list.push_back(s.toJson());
    j["scales"] = list;
    // Also written when it was found through the flag, so a category read back gets the same base
    // scale directly.
    if (baseScale) j["base_scale"] = baseScale->toJson();
    return j;
}

PlaceRef PlaceRef::fromJson(const Json &json) {
    PlaceRef p;
    p.id = lenient::textOr(json, "id", {}, kRefuse);
    p.name = lenient::textOr(json, "name", {}, kRefuse);
    return p;
}

Ingredient Ingredient::fromJson(const Json &json) {
    Ingredient i;
    i.id = lenient::textOr(json, "id", {}, kRefuse);
    i.vendorId = lenient::textOr(json, "vendor_id", {}, kRefuse);
    i.venueId = lenient::text(json, "venue_id", kRefuse);
    i.name = lenient::textOr(json, "name", {}, kRefuse);
    i.description = lenient::text(json, "description", kRefuse);
    // The id stays optional next to the nested category, because an answer may carry either one
    // without the other.
    i.unitCategoryId = lenient::text(json, "unit_category_id", kRefuse);
    i.unitCategory = lenient::nested<UnitCategory>(json, "unit_category");
    i.unitPrice = lenient::number(json, "unit_price", lenient::NumericText::accepted);
    i.isInfinite = lenient::flagOr(json, "is_infinite", false, kRefuse);
    // An ingredient counts as active unless the cloud says otherwise, while the infinite flag
    // above has to be set explicitly.
    i.isActive = lenient::flagOr(json, "is_active", true, kRefuse);
    i.imageUrl = lenient::text(json, "image_url", kRefuse);
    i.thumbnailUrl = lenient::text(json, "thumbnail_url", kRefuse);
    i.venue = lenient::nested<PlaceRef>(json, "venue");
    // Keeps an absent list apart from an empty one. `toWireJson` relies on this: an absent list
    // writes no key, an empty one writes an empty array.
    i.branchInventories =
        lenient::optionalListOf<BranchInventory>(json, "branch_inventories", lenient::Rows::refuseBad, kRefuse,
                                                 [](const Json &j) { return BranchInventory::fromJson(j); });
    i.createdAt = lenient::text(json, "created_at", kRefuse);
    i.updatedAt = lenient::text(json, "updated_at", kRefuse);
    return i;
}

// Leaves out the nested category, venue, branch rows and timestamps. Venue and description are
// written as null when none, whereas category id, price and pictures lose their key.
Json Ingredient::toJson() const {
    Json j = Json::object();
    j["id"] = id.toStdString();
    j["vendor_id"] = vendorId.toStdString();
    j["venue_id"] = textOrNull(venueId);
    j["name"] = name.toStdString();
    j["description"] = textOrNull(description);
    if (unitCategoryId) j["unit_category_id"] = unitCategoryId->toStdString();
    if (unitPrice) j["unit_price"] = *unitPrice;
    j["is_infinite"] = isInfinite;
    j["is_active"] = isActive;
    if (imageUrl) j["image_url"] = imageUrl->toStdString();
    if (thumbnailUrl) j["thumbnail_url"] = thumbnailUrl->toStdString();
    return j;
}

// The flat form plus the nested category and branch rows, so that `fromJson` on the result
// restores what unit and price displays need. The venue and the timestamps are still not part of
// it.
Json Ingredient::toWireJson() const {
    Json j = toJson();
    if (unitCategory) j["unit_category"] = unitCategory->toJson();
    if (branchInventories) {
        Json rows = Json::array();
        for (const BranchInventory &b : *branchInventories) {
            // A row keeps just its branch, quantity and price; read back, it has an empty id and
            // no nested ingredient.
            Json row = Json::object({{"branch_id", b.branchId.toStdString()}, {"quantity_on_hand", b.quantityOnHand}});
            row["unit_price"] = b.unitPrice ? Json(*b.unitPrice) : Json(nullptr);
            rows.push_back(row);
        }
        j["branch_inventories"] = rows;
    }
    return j;
}

// Tries the base scale's name, then its symbol, then those of the first flagged scale, and at last
// the general word. Texts are trimmed first, so a base scale named " " with the symbol "kg" gives
// "kg".
QString Ingredient::displayUnit() const {
    const QString unit = QStringLiteral("واحد");
    if (!unitCategory) return unit;
    if (unitCategory->baseScale) {
        if (const QString n = unitCategory->baseScale->name.trimmed(); !n.isEmpty()) return n;
        if (const QString s = unitCategory->baseScale->symbol.trimmed(); !s.isEmpty()) return s;
    }
    if (unitCategory->scales.empty()) return unit;
    // Still needed after the base scale was tried: "base_scale" may come with a blank name and
    // symbol while the flagged entry in the list has them.
    for (const UnitScale &s : unitCategory->scales)
        if (s.isBase) {
            if (const QString n = s.name.trimmed(); !n.isEmpty()) return n;
            if (const QString sym = s.symbol.trimmed(); !sym.isEmpty()) return sym;
            // Stops at the first flagged scale even when it is blank; a later flagged one is not
            // tried.
            break;
        }
    return unit;
}

BranchInventory BranchInventory::fromJson(const Json &json) {
    BranchInventory b;
    b.id = lenient::textOr(json, "id", {}, kRefuse);
    b.branchId = lenient::textOr(json, "branch_id", {}, kRefuse);
    b.quantityOnHand = lenient::numberOr(json, "quantity_on_hand", 0, lenient::NumericText::accepted);
    b.unitPrice = lenient::number(json, "unit_price", lenient::NumericText::accepted);
    // Not kept as a field, but read here because the derived flag below depends on it.
    const bool hasTransfers = lenient::flagOr(json, "has_transfers", false, kRefuse);
    // These three are read for their kind alone; a wrong one fails the row.
    lenient::textOr(json, "ingredient_id", {}, kRefuse);
    lenient::text(json, "price_updated_at", kRefuse);
    lenient::text(json, "cost_source", kRefuse);
    // The cloud's own flag wins. Without it, a row counts as price-only when it has a price, no
    // stock and no transfers: price 5000 with quantity 0 gives true, the same price with quantity
    // 3 gives false.
    if (lenient::member(json, "is_initial_price_only"))
        b.isInitialPriceOnly = lenient::flagOr(json, "is_initial_price_only", false, kRefuse);
    else
        b.isInitialPriceOnly = !hasTransfers && b.unitPrice.has_value() && b.quantityOnHand == 0;
    // Held through a shared pointer because an ingredient itself lists `BranchInventory` rows, and
    // the two types cannot contain each other by value. Copies of the row share this one constant
    // ingredient.
    if (auto i = lenient::nested<Ingredient>(json, "ingredient")) b.ingredient = std::make_shared<const Ingredient>(*i);
    b.createdAt = lenient::text(json, "created_at", kRefuse);
    b.updatedAt = lenient::text(json, "updated_at", kRefuse);
    return b;
}

// `ownerKey` names the member that holds the parent formula's id, which differs between foods and
// modifiers. It is checked at the end and not kept.
FormulaLine FormulaLine::fromJson(const Json &json, const char *ownerKey) {
    FormulaLine l;
    l.id = lenient::textOr(json, "id", {}, kRefuse);
    l.ingredientId = lenient::textOr(json, "ingredient_id", {}, kRefuse);
    l.quantity = lenient::numberOr(json, "quantity", 0, lenient::NumericText::accepted);
    l.ingredient = lenient::nested<Ingredient>(json, "ingredient");
    l.createdAt = lenient::text(json, "created_at", kRefuse);
    l.updatedAt = lenient::text(json, "updated_at", kRefuse);
    lenient::textOr(json, ownerKey, {}, kRefuse);
    return l;
}

// The wire form of a line; its own id, the nested ingredient and the timestamps are dropped.
Json FormulaLine::toJson() const {
    return Json::object({{"ingredient_id", ingredientId.toStdString()}, {"quantity", quantity}});
}

namespace {
// Shared by both kinds of formula. `ownerKey` is the key of the food or modifier item,
// `lineOwnerKey` the one its lines use for the formula; both serve the kind check and leave no
// trace in the result.
Formula readFormula(const Json &json, const char *ownerKey, const char *lineOwnerKey) {
    Formula f;
    f.id = lenient::textOr(json, "id", {}, kRefuse);
    f.vendorId = lenient::textOr(json, "vendor_id", {}, kRefuse);
    f.formulaType = lenient::text(json, "formula_type", kRefuse).value_or(QStringLiteral("recipe"));
    f.notes = lenient::text(json, "notes", kRefuse);
    f.isActive = lenient::flagOr(json, "is_active", true, kRefuse);
    // An absent list becomes an empty recipe, so callers never have to tell the two apart. A line
    // that cannot be read fails the whole formula instead of silently shortening the recipe.
    f.ingredients = lenient::optionalListOf<FormulaLine>(
                        json, "ingredients", lenient::Rows::refuseBad, kRefuse,
                        [lineOwnerKey](const Json &j) { return FormulaLine::fromJson(j, lineOwnerKey); })
                        .value_or(std::vector<FormulaLine>{});
    f.createdAt = lenient::text(json, "created_at", kRefuse);
    f.updatedAt = lenient::text(json, "updated_at", kRefuse);
    lenient::textOr(json, ownerKey, {}, kRefuse);
    return f;
}
} // namespace

// The key pairs belong together: the first names the owner, the second is what the lines call
// their formula.
Formula Formula::fromFoodJson(const Json &json) { return readFormula(json, "food_id", "food_formula_id"); }
Formula Formula::fromModifierJson(const Json &json) {
    return readFormula(json, "modifier_item_id", "modifier_formula_id");
}

// Writes no ids, so the owner has to be named elsewhere, as the API does in its path.
Json Formula::toJson() const {
    Json j = Json::object();
    j["notes"] = textOrNull(notes);
    j["formula_type"] = formulaType.toStdString();
    j["is_active"] = isActive;
    Json lines = Json::array();
    for (const FormulaLine &l : ingredients)
        lines.push_back(l.toJson());
    j["ingredients"] = lines;
    return j;
}

InventoryTransferItem InventoryTransferItem::fromJson(const Json &json) {
    InventoryTransferItem t;
    t.id = lenient::textOr(json, "id", {}, kRefuse);
    t.scaleName = lenient::text(json, "scale_name", kRefuse);
    t.scaleQuantity = lenient::number(json, "scale_quantity", lenient::NumericText::accepted);
    t.quantity = lenient::numberOr(json, "quantity", 0, lenient::NumericText::accepted);
    t.unitCost = lenient::number(json, "unit_cost", lenient::NumericText::accepted);
    t.ingredient = lenient::nested<Ingredient>(json, "ingredient");
    t.createdAt = lenient::text(json, "created_at", kRefuse);
    t.updatedAt = lenient::text(json, "updated_at", kRefuse);
    // The parent id may come under either key. The second is checked just when the first is
    // absent.
    if (lenient::member(json, "transfer_id"))
        lenient::textOr(json, "transfer_id", {}, kRefuse);
    else
        lenient::textOr(json, "shipment_id", {}, kRefuse);
    lenient::textOr(json, "ingredient_id", {}, kRefuse);
    lenient::text(json, "unit_scale_id", kRefuse);
    // Parsed in full and dropped: the item keeps the scale's name and quantity from its own
    // members.
    lenient::nested<UnitScale>(json, "unit_scale");
    return t;
}

InventoryTransfer InventoryTransfer::fromJson(const Json &json) {
    InventoryTransfer t;
    t.id = lenient::textOr(json, "id", {}, kRefuse);
    t.vendorId = lenient::textOr(json, "vendor_id", {}, kRefuse);
    // A document without a type counts as goods coming in.
    t.type = lenient::text(json, "type", kRefuse).value_or(QStringLiteral("inbound"));
    t.destinationTitle = lenient::text(json, "destination_title", kRefuse);
    t.destinationBranch = lenient::nested<PlaceRef>(json, "destination_branch");
    t.branch = lenient::nested<PlaceRef>(json, "branch");
    t.notes = lenient::text(json, "notes", kRefuse);
    t.transferredAt = lenient::text(json, "transferred_at", kRefuse);
    if (!t.transferredAt) t.transferredAt = lenient::text(json, "received_at", kRefuse);
    t.items = lenient::listOf<InventoryTransferItem>(json, "items", lenient::Rows::refuseBad, kRefuse);
    t.createdAt = lenient::text(json, "created_at", kRefuse);
    t.updatedAt = lenient::text(json, "updated_at", kRefuse);
    lenient::textOr(json, "branch_id", {}, kRefuse);
    lenient::text(json, "destination_branch_id", kRefuse);
    return t;
}

// Multiplies by `quantity`, not by `scaleQuantity`, so the unit cost has to refer to the same unit
// as `quantity`. Items without a cost add nothing: 3 at 5000 plus 2 without a cost gives 15000.
double InventoryTransfer::totalCost() const {
    double total = 0;
    for (const InventoryTransferItem &i : items)
        if (i.unitCost) total += *i.unitCost * i.quantity;
    return total;
}

// Asks for a cost above 0 on some item, so a document priced at 0 throughout counts as having
// none, just like one without prices.
bool InventoryTransfer::hasCost() const {
    for (const InventoryTransferItem &i : items)
        if (i.unitCost && *i.unitCost > 0) return true;
    return false;
}

QString InventoryTransfer::routeDisplay() const {
    const QString arrow = QStringLiteral(" ➔ ");
    if (isTransfer()) {
        const QString source = branch ? branch->name : QStringLiteral("شعبه مبدأ");
        QString destination = QStringLiteral("شعبه مقصد");
        // The branch is preferred over the free title; the general wording remains when neither is
        // known.
        if (destinationBranch)
            destination = destinationBranch->name;
        else if (destinationTitle)
            destination = *destinationTitle;
        return source + arrow + destination;
    }
    // A dispatch goes to a place named by its title, so `destinationBranch` is not looked at here.
    if (isDispatch())
        return (branch ? branch->name : QStringLiteral("انبار")) + arrow +
               destinationTitle.value_or(QStringLiteral("آشپزخانه/بخش مصرف"));
    if (isWaste()) return QStringLiteral("ثبت ضایعات انبار");
    // What is no transfer, dispatch or waste ends up here, whatever its type text says.
    return QStringLiteral("ورود بار به انبار");
}

InventoryTransaction InventoryTransaction::fromJson(const Json &json) {
    InventoryTransaction t;
    t.id = lenient::textOr(json, "id", {}, kRefuse);
    t.scaleName = lenient::text(json, "scale_name", kRefuse);
    t.scaleQuantity = lenient::number(json, "scale_quantity", lenient::NumericText::accepted);
    t.type = lenient::textOr(json, "type", {}, kRefuse);
    t.quantityDelta = lenient::numberOr(json, "quantity_delta", 0, lenient::NumericText::accepted);
    t.quantityBefore = lenient::numberOr(json, "quantity_before", 0, lenient::NumericText::accepted);
    t.quantityAfter = lenient::numberOr(json, "quantity_after", 0, lenient::NumericText::accepted);
    t.unitPriceSnapshot = lenient::number(json, "unit_price_snapshot", lenient::NumericText::accepted);
    t.referenceType = lenient::text(json, "reference_type", kRefuse);
    t.referenceId = lenient::text(json, "reference_id", kRefuse);
    // An explicit flag wins, even when false. Without one, the reference or the type decides:
    // "price_update" as reference makes it a price setup whatever the type is.
    if (lenient::member(json, "is_price_setup"))
        t.isPriceSetup = lenient::flagOr(json, "is_price_setup", false, kRefuse);
    else
        t.isPriceSetup = t.referenceType == QLatin1String("initial_setup") ||
                         t.referenceType == QLatin1String("price_update") || t.type == QLatin1String("price_setup");
    t.notes = lenient::text(json, "notes", kRefuse);
    t.ingredient = lenient::nested<Ingredient>(json, "ingredient");
    t.createdAt = lenient::text(json, "created_at", kRefuse);
    lenient::flagOr(json, "is_transfer", false, kRefuse);
    lenient::textOr(json, "branch_id", {}, kRefuse);
    lenient::textOr(json, "ingredient_id", {}, kRefuse);
    lenient::text(json, "unit_scale_id", kRefuse);
    lenient::nested<UnitScale>(json, "unit_scale");
    return t;
}

// The reference is tested again because `isPriceSetup` may have been sent as false for an
// "initial_setup" entry, which still counts here.
bool InventoryTransaction::isInitialPriceSetup() const {
    return referenceType == QLatin1String("initial_setup") || isPriceSetup;
}

// Stock coming in is worth its amount times the price at that time: 5 at 2000 gives 10000. A price
// setup that adds no stock reports the price itself, 2000, since multiplying by a delta of 0 would
// show nothing.
double InventoryTransaction::enteredCost() const {
    if (quantityDelta > 0 && unitPriceSnapshot) return quantityDelta * *unitPriceSnapshot;
    if (isInitialPriceSetup() && unitPriceSnapshot) return *unitPriceSnapshot;
    return 0;
}

double InventoryTransaction::exitedCost() const {
    // The delta is negative here, so its absolute value keeps the cost positive: -3 at 2000 gives
    // 6000.
    if (quantityDelta < 0 && unitPriceSnapshot) return std::fabs(quantityDelta) * *unitPriceSnapshot;
    return 0;
}

InventoryKpiSummary InventoryKpiSummary::fromJson(const Json &json) {
    InventoryKpiSummary s;
    s.totalInventoryValue = lenient::numberOr(json, "total_inventory_value", 0, lenient::NumericText::accepted);
    s.totalItemsCount = lenient::truncatedOr<int>(json, "total_items_count", 0, kRefuse);
    s.inStockItemsCount = lenient::truncatedOr<int>(json, "in_stock_items_count", 0, kRefuse);
    s.outOfStockItemsCount = lenient::truncatedOr<int>(json, "out_of_stock_items_count", 0, kRefuse);
    s.deficitItemsCount = lenient::truncatedOr<int>(json, "deficit_items_count", 0, kRefuse);
    s.periodConsumptionValue = lenient::numberOr(json, "period_consumption_value", 0, lenient::NumericText::accepted);
    s.periodWasteValue = lenient::numberOr(json, "period_waste_value", 0, lenient::NumericText::accepted);
    s.wasteToConsumptionRatio =
        lenient::numberOr(json, "waste_to_consumption_ratio", 0, lenient::NumericText::accepted);
    s.dateFrom = lenient::text(json, "date_from", kRefuse);
    s.dateTo = lenient::text(json, "date_to", kRefuse);
    return s;
}

InventoryTrendPoint InventoryTrendPoint::fromJson(const Json &json) {
    // Filled by position, so the order has to follow the struct's fields. Swapping the two numbers
    // would still compile and exchange consumption with waste.
    return {lenient::textOr(json, "date", {}, kRefuse),
            lenient::numberOr(json, "consumption_value", 0, lenient::NumericText::accepted),
            lenient::numberOr(json, "waste_value", 0, lenient::NumericText::accepted)};
}

InventorySlowMovingItem InventorySlowMovingItem::fromJson(const Json &json) {
    // Checked but not kept; the item is shown by its name and unit.
    lenient::textOr(json, "ingredient_id", {}, kRefuse);
    return {lenient::textOr(json, "name", {}, kRefuse), unitOr(json),
            lenient::numberOr(json, "quantity_on_hand", 0, lenient::NumericText::accepted),
            lenient::numberOr(json, "total_value", 0, lenient::NumericText::accepted)};
}

InventoryVelocityItem InventoryVelocityItem::fromJson(const Json &json) {
    lenient::textOr(json, "ingredient_id", {}, kRefuse);
    // Here too the values follow the field order, with quantity before cost and the count last.
    return {lenient::textOr(json, "name", {}, kRefuse), unitOr(json),
            lenient::numberOr(json, "quantity", 0, lenient::NumericText::accepted),
            lenient::numberOr(json, "total_cost", 0, lenient::NumericText::accepted),
            lenient::truncatedOr<int>(json, "tx_count", 0, kRefuse)};
}

InventoryValuableItem InventoryValuableItem::fromJson(const Json &json) {
    lenient::textOr(json, "ingredient_id", {}, kRefuse);
    return {lenient::textOr(json, "name", {}, kRefuse), unitOr(json),
            lenient::numberOr(json, "quantity_on_hand", 0, lenient::NumericText::accepted),
            lenient::numberOr(json, "total_value", 0, lenient::NumericText::accepted),
            lenient::numberOr(json, "share_percentage", 0, lenient::NumericText::accepted)};
}

InventoryAnalytics InventoryAnalytics::fromJson(const Json &json) {
    InventoryAnalytics a;
    // Without a summary the default one stays. One of the wrong kind throws here, before its
    // reader sees it.
    if (const Json *s = lenient::member(json, "summary")) {
        if (!s->is_object()) invTypeError(*s, "summary", "object");
        a.summary = InventoryKpiSummary::fromJson(*s);
    }
    a.topValuableItems =
        lenient::listOf<InventoryValuableItem>(json, "top_valuable_items", lenient::Rows::refuseBad, kRefuse);
    a.fastMovingItems =
        lenient::listOf<InventoryVelocityItem>(json, "fast_moving_items", lenient::Rows::refuseBad, kRefuse);
    a.slowMovingItems =
        lenient::listOf<InventorySlowMovingItem>(json, "slow_moving_items", lenient::Rows::refuseBad, kRefuse);
    a.trends = lenient::listOf<InventoryTrendPoint>(json, "trends", lenient::Rows::refuseBad, kRefuse);
    return a;
}

// Fixed notation with at most six decimals and no trailing zeros: 2.5 goes from "2.500000" to
// "2.5". An infinite or undefined value shows as "0".
QString quantityText(double value) {
    if (!std::isfinite(value)) return QStringLiteral("0");
    QString s = QString::number(value, 'f', 6);
    // Zeros are cut just behind a decimal point, so those of a whole number like 100 stay. The
    // point itself goes last: "3.000000" becomes "3." and then "3".
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.')) s.chop(1);
    }
    // A tiny negative such as -0.0000001 rounds to "-0.000000" and is cut to "-0"; the sign is
    // dropped here.
    if (s == QLatin1String("-0")) s = QStringLiteral("0");
    return s;
}

} // namespace qiro::app::inventory
