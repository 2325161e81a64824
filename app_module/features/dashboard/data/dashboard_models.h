#pragma once

// Today's figures of a branch as the cloud's summary route answers them, and
// the rules that rebuild the order and money figures from today's orders the
// device holds (placed here or through the hub and not yet synced).

#include "common/json/json.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace qiro::app::orders {
struct Order;
}

namespace qiro::app::dashboard {

using Json = common::json::Json;

enum class VitalGrade { thriving, good, neutral, warning, critical };

// A grade from the value's lower-cased text; anything unknown is neutral.
VitalGrade dashboardGrade(const Json &value);

struct DashboardOrdersSummary {
    qint64 totalOrdersToday = 0;
    qint64 pendingOrdersCount = 0;
    qint64 activeOrdersCount = 0;
    qint64 completedOrdersCount = 0;
    qint64 cancelledOrdersCount = 0;
    std::vector<std::pair<QString, qint64>> statusBreakdown;

    static DashboardOrdersSummary fromJson(const Json &json);
    bool operator==(const DashboardOrdersSummary &) const = default;
    std::optional<qint64> breakdown(const QString &status) const;
    qint64 pending() const { return breakdown(QStringLiteral("pending")).value_or(pendingOrdersCount); }
    qint64 confirmed() const { return breakdown(QStringLiteral("confirmed")).value_or(0); }
    qint64 preparing() const { return breakdown(QStringLiteral("preparing")).value_or(0); }
    qint64 ready() const { return breakdown(QStringLiteral("ready")).value_or(0); }
    qint64 delivered() const { return breakdown(QStringLiteral("delivered")).value_or(completedOrdersCount); }
    qint64 cancelled() const { return breakdown(QStringLiteral("cancelled")).value_or(cancelledOrdersCount); }
};

// Figures this device cannot know by itself (the cost of what was consumed,
// and what follows from it) are empty when the summary was built here.
struct DashboardFinanceSummary {
    double grossSalesToday = 0;
    double deliveredSalesToday = 0;
    std::optional<double> inventoryCostToday = 0.0;
    std::optional<double> wasteCostToday = 0.0;
    std::optional<double> estimatedGrossProfitToday = 0.0;
    std::optional<double> netIncomeToday = 0.0;
    std::optional<double> profitMarginPercentage = 0.0;
    double averageOrderValue = 0;

    static DashboardFinanceSummary fromJson(const Json &json);
    bool operator==(const DashboardFinanceSummary &) const = default;
};

struct DashboardInventorySummary {
    // False when the summary was built here: no stock figure is known.
    bool known = true;
    qint64 totalItemsCount = 0;
    qint64 inStockItemsCount = 0;
    qint64 outOfStockItemsCount = 0;
    qint64 deficitItemsCount = 0;
    double totalInventoryValue = 0;
    double todayConsumptionValue = 0;
    double todayWasteValue = 0;
    double todayInboundValue = 0;
    double healthRatio = 0;

    static DashboardInventorySummary fromJson(const Json &json);
    bool operator==(const DashboardInventorySummary &) const = default;
};

struct DashboardOperatingHoursProgress {
    QString opensAt = QStringLiteral("09:00");
    QString closesAt = QStringLiteral("23:00");
    std::optional<bool> isOpenNow;
    double dayProgressRatio = 0;
};

struct DashboardRelativePace {
    double ordersPaceRatio = 0;
    double salesPaceRatio = 0;
    double compositeScore = 0;
    VitalGrade salesGrade = VitalGrade::neutral;
    VitalGrade ordersGrade = VitalGrade::neutral;
    QString statusSummaryTag;
};

struct DashboardBenchmarks {
    qint64 activeDaysSampled = 0;
    double averageDailyOrders = 0;
    double averageDailySales = 0;
    DashboardOperatingHoursProgress operatingHours;
    DashboardRelativePace relativePace;

    static DashboardBenchmarks fromJson(const Json &json);
};

struct DashboardCatalogSummary {
    qint64 foodsCount = 0;
    qint64 categoriesCount = 0;
    qint64 menusCount = 0;
};

struct DashboardSummary {
    QString date;
    std::optional<QString> branchId;
    DashboardOrdersSummary orders;
    DashboardFinanceSummary finance;
    DashboardInventorySummary inventory;
    std::optional<DashboardBenchmarks> benchmarks;
    std::optional<DashboardCatalogSummary> catalog;

    // Throws std::runtime_error when a member has the wrong type.
    static DashboardSummary fromJson(const Json &json);
};

// Today's order counts of a list; customers' online orders still waiting for
// their payment are left out.
DashboardOrdersSummary computeOrdersSummary(const std::vector<orders::Order> &list);

// Money of the selling orders (confirmed to delivered) of a list.
struct DashboardOrderSums {
    double gross = 0;
    double delivered = 0;
    double average = 0;
};
DashboardOrderSums orderSumsOf(const std::vector<orders::Order> &list);

// The summary shown: the cloud's (absent when it could not be read), with its
// order and money figures taken from today's list when the list holds at
// least as many of today's orders; without the cloud's, one built from the
// list alone, its stock and cost figures unknown.
DashboardSummary composeDashboardSummary(const std::optional<DashboardSummary> &cloud,
                                         const std::optional<std::vector<orders::Order>> &list,
                                         const QString &businessDate, const std::optional<QString> &branchId);

} // namespace qiro::app::dashboard
