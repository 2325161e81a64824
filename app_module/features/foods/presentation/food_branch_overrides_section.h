#pragma once

#include "common/json/json.h"
#include "features/foods/presentation/foods_pages.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QVBoxLayout;

namespace qiro::app {

class AppPriceAdjustmentField;
class AppSwitchListTile;
class AppIconView;
class FoodFormState;
class ThemedLabel;

// One branch of the food form's branches screen: offered there or not, out of
// stock for now, and its own price. Collapsed it shows the state in a line;
// expanded, the stock switch and the price editor, usable while the branch
// offers the food. Every change reports the branch's whole entry.
class FoodBranchOverrideItem : public QWidget {
    Q_OBJECT
public:
    using Json = common::json::Json;
    FoodBranchOverrideItem(FoodBranchChoice branch, double basePrice, bool enabled, std::optional<Json> entry,
                           std::function<void(Json)> onChanged, QWidget *parent = nullptr);

    void setExpanded(bool expanded);
    bool isExpanded() const { return expanded_; }
    double basePrice() const { return basePrice_; }
    QString subtitleText() const;
    QCheckBox *availableBox() const { return available_; }
    AppSwitchListTile *stockSwitch() const { return stock_; }
    AppPriceAdjustmentField *priceField() const { return price_; }
    // The entry as the form saves it.
    Json entry() const;

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void notify();
    void refresh();

    FoodBranchChoice branch_;
    double basePrice_;
    bool enabled_;
    bool isAvailable_ = true;
    bool isOutOfStock_ = false;
    std::optional<double> priceOverride_;
    bool expanded_ = false;
    std::function<void(Json)> onChanged_;
    QWidget *head_ = nullptr;
    QCheckBox *available_ = nullptr;
    ThemedLabel *subtitle_ = nullptr;
    AppIconView *chevron_ = nullptr;
    QWidget *body_ = nullptr;
    AppSwitchListTile *stock_ = nullptr;
    AppPriceAdjustmentField *price_ = nullptr;
};

// The food form's branches screen: every branch of every venue, each with the
// food's own settings there. It waits for the venues when they are still
// coming and offers a retry when they or the food's stored settings could not
// be read (the save then leaves the stored settings alone).
class FoodBranchOverridesSection : public QWidget {
    Q_OBJECT
public:
    // `venues`: the lists the form already read; none: read them here.
    FoodBranchOverridesSection(FoodsPageDeps deps, FoodFormState *state, bool manage,
                               std::optional<QList<FoodVenueChoice>> venues, QWidget *parent = nullptr);
    ~FoodBranchOverridesSection() override;

    enum class Shown { loading, failed, overridesFailed, empty, branches };
    Shown shown() const { return shown_; }
    QList<FoodBranchOverrideItem *> items() const { return items_; }
    // Reads what failed again.
    void retry();

signals:
    void rendered();

protected:
    void showEvent(QShowEvent *) override;

private:
    QCoro::Task<void> loadVenues();
    QCoro::Task<void> loadOverrides();
    void render();
    double currentBasePrice() const;

    FoodsPageDeps deps_;
    FoodFormState *state_;
    bool manage_;
    std::optional<QList<FoodVenueChoice>> venues_;
    bool venuesFailed_ = false;
    bool busy_ = false;
    Shown shown_ = Shown::loading;
    double builtBasePrice_ = 0;
    QVBoxLayout *layout_;
    QList<FoodBranchOverrideItem *> items_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app
