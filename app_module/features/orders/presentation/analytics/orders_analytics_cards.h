#pragma once

// The cards and charts of the orders analytics screen, each drawn from one
// part of the figures with the theme's colours.

#include "features/orders/data/orders_analytics_models.h"

#include <QWidget>

namespace qiro::app::orders {

// Series and meaning colours of the analytics screen.
QColor seriesGreen();
QColor deliveredGreen(bool dark);

QWidget *revenueKpiSummaryCard(const OrderAnalyticsSummary &summary);
QWidget *dailyRevenueLineChart(const std::vector<DailyRevenuePoint> &points, bool weekly);
QWidget *ordersCountBarChart(const std::vector<DailyRevenuePoint> &points, bool weekly);
QWidget *fulfillmentPieChart(const std::vector<FulfillmentBreakdownItem> &items);
QWidget *orderSourcePieChart(const std::vector<SourceBreakdownItem> &items);
QWidget *topSellingItemsCard(const std::vector<TopSellingItem> &items);
QWidget *hourlyHeatmapCard(const std::vector<HourlyDistributionPoint> &points);
QWidget *aovTrendCard(const std::vector<AovTrendPoint> &points);

// The hours whose count is at least three quarters of the busiest one.
std::vector<qint64> peakHours(const std::vector<HourlyDistributionPoint> &points);

} // namespace qiro::app::orders
