#pragma once

// The cloud's order routes under "/v1/vendor/orders"; a thin layer over
// ApiClient, which maps every failure to AppError.

#include "core/errors/api_response.h"
#include "features/orders/data/orders_analytics_models.h"
#include "features/orders/data/place_order_request.h"

#include <QCoro/QCoroTask>

namespace qiro::app {
class ApiClient;
}

namespace qiro::app::orders {

struct OrdersQuery {
    OptText branchId;
    OptText venueId;
    OptText status;
    OptText fulfillmentType;
    OptText orderSource;
    OptText dateFrom;
    OptText dateTo;
    int page = 1;
    std::optional<int> perPage;
    bool compact = false;

    Json toQuery() const;
};

class OrdersApi {
public:
    explicit OrdersApi(ApiClient &client);

    QCoro::Task<ApiResponse<std::vector<Order>>> getOrders(OrdersQuery query);
    QCoro::Task<ApiResponse<Order>> getOrder(QString orderId);
    QCoro::Task<ApiResponse<Order>> createOrder(PlaceOrderRequest request);
    // A create body stored earlier, sent as it was.
    QCoro::Task<ApiResponse<Order>> createOrderFromBody(Json body);
    QCoro::Task<ApiResponse<Order>> cancelOrder(QString orderId, QString reason, QString inventoryDisposition,
                                                Json items = Json::array());
    QCoro::Task<ApiResponse<Order>> markWaitingPayment(QString orderId, OptText reason);
    QCoro::Task<ApiResponse<Order>> recordPayment(QString orderId, Json payload);
    QCoro::Task<ApiResponse<Order>> updateOrderStatus(QString orderId, QString status,
                                                      std::optional<int> prepMinutes = std::nullopt,
                                                      OptText printAttemptId = std::nullopt);
    // A branch's figures over two business dates; absent data reads as empty figures.
    QCoro::Task<ApiResponse<OrdersAnalytics>> getAnalytics(QString branchId, QString dateFrom, QString dateTo);

    static Json statusBody(const QString &status, std::optional<int> prepMinutes, const OptText &printAttemptId);

private:
    static ApiResponse<Order> single(const ApiResponse<> &response);
    ApiClient &client_;
};

} // namespace qiro::app::orders
