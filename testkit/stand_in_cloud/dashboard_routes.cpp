// The dashboard's summary route of the stand-in: today's figures of a branch
// (or of all the vendor's branches), computed on each request from the
// stand-in's own orders and the inventory's figures, so an order placed or
// moved, or a stock document booked anywhere, shows at once.

#include "common/json/lenient.h"
#include "testkit/stand_in_cloud/route_helpers.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include <QDateTime>

#include <algorithm>

#include <cmath>
#include <map>
#include <set>

namespace lenient = qiro::common::json::lenient;

namespace qiro::testkit {

using namespace routes;

using common::json::Json;

namespace {

// The vendor's branches, in the order the branch lookup lists them.
std::vector<QString> vendorBranches(StandInCloud &cloud, const QString &vendor) {
    // The join through venues is what ties a branch to its vendor, since the vendor id is filtered
    // on the venue row. A vendor without venues or branches gives an empty list, not an error.
    auto st = cloud.db().prepare(
        "SELECT b.id FROM branches b JOIN venues v ON v.id = b.venue_id WHERE v.vendor_id = ? ORDER BY b.id");
    st.bind(1, vendor);
    std::vector<QString> ids;
    while (st.step())
        ids.push_back(st.get<QString>(0));
    return ids;
}

// Today's figures of the given branches: the orders from the order routes'
// store, the stock and what was consumed, wasted and received from the
// inventory's own figures of each branch, summed when there are several.
Json dashboardSummaryOf(StandInCloud &cloud, const QString &vendor, const std::vector<QString> &branches,
                        const QString &requested) {
    // The day is worked out once and used both to filter the orders and to ask for the stock
    // figures, so the two halves of the answer speak of the same business day.
    const QDate day = standInBusinessDay(QDateTime::currentDateTime());
    const std::string today = s(day.toString(Qt::ISODate));
    std::set<std::string> wanted;
    for (const QString &b : branches)
        wanted.insert(s(b));
    // These names are both the keys of the breakdown and the filter for counting. Each starts at
    // 0, so a status without orders today still appears in the answer.
    static const char *const kStatuses[] = {"pending", "confirmed", "preparing", "ready", "delivered", "cancelled"};
    std::map<std::string, std::int64_t> counts;
    for (const char *status : kStatuses)
        counts[status] = 0;
    std::int64_t total = 0;
    int selling = 0;
    double gross = 0, delivered = 0;
    for (const Json &o : standInOrders(cloud)) {
        if (lenient::textOr(o, "vendor_id") != vendor) continue;
        if (!wanted.count(lenient::textOr(o, "branch_id").toStdString())) continue;
        if (lenient::textOr(o, "business_date").toStdString() != today) continue;
        const std::string status = lenient::textOr(o, "status").toStdString();
        // The total takes in orders of any status, even one missing from the list above, so it can
        // be larger than the sum of the breakdown.
        ++total;
        if (counts.count(status)) ++counts[status];
        // Pending and cancelled orders count in the total but bring in no money. With one order
        // each of pending 30, confirmed 100, delivered 200 and cancelled 50, the total is 4,
        // selling is 2, gross is 300 and delivered is 200.
        if (status == "confirmed" || status == "preparing" || status == "ready" || status == "delivered") {
            ++selling;
            gross += lenient::numberOr(o, "total", 0, lenient::NumericText::accepted);
            if (status == "delivered") delivered += lenient::numberOr(o, "total", 0, lenient::NumericText::accepted);
        }
    }
    Json breakdown = Json::object();
    for (const char *status : kStatuses)
        breakdown[status] = counts[status];

    std::int64_t items = 0, inStock = 0, out = 0, deficit = 0;
    double value = 0, cost = 0, waste = 0, inbound = 0;
    for (const QString &branch : branches) {
        // The inventory answers for one branch at a time, so the sums are built here. With no
        // branches the loop doesn't run and the figures stay 0.
        const Json stock = standInStockSummary(cloud, branch, day);
        items += lenient::truncatedOr<std::int64_t>(stock, "total_items_count", 0);
        inStock += lenient::truncatedOr<std::int64_t>(stock, "in_stock_items_count", 0);
        out += lenient::truncatedOr<std::int64_t>(stock, "out_of_stock_items_count", 0);
        deficit += lenient::truncatedOr<std::int64_t>(stock, "deficit_items_count", 0);
        value += lenient::numberOr(stock, "total_inventory_value", 0, lenient::NumericText::accepted);
        cost += lenient::numberOr(stock, "period_consumption_value", 0, lenient::NumericText::accepted);
        waste += lenient::numberOr(stock, "period_waste_value", 0, lenient::NumericText::accepted);
        inbound += lenient::numberOr(stock, "period_inbound_value", 0, lenient::NumericText::accepted);
    }
    Json orders = Json::object({{"total_orders_today", total},
                                {"pending_orders_count", counts["pending"]},
                                {"active_orders_count", counts["confirmed"] + counts["preparing"] + counts["ready"]},
                                {"completed_orders_count", counts["delivered"]},
                                {"cancelled_orders_count", counts["cancelled"]},
                                {"status_breakdown", breakdown}});
    // Waste lowers the net income but not the gross profit or the margin. With gross 300, cost 90,
    // waste 15 and two selling orders, the profit is 210, the net income 195, the margin 70
    // percent and the average order 150. The checks on gross and selling avoid dividing by zero on
    // a day without sales.
    Json finance = Json::object({{"gross_sales_today", gross},
                                 {"delivered_sales_today", delivered},
                                 {"inventory_cost_today", cost},
                                 {"waste_cost_today", waste},
                                 {"estimated_gross_profit_today", gross - cost},
                                 {"net_income_today", gross - cost - waste},
                                 {"profit_margin_percentage", gross > 0 ? (gross - cost) / gross * 100.0 : 0.0},
                                 {"average_order_value", selling ? gross / selling : 0.0}});
    // The health ratio is a percentage rounded to one decimal: 2 of 3 items in stock gives 666.67,
    // rounded to 667, then 66.7. A stock without items counts as 100, which also avoids dividing
    // by zero.
    Json inventory =
        Json::object({{"total_items_count", items},
                      {"in_stock_items_count", inStock},
                      {"out_of_stock_items_count", out},
                      {"deficit_items_count", deficit},
                      {"total_inventory_value", std::round(value)},
                      {"today_consumption_value", cost},
                      {"today_waste_value", waste},
                      {"today_inbound_value", inbound},
                      {"health_ratio", items > 0 ? std::round(double(inStock) / double(items) * 1000) / 10 : 100.0}});
    Json data = Json::object({{"date", today}, {"orders", orders}, {"finance", finance}, {"inventory", inventory}});
    // Null tells the reader that the figures are the sum over the vendor's branches; otherwise it
    // is the branch asked for.
    data["branch_id"] = requested.isEmpty() ? Json(nullptr) : Json(s(requested));
    // Benchmarks need earlier days to compare with; the sample holds only today.
    data["benchmarks"] = nullptr;
    return data;
}

} // namespace

// Registers the summary route. The handler keeps only a pointer to the cloud, so the cloud must
// outlive it, and it reads the figures anew on each call.
void installDashboardRoutes(StandInCloud &cloud) {
    StandInCloud *c = &cloud;
    cloud.fake().answerWith("GET", "/v1/vendor/dashboard/summary", [c](const HttpRequest &r) {
        const auto vendor = vendorOf(*c, r);
        if (!vendor) return StandInCloud::error(401, QStringLiteral("Unauthenticated."));
        const QString branch = r.queryValue(u"branch_id").trimmed();
        std::vector<QString> branches = vendorBranches(*c, *vendor);
        if (!branch.isEmpty()) {
            // The branch is looked up among the vendor's own, so another vendor's branch gets the
            // same 404 as one that doesn't exist.
            if (std::find(branches.begin(), branches.end(), branch) == branches.end())
                return StandInCloud::error(404, QStringLiteral("شعبه یافت نشد."));
            branches = {branch};
        }
        return StandInCloud::ok(dashboardSummaryOf(*c, *vendor, branches, branch));
    });
}

} // namespace qiro::testkit
