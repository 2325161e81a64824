#pragma once

#include "common/json/json.h"
#include "core/notifications/notification_payload.h"
#include "features/lan/models/lan_records.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace qiro::app {

// An event of the branch's LAN hub as the hub itself emits it.
using LanEventPayload = lan::LanEventPayload;

// The LAN worker client as the realtime side sees it: payloads built from the
// hub's events while this device works through a hub.
class LanWorkerEventSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool isConnected() const = 0;

signals:
    void eventReceived(const qiro::app::NotificationPayload &payload);
    void stateChanged();
};

// The LAN hub this device runs, as the realtime side sees it.
class LanHubEventSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool isRunning() const = 0;

signals:
    void eventReceived(const qiro::app::LanEventPayload &event);
    void runningChanged(bool running);
};

// Turns a hub event into a payload; nothing for the hub's housekeeping events.
using LanNotificationMapper = std::function<std::optional<NotificationPayload>(const LanEventPayload &)>;

} // namespace qiro::app
