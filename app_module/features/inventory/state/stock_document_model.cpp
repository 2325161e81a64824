/*
 * Works out what a typed stock line amounts to and builds the bodies of stock documents and count
 * adjustments. stockLineFigures brings quantity and cost to base units, and stockDocumentBody
 * calls it for each line and sends those with an ingredient, a positive quantity and a positive
 * multiplier. adjustmentBody stands apart and sends its numbers without scaling.
 */
#include "features/inventory/state/stock_document_model.h"

#include "features/inventory/state/ingredient_form_model.h"
#include "shared/utils/number_text.h"

namespace qiro::app::inventory {

StockLineFigures stockLineFigures(const StockDocumentLine &line) {
    StockLineFigures f;
    // A quantity that does not parse counts as 0, which makes stockDocumentBody skip the line.
    f.scaleQuantity = number_text::asDoubleOrNull(line.quantityText).value_or(0);
    if (line.scale) {
        f.multiplier = line.scale->multiplier;
        // A variable scale takes its size from the entry and keeps its own multiplier when that
        // text is no number. A typed 0 or negative size is kept here, and stockDocumentBody then
        // leaves the line out.
        if (line.scale->isVariable)
            if (const std::optional<double> typed = number_text::asDoubleOrNull(line.multiplierText))
                f.multiplier = *typed;
    }
    f.baseQuantity = f.scaleQuantity * f.multiplier;
    const std::optional<UnitScale> &pricing = line.pricingScale ? line.pricingScale : line.scale;
    double pricingMultiplier = 1;
    if (pricing) {
        // A price per variable scale has to be divided by the size typed for this entry. For 2
        // units typed as 12 each at a cost of 60, baseQuantity is 24, baseUnitCost 5 and totalCost
        // 120.
        if (line.scale && pricing->id == line.scale->id && line.scale->isVariable)
            pricingMultiplier = f.multiplier;
        else if (pricing->multiplier > 0)
            pricingMultiplier = pricing->multiplier;
    }
    const std::optional<double> entered = number_text::asDoubleOrNull(line.unitCostText);
    // A cost of 0 is a real price; with no valid cost both cost fields stay empty and "unit_cost"
    // is not sent.
    if (entered && *entered >= 0) {
        f.baseUnitCost = pricingMultiplier > 0 ? *entered / pricingMultiplier : *entered;
        f.totalCost = *f.baseUnitCost * f.baseQuantity;
    }
    return f;
}

Json stockDocumentBody(const StockDocumentValues &values) {
    Json body = Json::object();
    body["type"] = values.type.toStdString();
    // A destination chosen under one type stays chosen, and is sent, after the type changes.
    if (values.destinationBranchId && !values.destinationBranchId->isEmpty())
        body["destination_branch_id"] = values.destinationBranchId->toStdString();
    const QString title = values.destinationTitle.trimmed();
    if (!title.isEmpty()) body["destination_title"] = title.toStdString();
    const QString notes = values.notes.trimmed();
    if (!notes.isEmpty()) body["notes"] = notes.toStdString();
    Json items = Json::array();
    for (const StockDocumentLine &line : values.lines) {
        const StockLineFigures f = stockLineFigures(line);
        // The negated comparisons drop NaN as well as zero and negative values.
        if (line.ingredientId.isEmpty() || !(f.scaleQuantity > 0) || !(f.multiplier > 0)) continue;
        Json item = Json::object();
        item["ingredient_id"] = line.ingredientId.toStdString();
        if (line.scale) {
            item["unit_scale_id"] = line.scale->id.toStdString();
            item["scale_name"] = line.scale->name.toStdString();
        }
        item["scale_quantity"] = f.scaleQuantity;
        item["scale_multiplier"] = f.multiplier;
        item["quantity"] = f.baseQuantity;
        if (f.baseUnitCost) item["unit_cost"] = *f.baseUnitCost;
        items.push_back(item);
    }
    body["items"] = items;
    return body;
}

Json adjustmentBody(const QString &ingredientId, const QString &priceText, const QString &shownPriceText,
                    const QString &quantityText, const QString &notes) {
    Json body = Json::object();
    body["ingredient_id"] = ingredientId.toStdString();
    if (priceText.trimmed() != shownPriceText.trimmed())
        // A negative price goes as typed: the cloud is the one to refuse it.
        if (const std::optional<double> price = number_text::asDoubleOrNull(priceText)) body["unit_price"] = *price;
    // A count of 0 is sent; a text that does not parse leaves the key out.
    if (const std::optional<double> quantity = number_text::asDoubleOrNull(quantityText))
        body["quantity_on_hand"] = *quantity;
    if (!notes.trimmed().isEmpty()) body["notes"] = notes.trimmed().toStdString();
    return body;
}

} // namespace qiro::app::inventory
