/*
 * Two flows meet here. Changes of session or venues are turned into connection settings, and the
 * service is connected with them, or disconnected when the token or the vendor is missing. Events
 * coming back from the service are sorted by type: they invalidate caches, start print
 * reconciliation in the background or ask for a fresh session, and are then passed on through
 * eventHandled. The background tasks can outlive the coordinator, so they hold copies of what they
 * need and, where the cache is touched after a wait, a shared flag.
 */
#include "core/realtime/realtime_coordinator.h"
#include "common/log/log.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "core/networking/cache_invalidation_hub.h"
#include "core/state/state_base.h"

#include <QDebug>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace qiro::app {

namespace {

bool nonEmpty(const std::optional<QString> &s) { return s && !s->isEmpty(); }

// An error's type as its source names it ("std::runtime_error"), not as the compiler mangles it.
QString typeNameOf(const std::exception &e) {
    int status = 0;
    // __cxa_demangle hands back a malloc'ed buffer that the caller owns, hence std::free as the
    // deleter. On failure the raw name is used instead.
    const std::unique_ptr<char, void (*)(void *)> name(abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status),
                                                       std::free);
    return QString::fromLatin1(status == 0 && name ? name.get() : typeid(e).name());
}
std::optional<QString> nonEmptyOr(const std::optional<QString> &s) {
    return nonEmpty(s) ? s : std::optional<QString>();
}

} // namespace

RealtimeCoordinator::RealtimeCoordinator(Deps deps, QObject *parent) : QObject(parent), deps_(std::move(deps)) {
    // Run once directly, because the sources signal only later changes and a session may already
    // be there.
    handleSession();
    for (StateBase *source : deps_.scopeSources)
        if (source) connections_ << connect(source, &StateBase::changed, this, &RealtimeCoordinator::handleSession);
    for (StateBase *source : deps_.venueSources)
        if (source)
            connections_ << connect(source, &StateBase::changed, this, &RealtimeCoordinator::handleVenuesChanged);
    connections_ << connect(&deps_.service, &RealtimeService::eventReceived, this, &RealtimeCoordinator::handleEvent);
}

// Clearing the shared flag tells a print rules task that is still waiting to leave the cache alone
// when it resumes. The task owns a share of the flag, so it can read it after this object is gone.
RealtimeCoordinator::~RealtimeCoordinator() {
    *alive_ = false;
    for (const auto &c : connections_)
        disconnect(c);
}

std::optional<RealtimeConnectionSettings> RealtimeCoordinator::currentSettings() const {
    const auto session = deps_.session ? deps_.session() : std::nullopt;
    if (!session || !nonEmpty(session->accessToken)) return std::nullopt;
    // Duplicates are dropped and the first position kept: assigned branches b1, b2 with venue
    // branches b2, b3 give b1, b2, b3. The list takes part in the comparison of settings, where a
    // different order would count as a different scope.
    QStringList branches;
    for (const QString &b : session->assignedBranchIds)
        if (!branches.contains(b)) branches << b;
    if (!session->assignedVenueIds.isEmpty() && deps_.venueBranches) {
        try {
            for (const QString &b : deps_.venueBranches(session->assignedVenueIds))
                if (!branches.contains(b)) branches << b;
        } catch (const std::exception &) {
            // Venue data that cannot be read leaves the scope as it was.
        }
    }
    RealtimeConnectionSettings s;
    s.token = *session->accessToken;
    s.appKey = session->appKey;
    s.host = session->host;
    s.port = session->port;
    s.scheme = session->scheme;
    s.branchIds = branches;
    s.venueIds = session->assignedVenueIds;
    s.branchId = session->branchId;
    s.employeeId = session->employeeId;
    s.vendorId = session->vendorId;
    return s;
}

// Can be called repeatedly without harm to a live connection: the settings are computed afresh and
// handed over, and the Reverb client skips settings equal to those it is connected or connecting
// with.
void RealtimeCoordinator::handleSession() {
    const auto settings = currentSettings();
    // Every channel is a vendor's: until a vendor is chosen there is nothing to join.
    if (!settings || !nonEmpty(settings->vendorId)) {
        deps_.service.disconnect();
        return;
    }
    deps_.service.connect(*settings);
}

void RealtimeCoordinator::handleVenuesChanged() {
    const auto session = deps_.session ? deps_.session() : std::nullopt;
    if (session && !session->assignedVenueIds.isEmpty()) handleSession();
}

void RealtimeCoordinator::handleEvent(const NotificationPayload &p) {
    qDebug().noquote() << "[RealtimeCoordinator] Processing event: " + notification_type::wireName(p.type) +
                              " (Order: " + common::log::quoted(p.orderId.value_or(QString())) + ")";
    AppCacheInvalidationRef cache(deps_.cache);
    switch (p.type) {
    case NotificationType::newOrder:
    case NotificationType::orderCancelled:
    case NotificationType::orderStatusChanged:
    case NotificationType::orderPaymentRecorded:
        // A running hub takes the cloud's order in through eventHandled.
        cache.invalidateOrders({.branchId = std::nullopt, .orderId = p.orderId});
        break;
    case NotificationType::tableSessionUpdated: cache.invalidateTables({.tableId = p.tableId}); break;
    case NotificationType::catalogImportCompleted:
    case NotificationType::catalogImportFailed: cache.invalidateCatalog(); break;
    case NotificationType::employeePermissionsUpdated: refreshPermissions(p); break;
    case NotificationType::printRulesUpdated: reconcilePrintRules(p); break;
    case NotificationType::printAgentUpdated: reconcilePrintAgents(p); break;
    // A general event has no finer type, so its order id and the word "table" in its event name
    // decide what is refreshed. An event with both refreshes orders and tables.
    case NotificationType::general:
        if (p.orderId) cache.invalidateOrders({.branchId = std::nullopt, .orderId = p.orderId});
        if (p.eventName && p.eventName->contains(QLatin1String("table")))
            cache.invalidateTables({.tableId = p.tableId});
        break;
    }
    // Comes after the switch, so listeners that read again find the direct invalidations done.
    // Reconciliations and a session refresh started above may still be under way.
    emit eventHandled(p);
}

void RealtimeCoordinator::reconcilePrintRules(const NotificationPayload &p) {
    const std::optional<QString> branch = nonEmptyOr(p.branchId);
    AppCacheInvalidationRef cache(deps_.cache);
    // A change heard on the LAN is already in the hub's rules (the hub made
    // it, or told its workers of it): only the cloud's change is read again.
    const bool fromLan = p.eventName.has_value();
    if (fromLan || !branch || !print_.reconcileRules || !print_.hubRunning || !print_.hubRunning()) {
        cache.invalidatePrintRules(branch);
        return;
    }
    // The rules are reconciled first and the cache is dropped afterwards; the other way round,
    // readers could fetch again before the hub has the new rules. A reconcile that fails with an
    // ordinary error is logged, and the cache is still dropped.
    const auto reconcile = print_.reconcileRules;
    CacheInvalidationRegistry *registry = &deps_.cache;
    common::spawn(
        [reconcile, registry, branch, alive = alive_]() -> QCoro::Task<void> {
            try {
                co_await reconcile(*branch);
            } catch (const common::WaitAbandoned &) {
                // Rethrown ahead of the general handler, which ends the task here: no warning is
                // logged and the cache is not touched.
                throw;
            } catch (const std::exception &e) {
                qWarning().noquote() << "[RealtimeCoordinator] Failed to reconcile cloud print rules on Hub: " +
                                            QString::fromUtf8(e.what());
            }
            if (*alive) AppCacheInvalidationRef(*registry).invalidatePrintRules(branch);
        },
        QStringLiteral("[RealtimeCoordinator] print rules"));
}

void RealtimeCoordinator::reconcilePrintAgents(const NotificationPayload &p) {
    const std::optional<QString> branch = nonEmptyOr(p.branchId);
    // Done before the checks below, which only decide whether the agents' registry is reconciled
    // as well.
    AppCacheInvalidationRef(deps_.cache).invalidatePrinters(branch);
    if (!print_.reconcileAgents || !print_.vendorId) return;
    const std::optional<QString> vendor = print_.vendorId();
    if (!branch || !nonEmpty(vendor)) return;
    // An event without a vendor is accepted; one that names another vendor than the current one
    // stops here.
    if (nonEmpty(p.vendorId) && *p.vendorId != *vendor) return;
    const QString revoked = p.reason == u"revoked" && nonEmpty(p.deviceId) ? *p.deviceId : QString();
    const auto reconcile = print_.reconcileAgents;
    common::spawn(
        [reconcile, vendor = *vendor, branch = *branch, revoked]() -> QCoro::Task<void> {
            try {
                co_await reconcile(vendor, branch, revoked);
            } catch (const common::WaitAbandoned &) {
                throw;
            } catch (const std::exception &e) {
                qWarning().noquote() << "Print agent event reconciliation failed: " + typeNameOf(e);
            }
        },
        QStringLiteral("[RealtimeCoordinator] print agents"));
}

// Acts only on events that concern the signed-in person. A missing target falls back to the actor,
// and an event with no employee id of either kind counts as concerning this session. With session
// employee e7, a target of e9 is ignored unless the target user matches the session's user.
void RealtimeCoordinator::refreshPermissions(const NotificationPayload &p) {
    const auto session = deps_.session ? deps_.session() : std::nullopt;
    const std::optional<QString> targetEmployee = p.targetEmployeeId ? p.targetEmployeeId : p.actorEmployeeId;
    const std::optional<QString> targetUser = p.targetUserId ? p.targetUserId : p.actorUserId;
    const auto sessionEmployee = session ? session->employeeId : std::nullopt;
    const auto sessionUser = session ? session->userId : std::nullopt;
    const bool concernsMe = !targetEmployee || (sessionEmployee && *targetEmployee == *sessionEmployee) ||
                            (targetUser && sessionUser && *targetUser == *sessionUser);
    if (!concernsMe) return;
    const bool isActor = p.isLocalInitiator || (p.actorUserId && sessionUser && *p.actorUserId == *sessionUser) ||
                         (p.actorEmployeeId && sessionEmployee && *p.actorEmployeeId == *sessionEmployee);
    qDebug().noquote() << QStringLiteral("[RealtimeCoordinator] Employee permissions updated event received "
                                         "(isActor=%1). Refreshing session...")
                              .arg(isActor ? QStringLiteral("true") : QStringLiteral("false"));
    // The flag is passed as silent, so a change made by this session's own user or employee brings
    // no notice.
    if (deps_.refreshSession) deps_.refreshSession(isActor);
}

} // namespace qiro::app
