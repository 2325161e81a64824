#pragma once

// The order analytics the cloud computes for one branch and period: a summary
// and six series. Numbers never fail to read; a text or list of the wrong kind
// fails the whole reading.

#include "common/json/json.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <vector>

namespace qiro::app {
class ApiClient;
}

namespace qiro::app::orders {

using Json = common::json::Json;

struct OrderAnalyticsSummary {
    qint64 totalOrders = 0;
    double cancellationRate = 0; // percent
    double grossRevenue = 0;
    double deliveredRevenue = 0;
    double averageOrderValue = 0;
    static OrderAnalyticsSummary fromJson(const Json &json);
};

struct DailyRevenuePoint {
    QString date;
    double revenue = 0;
    qint64 ordersCount = 0;
    static DailyRevenuePoint fromJson(const Json &json);
};

struct AovTrendPoint {
    QString date;
    double aov = 0;
    static AovTrendPoint fromJson(const Json &json);
};

struct FulfillmentBreakdownItem {
    QString type;
    qint64 count = 0;
    double revenue = 0;
    double percentage = 0;
    static FulfillmentBreakdownItem fromJson(const Json &json);
};

struct SourceBreakdownItem {
    QString type;
    qint64 count = 0;
    double percentage = 0;
    QString label() const;
    static SourceBreakdownItem fromJson(const Json &json);
};

struct TopSellingItem {
    QString foodName;
    qint64 quantitySold = 0;
    double revenue = 0;
    static TopSellingItem fromJson(const Json &json);
};

struct HourlyDistributionPoint {
    qint64 hour = 0;
    qint64 ordersCount = 0;
    static HourlyDistributionPoint fromJson(const Json &json);
};

struct OrdersAnalytics {
    QString granularity = QStringLiteral("daily");
    OrderAnalyticsSummary summary;
    std::vector<DailyRevenuePoint> dailyRevenue;
    std::vector<AovTrendPoint> aovTrend;
    std::vector<FulfillmentBreakdownItem> fulfillmentBreakdown;
    std::vector<SourceBreakdownItem> sourceBreakdown;
    std::vector<TopSellingItem> topItems;
    std::vector<HourlyDistributionPoint> hourlyDistribution;

    bool isWeekly() const { return granularity == u"weekly"; }
    static OrdersAnalytics empty() { return {}; }
    // Throws common::json::JsonError when a text, list or the summary has the wrong kind.
    static OrdersAnalytics fromJson(const Json &payload);
};

// GET "/v1/vendor/orders/analytics" of a branch and period; an empty branch
// gives the empty figures without a request.
QCoro::Task<OrdersAnalytics> fetchOrdersAnalytics(ApiClient &client, QString branchId, QString dateFrom,
                                                  QString dateTo);

} // namespace qiro::app::orders
