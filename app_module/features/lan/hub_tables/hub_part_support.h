#pragma once

// What the hub's table part and print-rule part share: lenient body reading,
// whole-number fields, the worker's actor keys on queued changes, and the
// durable write of a queued change.

#include "common/json/json.h"
#include "core/sync/local_db_transport.h"
#include "core/sync/sync_mutation_envelope.h"
#include "features/lan/contract/hub_contract.h"

#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

namespace qiro::common {
class Clock;
}

namespace qiro::app {
class SyncEngine;
}

namespace qiro::app::lan {

using Json = common::json::Json;

// An empty body reads as {}; anything but a JSON object throws
// HubRequestError 500 (hubJsonBody).
Json hubBodyObject(const QByteArray &body);

// The keys that name who made a change for the cloud: a worker's change is
// pushed as that worker's action. The station's own changes carry none.
void addHubActor(Json &payload, const HubCaller &caller);

// "actor_device_id": the worker's device, else the hub's.
QString hubActorDevice(const HubCaller &caller, const QString &hubDeviceId);

// The queue every hub part writes to: the sync engine's when there is one.
class HubMutationQueue {
public:
    HubMutationQueue(AppDatabase &database, SyncEngine *sync);

    // Written to the queue before this returns; then, when asked and an
    // engine is there, pushed in the background.
    void queue(SyncMutationEnvelope envelope, bool pushNow);
    // Starts a drain of the queue (no engine: nothing).
    void triggerSync();
    bool hasEngine() const { return sync_ != nullptr; }

private:
    LocalDbTransport &transport();

    AppDatabase &database_;
    SyncEngine *sync_;
    std::unique_ptr<LocalDbTransport> own_;
};

QDateTime hubNow(common::Clock *clock);
// Five (or `n`) characters of a fresh random UUID.
QString hubUuidPart(int n = 5);

} // namespace qiro::app::lan
