/*
 * Turns typed price texts and item lines into the figures of the preview and into the completion
 * marks of the pricing and items steps. Each line yields a baseline from its food's price and an
 * effective price under its own mode; the discount target decides whether those modes count or one
 * bundle-wide strategy does. The figures tolerate bad input by clamping or falling back, while the
 * step checks reject it. All of it is computed from the arguments and drafts, with no state kept
 * between calls.
 */
#include "features/bundles/state/bundle_pricing.h"

#include "shared/utils/money_formatter.h"
#include "shared/utils/number_text.h"

#include <algorithm>
#include <cmath>

namespace qiro::app {

std::optional<double> readTypedNumber(const QString &text) { return number_text::asDoubleOrNull(text); }

QString percentText(std::optional<double> value) {
    if (!value) return {};
    if (std::floor(*value) == *value) return QString::number(qint64(*value));
    // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 shows as 0.3.
    return QString::number(*value, 'g', 15);
}

QString amountText(std::optional<double> value) {
    if (!value) return {};
    return MoneyFormatter::formatPrice(QVariant(*value));
}

// The field texts are made from the stored numbers, so a loaded line shows its saved values. A
// missing number leaves its text empty.
BundleItemDraft::BundleItemDraft(catalog::Food f, std::optional<QString> lineId, int qty, QString type,
                                 std::optional<double> percent, std::optional<double> amount,
                                 std::optional<double> fixed, bool modifiers)
    : id(std::move(lineId)),
      food(std::move(f)),
      quantity(qty),
      pricingType(std::move(type)),
      discountPercentage(percent),
      discountAmount(amount),
      fixedPrice(fixed),
      allowModifiers(modifiers),
      discountPercentText(percentText(percent)),
      discountAmountText(amountText(amount)),
      fixedPriceText(amountText(fixed)) {}

// A base price that does not read as a number counts as 0, so the line stays but adds nothing to
// the sums.
double BundleItemDraft::unitPrice() const {
    bool ok = false;
    const double p = food.basePrice.toDouble(&ok);
    return ok ? p : 0;
}

std::optional<double> BundleItemDraft::modeValue() const {
    if (pricingType == QLatin1String("relative_percentage")) {
        // The test is for presence, not for zero: a typed "0" wins over a stored 15, while an
        // empty field falls back to 15.
        const auto typed = readTypedNumber(discountPercentText);
        return typed ? typed : discountPercentage;
    }
    if (pricingType == QLatin1String("relative_amount")) {
        const auto typed = readTypedNumber(discountAmountText);
        return typed ? typed : discountAmount;
    }
    if (pricingType == QLatin1String("fixed_price")) {
        const auto typed = readTypedNumber(fixedPriceText);
        return typed ? typed : fixedPrice;
    }
    return std::nullopt;
}

double BundleItemDraft::effectiveUnitPrice() const {
    const double base = unitPrice();
    if (pricingType == QLatin1String("free")) return 0;
    if (pricingType == QLatin1String("relative_percentage")) {
        // With a base of 200, 15 percent gives 170, and 120 percent is held at 100 and gives 0.
        const double p = std::clamp(modeValue().value_or(0), 0.0, 100.0);
        return base * (1 - p / 100);
    }
    if (pricingType == QLatin1String("relative_amount")) return std::max(0.0, base - modeValue().value_or(0));
    if (pricingType == QLatin1String("fixed_price")) {
        const std::optional<double> f = modeValue();
        // A fixed price of 0 is accepted; a missing or negative one leaves the base price.
        return f && *f >= 0 ? *f : base;
    }
    return base;
}

// No items gives all zeros. Two foods at 100 and one at 50 have a baseline of 250; 20 percent off
// the bundle gives 200, a saving of 50, or 20 percent.
BundleFigures computeBundleFigures(const BundlePricingInput &in) {
    BundleFigures out;
    if (!in.items || in.items->empty()) return out;
    for (const BundleItemDraft &i : *in.items)
        out.baselineSum += i.lineBaselineTotal();
    const double b = out.baselineSum;
    // Any target other than bundle_level is priced line by line, and the bundle's own fields are
    // ignored.
    if (in.discountTarget != QLatin1String("bundle_level")) {
        for (const BundleItemDraft &i : *in.items)
            out.finalPrice += i.lineEffectiveTotal();
    } else if (in.pricingStrategy == QLatin1String("relative_percentage")) {
        const double p = std::clamp(readTypedNumber(in.percentText).value_or(0), 0.0, 100.0);
        out.finalPrice = b * (1 - p / 100);
    } else if (in.pricingStrategy == QLatin1String("relative_amount")) {
        out.finalPrice = std::max(0.0, b - readTypedNumber(in.amountText).value_or(0));
    } else if (in.pricingStrategy == QLatin1String("fixed_price")) {
        const std::optional<double> f = readTypedNumber(in.priceText);
        out.finalPrice = f && *f >= 0 ? *f : b;
    } else {
        out.finalPrice = b;
    }
    // A fixed price above the baseline shows no saving instead of a negative one.
    out.savingsAmount = std::max(0.0, out.baselineSum - out.finalPrice);
    // The guard avoids dividing by zero when no food has a price.
    out.savingsPercentage = out.baselineSum > 0 ? out.savingsAmount / out.baselineSum * 100 : 0;
    return out;
}

namespace {

// Empty counts as complete; otherwise the text must be a number in range.
bool fieldComplete(const QString &text, bool percent) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return true;
    const std::optional<double> v = readTypedNumber(t);
    if (!v) return false;
    // Percentages have both bounds, ends included; amounts only need to be 0 or more. So 120
    // percent is priced as 100 but leaves its step incomplete.
    return percent ? (*v >= 0 && *v <= 100) : *v >= 0;
}

} // namespace

// With item-level discounts the bundle's price fields are not used, so text left in them cannot
// hold the step back.
bool isPricingStepComplete(const BundlePricingInput &in) {
    if (in.discountTarget == QLatin1String("item_level")) return true;
    if (in.pricingStrategy == QLatin1String("relative_percentage")) return fieldComplete(in.percentText, true);
    if (in.pricingStrategy == QLatin1String("relative_amount")) return fieldComplete(in.amountText, false);
    if (in.pricingStrategy == QLatin1String("fixed_price")) return fieldComplete(in.priceText, false);
    return true;
}

// At least one line is required. Under item-level discounts only the field of each line's current
// mode is checked; standard and free lines have none.
bool isItemsStepComplete(const BundlePricingInput &in) {
    if (!in.items || in.items->empty()) return false;
    if (in.discountTarget != QLatin1String("item_level")) return true;
    for (const BundleItemDraft &i : *in.items) {
        if (i.pricingType == QLatin1String("relative_percentage") && !fieldComplete(i.discountPercentText, true))
            return false;
        if (i.pricingType == QLatin1String("relative_amount") && !fieldComplete(i.discountAmountText, false))
            return false;
        if (i.pricingType == QLatin1String("fixed_price") && !fieldComplete(i.fixedPriceText, false)) return false;
    }
    return true;
}

} // namespace qiro::app
