#pragma once

#include "core/notifications/notification_payload.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace qiro::app {

// What a connection is made with: the session's token and scope, and
// overrides of the environment's realtime endpoint.
struct RealtimeConnectionSettings {
    QString token;
    std::optional<QString> vendorId;
    std::optional<QString> branchId;
    QStringList branchIds;
    QStringList venueIds;
    std::optional<QString> employeeId;
    std::optional<QString> appKey;
    std::optional<QString> host;
    std::optional<int> port;
    std::optional<QString> scheme;

    friend bool operator==(const RealtimeConnectionSettings &, const RealtimeConnectionSettings &) = default;
};

// A source of realtime events: the cloud socket, or the hybrid of the cloud
// and the LAN. Features listen to eventReceived().
class RealtimeService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~RealtimeService() override = default;

    // Returns at once; the work goes on in the background. (Named after the
    // protocol's verbs; use QObject::connect for signals in subclasses.)
    virtual void connect(const RealtimeConnectionSettings &settings) = 0;
    virtual void disconnect() = 0;
    virtual void dispose() = 0;
    virtual bool isConnected() const = 0;

signals:
    void eventReceived(const qiro::app::NotificationPayload &payload);
    void connectionChanged(bool connected);
};

} // namespace qiro::app
