#pragma once

// The cards and charts of the orders analytics screen, each drawn from one
// part of the figures with the theme's colours. Charts run left to right in
// the right-to-left app: the first point sits on the left.

#include "features/orders/data/orders_analytics_models.h"

#include <QColor>
#include <QStringList>
#include <QWidget>

#include <vector>

namespace qiro::app {
struct ThemeData;
}

namespace qiro::app::orders {

// Series and meaning colours of the analytics screen.
QColor seriesGreen(const ThemeData &t);
QColor deliveredGreen(bool dark);
QColor peakAmber(const ThemeData &theme);
QColor cancelRed(const ThemeData &theme);
// The slice and legend colour of the i-th service mode and order source.
QColor fulfillmentColour(std::size_t i, const ThemeData &t);
QColor sourceColour(std::size_t i, const ThemeData &t);

QWidget *revenueKpiSummaryCard(const OrderAnalyticsSummary &summary);
QWidget *dailyRevenueLineChart(const std::vector<DailyRevenuePoint> &points, bool weekly);
QWidget *ordersCountBarChart(const std::vector<DailyRevenuePoint> &points, bool weekly);
QWidget *fulfillmentPieChart(const std::vector<FulfillmentBreakdownItem> &items);
QWidget *orderSourcePieChart(const std::vector<SourceBreakdownItem> &items);
QWidget *topSellingItemsCard(const std::vector<TopSellingItem> &items);
QWidget *hourlyHeatmapCard(const std::vector<HourlyDistributionPoint> &points);
// None when no point has an average above zero.
QWidget *aovTrendCard(const std::vector<AovTrendPoint> &points);

// The hours whose count is at least three quarters of the busiest one.
std::vector<qint64> peakHours(const std::vector<HourlyDistributionPoint> &points);

// What a line or bar chart is handed: its scale, its marks and its texts.
struct AnalyticsChartPlan {
    enum class Kind { line, bars };
    Kind kind = Kind::line;
    int height = 200;
    std::vector<double> values;
    double yMax = 1;               // the y range is 0..yMax
    double gridEvery = 0;          // horizontal grid lines; 0: none
    int leftAxisWidth = 0;         // 0: no left axis
    int bottomAxisHeight = 36;     // bottom labels' band
    int labelEvery = 1;            // a bottom label every k positions
    bool slantedLabels = true;     // dates are slanted
    QStringList bottomLabels;      // one per position (may be empty)
    bool dots = false;             // dots on the line's points
    double barWidth = 0;           // bar charts
    double barRadius = 0;          // bar charts
    std::vector<double> shades;    // the series colour's opacity, one per bar, or the line's first
    bool lineInPrimary = false;    // the line takes the theme's primary colour
    std::vector<QString> tooltips; // per position: first line, "\n", the spans
};

// The date under a point: the Jalali day and month, else the text as it came.
QString analyticsAxisDate(const QString &date);
// The date in a tooltip: day, month name and year, else the text as it came.
QString analyticsTooltipDate(const QString &date);
// A bottom label every k positions: ceil(n / per) within 1..30.
int analyticsLabelInterval(std::size_t n, int per);
// Bars of the order-count chart narrow as the days grow.
double ordersCountBarWidth(std::size_t n);

AnalyticsChartPlan dailyRevenueChartPlan(const std::vector<DailyRevenuePoint> &points);
AnalyticsChartPlan ordersCountChartPlan(const std::vector<DailyRevenuePoint> &points);
AnalyticsChartPlan aovChartPlan(const std::vector<AovTrendPoint> &points);
AnalyticsChartPlan hourlyChartPlan(const std::vector<HourlyDistributionPoint> &points);

// The fraction of a top item's bar that is filled, against the first item.
double topItemBarFill(double revenue, double reference);

} // namespace qiro::app::orders
