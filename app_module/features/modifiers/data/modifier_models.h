#pragma once

#include "common/json/json.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace qiro::app::modifiers {

using Json = common::json::Json;

// The fields of an inventory ingredient that a modifier item's formula reads.
struct Ingredient {
    struct BranchRow {
        QString branchId;
        std::optional<double> unitPrice;
    };
    QString id;
    QString name;
    std::optional<QString> picture;
    std::vector<BranchRow> branchInventories;
    Json raw = Json::object();

    static Ingredient fromJson(const Json &json);
    // The unit category's base scale name, else its symbol, else the first scale's name or symbol, else "واحد".
    QString displayUnit() const;
};

struct UnitCategory {
    QString id;
    QString name;
    static UnitCategory fromJson(const Json &json);
};

struct ModifierFormulaIngredient {
    QString ingredientId;
    double quantity = 0;
    std::optional<Ingredient> ingredient;
};

// The stock a modifier item takes from inventory per order.
struct ModifierFormula {
    QString id;
    QString vendorId;
    std::optional<QString> modifierItemId;
    QString formulaType = QStringLiteral("recipe");
    std::optional<QString> notes;
    bool isActive = true;
    std::vector<ModifierFormulaIngredient> ingredients;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;

    bool isRetail() const { return formulaType == QLatin1String("retail"); }
    static ModifierFormula fromJson(const Json &json);
};

struct ModifierGroup;

// One choice inside a group. Its child groups open when it is chosen.
struct ModifierItem {
    QString id;
    QString vendorId;
    std::optional<QString> modifierGroupId;
    std::optional<QString> venueId;
    std::optional<ModifierFormula> formula; // read only
    QString name;
    std::optional<QString> description;
    QString priceAdjustment = QStringLiteral("0"); // as the cloud sent it, in toman
    int sortOrder = 0;
    bool isActive = true;
    bool showOnTv = true;
    std::vector<ModifierGroup> childModifierGroups;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;

    static ModifierItem fromJson(const Json &json);
    Json toJson() const;
    // The adjustment as a number; text that does not parse counts as 0.
    double price() const;
};

// A named set of choices with its selection rules.
struct ModifierGroup {
    QString id;
    QString vendorId;
    std::optional<QString> venueId;
    std::optional<QString> venueName; // read only
    QString name;
    std::optional<QString> description;
    bool isRequired = false;
    bool isStackable = false;
    int minSelections = 0;
    int maxSelections = 1;
    std::optional<int> maxItemQuantity;
    int sortOrder = 0;
    bool isActive = true;
    bool showOnTv = false;
    std::vector<ModifierItem> items;
    std::vector<ModifierGroup> childGroups;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;

    static ModifierGroup fromJson(const Json &json);
    Json toJson() const;
    ModifierGroup copyWith(std::vector<ModifierItem> newItems) const;
};

// Stable sort by sort order, ascending.
void sortBySortOrder(QList<ModifierGroup> &groups);
void sortBySortOrder(std::vector<ModifierItem> &items);

// A list payload: null is empty, otherwise a list of objects (a type error otherwise).
QList<ModifierGroup> groupsOf(const Json &payload);
QList<ModifierItem> itemsOf(const Json &payload);

} // namespace qiro::app::modifiers
