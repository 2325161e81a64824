#include "features/dashboard/data/dashboard_models.h"

#include "common/json/lenient.h"
#include "common/json/lenient_lists.h"

#include "features/orders/data/orders_models.h"

#include <cmath>
#include <stdexcept>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::dashboard {

namespace {

[[noreturn]] void unreadable(std::string_view key, std::string_view = {}) {
    throw std::runtime_error("dashboard summary: unexpected type of " + std::string(key));
}

bool isSellingStatus(const QString &status) {
    return status == QLatin1String("confirmed") || status == QLatin1String("preparing") ||
           status == QLatin1String("ready") || status == QLatin1String("delivered");
}

} // namespace

VitalGrade dashboardGrade(const Json &value) {
    if (value.is_null()) return VitalGrade::neutral;
    const QString text =
        (value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString::fromStdString(value.dump()))
            .toLower();
    if (text == QLatin1String("thriving")) return VitalGrade::thriving;
    if (text == QLatin1String("good")) return VitalGrade::good;
    if (text == QLatin1String("warning")) return VitalGrade::warning;
    if (text == QLatin1String("critical")) return VitalGrade::critical;
    return VitalGrade::neutral;
}

DashboardOrdersSummary DashboardOrdersSummary::fromJson(const Json &json) {
    DashboardOrdersSummary o;
    o.totalOrdersToday = lenient::truncatedOr<qint64>(json, "total_orders_today", 0, unreadable);
    o.pendingOrdersCount = lenient::truncatedOr<qint64>(json, "pending_orders_count", 0, unreadable);
    o.activeOrdersCount = lenient::truncatedOr<qint64>(json, "active_orders_count", 0, unreadable);
    o.completedOrdersCount = lenient::truncatedOr<qint64>(json, "completed_orders_count", 0, unreadable);
    o.cancelledOrdersCount = lenient::truncatedOr<qint64>(json, "cancelled_orders_count", 0, unreadable);
    const Json breakdown = lenient::objectOr(json, "status_breakdown", unreadable);
    for (const auto &[key, value] : breakdown.items()) {
        qint64 count = 0;
        if (!value.is_null()) {
            if (!value.is_number()) unreadable("status_breakdown");
            count =
                value.is_number_integer() ? value.get<qint64>() : static_cast<qint64>(std::trunc(value.get<double>()));
        }
        o.statusBreakdown.emplace_back(QString::fromStdString(key), count);
    }
    return o;
}

std::optional<qint64> DashboardOrdersSummary::breakdown(const QString &status) const {
    for (const auto &[key, count] : statusBreakdown)
        if (key == status) return count;
    return std::nullopt;
}

DashboardFinanceSummary DashboardFinanceSummary::fromJson(const Json &json) {
    DashboardFinanceSummary f;
    f.grossSalesToday = lenient::numberOr(json, "gross_sales_today", 0, lenient::NumericText::accepted);
    f.deliveredSalesToday = lenient::numberOr(json, "delivered_sales_today", 0, lenient::NumericText::accepted);
    f.inventoryCostToday = lenient::numberOr(json, "inventory_cost_today", 0, lenient::NumericText::accepted);
    f.wasteCostToday = lenient::numberOr(json, "waste_cost_today", 0, lenient::NumericText::accepted);
    f.estimatedGrossProfitToday =
        lenient::numberOr(json, "estimated_gross_profit_today", 0, lenient::NumericText::accepted);
    f.netIncomeToday = lenient::numberOr(json, "net_income_today", 0, lenient::NumericText::accepted);
    f.profitMarginPercentage = lenient::numberOr(json, "profit_margin_percentage", 0, lenient::NumericText::accepted);
    f.averageOrderValue = lenient::numberOr(json, "average_order_value", 0, lenient::NumericText::accepted);
    return f;
}

DashboardInventorySummary DashboardInventorySummary::fromJson(const Json &json) {
    DashboardInventorySummary i;
    i.totalItemsCount = lenient::truncatedOr<qint64>(json, "total_items_count", 0, unreadable);
    i.inStockItemsCount = lenient::truncatedOr<qint64>(json, "in_stock_items_count", 0, unreadable);
    i.outOfStockItemsCount = lenient::truncatedOr<qint64>(json, "out_of_stock_items_count", 0, unreadable);
    i.deficitItemsCount = lenient::truncatedOr<qint64>(json, "deficit_items_count", 0, unreadable);
    i.totalInventoryValue = lenient::numberOr(json, "total_inventory_value", 0, lenient::NumericText::accepted);
    i.todayConsumptionValue = lenient::numberOr(json, "today_consumption_value", 0, lenient::NumericText::accepted);
    i.todayWasteValue = lenient::numberOr(json, "today_waste_value", 0, lenient::NumericText::accepted);
    i.todayInboundValue = lenient::numberOr(json, "today_inbound_value", 0, lenient::NumericText::accepted);
    i.healthRatio = lenient::numberOr(json, "health_ratio", 0, lenient::NumericText::accepted);
    return i;
}

DashboardBenchmarks DashboardBenchmarks::fromJson(const Json &json) {
    DashboardBenchmarks b;
    b.activeDaysSampled = lenient::truncatedOr<qint64>(json, "active_days_sampled", 0, unreadable);
    b.averageDailyOrders = lenient::numberOr(json, "average_daily_orders", 0, lenient::NumericText::accepted);
    b.averageDailySales = lenient::numberOr(json, "average_daily_sales", 0, lenient::NumericText::accepted);
    const Json hours = lenient::objectOr(json, "operating_hours", unreadable);
    b.operatingHours.opensAt = lenient::textOr(hours, "opens_at", QStringLiteral("09:00"), unreadable);
    b.operatingHours.closesAt = lenient::textOr(hours, "closes_at", QStringLiteral("23:00"), unreadable);
    if (const Json *open = lenient::member(hours, "is_open_now")) {
        if (!open->is_boolean()) unreadable("is_open_now");
        b.operatingHours.isOpenNow = open->get<bool>();
    }
    b.operatingHours.dayProgressRatio =
        lenient::numberOr(hours, "day_progress_ratio", 0, lenient::NumericText::accepted);
    const Json pace = lenient::objectOr(json, "relative_pace", unreadable);
    b.relativePace.ordersPaceRatio = lenient::numberOr(pace, "orders_pace_ratio", 0, lenient::NumericText::accepted);
    b.relativePace.salesPaceRatio = lenient::numberOr(pace, "sales_pace_ratio", 0, lenient::NumericText::accepted);
    b.relativePace.compositeScore = lenient::numberOr(pace, "composite_score", 0, lenient::NumericText::accepted);
    b.relativePace.salesGrade = dashboardGrade(pace.value("sales_grade", Json()));
    b.relativePace.ordersGrade = dashboardGrade(pace.value("orders_grade", Json()));
    b.relativePace.statusSummaryTag = lenient::textOr(pace, "status_summary_tag", QString(), unreadable);
    return b;
}

DashboardSummary DashboardSummary::fromJson(const Json &json) {
    if (!json.is_null() && !json.is_object()) unreadable("data");
    const Json data = json.is_object() ? json : Json::object();
    DashboardSummary s;
    s.date = lenient::textOr(data, "date", QString(), unreadable);
    if (const Json *branch = lenient::member(data, "branch_id")) {
        if (!branch->is_string()) unreadable("branch_id");
        s.branchId = QString::fromStdString(branch->get<std::string>());
    }
    s.orders = DashboardOrdersSummary::fromJson(lenient::objectOr(data, "orders", unreadable));
    s.finance = DashboardFinanceSummary::fromJson(lenient::objectOr(data, "finance", unreadable));
    s.inventory = DashboardInventorySummary::fromJson(lenient::objectOr(data, "inventory", unreadable));
    if (const Json *bench = lenient::member(data, "benchmarks")) {
        if (!bench->is_object()) unreadable("benchmarks");
        s.benchmarks = DashboardBenchmarks::fromJson(*bench);
    }
    if (const Json *catalog = lenient::member(data, "catalog"); catalog && catalog->is_object()) {
        DashboardCatalogSummary c;
        c.foodsCount = lenient::truncatedOr<qint64>(*catalog, "foods_count", 0, unreadable);
        c.categoriesCount = lenient::truncatedOr<qint64>(*catalog, "categories_count", 0, unreadable);
        c.menusCount = lenient::truncatedOr<qint64>(*catalog, "menus_count", 0, unreadable);
        s.catalog = c;
    }
    return s;
}

DashboardOrdersSummary computeOrdersSummary(const std::vector<orders::Order> &list) {
    static const char *const kStatuses[] = {"pending", "confirmed", "preparing", "ready", "delivered", "cancelled"};
    qint64 counts[6] = {};
    qint64 total = 0;
    for (const orders::Order &o : list) {
        if (o.status == QLatin1String("waiting_payment") && !o.isPaid) {
            const QString &source = o.orderSource;
            if (source != QLatin1String("pos_app") && source != QLatin1String("pos_lan") &&
                source != QLatin1String("phone"))
                continue;
        }
        ++total;
        for (int i = 0; i < 6; ++i)
            if (o.status == QLatin1String(kStatuses[i])) ++counts[i];
    }
    DashboardOrdersSummary s;
    s.totalOrdersToday = total;
    s.pendingOrdersCount = counts[0];
    s.activeOrdersCount = counts[1] + counts[2] + counts[3];
    s.completedOrdersCount = counts[4];
    s.cancelledOrdersCount = counts[5];
    for (int i = 0; i < 6; ++i)
        s.statusBreakdown.emplace_back(QString::fromLatin1(kStatuses[i]), counts[i]);
    return s;
}

DashboardOrderSums orderSumsOf(const std::vector<orders::Order> &list) {
    DashboardOrderSums sums;
    int selling = 0;
    for (const orders::Order &o : list) {
        if (!isSellingStatus(o.status)) continue;
        ++selling;
        sums.gross += o.total;
        if (o.status == QLatin1String("delivered")) sums.delivered += o.total;
    }
    sums.average = selling > 0 ? sums.gross / selling : 0.0;
    return sums;
}

DashboardSummary composeDashboardSummary(const std::optional<DashboardSummary> &cloud,
                                         const std::optional<std::vector<orders::Order>> &list,
                                         const QString &businessDate, const std::optional<QString> &branchId) {
    const std::vector<orders::Order> none;
    const std::vector<orders::Order> &orders = list ? *list : none;
    if (!cloud) {
        // Only the orders are known here: the stock and what today's
        // consumption cost stay unknown rather than shown as zero.
        const DashboardOrderSums sums = orderSumsOf(orders);
        DashboardSummary s;
        s.date = businessDate;
        s.branchId = branchId;
        s.orders = computeOrdersSummary(orders);
        s.finance.grossSalesToday = sums.gross;
        s.finance.deliveredSalesToday = sums.delivered;
        s.finance.inventoryCostToday.reset();
        s.finance.wasteCostToday.reset();
        s.finance.estimatedGrossProfitToday.reset();
        s.finance.netIncomeToday.reset();
        s.finance.profitMarginPercentage.reset();
        s.finance.averageOrderValue = sums.average;
        s.inventory.known = false;
        return s;
    }
    if (orders.empty()) return *cloud;
    const DashboardOrdersSummary counted = computeOrdersSummary(orders);
    if (counted.totalOrdersToday < cloud->orders.totalOrdersToday) return *cloud;

    const DashboardOrderSums sums = orderSumsOf(orders);
    const DashboardFinanceSummary &f = cloud->finance;
    DashboardSummary s = *cloud;
    s.orders = counted;
    // Profit and margin follow the gross figure shown, also when it is the cloud's.
    const double gross = sums.gross > 0 ? sums.gross : f.grossSalesToday;
    const double cost = f.inventoryCostToday.value_or(0);
    const double waste = f.wasteCostToday.value_or(0);
    s.finance.grossSalesToday = gross;
    s.finance.deliveredSalesToday = sums.delivered > 0 ? sums.delivered : f.deliveredSalesToday;
    s.finance.estimatedGrossProfitToday = gross - cost;
    s.finance.netIncomeToday = gross - cost - waste;
    s.finance.profitMarginPercentage = gross > 0 ? (gross - cost) / gross * 100.0 : 0.0;
    s.finance.averageOrderValue = sums.average > 0 ? sums.average : f.averageOrderValue;
    if (s.date.isEmpty()) s.date = businessDate;
    if (!s.branchId) s.branchId = branchId;
    return s;
}

} // namespace qiro::app::dashboard
