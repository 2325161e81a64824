#pragma once

#include "core/notifications/notification_payload.h"
#include "core/realtime/realtime_service.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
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
        // States behind venueBranches; they change the scope only of an
        // employee with assigned venues.
        QList<StateBase *> venueSources;
    };

    explicit RealtimeCoordinator(Deps deps, QObject *parent = nullptr);
    ~RealtimeCoordinator() override;

    // What the printers' events reconcile beyond the caches; given once the
    // printers and the hub exist (each part may be empty).
    struct PrintReconciliation {
        // This device's hub is running.
        std::function<bool()> hubRunning;
        // Re-reads the branch's rules from the cloud and hands them to the hub.
        std::function<QCoro::Task<void>(QString branchId)> reconcileRules;
        // The vendor the printers are kept for; none: nobody signed in.
        std::function<std::optional<QString>()> vendorId;
        // Marks the revoked agent (an empty id: none was) and refreshes the branch's registry.
        std::function<QCoro::Task<void>(QString vendorId, QString branchId, QString revokedDeviceId)> reconcileAgents;
    };
    void setPrintReconciliation(PrintReconciliation reconciliation) { print_ = std::move(reconciliation); }

    // Runs the session handling again (a source changed).
    void handleSession();
    // The settings the current session connects with, or nothing.
    std::optional<RealtimeConnectionSettings> currentSettings() const;

signals:
    // Every event after its refreshes were started; features listen here.
    void eventHandled(const qiro::app::NotificationPayload &payload);

private:
    void handleVenuesChanged();
    void handleEvent(const NotificationPayload &payload);
    void refreshPermissions(const NotificationPayload &payload);
    void reconcilePrintRules(const NotificationPayload &payload);
    void reconcilePrintAgents(const NotificationPayload &payload);

    Deps deps_;
    PrintReconciliation print_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    QList<QMetaObject::Connection> connections_;
};

} // namespace qiro::app
