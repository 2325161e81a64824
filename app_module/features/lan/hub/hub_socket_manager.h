#pragma once

// The connected workers' sockets: one per device key, answered pings, and
// the hub's events sent to all of them.

#include "common/async/clock.h"
#include "features/lan/contract/hub_contract.h"
#include "features/lan/models/lan_records.h"

#include <QObject>
#include <QPointer>
#include <QWebSocket>

#include <functional>
#include <optional>
#include <vector>

namespace qiro::app::lan {

class HubWebSocketManager : public QObject {
    Q_OBJECT
public:
    static inline const QString kShutdownReason = QStringLiteral("هاب در حال خاموش شدن است");
    static inline const QString kDeviceTakenText = QStringLiteral("این شناسه دستگاه به کاربر دیگری متصل است.");
    static inline const QString kPersonCapText =
        QStringLiteral("تعداد اتصال\u200cهای همزمان این کاربر به هاب بیش از حد مجاز است.");
    static inline const QString kTotalCapText = QStringLiteral("ظرفیت اتصال هاب محلی پر است.");
    static constexpr int kDefaultPerPerson = 4;
    static constexpr int kDefaultTotal = 100;

    explicit HubWebSocketManager(common::Clock &clock, QObject *parent = nullptr);
    ~HubWebSocketManager() override;

    void setLimits(int perPerson, int total) {
        perPerson_ = perPerson;
        total_ = total;
    }

    // Whether `caller` may open a socket as `key`: none, or the refusal. A
    // device id belongs to the person who connected it first (while that
    // socket is open); each person and the hub have a cap of sockets. A
    // person's own device coming back replaces its earlier socket.
    std::optional<QString> admit(const QString &key, const HubCaller &caller) const;
    // Registers the socket under the device's key, when admit() lets it in
    // (else the socket is closed with 1008 and false returned). A socket
    // already under that key is closed; its end no longer touches the newer record.
    // `token` is the worker's bearer token, kept in memory only, for the
    // checks of its person while the socket is open.
    bool addClient(const LanDeviceInfo &device, QWebSocket *socket, const HubCaller &caller = HubCaller::station(),
                   const QString &token = {});
    void removeClient(const QString &key);
    // To each socket whose person may read what the event tells.
    void broadcast(const LanEventPayload &event);
    void disconnectAll();
    // Closes (1008) the sockets whose person `refusal` refuses now; the
    // others' records take `branchId`.
    void recheck(const std::function<std::optional<QString>(const HubCaller &)> &refusal, const QString &branchId);
    // An open worker socket as its checks see it.
    struct Held {
        QString key;
        QPointer<QWebSocket> socket;
        QString token;
        HubCaller caller;
    };
    std::vector<Held> held() const;
    // The person behind a socket, as checked again (its rights may have
    // changed); nothing when that socket is no longer registered.
    void refreshCaller(const QString &key, const QWebSocket *socket, const HubCaller &caller);
    // Closes (1008, `reason`) the socket registered under `key`, if it is still `socket`.
    void closeClient(const QString &key, const QWebSocket *socket, const QString &reason);
    // The key a device's socket is registered under.
    QString keyOf(const LanDeviceInfo &device) const;

    std::vector<LanDeviceInfo> connectedDevices() const;
    int connectedCount() const { return static_cast<int>(clients_.size()); }

signals:
    void connectedDevicesChanged(const std::vector<qiro::app::lan::LanDeviceInfo> &devices);

private:
    struct Client {
        QString key;
        QPointer<QWebSocket> socket;
        LanDeviceInfo device;
        HubCaller caller;
        QString token;
    };
    void handleMessage(QWebSocket *socket, const QString &key, const QString &message);
    void removeSocket(QWebSocket *socket, const QString &key);
    void notifyDevices();
    Client *find(const QString &key);

    common::Clock &clock_;
    std::vector<Client> clients_;
    int perPerson_ = kDefaultPerPerson;
    int total_ = kDefaultTotal;
};

} // namespace qiro::app::lan
