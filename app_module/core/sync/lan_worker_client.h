#pragma once

#include "common/json/json.h"
#include "features/lan/models/lan_records.h"

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qiro::app {

using Json = common::json::Json;

using LanConnectionState = lan::LanConnectionState;

// An order as the hub answers it; the sync reads only these.
struct HubOrder {
    QString id;
    std::optional<QString> clientOrderId;
    std::optional<int> orderNumber;
    static HubOrder fromJson(const Json &json);
};

// The worker side of the hub protocol, as far as the sync uses it.
class LanWorkerClient : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual LanConnectionState state() const = 0;
    // The orders the hub stored; throws when the hub refuses or cannot be reached.
    virtual QCoro::Task<std::vector<HubOrder>> syncOfflineOrders(std::vector<Json> orders) = 0;
    // The updated order, or nothing when the hub did not apply it.
    virtual QCoro::Task<std::optional<HubOrder>> updateOrderStatus(QString orderId, QString status) = 0;
    virtual QCoro::Task<std::optional<HubOrder>> recordPayment(QString orderId, Json payment) = 0;

signals:
    void stateChanged(qiro::app::LanConnectionState state);
};

// The hub's order routes over HTTP. Connected while a hub address is set;
// the LAN discovery that finds the hub sets it. Once the worker's own hub
// client is handed over (useClient), every push goes through it instead:
// the running worker has one client for its hub, with its actor keys.
class HttpLanWorkerClient : public LanWorkerClient {
    Q_OBJECT
public:
    struct Identity {
        std::function<std::optional<QString>()> accessToken;
        std::function<std::optional<QString>()> vendorId;
        std::function<std::optional<QString>()> branchId;
        QString deviceId;
    };

    explicit HttpLanWorkerClient(Identity identity, QObject *parent = nullptr);

    void setHub(const QUrl &baseUrl); // empty: no hub
    // The worker's own hub client (none: this client's own requests to the hub set by setHub).
    void useClient(LanWorkerClient *client);
    LanConnectionState state() const override;
    QCoro::Task<std::vector<HubOrder>> syncOfflineOrders(std::vector<Json> orders) override;
    QCoro::Task<std::optional<HubOrder>> updateOrderStatus(QString orderId, QString status) override;
    QCoro::Task<std::optional<HubOrder>> recordPayment(QString orderId, Json payment) override;

    struct Reply {
        int status = 0;
        QByteArray body;
        QString error;
    };
    // Any other hub route (the tables' seating routes), with this station's identity.
    QCoro::Task<Reply> call(QByteArray method, QString path, Json body, int timeoutMs) {
        return send(std::move(method), std::move(path), std::move(body), timeoutMs);
    }

private:
    QCoro::Task<Reply> send(QByteArray method, QString path, Json body, int timeoutMs);

    Identity identity_;
    QUrl hub_;
    QPointer<LanWorkerClient> client_;
    std::unique_ptr<QNetworkAccessManager> manager_;
};

} // namespace qiro::app
