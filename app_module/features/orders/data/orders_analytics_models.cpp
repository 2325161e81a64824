#include "orders_analytics_models.h"

#include "features/orders/data/orders_api.h"

#include "common/json/lenient.h"
#include <cmath>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::orders {

namespace cj = common::json;

namespace {

template <class T>
std::vector<T> list(const Json &obj, const char *key) {
    std::vector<T> out;
    const Json *v = lenient::member(obj, key);
    if (!v) return out;
    if (!v->is_array())
        throw cj::JsonError(std::string("type error: key \"") + key + "\" holds " + cj::typeName(*v) +
                            ", expected array");
    for (const Json &e : *v) {
        if (!e.is_object())
            throw cj::JsonError(std::string("type error: an element of \"") + key + "\" is not an object");
        out.push_back(T::fromJson(e));
    }
    return out;
}

} // namespace

OrderAnalyticsSummary OrderAnalyticsSummary::fromJson(const Json &j) {
    return {lenient::truncatedOr<qint64>(j, "total_orders", 0, lenient::NumericText::accepted),
            lenient::numberOr(j, "cancellation_rate", 0, lenient::NumericText::accepted),
            lenient::numberOr(j, "gross_revenue", 0, lenient::NumericText::accepted),
            lenient::numberOr(j, "delivered_revenue", 0, lenient::NumericText::accepted),
            lenient::numberOr(j, "average_order_value", 0, lenient::NumericText::accepted)};
}
DailyRevenuePoint DailyRevenuePoint::fromJson(const Json &j) {
    return {lenient::textOr(j, "date", {}, lenient::refuseAsJsonError),
            lenient::numberOr(j, "revenue", 0, lenient::NumericText::accepted),
            lenient::truncatedOr<qint64>(j, "orders_count", 0, lenient::NumericText::accepted)};
}
AovTrendPoint AovTrendPoint::fromJson(const Json &j) {
    return {lenient::textOr(j, "date", {}, lenient::refuseAsJsonError),
            lenient::numberOr(j, "aov", 0, lenient::NumericText::accepted)};
}
FulfillmentBreakdownItem FulfillmentBreakdownItem::fromJson(const Json &j) {
    return {lenient::textOr(j, "type", {}, lenient::refuseAsJsonError),
            lenient::truncatedOr<qint64>(j, "count", 0, lenient::NumericText::accepted),
            lenient::numberOr(j, "revenue", 0, lenient::NumericText::accepted),
            lenient::numberOr(j, "percentage", 0, lenient::NumericText::accepted)};
}
SourceBreakdownItem SourceBreakdownItem::fromJson(const Json &j) {
    return {lenient::textOr(j, "type", {}, lenient::refuseAsJsonError),
            lenient::truncatedOr<qint64>(j, "count", 0, lenient::NumericText::accepted),
            lenient::numberOr(j, "percentage", 0, lenient::NumericText::accepted)};
}
TopSellingItem TopSellingItem::fromJson(const Json &j) {
    return {lenient::textOr(j, "food_name", {}, lenient::refuseAsJsonError),
            lenient::truncatedOr<qint64>(j, "quantity_sold", 0, lenient::NumericText::accepted),
            lenient::numberOr(j, "revenue", 0, lenient::NumericText::accepted)};
}
HourlyDistributionPoint HourlyDistributionPoint::fromJson(const Json &j) {
    return {lenient::truncatedOr<qint64>(j, "hour", 0, lenient::NumericText::accepted),
            lenient::truncatedOr<qint64>(j, "orders_count", 0, lenient::NumericText::accepted)};
}

QString SourceBreakdownItem::label() const {
    if (type == u"pos_app") return QStringLiteral("اپ فروشنده");
    if (type == u"phone") return QStringLiteral("تلفنی");
    if (type == u"online_app") return QStringLiteral("اپ آنلاین");
    if (type == u"online_web") return QStringLiteral("وب");
    if (type == u"qr_scan") return QStringLiteral("QR اسکن");
    if (type == u"kiosk") return QStringLiteral("کیوسک");
    return type;
}

OrdersAnalytics OrdersAnalytics::fromJson(const Json &payload) {
    const Json data = payload.is_null() ? Json::object() : payload;
    if (!data.is_object()) throw cj::JsonError("type error: the analytics payload is not an object");
    // Checked by the text rule, not kept.
    lenient::textOr(data, "branch_id", {}, lenient::refuseAsJsonError);
    lenient::textOr(data, "date_from", {}, lenient::refuseAsJsonError);
    lenient::textOr(data, "date_to", {}, lenient::refuseAsJsonError);
    OrdersAnalytics a;
    a.granularity = lenient::textOr(data, "granularity", QStringLiteral("daily"), lenient::refuseAsJsonError);
    if (const Json *s = lenient::member(data, "summary")) {
        if (!s->is_object()) throw cj::JsonError("type error: \"summary\" is not an object");
        a.summary = OrderAnalyticsSummary::fromJson(*s);
    }
    a.dailyRevenue = list<DailyRevenuePoint>(data, "daily_revenue");
    a.aovTrend = list<AovTrendPoint>(data, "aov_trend");
    a.fulfillmentBreakdown = list<FulfillmentBreakdownItem>(data, "fulfillment_breakdown");
    a.sourceBreakdown = list<SourceBreakdownItem>(data, "source_breakdown");
    a.topItems = list<TopSellingItem>(data, "top_items");
    a.hourlyDistribution = list<HourlyDistributionPoint>(data, "hourly_distribution");
    return a;
}

QCoro::Task<OrdersAnalytics> fetchOrdersAnalytics(ApiClient &client, QString branchId, QString dateFrom,
                                                  QString dateTo) {
    if (branchId.trimmed().isEmpty()) co_return OrdersAnalytics::empty();
    OrdersApi api(client);
    co_return (co_await api.getAnalytics(std::move(branchId), std::move(dateFrom), std::move(dateTo))).data;
}

} // namespace qiro::app::orders
