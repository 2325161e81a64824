/*
 * Builds the paths, queries and bodies of the order routes and turns the answers into Order, a
 * list of orders or OrdersAnalytics. The methods follow one path: prepare the Json, await the
 * client, then check and parse response.data. Most single-order calls end in single(), which
 * insists on an object, while getOrders and recordPayment have looser rules of their own. The only
 * state is the reference to the client, which must outlive this object and its running tasks.
 */
#include "orders_api.h"

#include "core/networking/api_client.h"
#include "core/networking/api_path.h"

namespace qiro::app::orders {

namespace {
// Only the id passes through apiPathSegment. The tail is appended as it stands, so it must bring
// its own slash, as "/cancel" does.
QString orderPath(const QString &id, const char *tail = "") {
    return QStringLiteral("/v1/vendor/orders/") + apiPathSegment(id) + QString::fromLatin1(tail);
}
// An unset filter leaves its key out of the query, but a set and empty text is still sent as an
// empty value.
void putIf(Json &j, const char *key, const OptText &v) {
    if (v) j[key] = v->toStdString();
}
} // namespace

Json OrdersQuery::toQuery() const {
    Json q = Json::object();
    q["page"] = page;
    if (perPage) q["per_page"] = *perPage;
    // Sent as the number 1 when on and left out when off, so no false value ever goes out.
    if (compact) q["compact"] = 1;
    putIf(q, "venue_id", venueId);
    putIf(q, "branch_id", branchId);
    putIf(q, "status", status);
    putIf(q, "fulfillment_type", fulfillmentType);
    putIf(q, "order_source", orderSource);
    putIf(q, "date_from", dateFrom);
    putIf(q, "date_to", dateTo);
    return q;
}

OrdersApi::OrdersApi(ApiClient &client) : client_(client) {}

ApiResponse<Order> OrdersApi::single(const ApiResponse<> &response) {
    // Null is refused here as well, so an empty answer to a create, cancel or status call throws
    // instead of giving a blank order.
    if (!response.data.is_object())
        throw common::json::JsonError("type error: order answer is " + common::json::typeName(response.data));
    return response.withData(Order::fromJson(response.data));
}

QCoro::Task<ApiResponse<std::vector<Order>>> OrdersApi::getOrders(OrdersQuery query) {
    const Json q = query.toQuery();
    const ApiResponse<> response = co_await client_.get(QStringLiteral("/v1/vendor/orders"), q);
    std::vector<Order> orders;
    // Null data counts as no orders. Any other value that is not a list throws, and so does an
    // element that Order::fromJson refuses, which loses the whole page.
    if (!response.data.is_null()) {
        if (!response.data.is_array()) throw common::json::JsonError("type error: order list is not a list");
        for (const Json &element : response.data)
            orders.push_back(Order::fromJson(element));
    }
    co_return response.withData(std::move(orders));
}

QCoro::Task<ApiResponse<Order>> OrdersApi::getOrder(QString orderId) {
    const ApiResponse<> response = co_await client_.get(orderPath(orderId));
    co_return single(response);
}

QCoro::Task<ApiResponse<Order>> OrdersApi::createOrder(PlaceOrderRequest request) {
    const Json body = request.toJson();
    const ApiResponse<> response = co_await client_.post(QStringLiteral("/v1/vendor/orders"), body);
    co_return single(response);
}

QCoro::Task<ApiResponse<Order>> OrdersApi::createOrderFromBody(Json body) {
    const ApiResponse<> response = co_await client_.post(QStringLiteral("/v1/vendor/orders"), body);
    co_return single(response);
}

QCoro::Task<ApiResponse<Order>> OrdersApi::cancelOrder(QString orderId, QString reason, QString inventoryDisposition,
                                                       Json items) {
    Json body = Json::object();
    body["reason"] = reason.toStdString();
    body["inventory_disposition"] = inventoryDisposition.toStdString();
    // The key goes out only for a list with entries; the default empty list leaves it out of the
    // body.
    if (items.is_array() && !items.empty()) body["items"] = items;
    const ApiResponse<> response = co_await client_.post(orderPath(orderId, "/cancel"), body);
    co_return single(response);
}

QCoro::Task<ApiResponse<Order>> OrdersApi::markWaitingPayment(QString orderId, OptText reason) {
    Json body = Json::object();
    if (reason && !reason->isEmpty()) body["reason"] = reason->toStdString();
    const ApiResponse<> response = co_await client_.post(orderPath(orderId, "/mark-waiting-payment"), body);
    co_return single(response);
}

QCoro::Task<ApiResponse<Order>> OrdersApi::recordPayment(QString orderId, Json payload) {
    const ApiResponse<> response = co_await client_.post(orderPath(orderId, "/payments"), payload);
    // The order may be nested under "order" or be the answer itself; the nested object wins. Data
    // that is no object is parsed as an empty map, which gives an order with an empty id and
    // status "pending", not an exception.
    Json order = Json::object();
    if (response.data.is_object()) {
        const auto it = response.data.find("order");
        order = (it != response.data.end() && it->is_object()) ? *it : response.data;
    }
    co_return response.withData(Order::fromJson(order));
}

Json OrdersApi::statusBody(const QString &status, std::optional<int> prepMinutes, const OptText &printAttemptId) {
    Json body = Json::object();
    body["status"] = status.toStdString();
    if (prepMinutes) body["prep_time_minutes"] = *prepMinutes;
    // An empty id is treated like a missing one. A real one is sent under both names, the same two
    // that Order::fromJson accepts.
    if (printAttemptId && !printAttemptId->isEmpty()) {
        body["print_attempt_id"] = printAttemptId->toStdString();
        body["attempt_id"] = printAttemptId->toStdString();
    }
    return body;
}

QCoro::Task<ApiResponse<Order>> OrdersApi::updateOrderStatus(QString orderId, QString status,
                                                             std::optional<int> prepMinutes, OptText printAttemptId) {
    const Json body = statusBody(status, prepMinutes, printAttemptId);
    const ApiResponse<> response = co_await client_.patch(orderPath(orderId, "/status"), body);
    co_return single(response);
}

QCoro::Task<ApiResponse<OrdersAnalytics>> OrdersApi::getAnalytics(QString branchId, QString dateFrom, QString dateTo) {
    Json query = Json::object();
    query["branch_id"] = branchId.toStdString();
    query["date_from"] = dateFrom.toStdString();
    query["date_to"] = dateTo.toStdString();
    const ApiResponse<> response = co_await client_.get(QStringLiteral("/v1/vendor/orders/analytics"), query);
    co_return response.withData(OrdersAnalytics::fromJson(response.data));
}

} // namespace qiro::app::orders
