// The dashboard's summary route of the stand-in: today's figures of a branch
// (or of all branches), computed on each request from the stand-in's own
// orders and stock, so an order placed or moved anywhere shows at once.

#include "common/json/lenient.h"
#include "testkit/stand_in_cloud/route_helpers.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include <QDateTime>

#include <cmath>
#include <map>
#include <set>

namespace lenient = qiro::common::json::lenient;

namespace qiro::testkit {

using namespace routes;

using common::json::Json;

namespace {

// The business day of now: the day starts at 04:00 local time.
QDate dashboardDay() {
    QDateTime local = QDateTime::currentDateTime();
    if (local.time() < QTime(4, 0)) local = local.addDays(-1);
    return local.date();
}

Json dashboardSummaryOf(StandInCloud &cloud, const QString &branch) {
    const QDate day = dashboardDay();
    const std::string today = s(day.toString(Qt::ISODate));
    static const char *const kStatuses[] = {"pending", "confirmed", "preparing", "ready", "delivered", "cancelled"};
    std::map<std::string, std::int64_t> counts;
    for (const char *status : kStatuses)
        counts[status] = 0;
    std::int64_t total = 0;
    int selling = 0;
    double gross = 0, delivered = 0;
    for (const Json &o : standInOrders(cloud)) {
        if (!branch.isEmpty() && lenient::textOr(o, "branch_id").toStdString() != s(branch)) continue;
        if (lenient::textOr(o, "business_date").toStdString() != today) continue;
        const std::string status = lenient::textOr(o, "status").toStdString();
        ++total;
        if (counts.count(status)) ++counts[status];
        if (status == "confirmed" || status == "preparing" || status == "ready" || status == "delivered") {
            ++selling;
            gross += lenient::numberOr(o, "total", 0);
            if (status == "delivered") delivered += lenient::numberOr(o, "total", 0);
        }
    }
    Json breakdown = Json::object();
    for (const char *status : kStatuses)
        breakdown[status] = counts[status];
    const Json stock = standInStockSummary(cloud, branch, day);
    const double cost = lenient::numberOr(stock, "period_consumption_value", 0);
    const double waste = lenient::numberOr(stock, "period_waste_value", 0);
    const double items = lenient::numberOr(stock, "total_items_count", 0);
    const double inStock = lenient::numberOr(stock, "in_stock_items_count", 0);
    Json orders = Json::object({{"total_orders_today", total},
                                {"pending_orders_count", counts["pending"]},
                                {"active_orders_count", counts["confirmed"] + counts["preparing"] + counts["ready"]},
                                {"completed_orders_count", counts["delivered"]},
                                {"cancelled_orders_count", counts["cancelled"]},
                                {"status_breakdown", breakdown}});
    Json finance = Json::object({{"gross_sales_today", gross},
                                 {"delivered_sales_today", delivered},
                                 {"inventory_cost_today", cost},
                                 {"waste_cost_today", waste},
                                 {"estimated_gross_profit_today", gross - cost},
                                 {"net_income_today", gross - cost - waste},
                                 {"profit_margin_percentage", gross > 0 ? (gross - cost) / gross * 100.0 : 0.0},
                                 {"average_order_value", selling ? gross / selling : 0.0}});
    Json inventory = Json::object({{"total_items_count", stock.value("total_items_count", 0)},
                                   {"in_stock_items_count", stock.value("in_stock_items_count", 0)},
                                   {"out_of_stock_items_count", stock.value("out_of_stock_items_count", 0)},
                                   {"deficit_items_count", stock.value("deficit_items_count", 0)},
                                   {"total_inventory_value", lenient::numberOr(stock, "total_inventory_value", 0)},
                                   {"today_consumption_value", cost},
                                   {"today_waste_value", waste},
                                   {"today_inbound_value", lenient::numberOr(stock, "period_inbound_value", 0)},
                                   {"health_ratio", items > 0 ? std::round(inStock / items * 1000) / 10 : 100.0}});
    Json data = Json::object({{"date", today}, {"orders", orders}, {"finance", finance}, {"inventory", inventory}});
    data["branch_id"] = branch.isEmpty() ? Json(nullptr) : Json(s(branch));
    // Benchmarks need earlier days to compare with; the sample holds only today.
    data["benchmarks"] = nullptr;
    return data;
}

} // namespace

void installDashboardRoutes(StandInCloud &cloud) {
    StandInCloud *c = &cloud;
    cloud.fake().answerWith("GET", "/v1/vendor/dashboard/summary", [c](const HttpRequest &r) {
        if (!vendorOf(*c, r)) return StandInCloud::error(401, QStringLiteral("Unauthenticated."));
        return StandInCloud::ok(dashboardSummaryOf(*c, r.queryValue(u"branch_id")));
    });
}

} // namespace qiro::testkit
