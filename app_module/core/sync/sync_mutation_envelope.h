#pragma once

#include "common/json/json.h"
#include "core/database/sync_mutation_entity.h"
#include "core/sync/sync_types.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace qiro::common {
class Clock;
}

namespace qiro::app {

using Json = common::json::Json;

// One change made on this device that still has to reach the cloud or the
// branch's hub. An immutable value: a changed status is a new envelope.
struct SyncMutationEnvelope {
    QString mutationId;
    QString idempotencyKey;
    QString entity;
    QString action;
    QString localId; // the record's id as the destination knows it
    std::optional<QString> serverId;
    Json data = Json::object();
    SyncStrategy strategy = SyncStrategy::hubFirst;
    SyncTargetDestination targetDestination = SyncTargetDestination::hub;
    SyncStatus syncStatus = SyncStatus::pendingInsert;
    int retryCount = 0;
    std::optional<QString> errorMessage;
    QDateTime createdAt; // local time
    QDateTime updatedAt;
    // The queue row this change is kept under. Equal to localId unless the
    // record already had a change waiting when this one was queued: then the
    // change gets a row of its own after it (see queueKeyFor), so an edit of a
    // record created offline never replaces its create.
    QString queueKey;

    static SyncMutationEnvelope create(const QString &action, const QString &entity, const QString &localId, Json data,
                                       SyncStrategy strategy,
                                       SyncTargetDestination targetDestination = SyncTargetDestination::hub,
                                       common::Clock *clock = nullptr);
    static SyncMutationEnvelope fromDatabase(const SyncMutation &row);

    Json toDatabasePayload() const;
    Json toServerPushPayload() const;
    SyncMutationEnvelope copyWith(SyncStatus status) const;

    const QString &rowKey() const { return queueKey.isEmpty() ? localId : queueKey; }
};

// The row key of the n-th (n >= 2) waiting change of one record, and back.
QString queueKeyFor(const QString &localId, int n);
QString localIdOfQueueKey(const QString &queueKey);

// ISO-8601 in local time without a zone, to the millisecond (microseconds are
// not kept by QDateTime).
QString localIsoText(const QDateTime &time);
// ISO-8601 in UTC ending in "Z".
QString utcIsoText(const QDateTime &time);

} // namespace qiro::app
