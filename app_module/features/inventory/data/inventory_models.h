#pragma once

#include "common/json/json.h"

#include <QString>

#include <memory>

#include <optional>
#include <vector>

// The inventory's records as the cloud sends them. Quantities are in the base
// unit of the ingredient's unit category, prices and costs in toman per base
// unit. A wrong JSON kind under a text, flag, count or list key throws
// common::json::JsonError; numbers never fail (unreadable text gives the default).
namespace qiro::app::inventory {

using Json = common::json::Json;
using OptText = std::optional<QString>;
using OptNumber = std::optional<double>;

struct UnitScale {
    QString id;
    QString unitCategoryId;
    QString name;
    QString symbol;
    double multiplier = 1;
    bool isBase = false;
    bool isVariable = false;

    static UnitScale fromJson(const Json &json);
    Json toJson() const;
};

struct UnitCategory {
    QString id;
    QString name;
    std::vector<UnitScale> scales;
    std::optional<UnitScale> baseScale;

    static UnitCategory fromJson(const Json &json);
    Json toJson() const;
};

// The nested venue or branch of a record: only what the screens show.
struct PlaceRef {
    QString id;
    QString name;
    static PlaceRef fromJson(const Json &json);
};

struct BranchInventory;

struct Ingredient {
    QString id;
    QString vendorId;
    OptText venueId;
    QString name;
    OptText description;
    OptText unitCategoryId;
    std::optional<UnitCategory> unitCategory;
    OptNumber unitPrice;
    bool isInfinite = false;
    bool isActive = true;
    OptText imageUrl;
    OptText thumbnailUrl;
    std::optional<PlaceRef> venue;
    // Absent on the wire: no list at all (not an empty one).
    std::optional<std::vector<BranchInventory>> branchInventories;
    OptText createdAt;
    OptText updatedAt;

    static Ingredient fromJson(const Json &json);
    Json toJson() const;
    // The label of the base unit, never empty.
    QString displayUnit() const;
    // The form the food form reads: the write form plus the nested category and branch prices.
    Json toWireJson() const;
};

struct BranchInventory {
    QString id;
    QString branchId;
    double quantityOnHand = 0;
    OptNumber unitPrice;
    bool isInitialPriceOnly = false;
    std::shared_ptr<const Ingredient> ingredient; // shared: an ingredient nests its rows
    OptText createdAt;
    OptText updatedAt;

    static BranchInventory fromJson(const Json &json);
};

struct FormulaLine {
    QString id;
    QString ingredientId;
    double quantity = 0;
    std::optional<Ingredient> ingredient;
    OptText createdAt;
    OptText updatedAt;

    static FormulaLine fromJson(const Json &json, const char *ownerKey);
    Json toJson() const;
};

// A food's or a modifier item's recipe; both read and write the same way.
struct Formula {
    QString id;
    QString vendorId;
    QString formulaType = QStringLiteral("recipe");
    OptText notes;
    bool isActive = true;
    std::vector<FormulaLine> ingredients;
    OptText createdAt;
    OptText updatedAt;

    static Formula fromFoodJson(const Json &json);
    static Formula fromModifierJson(const Json &json);
    Json toJson() const;
    bool isRetail() const { return formulaType == QLatin1String("retail"); }
};

struct InventoryTransferItem {
    QString id;
    OptText scaleName;
    OptNumber scaleQuantity;
    double quantity = 0;
    OptNumber unitCost;
    std::optional<Ingredient> ingredient;
    OptText createdAt;
    OptText updatedAt;

    static InventoryTransferItem fromJson(const Json &json);
};

// A stock document: an inbound delivery, a transfer, a dispatch or a waste record.
struct InventoryTransfer {
    QString id;
    QString vendorId;
    QString type = QStringLiteral("inbound");
    OptText destinationTitle;
    std::optional<PlaceRef> destinationBranch;
    std::optional<PlaceRef> branch;
    OptText notes;
    OptText transferredAt;
    std::vector<InventoryTransferItem> items;
    OptText createdAt;
    OptText updatedAt;

    static InventoryTransfer fromJson(const Json &json);
    bool isTransfer() const { return type == QLatin1String("transfer"); }
    bool isDispatch() const { return type == QLatin1String("dispatch"); }
    bool isWaste() const { return type == QLatin1String("waste"); }
    double totalCost() const;
    bool hasCost() const;
    QString routeDisplay() const;
};

struct InventoryTransaction {
    QString id;
    OptText scaleName;
    OptNumber scaleQuantity;
    QString type;
    double quantityDelta = 0;
    double quantityBefore = 0;
    double quantityAfter = 0;
    OptNumber unitPriceSnapshot;
    OptText referenceType;
    OptText referenceId;
    bool isPriceSetup = false;
    OptText notes;
    std::optional<Ingredient> ingredient;
    OptText createdAt;

    static InventoryTransaction fromJson(const Json &json);
    bool isInitialPriceSetup() const;
    // Value of stock that came in (positive delta) or went out, toman.
    double enteredCost() const;
    double exitedCost() const;
    bool hasScale() const { return scaleName && !scaleName->isEmpty() && scaleQuantity.has_value(); }
};

struct InventoryKpiSummary {
    double totalInventoryValue = 0;
    int totalItemsCount = 0;
    int inStockItemsCount = 0;
    int outOfStockItemsCount = 0;
    int deficitItemsCount = 0;
    double periodConsumptionValue = 0;
    double periodWasteValue = 0;
    double wasteToConsumptionRatio = 0;
    OptText dateFrom;
    OptText dateTo;
    static InventoryKpiSummary fromJson(const Json &json);
};

struct InventoryTrendPoint {
    QString date;
    double consumptionValue = 0;
    double wasteValue = 0;
    static InventoryTrendPoint fromJson(const Json &json);
};

struct InventorySlowMovingItem {
    QString name;
    QString unit;
    double quantityOnHand = 0;
    double totalValue = 0;
    static InventorySlowMovingItem fromJson(const Json &json);
};

struct InventoryVelocityItem {
    QString name;
    QString unit;
    double quantity = 0;
    double totalCost = 0;
    int txCount = 0;
    static InventoryVelocityItem fromJson(const Json &json);
};

struct InventoryValuableItem {
    QString name;
    QString unit;
    double quantityOnHand = 0;
    double totalValue = 0;
    double sharePercentage = 0;
    static InventoryValuableItem fromJson(const Json &json);
};

struct InventoryAnalytics {
    InventoryKpiSummary summary;
    std::vector<InventoryValuableItem> topValuableItems;
    std::vector<InventoryVelocityItem> fastMovingItems;
    std::vector<InventorySlowMovingItem> slowMovingItems;
    std::vector<InventoryTrendPoint> trends;
    static InventoryAnalytics fromJson(const Json &json);
};

// Reads a list answer: null gives none, anything but an array of objects throws.
template <class T>
std::vector<T> recordsOf(const Json &data) {
    std::vector<T> out;
    if (data.is_null()) return out;
    if (!data.is_array())
        throw common::json::JsonError("type error: expected a list, got " + common::json::typeName(data));
    for (const Json &element : data) {
        if (!element.is_object())
            throw common::json::JsonError("type error: list element is " + common::json::typeName(element));
        out.push_back(T::fromJson(element));
    }
    return out;
}

// The shortest decimal text of a quantity ("2", "2.5").
QString quantityText(double value);

} // namespace qiro::app::inventory
