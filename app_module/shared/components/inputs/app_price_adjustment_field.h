#pragma once

#include <QWidget>

#include <functional>
#include <optional>

namespace qiro::app {

class AppTextController;
class AppTextField;
class ThemedLabel;
namespace inputs {
class Badge;
}

enum class PricingOverrideType { base, absolute, relative };
enum class RelativePriceUnit { amount, percentage };

struct PriceAdjustmentResult {
    PricingOverrideType type = PricingOverrideType::base;
    double effectivePrice = 0; // toman
    friend bool operator==(const PriceAdjustmentResult &, const PriceAdjustmentResult &) = default;
};

// A branch's own price of a catalog item against the base price: the base
// price, an own fixed price, or a change by an amount or a percentage, up or
// down; shows the final price live and reports mode and price on each change.
class AppPriceAdjustmentField : public QWidget {
    Q_OBJECT
public:
    AppPriceAdjustmentField(double basePrice, PricingOverrideType initialType, std::optional<double> initialPrice,
                            std::function<void(PriceAdjustmentResult)> onChanged, bool enabled = true,
                            QWidget *parent = nullptr);
    ~AppPriceAdjustmentField() override;

    // A new base price reports again when it differs.
    void setBasePrice(double basePrice);
    void setFieldEnabled(bool enabled);

    PricingOverrideType pricingType() const { return type_; }
    RelativePriceUnit relativeUnit() const { return unit_; }
    bool isPositive() const { return positive_; }
    double effectivePrice() const;
    // The text of an input as a number: Persian or Arabic digits, "٬" and ","
    // groups, "٫" or "/" as the decimal point; unreadable text is 0.
    static double cleanNumeric(const QString &text);

    void setPricingType(PricingOverrideType type);
    void toggleUnit();
    void toggleSign();

    AppTextController *fixedPriceController() const { return fixed_; }
    AppTextController *relativeValueController() const { return relative_; }
    AppTextField *fixedField() const { return fixedField_; }
    AppTextField *relativeField() const { return relativeField_; }
    QWidget *modeSelector() const { return selector_; }
    QString finalPriceText() const;
    QString behaviorText() const;
    QString baseText() const;
    inputs::Badge *unitToggle() const { return unitToggle_; }
    inputs::Badge *signToggle() const { return signToggle_; }

protected:
    void changeEvent(QEvent *) override;

private:
    void notifyChanged();
    void refresh();

    double basePrice_;
    PricingOverrideType type_;
    RelativePriceUnit unit_ = RelativePriceUnit::amount;
    bool positive_ = true;
    bool enabled_;
    bool constructed_ = false;
    std::function<void(PriceAdjustmentResult)> onChanged_;
    AppTextController *fixed_;
    AppTextController *relative_;
    QWidget *selector_ = nullptr;
    QWidget *baseBox_ = nullptr;
    ThemedLabel *baseLabel_ = nullptr;
    AppTextField *fixedField_ = nullptr;
    AppTextField *relativeField_ = nullptr;
    QWidget *behavior_ = nullptr;
    QWidget *finalBox_ = nullptr;
    ThemedLabel *finalLabel_ = nullptr;
    inputs::Badge *unitToggle_ = nullptr;
    inputs::Badge *signToggle_ = nullptr;
};

} // namespace qiro::app
