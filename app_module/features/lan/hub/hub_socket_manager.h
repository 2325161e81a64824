#pragma once

// The connected workers' sockets: one per device key, answered pings, and
// the hub's events sent to all of them.

#include "common/async/clock.h"
#include "features/lan/models/lan_records.h"

#include <QObject>
#include <QPointer>
#include <QWebSocket>

#include <vector>

namespace qiro::app::lan {

class HubWebSocketManager : public QObject {
    Q_OBJECT
public:
    static inline const QString kShutdownReason = QStringLiteral("هاب در حال خاموش شدن است");

    explicit HubWebSocketManager(common::Clock &clock, QObject *parent = nullptr);
    ~HubWebSocketManager() override;

    // Registers the socket under the device's key. A socket already under
    // that key is closed; its end no longer touches the newer record.
    void addClient(const LanDeviceInfo &device, QWebSocket *socket);
    void removeClient(const QString &key);
    void broadcast(const LanEventPayload &event);
    void disconnectAll();

    std::vector<LanDeviceInfo> connectedDevices() const;
    int connectedCount() const { return static_cast<int>(clients_.size()); }

signals:
    void connectedDevicesChanged(const std::vector<qiro::app::lan::LanDeviceInfo> &devices);

private:
    struct Client {
        QString key;
        QPointer<QWebSocket> socket;
        LanDeviceInfo device;
    };
    void handleMessage(QWebSocket *socket, const QString &key, const QString &message);
    void removeSocket(QWebSocket *socket, const QString &key);
    void notifyDevices();
    Client *find(const QString &key);

    common::Clock &clock_;
    std::vector<Client> clients_;
};

} // namespace qiro::app::lan
