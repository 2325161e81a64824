/*
 * Writes hub changes to the local mutation queue, then optionally pushes them through the sync
 * engine in the background. The key returned by the write travels in the envelope, tying the push
 * to its row. The free helpers supply actor keys, times and short random ids for such changes.
 */
#include "features/lan/hub_tables/hub_part_support.h"

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "core/sync/sync_engine.h"

#include <QUuid>

namespace qiro::app::lan {

namespace {

// The envelope is taken by value so the suspended coroutine owns it; the engine is only referenced
// and must outlive the push.
QCoro::Task<void> pushHubChange(SyncEngine &sync, SyncMutationEnvelope envelope) {
    co_await sync.stageAndSync(std::move(envelope));
}

} // namespace

Json hubBodyObject(const QByteArray &body) { return hubJsonBody(body); }

void addHubActor(Json &payload, const HubCaller &caller) {
    if (caller.isStation()) return;
    payload["actor_user_id"] = caller.userId.toStdString();
    payload["actor_employee_id"] = caller.employeeId.toStdString();
    payload["actor_device_id"] = caller.deviceId.toStdString();
    payload["initiator_role"] = caller.initiatorRole().toStdString();
}

QString hubActorDevice(const HubCaller &caller, const QString &hubDeviceId) {
    return caller.deviceId.isEmpty() ? hubDeviceId : caller.deviceId;
}

HubMutationQueue::HubMutationQueue(AppDatabase &database, SyncEngine *sync) : database_(database), sync_(sync) {}

// Without an engine, a private transport is created on first use and then reused.
LocalDbTransport &HubMutationQueue::transport() {
    if (sync_) return sync_->localTransport();
    if (!own_) own_ = std::make_unique<LocalDbTransport>(database_);
    return *own_;
}

void HubMutationQueue::queue(SyncMutationEnvelope envelope, bool pushNow) {
    // Kept in the queue first: a push that cannot start (a local reset in
    // progress) loses nothing, and the push below replaces this same row.
    envelope.queueKey = transport().queueMutation(envelope);
    if (!pushNow || !sync_) return;
    common::spawn(pushHubChange(*sync_, std::move(envelope)), QStringLiteral("hub change push"));
}

void HubMutationQueue::triggerSync() {
    if (sync_) common::spawn(sync_->triggerSync(), QStringLiteral("hub sync"));
}

QDateTime hubNow(common::Clock *clock) { return (clock ? clock->now() : common::systemClock().now()).toLocalTime(); }

// Hyphens count towards the length: 5 gives five hex digits, 10 gives eight, a hyphen and one
// more.
QString hubUuidPart(int n) { return QUuid::createUuid().toString(QUuid::WithoutBraces).left(n); }

} // namespace qiro::app::lan
