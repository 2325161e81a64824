#pragma once

// The orders list's filter: status, service mode, source, search text,
// price range and the date preset with its business-date bounds. It lasts
// while the app runs; a new start shows today's orders. A preset counted
// from today (today, yesterday, the last 7 or 30 days) moves with the clock
// when the business day ends; dates the user picked stay as picked.

#include "common/async/clock_fwd.h"
#include "features/orders/data/orders_api.h"

#include <QObject>

#include <memory>

namespace qiro::app::orders {

enum class OrderDatePreset { today, yesterday, last7Days, last30Days, all, custom };

QString datePresetName(OrderDatePreset preset);

// Business-date bounds of a preset at `now`; the custom dates only for custom.
std::pair<OptText, OptText> resolveDateRange(OrderDatePreset preset, const QDateTime &now,
                                             const OptText &customFrom = std::nullopt,
                                             const OptText &customTo = std::nullopt);

struct OrdersFilterState {
    static constexpr double kPriceMax = 2000000;

    OptText status;
    OptText fulfillmentType;
    OptText orderSource;
    OptText searchQuery;
    OptText branchId;
    double priceFrom = 0;
    double priceTo = kPriceMax;
    OrderDatePreset datePreset = OrderDatePreset::today;
    OptText dateFrom;
    OptText dateTo;

    static OrdersFilterState initial(const QDateTime &now);
    bool hasPriceBounds() const { return priceFrom > 0 || priceTo < kPriceMax; }
    // The mark on the filter button: service mode, source, price and a
    // preset other than today (status and search have their own controls).
    int activeFilterCount() const;
    bool operator==(const OrdersFilterState &) const = default;
};

// Narrows a cloud page by the search text and the price range, which the
// cloud is not asked about.
std::vector<Order> applySearchAndPrice(const std::vector<Order> &orders, const OrdersFilterState &filter);
// The same without copying: the orders that pass, in order.
std::vector<const Order *> narrowOrders(const std::vector<Order> &orders, const OrdersFilterState &filter);
bool orderMatchesSearch(const Order &order, const QString &query);

class OrdersFilterNotifier : public QObject {
    Q_OBJECT
public:
    explicit OrdersFilterNotifier(std::function<QDateTime()> now = {}, QObject *parent = nullptr);
    ~OrdersFilterNotifier() override;

    // Checks the business day once a minute on `clock`'s timers, so a list
    // left open past the day's end moves to the new day by itself.
    void followDayEnd(common::Clock &clock);
    // Recomputes the bounds of a preset counted from today at the clock's
    // time; emits changed() when the business day moved. True when it did.
    bool refreshDay();

    const OrdersFilterState &state() const { return state_; }
    QDateTime now() const { return now_(); }

    void setStatus(OptText status);
    void setSearchQuery(OptText text);
    void setDatePreset(OrderDatePreset preset);
    struct Filters {
        OptText status;
        OptText fulfillmentType;
        OptText orderSource;
        OptText branchId;
        std::optional<std::pair<double, double>> priceRange;
        std::optional<OrderDatePreset> datePreset;
        OptText dateFrom;
        OptText dateTo;
    };
    void setFilters(const Filters &filters);
    void reset();

    // The cloud query of the filter for a branch (the filter's own branch wins).
    OrdersQuery queryFor(const OptText &contextBranch, const OptText &venue) const;

signals:
    void changed();

private:
    void publish(OrdersFilterState next);
    std::function<QDateTime()> now_;
    OrdersFilterState state_;
    std::unique_ptr<common::Timer> dayTimer_;
};

} // namespace qiro::app::orders
