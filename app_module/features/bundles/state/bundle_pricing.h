#pragma once

// The bundle form's prices: its item lines, each line's price under its mode,
// the bundle's figures under its target and strategy, and which of the form's
// steps are complete. Nothing here rounds; only the display does.

#include "features/catalog/domain/catalog_models.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qiro::app {

// A number as the user typed it: Persian or Arabic digits, separators, the
// Persian decimal sign; none for empty text or text that is no number.
std::optional<double> readTypedNumber(const QString &text);
// A percentage as its field shows it: 20 for 20.0, 12.5 for 12.5.
QString percentText(std::optional<double> value);
// An amount as its field shows it: grouped, Persian digits.
QString amountText(std::optional<double> value);

// One line of the bundle being edited, with the texts of its three price fields.
struct BundleItemDraft {
    std::optional<QString> id; // set for a line of a saved bundle
    catalog::Food food;
    int quantity = 1;
    QString pricingType = QStringLiteral("standard");
    std::optional<double> discountPercentage;
    std::optional<double> discountAmount;
    std::optional<double> fixedPrice;
    bool allowModifiers = true;
    QString discountPercentText;
    QString discountAmountText;
    QString fixedPriceText;

    BundleItemDraft() = default;
    explicit BundleItemDraft(catalog::Food food, std::optional<QString> id = std::nullopt, int quantity = 1,
                             QString pricingType = QStringLiteral("standard"),
                             std::optional<double> discountPercentage = std::nullopt,
                             std::optional<double> discountAmount = std::nullopt,
                             std::optional<double> fixedPrice = std::nullopt, bool allowModifiers = true);

    double unitPrice() const;
    double effectiveUnitPrice() const;
    double lineBaselineTotal() const { return unitPrice() * quantity; }
    double lineEffectiveTotal() const { return effectiveUnitPrice() * quantity; }
    // The value its mode's field reads, else the stored one (may be none).
    std::optional<double> modeValue() const;
};

struct BundleFigures {
    double baselineSum = 0;
    double finalPrice = 0;
    double savingsAmount = 0;
    double savingsPercentage = 0;
    friend bool operator==(const BundleFigures &, const BundleFigures &) = default;
};

struct BundlePricingInput {
    const std::vector<BundleItemDraft> *items = nullptr;
    QString discountTarget = QStringLiteral("bundle_level");
    QString pricingStrategy = QStringLiteral("relative_percentage");
    QString percentText, amountText, priceText; // the bundle-level fields
};

BundleFigures computeBundleFigures(const BundlePricingInput &in);

// The completed marks of steps 3 and 4 (steps 1 and 2 are a name and a menu).
bool isPricingStepComplete(const BundlePricingInput &in);
bool isItemsStepComplete(const BundlePricingInput &in);

} // namespace qiro::app
