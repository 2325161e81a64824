/*
 * Reads the analytics answer into an OrdersAnalytics value and offers the coroutine that asks for
 * it. OrdersAnalytics::fromJson checks the outer object first, then passes the summary and the
 * rows of the six series to the small fromJson functions above it. fetchOrdersAnalytics goes
 * through OrdersApi::getAnalytics, which itself calls OrdersAnalytics::fromJson, so the parsing
 * rules here hold for both ways in. Nothing is cached between calls.
 */
#include "orders_analytics_models.h"

#include "features/orders/data/orders_api.h"

#include "common/json/lenient.h"
#include "common/json/lenient_lists.h"
#include <cmath>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::orders {

namespace cj = common::json;

// The braces fill the struct by position, so these values must stay in the field order of the
// header. Swapping two of the doubles would still compile and put one figure under another's name.
// The row readers below work the same way.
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

// Compares exact lower-case keys. A type not listed here is returned as it came, so a new source
// shows its raw key until a label is added.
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
    // A null payload is read as an empty object and ends as daily granularity, zero figures and
    // empty series. A list, text or number in its place throws.
    const Json data = payload.is_null() ? Json::object() : payload;
    if (!data.is_object()) throw cj::JsonError("type error: the analytics payload is not an object");
    // Checked by the text rule, not kept.
    lenient::textOr(data, "branch_id", {}, lenient::refuseAsJsonError);
    lenient::textOr(data, "date_from", {}, lenient::refuseAsJsonError);
    lenient::textOr(data, "date_to", {}, lenient::refuseAsJsonError);
    OrdersAnalytics a;
    a.granularity = lenient::textOr(data, "granularity", QStringLiteral("daily"), lenient::refuseAsJsonError);
    // Without a summary the struct keeps its zero defaults; one that is present but not an object
    // fails the whole reading.
    if (const Json *s = lenient::member(data, "summary")) {
        if (!s->is_object()) throw cj::JsonError("type error: \"summary\" is not an object");
        a.summary = OrderAnalyticsSummary::fromJson(*s);
    }
    a.dailyRevenue =
        lenient::listOf<DailyRevenuePoint>(data, "daily_revenue", lenient::Rows::refuseBad, lenient::refuseAsJsonError);
    a.aovTrend =
        lenient::listOf<AovTrendPoint>(data, "aov_trend", lenient::Rows::refuseBad, lenient::refuseAsJsonError);
    a.fulfillmentBreakdown = lenient::listOf<FulfillmentBreakdownItem>(
        data, "fulfillment_breakdown", lenient::Rows::refuseBad, lenient::refuseAsJsonError);
    a.sourceBreakdown = lenient::listOf<SourceBreakdownItem>(data, "source_breakdown", lenient::Rows::refuseBad,
                                                             lenient::refuseAsJsonError);
    a.topItems =
        lenient::listOf<TopSellingItem>(data, "top_items", lenient::Rows::refuseBad, lenient::refuseAsJsonError);
    a.hourlyDistribution = lenient::listOf<HourlyDistributionPoint>(
        data, "hourly_distribution", lenient::Rows::refuseBad, lenient::refuseAsJsonError);
    return a;
}

// The texts are taken by value so that they live in the coroutine across the await. The client is
// held by reference and must outlive the task.
QCoro::Task<OrdersAnalytics> fetchOrdersAnalytics(ApiClient &client, QString branchId, QString dateFrom,
                                                  QString dateTo) {
    // An id of spaces alone counts as empty too, but any other id is sent untrimmed.
    if (branchId.trimmed().isEmpty()) co_return OrdersAnalytics::empty();
    OrdersApi api(client);
    // Only the data is handed on, the rest of the response is dropped; a failed request or reading
    // leaves as an exception.
    co_return (co_await api.getAnalytics(std::move(branchId), std::move(dateFrom), std::move(dateTo))).data;
}

} // namespace qiro::app::orders
