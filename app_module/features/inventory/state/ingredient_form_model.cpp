/*
 * Turns what is typed in the ingredient form into the JSON for a create or update, and rescales
 * price texts when the pricing unit changes. IngredientFormOrigin::of records the stored prices
 * together with the texts they are first shown as. ingredientBody later compares the current texts
 * with that record to choose between the stored double and the number parsed from the input.
 * Inputs hold prices per pricing unit while the body carries them per base unit, so the multiplier
 * is divided out on the way.
 */
#include "features/inventory/state/ingredient_form_model.h"

#include "shared/utils/money_formatter.h"
#include "shared/utils/number_text.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace qiro::app::inventory {

QString priceInputText(double value) { return MoneyFormatter::formatUnitPrice(value); }

IngredientFormOrigin IngredientFormOrigin::of(const Ingredient &ingredient) {
    IngredientFormOrigin o;
    o.description = ingredient.description;
    if (ingredient.branchInventories)
        for (const BranchInventory &b : *ingredient.branchInventories)
            if (b.unitPrice) {
                o.branchPrices[b.branchId] = *b.unitPrice;
                o.branchPriceTexts[b.branchId] = priceInputText(*b.unitPrice);
            }
    // pricingMultiplier keeps its default of 1 because the texts made above show the prices per
    // base unit.
    return o;
}

namespace {
// Zero, negative, infinite and NaN all become 1, so dividing by the result cannot blow up or flip
// a price's sign.
double usableMultiplier(double m) { return m > 0 && std::isfinite(m) ? m : 1; }
} // namespace

Json ingredientBody(const IngredientFormValues &values, const std::optional<IngredientFormOrigin> &origin) {
    Json body = Json::object();
    body["name"] = values.name.trimmed().toStdString();
    body["unit_category_id"] = values.unitCategoryId ? Json(values.unitCategoryId->toStdString()) : Json(nullptr);
    const QString description = values.description.trimmed();
    if (!description.isEmpty())
        body["description"] = description.toStdString();
    else if (origin && origin->description && !origin->description->trimmed().isEmpty())
        body["description"] = nullptr; // emptied: the stored text goes
    if (values.venueId) body["venue_id"] = values.venueId->toStdString();
    if (values.stagedUploadId) body["staged_upload_id"] = values.stagedUploadId->toStdString();
    if (values.removeImage) body["remove_image"] = true;
    body["is_infinite"] = values.isInfinite;
    const double multiplier = usableMultiplier(values.pricingMultiplier);
    Json prices = Json::array();
    // Ids without a text and repeated ids are dropped, then the unlisted ones follow in map order.
    // With branchOrder B, A, B and texts for A, B and C the result is B, A, C.
    std::vector<QString> order;
    for (const QString &id : values.branchOrder)
        if (values.branchPriceTexts.count(id) && std::find(order.begin(), order.end(), id) == order.end())
            order.push_back(id);
    for (const auto &[id, text] : values.branchPriceTexts)
        if (std::find(order.begin(), order.end(), id) == order.end()) order.push_back(id);
    for (const QString &branch : order) {
        const QString &text = values.branchPriceTexts.at(branch);
        const std::optional<double> typed = number_text::asDoubleOrNull(text);
        // Text that is no number, or a negative one, leaves the branch out; a typed 0 is sent as a
        // price.
        if (!typed || *typed < 0) continue;
        double perBase = *typed / multiplier;
        if (origin) {
            // An untouched input shows the price rounded to four places: send
            // the stored price itself so a finer one is not cut on save.
            const auto shown = origin->branchPriceTexts.find(branch);
            const auto exact = origin->branchPrices.find(branch);
            // Equal text means an equal price only under the same multiplier: "500" per 1 and
            // "500" per 1000 are different base prices.
            const bool sameText = shown != origin->branchPriceTexts.end() && shown->second == text &&
                                  usableMultiplier(origin->pricingMultiplier) == multiplier;
            // The tolerance catches a text converted to another unit that still stands for the
            // stored price, where the division may differ in the last digits.
            if (exact != origin->branchPrices.end() && (sameText || std::fabs(exact->second - perBase) < 1e-9))
                perBase = exact->second;
        }
        prices.push_back(Json::object({{"branch_id", branch.toStdString()}, {"unit_price", perBase}}));
    }
    if (!prices.empty()) {
        body["branch_prices"] = prices;
        // This is the first price that passed the checks, which need not belong to the first id in
        // branchOrder.
        body["unit_price"] = prices[0]["unit_price"];
    }
    return body;
}

QString convertPriceText(const QString &text, double fromMultiplier, double toMultiplier) {
    // Written as negated comparisons so that a NaN multiplier also returns the text untouched.
    if (!(fromMultiplier > 0) || !(toMultiplier > 0) || fromMultiplier == toMultiplier) return text;
    const std::optional<double> value = number_text::asDoubleOrNull(text);
    if (!value || *value <= 0) return text;
    // "1.5" going from 1 to 1000 becomes 1500 and takes the whole-price path; going back gives 1.5
    // and takes the decimal one.
    const double converted = *value / fromMultiplier * toMultiplier;
    // A whole price grouped; any other as its shortest decimal, unrounded, so
    // switching the unit back and forth does not wear the price down.
    if (converted == std::floor(converted) && converted < 1e15) return MoneyFormatter::formatPrice(converted);
    return MoneyFormatter::convertEnglishToPersianNumbers(
        QString::number(converted, 'g', QLocale::FloatingPointShortest));
}

} // namespace qiro::app::inventory
