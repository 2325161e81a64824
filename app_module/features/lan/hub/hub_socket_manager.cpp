#include "features/lan/hub/hub_socket_manager.h"

#include <QDebug>

namespace qiro::app::lan {

HubWebSocketManager::HubWebSocketManager(common::Clock &clock, QObject *parent) : QObject(parent), clock_(clock) {}

HubWebSocketManager::~HubWebSocketManager() {
    for (Client &c : clients_)
        if (c.socket) QObject::disconnect(c.socket, nullptr, this, nullptr);
}

HubWebSocketManager::Client *HubWebSocketManager::find(const QString &key) {
    for (Client &c : clients_)
        if (c.key == key) return &c;
    return nullptr;
}

void HubWebSocketManager::addClient(const LanDeviceInfo &device, QWebSocket *socket) {
    QString key = device.deviceId;
    if (key.isEmpty()) key = device.ipAddress + u'_' + QString::number(clock_.now().toMSecsSinceEpoch());
    LanDeviceChanges changes;
    changes.status = LanDeviceStatus::connected;
    changes.lastSeenAt = clock_.now().toLocalTime();
    const LanDeviceInfo record = device.copyWith(changes);
    if (Client *existing = find(key)) {
        QPointer<QWebSocket> earlier = existing->socket;
        existing->socket = socket;
        existing->device = record;
        if (earlier && earlier != socket) {
            QObject::disconnect(earlier, nullptr, this, nullptr);
            earlier->close(QWebSocketProtocol::CloseCodeNormal);
        }
    } else {
        clients_.push_back(Client{key, socket, record});
    }
    qInfo().noquote() << "[HubWebSocketManager] Client connected: " + record.deviceName + " (" + record.ipAddress +
                             "). Total clients: " + QString::number(clients_.size());
    notifyDevices();
    QPointer<QWebSocket> guard(socket);
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, guard, key](const QString &message) { handleMessage(guard, key, message); });
    connect(socket, &QWebSocket::disconnected, this, [this, guard, key] { removeSocket(guard, key); });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this, guard, key](QAbstractSocket::SocketError) {
                qWarning().noquote() << "[HubWebSocketManager] Socket error on " + key + ": " +
                                            (guard ? guard->errorString() : QString());
                removeSocket(guard, key);
            });
}

void HubWebSocketManager::removeSocket(QWebSocket *socket, const QString &key) {
    // Only the socket registered under the key may take its record away.
    Client *c = find(key);
    if (!c || c->socket != socket) return;
    removeClient(key);
}

void HubWebSocketManager::removeClient(const QString &key) {
    const auto it = std::find_if(clients_.begin(), clients_.end(), [&key](const Client &c) { return c.key == key; });
    if (it == clients_.end()) return;
    const Client gone = *it;
    clients_.erase(it);
    if (gone.socket) {
        QObject::disconnect(gone.socket, nullptr, this, nullptr);
        gone.socket->close();
    }
    qInfo().noquote() << "[HubWebSocketManager] Client disconnected: " + gone.device.deviceName +
                             ". Remaining: " + QString::number(clients_.size());
    notifyDevices();
}

void HubWebSocketManager::handleMessage(QWebSocket *socket, const QString &key, const QString &message) {
    try {
        const Json m = common::json::parseStrict(message.toUtf8());
        if (!m.is_object()) return;
        const auto type = m.find("type");
        if (type == m.end() || !type->is_string() || type->get<std::string>() != "ping") return;
        Client *c = find(key);
        if (!c || c->socket != socket) return;
        LanDeviceChanges changes;
        changes.lastSeenAt = clock_.now().toLocalTime();
        c->device = c->device.copyWith(changes);
        if (socket) socket->sendTextMessage(QStringLiteral("{\"type\":\"pong\"}"));
    } catch (const std::exception &) {
        // Not JSON: ignored.
    }
}

void HubWebSocketManager::broadcast(const LanEventPayload &event) {
    if (clients_.empty()) return;
    const QString text = QString::fromStdString(common::json::dumpOrdered(event.toJson()));
    qInfo().noquote() << "[HubWebSocketManager] Broadcasting event: " + event.event + " to " +
                             QString::number(clients_.size()) + " clients";
    const std::vector<Client> targets = clients_;
    for (const Client &c : targets) {
        if (!c.socket || !c.socket->isValid()) {
            qWarning().noquote() << "[HubWebSocketManager] Error sending to " + c.device.deviceName + ": closed";
            continue;
        }
        c.socket->sendTextMessage(text);
        // Out now: the station's own work on this order follows on the same
        // loop and would otherwise hold the event back.
        c.socket->flush();
    }
}

void HubWebSocketManager::disconnectAll() {
    const std::vector<Client> all = std::move(clients_);
    clients_.clear();
    for (const Client &c : all) {
        if (!c.socket) continue;
        QObject::disconnect(c.socket, nullptr, this, nullptr);
        c.socket->close(QWebSocketProtocol::CloseCodeGoingAway, kShutdownReason);
    }
    notifyDevices();
}

std::vector<LanDeviceInfo> HubWebSocketManager::connectedDevices() const {
    std::vector<LanDeviceInfo> out;
    for (const Client &c : clients_)
        out.push_back(c.device);
    return out;
}

void HubWebSocketManager::notifyDevices() { emit connectedDevicesChanged(connectedDevices()); }

} // namespace qiro::app::lan
