#include "features/inventory/data/inventory_models.h"

#include <cmath>

namespace qiro::app::inventory {

namespace cj = common::json;

namespace {

const Json *invPresent(const Json &obj, const char *key) {
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return nullptr;
    return &*it;
}

[[noreturn]] void invTypeError(const Json &value, const char *key, const char *expected) {
    throw cj::JsonError(std::string("type error: key \"") + key + "\" holds " + cj::typeName(value) + ", expected " +
                        expected);
}

OptText invOptText(const Json &obj, const char *key) {
    const Json *v = invPresent(obj, key);
    if (!v) return std::nullopt;
    if (!v->is_string()) invTypeError(*v, key, "string");
    return QString::fromStdString(v->get<std::string>());
}

QString invText(const Json &obj, const char *key) { return invOptText(obj, key).value_or(QString()); }

OptNumber invOptNumber(const Json &obj, const char *key) {
    const Json *v = invPresent(obj, key);
    if (!v) return std::nullopt;
    if (v->is_number()) return v->get<double>();
    QString text = v->is_string() ? QString::fromStdString(v->get<std::string>()) : QString::fromStdString(v->dump());
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return d;
}

double invNumber(const Json &obj, const char *key, double fallback = 0) {
    return invOptNumber(obj, key).value_or(fallback);
}

int invCount(const Json &obj, const char *key) {
    const Json *v = invPresent(obj, key);
    if (!v) return 0;
    if (!v->is_number()) invTypeError(*v, key, "number");
    return static_cast<int>(std::trunc(v->get<double>()));
}

bool invFlag(const Json &obj, const char *key, bool fallback) {
    const Json *v = invPresent(obj, key);
    if (!v) return fallback;
    if (!v->is_boolean()) invTypeError(*v, key, "boolean");
    return v->get<bool>();
}

template <class T>
std::optional<T> invNested(const Json &obj, const char *key) {
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_object()) return std::nullopt;
    return T::fromJson(*it);
}

template <class T, class Read>
std::optional<std::vector<T>> invList(const Json &obj, const char *key, Read read) {
    const Json *v = invPresent(obj, key);
    if (!v) return std::nullopt;
    if (!v->is_array()) invTypeError(*v, key, "list");
    std::vector<T> out;
    out.reserve(v->size());
    for (const Json &element : *v) {
        if (!element.is_object()) invTypeError(element, key, "object elements");
        out.push_back(read(element));
    }
    return out;
}

template <class T>
std::vector<T> invListOf(const Json &obj, const char *key) {
    return invList<T>(obj, key, [](const Json &j) { return T::fromJson(j); }).value_or(std::vector<T>{});
}

Json textOrNull(const OptText &t) { return t ? Json(t->toStdString()) : Json(nullptr); }

QString unitOr(const Json &obj) {
    const OptText unit = invOptText(obj, "unit");
    return unit ? *unit : QStringLiteral("واحد");
}

} // namespace

UnitScale UnitScale::fromJson(const Json &json) {
    UnitScale s;
    s.id = invText(json, "id");
    s.unitCategoryId = invText(json, "unit_category_id");
    s.name = invText(json, "name");
    s.symbol = invText(json, "symbol");
    s.multiplier = invNumber(json, "multiplier", 1);
    s.isBase = invFlag(json, "is_base", false);
    s.isVariable = invFlag(json, "is_variable", false);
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
    c.id = invText(json, "id");
    c.name = invText(json, "name");
    c.scales = invListOf<UnitScale>(json, "scales");
    c.baseScale = invNested<UnitScale>(json, "base_scale");
    if (!c.baseScale)
        for (const UnitScale &s : c.scales)
            if (s.isBase) {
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
    if (baseScale) j["base_scale"] = baseScale->toJson();
    return j;
}

PlaceRef PlaceRef::fromJson(const Json &json) {
    PlaceRef p;
    p.id = invText(json, "id");
    p.name = invText(json, "name");
    return p;
}

Ingredient Ingredient::fromJson(const Json &json) {
    Ingredient i;
    i.id = invText(json, "id");
    i.vendorId = invText(json, "vendor_id");
    i.venueId = invOptText(json, "venue_id");
    i.name = invText(json, "name");
    i.description = invOptText(json, "description");
    i.unitCategoryId = invOptText(json, "unit_category_id");
    i.unitCategory = invNested<UnitCategory>(json, "unit_category");
    i.unitPrice = invOptNumber(json, "unit_price");
    i.isInfinite = invFlag(json, "is_infinite", false);
    i.isActive = invFlag(json, "is_active", true);
    i.imageUrl = invOptText(json, "image_url");
    i.thumbnailUrl = invOptText(json, "thumbnail_url");
    i.venue = invNested<PlaceRef>(json, "venue");
    i.branchInventories = invList<BranchInventory>(json, "branch_inventories",
                                                   [](const Json &j) { return BranchInventory::fromJson(j); });
    i.createdAt = invOptText(json, "created_at");
    i.updatedAt = invOptText(json, "updated_at");
    return i;
}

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

Json Ingredient::toWireJson() const {
    Json j = toJson();
    if (unitCategory) j["unit_category"] = unitCategory->toJson();
    if (branchInventories) {
        Json rows = Json::array();
        for (const BranchInventory &b : *branchInventories) {
            Json row = Json::object({{"branch_id", b.branchId.toStdString()}, {"quantity_on_hand", b.quantityOnHand}});
            row["unit_price"] = b.unitPrice ? Json(*b.unitPrice) : Json(nullptr);
            rows.push_back(row);
        }
        j["branch_inventories"] = rows;
    }
    return j;
}

QString Ingredient::displayUnit() const {
    const QString unit = QStringLiteral("واحد");
    if (!unitCategory) return unit;
    if (unitCategory->baseScale) {
        if (const QString n = unitCategory->baseScale->name.trimmed(); !n.isEmpty()) return n;
        if (const QString s = unitCategory->baseScale->symbol.trimmed(); !s.isEmpty()) return s;
    }
    if (unitCategory->scales.empty()) return unit;
    for (const UnitScale &s : unitCategory->scales)
        if (s.isBase) {
            if (const QString n = s.name.trimmed(); !n.isEmpty()) return n;
            if (const QString sym = s.symbol.trimmed(); !sym.isEmpty()) return sym;
            break;
        }
    return unit;
}

BranchInventory BranchInventory::fromJson(const Json &json) {
    BranchInventory b;
    b.id = invText(json, "id");
    b.branchId = invText(json, "branch_id");
    b.quantityOnHand = invNumber(json, "quantity_on_hand");
    b.unitPrice = invOptNumber(json, "unit_price");
    const bool hasTransfers = invFlag(json, "has_transfers", false);
    invText(json, "ingredient_id");
    invOptText(json, "price_updated_at");
    invOptText(json, "cost_source");
    if (invPresent(json, "is_initial_price_only"))
        b.isInitialPriceOnly = invFlag(json, "is_initial_price_only", false);
    else
        b.isInitialPriceOnly = !hasTransfers && b.unitPrice.has_value() && b.quantityOnHand == 0;
    if (auto i = invNested<Ingredient>(json, "ingredient")) b.ingredient = std::make_shared<const Ingredient>(*i);
    b.createdAt = invOptText(json, "created_at");
    b.updatedAt = invOptText(json, "updated_at");
    return b;
}

FormulaLine FormulaLine::fromJson(const Json &json, const char *ownerKey) {
    FormulaLine l;
    l.id = invText(json, "id");
    l.ingredientId = invText(json, "ingredient_id");
    l.quantity = invNumber(json, "quantity");
    l.ingredient = invNested<Ingredient>(json, "ingredient");
    l.createdAt = invOptText(json, "created_at");
    l.updatedAt = invOptText(json, "updated_at");
    invText(json, ownerKey);
    return l;
}

Json FormulaLine::toJson() const {
    return Json::object({{"ingredient_id", ingredientId.toStdString()}, {"quantity", quantity}});
}

namespace {
Formula readFormula(const Json &json, const char *ownerKey, const char *lineOwnerKey) {
    Formula f;
    f.id = invText(json, "id");
    f.vendorId = invText(json, "vendor_id");
    f.formulaType = invOptText(json, "formula_type").value_or(QStringLiteral("recipe"));
    f.notes = invOptText(json, "notes");
    f.isActive = invFlag(json, "is_active", true);
    f.ingredients = invList<FormulaLine>(json, "ingredients", [lineOwnerKey](const Json &j) {
                        return FormulaLine::fromJson(j, lineOwnerKey);
                    }).value_or(std::vector<FormulaLine>{});
    f.createdAt = invOptText(json, "created_at");
    f.updatedAt = invOptText(json, "updated_at");
    invText(json, ownerKey);
    return f;
}
} // namespace

Formula Formula::fromFoodJson(const Json &json) { return readFormula(json, "food_id", "food_formula_id"); }
Formula Formula::fromModifierJson(const Json &json) {
    return readFormula(json, "modifier_item_id", "modifier_formula_id");
}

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
    t.id = invText(json, "id");
    t.scaleName = invOptText(json, "scale_name");
    t.scaleQuantity = invOptNumber(json, "scale_quantity");
    t.quantity = invNumber(json, "quantity");
    t.unitCost = invOptNumber(json, "unit_cost");
    t.ingredient = invNested<Ingredient>(json, "ingredient");
    t.createdAt = invOptText(json, "created_at");
    t.updatedAt = invOptText(json, "updated_at");
    if (invPresent(json, "transfer_id"))
        invText(json, "transfer_id");
    else
        invText(json, "shipment_id");
    invText(json, "ingredient_id");
    invOptText(json, "unit_scale_id");
    invNested<UnitScale>(json, "unit_scale");
    return t;
}

InventoryTransfer InventoryTransfer::fromJson(const Json &json) {
    InventoryTransfer t;
    t.id = invText(json, "id");
    t.vendorId = invText(json, "vendor_id");
    t.type = invOptText(json, "type").value_or(QStringLiteral("inbound"));
    t.destinationTitle = invOptText(json, "destination_title");
    t.destinationBranch = invNested<PlaceRef>(json, "destination_branch");
    t.branch = invNested<PlaceRef>(json, "branch");
    t.notes = invOptText(json, "notes");
    t.transferredAt = invOptText(json, "transferred_at");
    if (!t.transferredAt) t.transferredAt = invOptText(json, "received_at");
    t.items = invListOf<InventoryTransferItem>(json, "items");
    t.createdAt = invOptText(json, "created_at");
    t.updatedAt = invOptText(json, "updated_at");
    invText(json, "branch_id");
    invOptText(json, "destination_branch_id");
    return t;
}

double InventoryTransfer::totalCost() const {
    double total = 0;
    for (const InventoryTransferItem &i : items)
        if (i.unitCost) total += *i.unitCost * i.quantity;
    return total;
}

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
        if (destinationBranch)
            destination = destinationBranch->name;
        else if (destinationTitle)
            destination = *destinationTitle;
        return source + arrow + destination;
    }
    if (isDispatch())
        return (branch ? branch->name : QStringLiteral("انبار")) + arrow +
               destinationTitle.value_or(QStringLiteral("آشپزخانه/بخش مصرف"));
    if (isWaste()) return QStringLiteral("ثبت ضایعات انبار");
    return QStringLiteral("ورود بار به انبار");
}

InventoryTransaction InventoryTransaction::fromJson(const Json &json) {
    InventoryTransaction t;
    t.id = invText(json, "id");
    t.scaleName = invOptText(json, "scale_name");
    t.scaleQuantity = invOptNumber(json, "scale_quantity");
    t.type = invText(json, "type");
    t.quantityDelta = invNumber(json, "quantity_delta");
    t.quantityBefore = invNumber(json, "quantity_before");
    t.quantityAfter = invNumber(json, "quantity_after");
    t.unitPriceSnapshot = invOptNumber(json, "unit_price_snapshot");
    t.referenceType = invOptText(json, "reference_type");
    t.referenceId = invOptText(json, "reference_id");
    if (invPresent(json, "is_price_setup"))
        t.isPriceSetup = invFlag(json, "is_price_setup", false);
    else
        t.isPriceSetup = t.referenceType == QLatin1String("initial_setup") ||
                         t.referenceType == QLatin1String("price_update") || t.type == QLatin1String("price_setup");
    t.notes = invOptText(json, "notes");
    t.ingredient = invNested<Ingredient>(json, "ingredient");
    t.createdAt = invOptText(json, "created_at");
    invFlag(json, "is_transfer", false);
    invText(json, "branch_id");
    invText(json, "ingredient_id");
    invOptText(json, "unit_scale_id");
    invNested<UnitScale>(json, "unit_scale");
    return t;
}

bool InventoryTransaction::isInitialPriceSetup() const {
    return referenceType == QLatin1String("initial_setup") || isPriceSetup;
}

double InventoryTransaction::enteredCost() const {
    if (quantityDelta > 0 && unitPriceSnapshot) return quantityDelta * *unitPriceSnapshot;
    if (isInitialPriceSetup() && unitPriceSnapshot) return *unitPriceSnapshot;
    return 0;
}

double InventoryTransaction::exitedCost() const {
    if (quantityDelta < 0 && unitPriceSnapshot) return std::fabs(quantityDelta) * *unitPriceSnapshot;
    return 0;
}

InventoryKpiSummary InventoryKpiSummary::fromJson(const Json &json) {
    InventoryKpiSummary s;
    s.totalInventoryValue = invNumber(json, "total_inventory_value");
    s.totalItemsCount = invCount(json, "total_items_count");
    s.inStockItemsCount = invCount(json, "in_stock_items_count");
    s.outOfStockItemsCount = invCount(json, "out_of_stock_items_count");
    s.deficitItemsCount = invCount(json, "deficit_items_count");
    s.periodConsumptionValue = invNumber(json, "period_consumption_value");
    s.periodWasteValue = invNumber(json, "period_waste_value");
    s.wasteToConsumptionRatio = invNumber(json, "waste_to_consumption_ratio");
    s.dateFrom = invOptText(json, "date_from");
    s.dateTo = invOptText(json, "date_to");
    return s;
}

InventoryTrendPoint InventoryTrendPoint::fromJson(const Json &json) {
    return {invText(json, "date"), invNumber(json, "consumption_value"), invNumber(json, "waste_value")};
}

InventorySlowMovingItem InventorySlowMovingItem::fromJson(const Json &json) {
    invText(json, "ingredient_id");
    return {invText(json, "name"), unitOr(json), invNumber(json, "quantity_on_hand"), invNumber(json, "total_value")};
}

InventoryVelocityItem InventoryVelocityItem::fromJson(const Json &json) {
    invText(json, "ingredient_id");
    return {invText(json, "name"), unitOr(json), invNumber(json, "quantity"), invNumber(json, "total_cost"),
            invCount(json, "tx_count")};
}

InventoryValuableItem InventoryValuableItem::fromJson(const Json &json) {
    invText(json, "ingredient_id");
    return {invText(json, "name"), unitOr(json), invNumber(json, "quantity_on_hand"), invNumber(json, "total_value"),
            invNumber(json, "share_percentage")};
}

InventoryAnalytics InventoryAnalytics::fromJson(const Json &json) {
    InventoryAnalytics a;
    if (const Json *s = invPresent(json, "summary")) {
        if (!s->is_object()) invTypeError(*s, "summary", "object");
        a.summary = InventoryKpiSummary::fromJson(*s);
    }
    a.topValuableItems = invListOf<InventoryValuableItem>(json, "top_valuable_items");
    a.fastMovingItems = invListOf<InventoryVelocityItem>(json, "fast_moving_items");
    a.slowMovingItems = invListOf<InventorySlowMovingItem>(json, "slow_moving_items");
    a.trends = invListOf<InventoryTrendPoint>(json, "trends");
    return a;
}

QString quantityText(double value) {
    if (!std::isfinite(value)) return QStringLiteral("0");
    QString s = QString::number(value, 'f', 6);
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.')) s.chop(1);
    }
    if (s == QLatin1String("-0")) s = QStringLiteral("0");
    return s;
}

} // namespace qiro::app::inventory
