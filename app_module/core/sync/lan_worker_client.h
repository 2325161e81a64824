#pragma once

#include "common/json/json.h"
#include "features/lan/models/lan_records.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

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

// The sync's road to this worker's hub. The LAN feature gives it over the
// worker's one hub client, so every push carries that client's identity,
// actor keys and log lines; core never sends a hub request of its own.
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

} // namespace qiro::app
