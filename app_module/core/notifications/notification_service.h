#pragma once

#include "core/notifications/notification_payload.h"
#include "core/notifications/notification_preferences.h"
#include "core/notifications/notification_sound_service.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace qiro::common {
class Clock;
class Timer;
} // namespace qiro::common

namespace qiro::app {

class DesktopNotifier;
class HapticFeedback;

// Where a realtime or LAN event becomes something the user notices: drops
// repeats, stays quiet for what this device or person did, applies the
// preferences, then chimes, taps and posts a desktop notice.
class NotificationService : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kDedupWindow{45};
    static constexpr std::chrono::seconds kPlacedMemory{90};
    static constexpr std::chrono::seconds kUpdatedMemory{60};
    static constexpr std::chrono::seconds kSimulationDelay{5};
    // An order's arrival is told once: the cloud's notice of a waiter's order
    // the hub announced may come long after it, once the queue reached the cloud.
    static constexpr std::chrono::hours kArrivalMemory{12};
    // The cloud tells of an order the hub pushed before the push's answer
    // gives its cloud id: a notice naming only a cloud id waits this long at
    // most for that answer while a hub order's cloud id is still unknown.
    static constexpr std::chrono::milliseconds kCloudIdWait{3000};
    static constexpr std::chrono::milliseconds kCloudIdPoll{250};
    static inline const QString kAppName = QStringLiteral("Qiro Vendor");
    static inline const QString kViewButton = QStringLiteral("مشاهده سفارش");
    static inline const QString kCloseButton = QStringLiteral("بستن");

    struct Deps {
        common::Clock &clock;
        DesktopNotifier &notifier;
        std::function<std::optional<QString>()> currentUserId;
        std::function<std::optional<QString>()> currentEmployeeId;
        std::function<std::optional<QString>()> deviceId;
        std::function<std::optional<NotificationPreferences>()> preferences;
        // Raises the main window (a click on a notice).
        std::function<void()> showAndFocusWindow;
        // The chime's player; default: Qt Multimedia.
        NotificationSoundService::Factory chimePlayer;
        // Default: the process-wide one.
        HapticFeedback *haptics = nullptr;
    };

    explicit NotificationService(Deps deps, QObject *parent = nullptr);
    ~NotificationService() override;

    QCoro::Task<void> handleIncomingNotification(NotificationPayload payload, bool allowDesktopNotification = true);
    QCoro::Task<bool> showCustomRemoteViewsNotification(NotificationPayload payload, bool playSound = true);
    QCoro::Task<bool> showRichSystemNotification(NotificationPayload payload);

    void markLocallyPlacedOrder(const QString &orderId, const std::optional<QString> &clientOrderId = std::nullopt);
    void markLocallyUpdatedOrder(const QString &orderId, const QString &status);
    bool isLocallyPlacedOrder(const std::optional<QString> &orderId,
                              const std::optional<QString> &clientOrderId = std::nullopt) const;
    bool isLocallyUpdatedOrder(const std::optional<QString> &orderId, const std::optional<QString> &status,
                               const std::optional<QString> &clientOrderId = std::nullopt) const;
    // The sync engine renamed an order: its memories follow it.
    void aliasOrderId(const QString &localId, const QString &serverId);

    // The desktop lets every app post notices.
    QCoro::Task<bool> checkPermission() { co_return true; }
    QCoro::Task<bool> requestPermissionWithPrePrompt() { co_return true; }
    // Shows the payload (with the chime) after 5 s, then runs `shown`. The
    // caller may stop the timer.
    common::Timer *scheduleDelayedSimulation(NotificationPayload payload, std::function<void()> shown);

    // The desktop has no push token: nothing is sent.
    std::optional<QString> getFcmToken() const { return std::nullopt; }
    bool registerDeviceTokenWithBackend(const std::optional<QString> &branchId);
    void initializeTokenSync(const std::optional<QString> &branchId);

    NotificationSoundService &soundService() { return sound_; }
    void dispose();

signals:
    // A notice (or its view button) was clicked.
    void notificationTapped(const qiro::app::NotificationPayload &payload);
    // The push token's registration started for a session's branch.
    void tokenSyncStarted(const std::optional<QString> &branchId);

private:
    using Steady = std::chrono::steady_clock::time_point;
    bool isDuplicateAndMark(const QString &key);
    // True when another notice already told this order's arrival; else
    // remembers it. The same notice again follows the window above.
    bool wasArrivalTold(const NotificationPayload &payload);
    // A cloud notice that names only a cloud id, while a hub order told here
    // has none yet: it may be that order under the id the push will answer.
    bool mayBeUnnamedHubOrder(const NotificationPayload &payload) const;
    bool isSelfInitiated(const NotificationPayload &p) const;
    void initLocalNotifications();
    void onActivated(const QString &id, int button);
    void prune() const;

    Deps deps_;
    NotificationSoundService sound_;
    HapticFeedback *haptics_;
    // Expiry of each memory entry; an entry made by aliasOrderId keeps the
    // expiry of the one it copies, so nothing lives on forever.
    mutable QHash<QString, Steady> placed_;
    struct Updated {
        QString status;
        Steady expires;
    };
    mutable QHash<QString, Updated> updated_;
    QHash<QString, Steady> seen_;
    struct Arrival {
        Steady at;
        QString noticeId;
    };
    QHash<QString, Arrival> arrivals_;             // new-order keys told, by the notice that told them
    std::multimap<Steady, QString> arrivalsByAge_; // arrivals_' keys, oldest first, for their expiry
    QHash<QString, Steady> unnamed_;               // hub orders told here whose cloud id is not known yet
    QHash<QString, NotificationPayload> shown_;    // posted notices by id, for clicks
    QStringList shownOrder_;
    std::vector<std::unique_ptr<common::Timer>> simulations_;
    bool localNotificationsReady_ = false;
    bool disposed_ = false;
    std::optional<QString> tokenBranchId_;
};

} // namespace qiro::app
