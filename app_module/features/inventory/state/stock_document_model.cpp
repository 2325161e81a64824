#include "features/inventory/state/stock_document_model.h"

#include "features/inventory/state/ingredient_form_model.h"

namespace qiro::app::inventory {

Json stockDocumentBody(const StockDocumentValues &values) {
    Json body = Json::object();
    body["type"] = values.type.toStdString();
    if (values.type == QLatin1String("transfer") && values.destinationBranchId)
        body["destination_branch_id"] = values.destinationBranchId->toStdString();
    const QString title = values.destinationTitle.trimmed();
    if (values.type == QLatin1String("dispatch") && !title.isEmpty()) body["destination_title"] = title.toStdString();
    const QString notes = values.notes.trimmed();
    if (!notes.isEmpty()) body["notes"] = notes.toStdString();
    Json items = Json::array();
    for (const StockDocumentLine &line : values.lines) {
        const std::optional<double> quantity = parseInputNumber(line.quantityText);
        if (line.ingredientId.isEmpty() || !quantity || *quantity <= 0) continue;
        double multiplier = 1;
        if (line.scale) {
            multiplier = line.scale->multiplier;
            if (line.scale->isVariable)
                if (const std::optional<double> typed = parseInputNumber(line.multiplierText); typed && *typed > 0)
                    multiplier = *typed;
            if (!(multiplier > 0)) multiplier = 1;
        }
        Json item = Json::object();
        item["ingredient_id"] = line.ingredientId.toStdString();
        if (line.scale) {
            item["unit_scale_id"] = line.scale->id.toStdString();
            item["scale_name"] = line.scale->name.toStdString();
        }
        item["scale_quantity"] = *quantity;
        item["scale_multiplier"] = multiplier;
        item["quantity"] = *quantity * multiplier;
        if (const std::optional<double> cost = parseInputNumber(line.unitCostText); cost && *cost >= 0)
            item["unit_cost"] = *cost / multiplier;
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
        if (const std::optional<double> price = parseInputNumber(priceText); price && *price >= 0)
            body["unit_price"] = *price;
    if (const std::optional<double> quantity = parseInputNumber(quantityText)) body["quantity_on_hand"] = *quantity;
    if (!notes.trimmed().isEmpty()) body["notes"] = notes.trimmed().toStdString();
    return body;
}

} // namespace qiro::app::inventory
