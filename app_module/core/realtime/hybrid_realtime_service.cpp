/*
 * Merges events from the cloud socket, the LAN worker and the desktop hub into one eventReceived()
 * stream. Each source has its own path into dispatchDeduplicated(), which drops an event whose key
 * was emitted moments ago. LAN and hub events may also raise a notification on the way, separately
 * from that check. Connection changes of the three sources are folded into one answer, true while
 * at least one of them is up. The sources are borrowed and must outlive the service or its
 * dispose().
 */
#include "core/realtime/hybrid_realtime_service.h"

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "common/json/lenient.h"
#include "common/log/log.h"
#include "core/notifications/notification_service.h"
#include "core/realtime/reverb_web_socket_client.h"

#include <QDebug>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app {

namespace {

bool nonEmpty(const std::optional<QString> &s) { return s && !s->isEmpty(); }

// A missing status and an empty one both add nothing, so they produce the same key.
QString statusPart(const NotificationPayload &p) { return nonEmpty(p.status) ? u'_' + *p.status : QString(); }

} // namespace

HybridRealtimeService::HybridRealtimeService(Deps deps, QObject *parent)
    : RealtimeService(parent), deps_(std::move(deps)) {
    // The class's own connect() and disconnect() hide the QObject functions of the same name,
    // hence the qualified calls. The connections are kept so that dispose() can cut them one by
    // one.
    subscriptions_ << QObject::connect(&deps_.cloud, &RealtimeService::eventReceived, this,
                                       [this](const NotificationPayload &p) { dispatchDeduplicated(p, "cloud"); });
    if (deps_.worker)
        subscriptions_ << QObject::connect(deps_.worker, &LanWorkerEventSource::eventReceived, this,
                                           [this](const NotificationPayload &p) {
                                               // The notification is handed over before the
                                               // duplicate check, so it goes out even when the
                                               // event itself is then dropped as a repeat.
                                               notify(p);
                                               dispatchDeduplicated(p, "lan");
                                           });
    if (deps_.hub) {
        subscriptions_ << QObject::connect(deps_.hub, &LanHubEventSource::eventReceived, this,
                                           &HybridRealtimeService::handleDesktopHubEvent);
        subscriptions_ << QObject::connect(deps_.hub, &LanHubEventSource::runningChanged, this,
                                           &HybridRealtimeService::updateConnectionState);
    }
    subscriptions_ << QObject::connect(&deps_.cloud, &RealtimeService::connectionChanged, this,
                                       &HybridRealtimeService::updateConnectionState);
    if (deps_.worker)
        subscriptions_ << QObject::connect(deps_.worker, &LanWorkerEventSource::stateChanged, this,
                                           &HybridRealtimeService::updateConnectionState);
}

void HybridRealtimeService::connect(const RealtimeConnectionSettings &settings) { deps_.cloud.connect(settings); }

void HybridRealtimeService::disconnect() { deps_.cloud.disconnect(); }

void HybridRealtimeService::dispose() {
    if (disposed_) return;
    // The connections are cut before the cloud is disposed, so signals it sends while shutting
    // down no longer reach this service.
    for (const auto &c : subscriptions_)
        QObject::disconnect(c);
    subscriptions_.clear();
    deps_.cloud.dispose();
    disposed_ = true;
}

bool HybridRealtimeService::isConnected() const {
    return deps_.cloud.isConnected() || (deps_.worker && deps_.worker->isConnected()) ||
           (deps_.hub && deps_.hub->isRunning());
}

void HybridRealtimeService::updateConnectionState() {
    // The merged state is sent, not that of the source that changed: if the cloud drops while the
    // hub runs, listeners get true again.
    if (!disposed_) emit connectionChanged(isConnected());
}

void HybridRealtimeService::notify(const NotificationPayload &payload) {
    if (deps_.notifications)
        common::spawn(deps_.notifications->handleIncomingNotification(payload, true),
                      QStringLiteral("[HybridRealtimeService] notification"));
}

// An event that began in the cloud skips notify() but is still dispatched, so listeners get it if
// the cloud socket did not deliver it first. An event the mapper cannot turn into a payload is
// dropped altogether.
void HybridRealtimeService::handleDesktopHubEvent(const LanEventPayload &event) {
    const bool cloudSeeded = lenient::text(event.data, "origin") == QLatin1String("cloud") ||
                             lenient::text(event.data, "initiator_role") == QLatin1String("cloud");
    if (cloudSeeded)
        qDebug().noquote() << "[HybridRealtimeService] Suppressing self-notification for cloud-seeded Hub event "
                              "(already shown via Reverb): " +
                                  common::log::quoted(event.event);
    const std::optional<NotificationPayload> payload = deps_.mapper ? deps_.mapper(event) : std::nullopt;
    if (!payload) return;
    if (cloudSeeded) {
        dispatchDeduplicated(*payload, "desktop_hub_cloud");
        return;
    }
    notify(*payload);
    dispatchDeduplicated(*payload, "desktop_hub");
}

// For order 42 with status ready the key is the type's wire name followed by _42_ready. Without an
// order id the event's own id takes its place, so two such events with different ids do not match
// here.
QString HybridRealtimeService::primaryKey(const NotificationPayload &p) {
    return notification_type::wireName(p.type) + u'_' + p.orderId.value_or(p.id) + statusPart(p);
}

// A second way to recognise an order. If one event has only client order c1 and the next has order
// 42 as well as c1, their primary keys differ but the client keys match, given the same type and
// status.
std::optional<QString> HybridRealtimeService::clientKey(const NotificationPayload &p) {
    if (!p.clientOrderId) return std::nullopt;
    return notification_type::wireName(p.type) + u'_' + *p.clientOrderId + statusPart(p);
}

void HybridRealtimeService::dispatchDeduplicated(const NotificationPayload &payload, const QString &source) {
    const QDateTime now = deps_.clock.now();
    const QString primary = primaryKey(payload);
    const auto client = clientKey(payload);
    const auto recent = [&](const QString &key) {
        const auto it = seen_.constFind(key);
        // The age is compared in whole seconds, and an entry exactly 5 seconds old no longer
        // counts as recent.
        return it != seen_.constEnd() && it->secsTo(now) < kDuplicateWindow.count();
    };
    const bool primaryHit = recent(primary);
    // A repeat returns without touching seen_, so the window runs from the last emitted event.
    // With one emitted at 0 s, a copy at 3 s is dropped and another at 6 s goes through.
    if (primaryHit || (client && recent(*client))) {
        qDebug().noquote() << "[HybridRealtimeService] Ignored duplicate event " +
                                  common::log::quoted(primaryHit ? primary : *client) + " from " + source;
        return;
    }
    // Both keys are stored with the same time, so a later copy is caught whichever of the two it
    // shares.
    seen_.insert(primary, now);
    if (client) seen_.insert(*client, now);
    pruneSeenEvents(now);
    qDebug().noquote() << "[HybridRealtimeService] Emitting event from " + source + ": " +
                              notification_type::wireName(payload.type) + " (Order: " +
                              common::log::quoted(payload.orderId.value_or(payload.clientOrderId.value_or(QString()))) +
                              ")";
    if (!disposed_) emit eventReceived(payload);
}

// Runs after each accepted event to keep the table from growing without end. Entries stay for 30
// seconds, well beyond the 5 second window, so none is removed while it can still match; kSeenKept
// must not fall below kDuplicateWindow.
void HybridRealtimeService::pruneSeenEvents(const QDateTime &now) {
    // erase() returns the next valid iterator, which is why the loop header has no increment.
    for (auto it = seen_.begin(); it != seen_.end();)
        it = it->secsTo(now) > kSeenKept.count() ? seen_.erase(it) : std::next(it);
}

} // namespace qiro::app
