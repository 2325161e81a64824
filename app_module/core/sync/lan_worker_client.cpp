#include "core/sync/lan_worker_client.h"

#include <QCoro/QCoroNetworkReply>
#include <QDebug>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include "common/json/lenient.h"
#include "core/networking/api_path.h"
#include <stdexcept>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app {

HubOrder HubOrder::fromJson(const Json &json) {
    HubOrder o;
    if (!json.is_object()) return o;
    o.id = lenient::textFormOr(json, "id");
    o.clientOrderId = lenient::textForm(json, "client_order_id");
    const auto number = json.find("order_number");
    if (number != json.end() && number->is_number_integer()) o.orderNumber = common::json::checkedNumber<int>(*number);
    return o;
}

HttpLanWorkerClient::HttpLanWorkerClient(Identity identity, QObject *parent)
    : LanWorkerClient(parent), identity_(std::move(identity)), manager_(std::make_unique<QNetworkAccessManager>()) {}

void HttpLanWorkerClient::setHub(const QUrl &baseUrl) {
    const LanConnectionState before = state();
    hub_ = baseUrl;
    if (state() != before) emit stateChanged(state());
}

void HttpLanWorkerClient::useClient(LanWorkerClient *client) {
    const LanConnectionState before = state();
    if (client_) client_->disconnect(this);
    client_ = client;
    if (client_)
        connect(client_, &LanWorkerClient::stateChanged, this, [this](LanConnectionState s) { emit stateChanged(s); });
    if (state() != before) emit stateChanged(state());
}

LanConnectionState HttpLanWorkerClient::state() const {
    if (client_) return client_->state();
    return hub_.isEmpty() ? LanConnectionState::disconnected : LanConnectionState::connected;
}

QCoro::Task<HttpLanWorkerClient::Reply> HttpLanWorkerClient::send(QByteArray method, QString path, Json body,
                                                                  int timeoutMs) {
    QUrl url = hub_;
    url.setPath(path);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const auto header = [&request](const char *name, const std::optional<QString> &value) {
        if (value && !value->isEmpty()) request.setRawHeader(name, value->toUtf8());
    };
    if (identity_.accessToken) {
        const auto token = identity_.accessToken();
        if (token && !token->isEmpty()) request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    }
    if (identity_.vendorId) header("X-Qiro-Vendor-Id", identity_.vendorId());
    if (identity_.branchId) header("X-Qiro-Branch-Id", identity_.branchId());
    header("X-Qiro-Device-Id", identity_.deviceId);
    request.setTransferTimeout(timeoutMs);
    QNetworkReply *raw =
        manager_->sendCustomRequest(request, method, QByteArray::fromStdString(common::json::dumpOrdered(body)));
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(raw, [](QNetworkReply *r) { r->deleteLater(); });
    co_await qCoro(raw).waitForFinished();
    Reply out;
    out.status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = raw->readAll();
    if (out.status == 0) out.error = raw->errorString();
    co_return out;
}

QCoro::Task<std::vector<HubOrder>> HttpLanWorkerClient::syncOfflineOrders(std::vector<Json> orders) {
    if (client_) {
        std::vector<HubOrder> stored = co_await client_->syncOfflineOrders(std::move(orders));
        co_return stored;
    }
    std::vector<HubOrder> out;
    if (hub_.isEmpty() || orders.empty()) co_return out;
    Json body = Json::object();
    body["device_id"] = identity_.deviceId.toStdString();
    body["orders"] = Json(orders);
    const Reply reply = co_await send("POST", QStringLiteral("/api/lan/orders/sync-batch"), body, 10000);
    if (reply.status == 0) throw std::runtime_error(reply.error.toStdString());
    const Json answer = common::json::parseStrict(reply.body);
    if (reply.status != 200 && reply.status != 201) {
        const auto message = answer.is_object() ? lenient::textForm(answer, "error") : std::nullopt;
        throw std::runtime_error(
            message
                .value_or(QStringLiteral(
                    "خطا در همگام‌سازی دسته‌ای سفارش‌ها با هاب محلی"))
                .toStdString());
    }
    if (answer.is_object() && answer.contains("data") && answer["data"].is_array())
        for (const Json &order : answer["data"])
            out.push_back(HubOrder::fromJson(order));
    co_return out;
}

QCoro::Task<std::optional<HubOrder>> HttpLanWorkerClient::updateOrderStatus(QString orderId, QString status) {
    if (client_) {
        std::optional<HubOrder> order = co_await client_->updateOrderStatus(std::move(orderId), std::move(status));
        co_return order;
    }
    if (hub_.isEmpty()) co_return std::nullopt;
    Json body = Json::object();
    body["status"] = status.toStdString();
    body["device_id"] = identity_.deviceId.toStdString();
    body["actor_device_id"] = identity_.deviceId.toStdString();
    try {
        const Reply reply = co_await send(
            "PATCH", QStringLiteral("/api/lan/orders/%1/status").arg(apiPathSegment(orderId)), body, 4000);
        if (reply.status != 200) co_return std::nullopt;
        const Json answer = common::json::parseStrict(reply.body);
        if (!answer.is_object() || !answer.contains("data") || !answer["data"].is_object()) co_return std::nullopt;
        co_return HubOrder::fromJson(answer["data"]);
    } catch (const std::exception &e) {
        qWarning().noquote() << "[LanWorkerClient] status update failed:" << e.what();
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<HubOrder>> HttpLanWorkerClient::recordPayment(QString orderId, Json payment) {
    if (client_) {
        std::optional<HubOrder> order = co_await client_->recordPayment(std::move(orderId), std::move(payment));
        co_return order;
    }
    if (hub_.isEmpty()) co_return std::nullopt;
    Json body = payment.is_object() ? payment : Json::object();
    body["device_id"] = identity_.deviceId.toStdString();
    body["actor_device_id"] = identity_.deviceId.toStdString();
    try {
        const Reply reply = co_await send(
            "POST", QStringLiteral("/api/lan/orders/%1/payments").arg(apiPathSegment(orderId)), body, 4000);
        if (reply.status != 200 && reply.status != 201) co_return std::nullopt;
        const Json answer = common::json::parseStrict(reply.body);
        if (!answer.is_object() || !answer.contains("data") || !answer["data"].is_object()) co_return std::nullopt;
        co_return HubOrder::fromJson(answer["data"]);
    } catch (const std::exception &e) {
        qWarning().noquote() << "[LanWorkerClient] payment failed:" << e.what();
        co_return std::nullopt;
    }
}

} // namespace qiro::app
