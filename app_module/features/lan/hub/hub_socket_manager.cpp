/*
 * Holds one record per device key in clients_ and sends hub events to the sockets whose person has
 * the rights to them. addClient() admits a socket, files its record and wires its signals; a ping
 * then renews the record through handleMessage(), while a disconnect or error goes through
 * removeSocket(). Where a registered socket is closed, its signals to this object are cut first,
 * so the close cannot come back as a second removal. When the set of sockets changes,
 * connectedDevicesChanged carries the whole new list, not a difference.
 */
#include "features/lan/hub/hub_socket_manager.h"

#include "common/log/log.h"
#include "features/lan/contract/hub_permissions.h"

#include <QDebug>

#include <algorithm>

namespace qiro::app::lan {

HubWebSocketManager::HubWebSocketManager(common::Clock &clock, QObject *parent) : QObject(parent), clock_(clock) {}

HubWebSocketManager::~HubWebSocketManager() {
    // Members are destroyed before the QObject base drops its connections, so cutting them here
    // keeps a late socket signal from reaching a half-destroyed manager. The sockets themselves
    // are neither closed nor deleted.
    for (Client &c : clients_)
        if (c.socket) QObject::disconnect(c.socket, nullptr, this, nullptr);
}

// The pointer leads into the clients_ vector: any insertion or erasure may invalidate it, so use
// it at once and do not keep it.
HubWebSocketManager::Client *HubWebSocketManager::find(const QString &key) {
    for (Client &c : clients_)
        if (c.key == key) return &c;
    return nullptr;
}

namespace {

// The station's own sockets (tests) have no person; a worker's is its user.
QString socketPerson(const HubCaller &caller) {
    if (caller.isStation()) return QStringLiteral("station");
    // The prefix keeps the two kinds of id apart: employee 7 without a user id becomes
    // "employee:7", which cannot equal user "7".
    return caller.userId.isEmpty() ? QStringLiteral("employee:") + caller.employeeId : caller.userId;
}

} // namespace

QString HubWebSocketManager::keyOf(const LanDeviceInfo &device) const {
    if (!device.deviceId.isEmpty()) return device.deviceId;
    // Without a device id the key includes the current time, so a later call for the same device
    // gives another key. Such a device therefore does not replace its earlier socket when it
    // reconnects.
    return device.ipAddress + u'_' + QString::number(clock_.now().toMSecsSinceEpoch());
}

std::optional<QString> HubWebSocketManager::admit(const QString &key, const HubCaller &caller) const {
    const QString person = socketPerson(caller);
    int own = 0;
    int open = 0;
    bool replaces = false;
    for (const Client &c : clients_) {
        if (c.key == key) {
            // This check comes before the station's exemption from the caps, so even the station
            // cannot take over a key that another person holds.
            if (socketPerson(c.caller) != person) return kDeviceTakenText;
            replaces = true;
            // The socket about to be replaced is left out of both counts. With a cap of 4 and 4
            // sockets open, a person reconnecting one of them counts 3 and gets in; a fifth key
            // counts 4 and is refused.
            continue;
        }
        ++open;
        if (socketPerson(c.caller) == person) ++own;
    }
    if (caller.isStation()) return std::nullopt;
    if (own >= perPerson_) return kPersonCapText;
    // A replacement does not raise the number of sockets, so it passes even when the hub is full.
    if (!replaces && open >= total_) return kTotalCapText;
    return std::nullopt;
}

bool HubWebSocketManager::addClient(const LanDeviceInfo &device, QWebSocket *socket, const HubCaller &caller,
                                    const QString &token) {
    const QString key = keyOf(device);
    if (const std::optional<QString> refusal = admit(key, caller)) {
        qWarning().noquote() << "[HubWebSocketManager] Refused socket for " + common::log::quoted(key) + ": " +
                                    *refusal;
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, *refusal);
        return false;
    }
    LanDeviceChanges changes;
    changes.status = LanDeviceStatus::connected;
    changes.lastSeenAt = clock_.now().toLocalTime();
    const LanDeviceInfo record = device.copyWith(changes);
    if (Client *existing = find(key)) {
        // The earlier socket is remembered before the record is overwritten, because it is closed
        // only once the record already points to the new one.
        QPointer<QWebSocket> earlier = existing->socket;
        existing->socket = socket;
        existing->device = record;
        existing->caller = caller;
        existing->token = token;
        // Registering the same socket again must not close it, hence the comparison.
        if (earlier && earlier != socket) {
            QObject::disconnect(earlier, nullptr, this, nullptr);
            earlier->close(QWebSocketProtocol::CloseCodeNormal);
        }
    } else {
        clients_.push_back(Client{key, socket, record, caller, token});
    }
    qInfo().noquote() << "[HubWebSocketManager] Client connected: " + common::log::quoted(record.deviceName) + " (" +
                             record.ipAddress + "). Total clients: " + QString::number(clients_.size());
    notifyDevices();
    // The handlers capture a QPointer, which turns null when the socket is deleted, where a raw
    // pointer would dangle. The key is captured by value because the record it came from can be
    // gone by then.
    QPointer<QWebSocket> guard(socket);
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, guard, key](const QString &message) { handleMessage(guard, key, message); });
    connect(socket, &QWebSocket::disconnected, this, [this, guard, key] { removeSocket(guard, key); });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this, guard, key](QAbstractSocket::SocketError) {
                qWarning().noquote() << "[HubWebSocketManager] Socket error on " + common::log::quoted(key) + ": " +
                                            (guard ? guard->errorString() : QString());
                removeSocket(guard, key);
            });
    return true;
}

void HubWebSocketManager::recheck(const std::function<std::optional<QString>(const HubCaller &)> &refusal,
                                  const QString &branchId) {
    // Refused clients are copied out and erased first, and closed after the loop, so nothing that
    // a close sets off can disturb the iteration. The refusal callback must not change clients_
    // either, as that would invalidate the iterator.
    std::vector<std::pair<Client, QString>> refused;
    for (auto it = clients_.begin(); it != clients_.end();) {
        if (const std::optional<QString> why = refusal(it->caller)) {
            refused.emplace_back(*it, *why);
            it = clients_.erase(it);
            continue;
        }
        it->device.branchId = branchId.isEmpty() ? std::nullopt : std::optional<QString>(branchId);
        ++it;
    }
    if (refused.empty()) return;
    for (const auto &[c, why] : refused) {
        qInfo().noquote() << "[HubWebSocketManager] Closed socket " + common::log::quoted(c.key) +
                                 " after the hub's scope changed";
        if (!c.socket) continue;
        QObject::disconnect(c.socket, nullptr, this, nullptr);
        c.socket->close(QWebSocketProtocol::CloseCodePolicyViolated, why);
    }
    notifyDevices();
}

// Returns copies, so a caller can wait on a check while clients_ changes. It then hands key and
// socket back to refreshCaller() or closeClient(), which do nothing if the pair no longer matches.
std::vector<HubWebSocketManager::Held> HubWebSocketManager::held() const {
    std::vector<Held> out;
    for (const Client &c : clients_)
        if (!c.caller.isStation()) out.push_back(Held{c.key, c.socket, c.token, c.caller});
    return out;
}

void HubWebSocketManager::refreshCaller(const QString &key, const QWebSocket *socket, const HubCaller &caller) {
    Client *c = find(key);
    if (c && c->socket == socket) c->caller = caller;
}

void HubWebSocketManager::closeClient(const QString &key, const QWebSocket *socket, const QString &reason) {
    // Key and socket must both match: a verdict reached for an earlier socket must not close the
    // newer one that has since taken its key.
    const auto it = std::find_if(clients_.begin(), clients_.end(),
                                 [&](const Client &c) { return c.key == key && c.socket == socket; });
    if (it == clients_.end()) return;
    // Copied before the erase, since the iterator is invalid afterwards and the socket is still
    // needed.
    const Client gone = *it;
    clients_.erase(it);
    qInfo().noquote() << "[HubWebSocketManager] Closed socket " + common::log::quoted(key) +
                             ": its person may no longer use the hub";
    if (gone.socket) {
        QObject::disconnect(gone.socket, nullptr, this, nullptr);
        gone.socket->close(QWebSocketProtocol::CloseCodePolicyViolated, reason);
    }
    notifyDevices();
}

void HubWebSocketManager::removeSocket(QWebSocket *socket, const QString &key) {
    // Only the socket registered under the key may take its record away.
    Client *c = find(key);
    // For a deleted socket both pointers read null and still match, so its record is removed as
    // well.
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
    qInfo().noquote() << "[HubWebSocketManager] Client disconnected: " + common::log::quoted(gone.device.deviceName) +
                             ". Remaining: " + QString::number(clients_.size());
    notifyDevices();
}

void HubWebSocketManager::handleMessage(QWebSocket *socket, const QString &key, const QString &message) {
    try {
        const Json m = common::json::parseStrict(message.toUtf8());
        if (!m.is_object()) return;
        const auto type = m.find("type");
        // Only an object whose type is the text "ping" is answered; any other message is dropped
        // without a reply.
        if (type == m.end() || !type->is_string() || type->get<std::string>() != "ping") return;
        Client *c = find(key);
        // A message from a socket that has been replaced must not renew the record of its
        // successor.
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
    // The event is turned into text once, and the same text goes to every recipient.
    const QString text = QString::fromStdString(common::json::dumpOrdered(event.toJson()));
    const QStringList rights = hub_rights::eventRights(event.event);
    qInfo().noquote() << "[HubWebSocketManager] Broadcasting event: " + event.event + " to " +
                             QString::number(clients_.size()) + " clients";
    // Sending and flushing can raise socket signals that erase from clients_, so the loop runs
    // over a copy.
    const std::vector<Client> targets = clients_;
    for (const Client &c : targets) {
        if (!c.caller.hasAnyPermission(rights)) continue;
        if (!c.socket || !c.socket->isValid()) {
            qWarning().noquote() << "[HubWebSocketManager] Error sending to " +
                                        common::log::quoted(c.device.deviceName) + ": closed";
            continue;
        }
        c.socket->sendTextMessage(text);
        // Out now: the station's own work on this order follows on the same
        // loop and would otherwise hold the event back.
        c.socket->flush();
    }
}

void HubWebSocketManager::disconnectAll() {
    // The list is emptied before the first close, so code that runs during the closes already sees
    // no connected devices.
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
