#pragma once

#include "core/notifications/notification_payload.h"
#include "core/realtime/realtime_service.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

namespace qiro::app {

class CacheInvalidationRegistry;
class StateBase;

// What the coordinator reads of the signed-in session.
struct RealtimeSessionScope {
    std::optional<QString> accessToken;
    std::optional<QString> vendorId;
    std::optional<QString> branchId;
    std::optional<QString> userId;
    std::optional<QString> employeeId;
    QStringList assignedBranchIds;
    QStringList assignedVenueIds;
    std::optional<QString> appKey;
    std::optional<QString> host;
    std::optional<int> port;
    std::optional<QString> scheme;
};

// Keeps the realtime service connected with the session's scope (and
// disconnected without a session), and refreshes what each event touched.
class RealtimeCoordinator : public QObject {
    Q_OBJECT
public:
    struct Deps {
        RealtimeService &service;
        CacheInvalidationRegistry &cache;
        // The current session, or nothing when nobody is signed in.
        std::function<std::optional<RealtimeSessionScope>()> session;
        // States whose change may change the scope (session, vendor context).
        QList<StateBase *> scopeSources;
        // The branches of the given venues, when venue data is loaded.
        std::function<QStringList(const QStringList &venueIds)> venueBranches;
        // Asks the sign-in side for a fresh session (silent: no notice).
        std::function<void(bool silent)> refreshSession;
    };

    explicit RealtimeCoordinator(Deps deps, QObject *parent = nullptr);
    ~RealtimeCoordinator() override;

    // Runs the session handling again (a source changed).
    void handleSession();
    // The settings the current session connects with, or nothing.
    std::optional<RealtimeConnectionSettings> currentSettings() const;

signals:
    // Every event after its refreshes were started; features listen here.
    void eventHandled(const qiro::app::NotificationPayload &payload);

private:
    void handleEvent(const NotificationPayload &payload);
    void refreshPermissions(const NotificationPayload &payload);

    Deps deps_;
    QList<QMetaObject::Connection> connections_;
};

} // namespace qiro::app
