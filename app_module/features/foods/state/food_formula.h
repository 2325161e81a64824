#pragma once

#include "common/json/json.h"
#include "shared/components/inputs/unit_scale.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace qiro::app {

// A unit category of inventory (weight, volume, count) with its scales.
struct UnitCategory {
    QString id;
    QString name;
    std::vector<UnitScaleRef> scales;
    UnitScaleRef baseScale; // "base_scale", else the first scale flagged as base

    static UnitCategory fromJson(const common::json::Json &json);
    // The pricing scale when none is chosen: the base scale, else the first one.
    UnitScaleRef defaultScale() const;
};

// One stock ingredient, as far as the food's recipe needs it.
struct Ingredient {
    QString id;
    QString vendorId;
    QString name;
    QString unitCategoryId;
    std::optional<UnitCategory> unitCategory;
    std::optional<double> unitPrice;
    bool isInfinite = false;
    bool isActive = true;
    // The picture the avatars show; none: the grains icon.
    std::optional<QString> imageUrl;
    std::optional<QString> thumbnailUrl;
    // Per branch: its id and its unit price when it has one.
    std::vector<std::pair<QString, std::optional<double>>> branchInventories;

    static Ingredient fromJson(const common::json::Json &json);
    // "واحد" when the ingredient's unit category names no unit.
    QString displayUnit() const;
};

enum class FoodInventoryMode { none, automatic, formula };

// One recipe line: a stored ingredient, or a new one (isNew) that save creates in inventory first.
struct FormulaLineDraft {
    Ingredient ingredient;
    QString quantity;
    bool isNew = false;
    bool isInfinite = false;
    // New lines only.
    std::optional<QString> name;
    std::optional<QString> price; // toman per unit of `unitScale`
    std::optional<QString> unitCategoryId;
    UnitScaleRef unitScale;
};

// 2.0 -> "2", 0.25 -> "0.25" (ASCII digits).
QString plainNumber(double value);

// The ingredient as the current list holds it (newer prices), else the line's own copy.
Ingredient resolveIngredient(const Ingredient &ingredient, const std::vector<Ingredient> &list);
// The branch's inventory price, else the first inventory price, else the ingredient's own price above 0.
std::optional<double> ingredientUnitPrice(const Ingredient &ingredient, const std::optional<QString> &branchId);

// Pricing of one line.
double lineQuantity(const FormulaLineDraft &line);
std::optional<double> enteredPrice(const FormulaLineDraft &line);
double scaleMultiplier(const FormulaLineDraft &line);
std::optional<double> baseUnitPrice(const FormulaLineDraft &line);
// The unit price the share is computed with: per base unit for a new line.
std::optional<double> lineUnitPrice(const FormulaLineDraft &line, const std::vector<Ingredient> &list,
                                    const std::optional<QString> &branchId);

// What the recipe's materials cost per serving against the food's price.
struct FoodCostSummary {
    double price = 0;  // P
    double cost = 0;   // C
    int missing = 0;   // M: lines without a unit price
    double profit = 0; // D = P - C
    double margin = 0; // R, percent
    bool isProfit() const { return profit >= 0; }
    bool showsMargin() const { return price > 0 && cost > 0; }
    double costShare() const; // C / P clamped to 0..1
    // |R| with one decimal: "12.5".
    QString marginText() const;
};
FoodCostSummary computeFoodCost(const QString &priceText, const std::vector<FormulaLineDraft> &lines,
                                const std::vector<Ingredient> &list, const std::optional<QString> &branchId);

// A price typed per `from` written per `to`; none when nothing is to convert.
std::optional<QString> convertScalePrice(const QString &priceText, const UnitScaleRef &from, const UnitScaleRef &to);

// The recipe state of the food form.
struct FoodFormulaState {
    FoodInventoryMode mode = FoodInventoryMode::none;
    FoodInventoryMode initialMode = FoodInventoryMode::none;
    std::optional<QString> autoUnitCategoryId;
    QString autoQuantity = QStringLiteral("1");
    QString notes;
    QString initialNotes;
    std::vector<FormulaLineDraft> lines;
    int initialLineCount = 0;
    bool hasLoadedFormula = false;
    bool isDraftingRecipe = false;

    // A stored formula replaces mode, notes and lines; entries without their ingredient are dropped.
    void populate(const common::json::Json &formula);
    bool isDirty() const;
    int indexOf(const QString &ingredientId) const;
    // False (and nothing added) when the ingredient already has a line.
    bool addIngredient(const Ingredient &ingredient);
    FormulaLineDraft makeNewLine(std::optional<double> unitPrice, const QString &quantity, bool isInfinite,
                                 const QString &name, UnitScaleRef scale, std::optional<UnitCategory> category,
                                 std::optional<QString> unitCategoryId) const;
    // Merges an AI recipe draft's answer; answers whether the cloud finds the margin low.
    // Throws std::runtime_error when a list of the answer is not a list.
    bool mergeRecipeDraft(const common::json::Json &data, const std::vector<Ingredient> &list,
                          const std::vector<UnitCategory> &categories);
    // {"notes", "ingredients": [{"ingredient_id", "quantity"}]}.
    common::json::Json formulaPayload() const;
    // The default category of the automatic stock item: one that counts pieces, else the first.
    static std::optional<QString> defaultCountCategory(const std::vector<UnitCategory> &categories);
};

// The inventory body that creates a new line's ingredient.
common::json::Json newIngredientBody(const FormulaLineDraft &line, const std::optional<QString> &venueId,
                                     const std::vector<UnitCategory> &categories, const QStringList &branchIds);
// The name a new line's ingredient is created with (empty: none).
QString newIngredientName(const FormulaLineDraft &line);

} // namespace qiro::app
