#pragma once

#include "features/inventory/data/inventory_models.h"

#include <QString>

#include <map>
#include <optional>

namespace qiro::app::inventory {

// A price as the inputs show it: grouped Persian digits with its decimals
// (0.4 stays "۰٫۴"; rounding it to a whole toman would send 0 back).
QString priceInputText(double value);

// What the ingredient form holds when it saves.
struct IngredientFormValues {
    QString name;
    QString description;
    std::optional<QString> unitCategoryId;
    std::optional<QString> venueId;
    std::optional<QString> stagedUploadId;
    bool removeImage = false;
    bool isInfinite = false;
    // Prices are typed per unit of this scale; none or non-positive counts as 1.
    double pricingMultiplier = 1;
    std::map<QString, QString> branchPriceTexts; // branch id -> the input's text
    // The order the price inputs were made in (the branches priced at the start,
    // then the others); "unit_price" is the first sent. Ids not listed go after.
    std::vector<QString> branchOrder;
};

// The ingredient as the form opened it (none for a new one).
struct IngredientFormOrigin {
    std::optional<QString> description;
    std::map<QString, QString> branchPriceTexts; // as first shown
    std::map<QString, double> branchPrices;      // the exact prices per base unit
    double pricingMultiplier = 1;

    static IngredientFormOrigin of(const Ingredient &ingredient);
};

// The create or update body: every valid branch price (an untouched one with
// its stored value), null for a cleared description, and "unit_price" only
// beside a sent branch price.
Json ingredientBody(const IngredientFormValues &values, const std::optional<IngredientFormOrigin> &origin);

// The inputs' texts when the pricing scale changes from one multiplier to another.
QString convertPriceText(const QString &text, double fromMultiplier, double toMultiplier);

} // namespace qiro::app::inventory
