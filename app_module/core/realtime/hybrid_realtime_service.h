#pragma once

#include "core/realtime/lan_event_sources.h"
#include "core/realtime/realtime_service.h"

#include <QHash>

#include <chrono>

namespace qiro::common {
class Clock;
}

namespace qiro::app {

class NotificationService;
class ReverbWebSocketClient;

// The app's one realtime service: the cloud socket merged with the LAN
// worker's and the hub's events, repeats within a few seconds dropped.
// Connecting and disconnecting concern the cloud only.
class HybridRealtimeService : public RealtimeService {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kDuplicateWindow{5};
    static constexpr std::chrono::seconds kSeenKept{30};

    struct Deps {
        ReverbWebSocketClient &cloud;
        LanHubEventSource *hub = nullptr;       // absent where no hub can run
        LanWorkerEventSource *worker = nullptr; // absent until the LAN side exists
        NotificationService *notifications = nullptr;
        LanNotificationMapper mapper;
        common::Clock &clock;
    };

    explicit HybridRealtimeService(Deps deps, QObject *parent = nullptr);

    void connect(const RealtimeConnectionSettings &settings) override;
    void disconnect() override;
    void dispose() override;
    bool isConnected() const override;

    // The keys a payload is recognised by: the type, the order (or the
    // event's id) and, when it carries one, the status, so a later status of
    // the same order is news, not a repeat.
    static QString primaryKey(const NotificationPayload &payload);
    static std::optional<QString> clientKey(const NotificationPayload &payload);

private:
    void handleDesktopHubEvent(const LanEventPayload &event);
    void dispatchDeduplicated(const NotificationPayload &payload, const QString &source);
    void pruneSeenEvents(const QDateTime &now);
    void updateConnectionState();
    void notify(const NotificationPayload &payload);

    Deps deps_;
    QHash<QString, QDateTime> seen_;
    QList<QMetaObject::Connection> subscriptions_;
    bool disposed_ = false;
};

} // namespace qiro::app
