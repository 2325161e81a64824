#pragma once

#include "common/json/json.h"
#include "core/notifications/notification_type.h"
#include "core/state/state_base.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

namespace qiro::common {
class Clock;
}

namespace qiro::app {

class PreferencesStorage;

// What the user lets the app do when an event arrives. An immutable value;
// every "now" comes from the caller so timed mutes are testable.
struct NotificationPreferences {
    bool enabled = true;
    std::optional<QDateTime> mutedUntil;
    bool soundEnabled = true;
    bool vibrationEnabled = true;
    bool inAppBannerEnabled = true;
    bool systemNotificationEnabled = true;
    bool notifyNewOrders = true;
    bool notifyOrderStatusChanged = true;
    bool notifyWaiterCalls = true;
    bool notifySystemAnnouncements = true;

    common::json::Json toMap() const;
    QString toJson() const;
    // Anything unreadable gives the default value.
    static NotificationPreferences fromJson(const QString &text);
    // Throws common::json::JsonError on a value of the wrong type.
    static NotificationPreferences fromMap(const common::json::Json &map);

    struct Changes {
        std::optional<bool> enabled;
        std::optional<QDateTime> mutedUntil; // not kept when absent
        std::optional<bool> notifyNewOrders;
        std::optional<bool> notifyOrderStatusChanged;
        std::optional<bool> notifySystemAnnouncements;
        std::optional<bool> notifyWaiterCalls;
        std::optional<bool> soundEnabled;
        std::optional<bool> systemNotificationEnabled;
        std::optional<bool> vibrationEnabled;
    };
    NotificationPreferences copyWith(const Changes &changes) const;

    bool isMuted(const QDateTime &now) const;
    bool isMutedIndefinitely(const QDateTime &now) const;
    bool isNotificationAllowed(NotificationType type, const QDateTime &now) const;

    NotificationPreferences muteForever() const;
    NotificationPreferences unmute() const;
    NotificationPreferences muteFor(std::chrono::milliseconds duration, const QDateTime &now) const;
    NotificationPreferences muteUntilTomorrowMorning(const QDateTime &now) const;

    friend bool operator==(const NotificationPreferences &a, const NotificationPreferences &b);
};

// The shared state of the preferences: loaded once, every change stored at once.
class NotificationPreferencesNotifier : public StateBase {
    Q_OBJECT
public:
    NotificationPreferencesNotifier(PreferencesStorage &storage, common::Clock &clock, QObject *parent = nullptr);

    const NotificationPreferences &value() const { return value_; }

    // Each answers whether the store took the new value; the state has it either way.
    bool setSoundEnabled(bool on);
    bool setVibrationEnabled(bool on);
    bool setSystemNotificationEnabled(bool on);
    bool setNotifyNewOrders(bool on);
    bool setNotifyOrderStatusChanged(bool on);
    bool setNotifyWaiterCalls(bool on);
    bool setNotifySystemAnnouncements(bool on);
    bool toggleMaster(bool on);
    bool muteForever();
    bool unmute();
    bool muteUntilTomorrowMorning();
    bool muteFor(std::chrono::milliseconds duration);

private:
    bool persist(NotificationPreferences next);

    PreferencesStorage &storage_;
    common::Clock &clock_;
    NotificationPreferences value_;
};

} // namespace qiro::app
