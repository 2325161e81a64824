/*
 * Converts a queued change between its three forms: the envelope in memory, the JSON payload kept
 * in its queue row, and the JSON body pushed to a destination. The stored payload holds the
 * record's fields at the top level and the envelope's own bookkeeping under one reserved key,
 * which fromDatabase splits apart again. Entity, action, status and error text are not in that
 * payload; they come back from the row's columns. The row key doubles as the record id, with a
 * numbered suffix when one record has several changes waiting.
 */
#include "core/sync/sync_mutation_envelope.h"

#include "common/async/clock.h"
#include "common/json/lenient.h"

#include <QRegularExpression>
#include <QUuid>

namespace qiro::app {

namespace lenient = common::json::lenient;

namespace {

// Reserved in the stored payload: a record field of this name is left out both when writing and
// when reading.
const char *kMeta = "_sync_meta";
const QString kKeyMark = QStringLiteral("#q");

std::string s(const QString &t) { return t.toStdString(); }

QString uuidText() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

} // namespace

// For record "A7" and n = 2 the row key is "A7#q2".
QString queueKeyFor(const QString &localId, int n) { return localId + kKeyMark + QString::number(n); }

// Strips only a suffix of the form queueKeyFor writes: "A7#q2" gives "A7", while "A7#q", "A7#qx"
// and "#q2" come back whole. The last mark counts, so "A#q1#q2" gives "A#q1".
QString localIdOfQueueKey(const QString &queueKey) {
    const qsizetype at = queueKey.lastIndexOf(kKeyMark);
    if (at <= 0) return queueKey;
    const QStringView digits = QStringView(queueKey).mid(at + kKeyMark.size());
    if (digits.isEmpty()) return queueKey;
    // isDigit also accepts digits of other scripts, such as Persian ones; the limit of 127 keeps
    // those as part of the id.
    for (QChar c : digits)
        if (!c.isDigit() || c.unicode() > 127) return queueKey;
    return queueKey.left(at);
}

QString localIsoText(const QDateTime &time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// The pattern prints no zone, so the Z is added by hand: 15:30 at +03:30 becomes 12:00 with Z.
QString utcIsoText(const QDateTime &time) {
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z';
}

SyncMutationEnvelope SyncMutationEnvelope::create(const QString &action, const QString &entity, const QString &localId,
                                                  Json data, SyncStrategy strategy,
                                                  SyncTargetDestination targetDestination, common::Clock *clock) {
    const QDateTime now = (clock ? clock->now() : common::systemClock().now()).toLocalTime();
    SyncMutationEnvelope e;
    e.mutationId = uuidText();
    // Four random characters tell apart changes of one record made in the same millisecond. The
    // key is stored with the row, so a change read back from the queue is pushed under the same
    // key.
    e.idempotencyKey =
        QStringLiteral("idemp_%1_%2_%3").arg(localId).arg(now.toMSecsSinceEpoch()).arg(uuidText().left(4));
    e.entity = entity;
    e.action = action;
    e.localId = localId;
    // toDatabasePayload walks the data by key, so anything but an object is replaced by an empty
    // one.
    e.data = data.is_object() ? std::move(data) : Json::object();
    e.strategy = strategy;
    e.targetDestination = targetDestination;
    e.createdAt = now;
    e.updatedAt = now;
    e.queueKey = localId;
    return e;
}

Json SyncMutationEnvelope::toDatabasePayload() const {
    Json out = Json::object();
    for (auto it = data.begin(); it != data.end(); ++it)
        if (it.key() != kMeta) out[it.key()] = it.value();
    Json meta = Json::object();
    meta["mutation_id"] = s(mutationId);
    meta["idempotency_key"] = s(idempotencyKey);
    meta["strategy"] = s(syncStrategyName(strategy));
    meta["target_destination"] = s(syncTargetDestinationName(targetDestination));
    meta["server_id"] = serverId ? Json(s(*serverId)) : Json(nullptr);
    meta["retry_count"] = retryCount;
    meta["created_at"] = s(localIsoText(createdAt));
    meta["updated_at"] = s(localIsoText(updatedAt));
    out[kMeta] = std::move(meta);
    return out;
}

Json SyncMutationEnvelope::toServerPushPayload() const {
    Json out = Json::object();
    out["entity"] = s(entity);
    out["action"] = s(action);
    out["local_id"] = s(localId);
    out["idempotency_key"] = s(idempotencyKey);
    out["data"] = data;
    out["updated_at"] = s(utcIsoText(updatedAt));
    return out;
}

SyncMutationEnvelope SyncMutationEnvelope::copyWith(SyncStatus status) const {
    SyncMutationEnvelope copy = *this;
    copy.syncStatus = status;
    return copy;
}

SyncMutationEnvelope SyncMutationEnvelope::fromDatabase(const SyncMutation &row) {
    Json decoded = Json::object();
    // A payload that cannot be parsed counts as an empty object: the row still yields an envelope,
    // built from its columns and the defaults below.
    try {
        decoded = common::json::parseStrict(row.payload.toStdString());
    } catch (...) {
    }
    if (!decoded.is_object()) decoded = Json::object();
    Json meta = decoded.contains(kMeta) && decoded[kMeta].is_object() ? decoded[kMeta] : Json::object();
    // The data is the record's fields only: a change with none (a delete)
    // reads back empty. With the meta in their place the cloud would be handed
    // the queue's own keys, counts and times as fields of the record.
    Json data = Json::object();
    for (auto it = decoded.begin(); it != decoded.end(); ++it)
        if (it.key() != kMeta) data[it.key()] = it.value();

    const auto metaText = [&meta](const char *key) { return lenient::textForm(meta, key); };

    SyncMutationEnvelope e;
    e.queueKey = row.localId;
    e.localId = localIdOfQueueKey(row.localId);
    // Without stored ids the row key stands in for both, so reading the same row again gives the
    // same idempotency key.
    e.mutationId = metaText("mutation_id").value_or(row.localId);
    e.idempotencyKey = metaText("idempotency_key").value_or(row.localId);
    e.entity = row.entityType;
    e.action = row.action;
    e.serverId = metaText("server_id");
    e.data = std::move(data);
    e.strategy = syncStrategyFromName(metaText("strategy").value_or(QString())).value_or(SyncStrategy::hubFirst);
    e.targetDestination = syncTargetDestinationFromName(metaText("target_destination").value_or(QString()))
                              .value_or(SyncTargetDestination::hub);
    e.syncStatus = syncStatusFromIndex(row.syncStatus).value_or(SyncStatus::pendingInsert);
    const auto retry = meta.find("retry_count");
    e.retryCount = retry != meta.end()
                       ? common::json::checkedNumber<int>(*retry, common::json::Fraction::truncate).value_or(0)
                       : 0;
    e.errorMessage = row.syncErrorMessage;
    // Both times come from the row's column, cut to whole seconds: 12:00:05.678 reads back as
    // 12:00:05.000.
    e.createdAt = QDateTime::fromSecsSinceEpoch(row.updatedAt.toSecsSinceEpoch()).toLocalTime();
    e.updatedAt = e.createdAt;
    return e;
}

} // namespace qiro::app
