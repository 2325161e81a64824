#pragma once

#include "features/inventory/data/inventory_models.h"

#include <QString>

#include <optional>
#include <vector>

namespace qiro::app::inventory {

// One line of a stock document as the form holds it.
struct StockDocumentLine {
    QString ingredientId;
    std::optional<UnitScale> scale; // none: the base unit
    QString quantityText;           // in the chosen scale
    QString multiplierText;         // a variable scale's size for this entry
    QString unitCostText;           // per unit of the pricing scale
    // The unit the typed price is for; none: the chosen scale.
    std::optional<UnitScale> pricingScale;
};

// What one line comes to, unrounded: its amount in base units and, with a
// price, the cost of one base unit and of the whole line.
struct StockLineFigures {
    double scaleQuantity = 0;
    double multiplier = 1;
    double baseQuantity = 0;
    std::optional<double> baseUnitCost;
    std::optional<double> totalCost;
};
StockLineFigures stockLineFigures(const StockDocumentLine &line);

struct StockDocumentValues {
    QString type = QStringLiteral("inbound"); // "inbound", "transfer", "dispatch" or "waste"
    std::optional<QString> destinationBranchId;
    QString destinationTitle;
    QString notes;
    std::vector<StockDocumentLine> lines;
};

// The body of a stock document. The destination branch goes only with a
// transfer and the destination title only with a dispatch, whatever the form
// still holds from another type; quantities and costs are per base unit.
Json stockDocumentBody(const StockDocumentValues &values);

// The counted-stock and price body of one row. The price goes only when its
// text changed from the one shown (a shown price may be rounded).
Json adjustmentBody(const QString &ingredientId, const QString &priceText, const QString &shownPriceText,
                    const QString &quantityText, const QString &notes);

} // namespace qiro::app::inventory
