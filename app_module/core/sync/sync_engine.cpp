/*
 * Takes changes written to the local queue to the cloud or the hub and settles each row by the
 * answer. A change enters through staging, which writes its row and may push it alone at once;
 * whatever stays queued is sent later in batches by a drain, which runs pass after pass. Both ways
 * meet in push, whose results go to processBatchResult, and ids given by the destination wait in
 * pendingRenames_ until flushRenames applies them. A drain waits for stagings under way before it
 * reads the queue, and a local reset waits for both. Coroutines copy alive_ before they suspend,
 * so that they can tell afterwards whether the engine still exists.
 */
#include "core/sync/sync_engine.h"

#include "common/async/clock.h"
#include "common/async/notifier.h"
#include "common/async/spawn.h"
#include "core/errors/state_error.h"
#include "core/sync/lan_worker_client.h"
#include "core/sync/local_db_transport.h"
#include "core/sync/sync_log.h"

#include <QDebug>
#include <QSet>

#include <algorithm>
#include <exception>

namespace qiro::app {

namespace {

const auto &engineLog = order_loggers::syncEngine;

QString resetInProgress() { return QStringLiteral("Local data reset in progress"); }

// The entity is lower-cased so that "Order" and "order" count as one record. The 0x1f character
// keeps the two parts apart: without it, "ab" with id "c" and "a" with id "bc" would give the same
// key.
QString recordKey(const SyncMutationEnvelope &e) { return e.entity.toLower() + QChar(0x1f) + e.localId; }

QStringList rowKeysOf(const std::vector<SyncMutationEnvelope> &batch) {
    QStringList keys;
    for (const auto &e : batch)
        keys << e.rowKey();
    return keys;
}

} // namespace

SyncEngine::SyncEngine(Deps deps, QObject *parent)
    : QObject(parent),
      local_(deps.local),
      cloud_(deps.cloud),
      hub_(deps.hub),
      network_(deps.network),
      worker_(deps.worker),
      hubServerRunning_(std::move(deps.hubServerRunning)),
      clock_(deps.clock),
      drainDone_(std::make_unique<common::Notifier>(&deps.clock)),
      stagingIdle_(std::make_unique<common::Notifier>(&deps.clock)),
      alive_(std::make_shared<bool>(true)) {
    // activityChanged goes out for a lost connection too; only a returning one starts a sync.
    subscriptions_ << connect(&network_, &CloudReachability::connectivityChanged, this, [this](bool available) {
        emit activityChanged();
        if (!available || disposed_) return;
        qDebug().noquote() << "[SyncEngine] Cloud network restored. Triggering sync...";
        common::spawn(triggerSync(), QStringLiteral("sync after the cloud returned"));
    });
    if (worker_) {
        subscriptions_ << connect(worker_, &LanWorkerClient::stateChanged, this, [this](LanConnectionState state) {
            if (state != LanConnectionState::connected || disposed_) return;
            qDebug().noquote() << "[SyncEngine] LAN Hub connection established. Flushing Hub-bound mutations...";
            common::spawn(triggerSync(), QStringLiteral("sync after the hub connected"));
        });
    }
}

// dispose() stops new work first; the flag then tells coroutines holding a copy of alive_ that the
// members are gone. They have to read that copy after a co_await, before touching a member.
SyncEngine::~SyncEngine() {
    dispose();
    *alive_ = false;
}

bool SyncEngine::isHubStation() const { return hubServerRunning_ && hubServerRunning_(); }
bool SyncEngine::cloudAvailable() const { return network_.cloudAvailable(); }

// A hub station has no other hub to send to, so only the cloud counts for it. Elsewhere either
// destination is enough.
bool SyncEngine::destinationReachable() const {
    if (isHubStation()) return network_.cloudAvailable();
    return network_.cloudAvailable() || hub_.isAvailable();
}

// Used by pass() to sort the queue. If one condition fails, the change goes into the cloud batch
// instead, even with the hubFirst strategy.
bool SyncEngine::routesToHub(const SyncMutationEnvelope &e) const {
    return e.strategy == SyncStrategy::hubFirst && !isHubStation() && hub_.isAvailable() && worker_ &&
           worker_->state() == LanConnectionState::connected;
}

// Enabling starts no sync by itself. Disabling lets a pass under way finish, as drain() looks at
// enabled_ only between passes.
void SyncEngine::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    emit activityChanged();
}

// ---- staging ----

QCoro::Task<std::optional<SyncBatchResult>> SyncEngine::stageAndSync(SyncMutationEnvelope envelope) {
    std::optional<SyncBatchResult> result = co_await staged(std::move(envelope), false);
    co_return result;
}

// Writes the row and pushes nothing; pushQueued() is the second half. While paused or disposed it
// answers with nullopt, whereas staged() throws.
std::optional<QString> SyncEngine::queueOnly(const SyncMutationEnvelope &envelope) {
    if (disposed_ || paused_) return std::nullopt;
    return local_.queueMutation(envelope);
}

QCoro::Task<std::optional<SyncBatchResult>> SyncEngine::pushQueued(SyncMutationEnvelope envelope) {
    std::optional<SyncBatchResult> result = co_await staged(std::move(envelope), true);
    co_return result;
}

QCoro::Task<std::optional<SyncBatchResult>> SyncEngine::staged(SyncMutationEnvelope envelope, bool queued) {
    // Thrown before the counter goes up, so a refused call never holds up those waiting for
    // stagingIdle_.
    if (disposed_ || paused_) throw StateError(resetInProgress());
    ++stagingInFlight_;
    const auto alive = alive_;
    // The exception is held back so that the counter goes down on both ways out. If it stayed
    // above zero, drains and pauseForLocalReset() would wait for a staging that has ended.
    std::exception_ptr failure;
    std::optional<SyncBatchResult> result;
    try {
        result = co_await stage(std::move(envelope), queued);
    } catch (...) {
        failure = std::current_exception();
    }
    // The order of the two tests matters: with the engine gone, the counter is not touched. With
    // two stagings in flight, the first to end takes it from 2 to 1 and wakes nobody; the second
    // reaches 0 and notifies.
    if (*alive && --stagingInFlight_ == 0) stagingIdle_->notifyAll();
    if (failure) std::rethrow_exception(failure);
    co_return result;
}

// A result means that the change was pushed now, whatever the answer was. nullopt means that it
// stays in the queue for a later drain.
QCoro::Task<std::optional<SyncBatchResult>> SyncEngine::stage(SyncMutationEnvelope e, bool queued) {
    sync_log::step(engineLog, QStringLiteral("stageAndSync"),
                   {{"action", e.action},
                    {"entity", e.entity},
                    {"strategy", syncStrategyName(e.strategy)},
                    {"hubAvailable", hub_.isAvailable()},
                    {"cloudAvailable", network_.cloudAvailable()}});
    // Written before the first suspension, so the change is in the queue whatever becomes of the
    // push. The returned key goes into the envelope because the row is settled by it later; a
    // change queued earlier must already carry its key.
    if (!queued) e.queueKey = local_.queueMutation(e);
    if (e.rowKey() != e.localId || seatingChangeWaits(e)) {
        // An earlier change of this record waits: this one follows it in a drain.
        sync_log::step(engineLog, QStringLiteral("stageAndSync: queued behind an earlier change of the record"),
                       {{"localId", e.localId}});
        // Spawned and not awaited: the drain waits until stagingInFlight_ is 0, and this very call
        // is still counted there, so awaiting it here would block both.
        if (enabled_ && destinationReachable()) common::spawn(triggerSync(), QStringLiteral("sync after staging"));
        co_return std::nullopt;
    }
    if (!enabled_) co_return std::nullopt;
    SyncTransport *target = nullptr;
    // On a hub station the strategy plays no part, since the cloud is its only destination.
    // Elsewhere a hubFirst change takes the hub when it is available, even with the cloud up, and
    // falls to the cloud otherwise.
    if (isHubStation()) {
        if (!network_.cloudAvailable()) {
            sync_log::step(
                engineLog,
                QStringLiteral("stageAndSync: Hub station offline from cloud — queued in SQLite for auto-sync"));
            co_return std::nullopt;
        }
        sync_log::step(engineLog, QStringLiteral("stageAndSync: Hub station → Cloud transport push"));
        target = &cloud_;
    } else if (e.strategy == SyncStrategy::hubFirst && hub_.isAvailable()) {
        sync_log::step(engineLog, QStringLiteral("stageAndSync: routing → Hub transport"));
        target = &hub_;
    } else if (!network_.cloudAvailable()) {
        sync_log::step(engineLog, QStringLiteral("stageAndSync: offline — queued for later sync"),
                       {{"entity", e.entity}, {"action", e.action}});
        co_return std::nullopt;
    } else {
        sync_log::step(engineLog, QStringLiteral("stageAndSync: routing → Cloud transport (standalone)"));
        target = &cloud_;
    }
    std::vector<SyncMutationEnvelope> batch{e};
    // The last argument has push() remove the row and apply the new id in one transaction, which
    // suits a single change; pass() leaves its renames to the end.
    const SyncBatchResult result = co_await push(*target, std::move(batch), true);
    flushRenames();
    co_return result;
}

bool SyncEngine::seatingChangeWaits(const SyncMutationEnvelope &e) {
    // Seating changes of one hall build on each other across tables (a join,
    // then freeing one of the joined tables): pushed side by side, the second
    // can reach the cloud first and be refused for good. One that finds
    // another still unsettled goes after it, in the drain's order.
    if (e.entity.compare(QLatin1String("table"), Qt::CaseInsensitive) != 0) return false;
    // The change's own row is passed over, as it has already been written and would otherwise make
    // the change wait for itself.
    for (const QString &key : local_.unsettledLocalIds(e.entity))
        if (key != e.rowKey()) return true;
    return false;
}

// ---- pushing and settling ----

QCoro::Task<SyncBatchResult> SyncEngine::push(SyncTransport &transport, std::vector<SyncMutationEnvelope> batch,
                                              bool settleRenames) {
    // Marks the rows as processing, sends them and settles them by the answer. Until that answer
    // comes, their keys stand in inFlight_, which is handed to each stale reset so that it can
    // tell a push under way from one that was cut off.
    SyncBatchResult combined;
    if (batch.empty()) co_return combined;
    const auto alive = alive_;
    const QStringList keys = rowKeysOf(batch);
    local_.markAsProcessing(keys);
    for (const QString &key : keys)
        inFlight_.insert(key);
    SyncBatchResult result;
    try {
        result = co_await transport.pushBatch(batch);
    } catch (...) {
        // Nothing is settled when the transport throws: the rows stay marked as processing. With
        // their keys out of inFlight_, the next stale reset no longer sees them as under way.
        if (*alive)
            for (const QString &key : keys)
                inFlight_.remove(key);
        throw;
    }
    // The engine went away during the request, so the answer is handed back without touching the
    // queue.
    if (!*alive) co_return result;
    for (const QString &key : keys)
        inFlight_.remove(key);
    // Each half settles its own part, so nothing is settled at this level. With eight changes of
    // which the third is refused, 1-4 fails again, 1-2 passes, 3-4 fails, 3 is refused alone and 4
    // passes, then 5-8 passes. A batch of one ends the recursion and is settled as it stands.
    if (result.requestRejected && batch.size() > 1) {
        // The destination refused the request as a whole: find the change it
        // refuses by sending halves, so the others still go through.
        const auto middle = batch.begin() + static_cast<std::ptrdiff_t>(batch.size() / 2);
        std::vector<SyncMutationEnvelope> first(batch.begin(), middle);
        std::vector<SyncMutationEnvelope> second(middle, batch.end());
        sync_log::warn(engineLog, QStringLiteral("Batch refused as a whole; sending it in halves"),
                       {{"count", static_cast<int>(batch.size())}});
        // The first half is fully settled before the second is sent, which keeps the queue's
        // order.
        const SyncBatchResult a = co_await push(transport, std::move(first));
        if (!*alive) co_return a;
        const SyncBatchResult b = co_await push(transport, std::move(second));
        combined = a;
        combined.succeededIds += b.succeededIds;
        combined.serverIds.insert(b.serverIds);
        combined.orderNumbers.insert(b.orderNumbers);
        for (const auto &[id, reason] : b.failedReasons)
            combined.addFailure(id, reason);
        combined.retryableIds += b.retryableIds;
        co_return combined;
    }
    if (settleRenames && !result.succeededIds.isEmpty()) {
        // The removed rows, the renamed records and what their listeners write
        // in one commit. For order creates it waits for no sync on this thread:
        // a power cut that takes it leaves the create queued, and sent again
        // under its client order id it gets the order the cloud already made.
        const bool orderCreates = std::all_of(batch.begin(), batch.end(), [](const SyncMutationEnvelope &e) {
            return e.entity == u"order" && e.action == u"create";
        });
        // One change in the batch that is not an order create makes orderCreates false, and the
        // whole commit then passes true here.
        local_.inOneTransaction(
            [&] {
                // Comparing addresses tells whether the cloud gave this answer;
                // processBatchResult() drops seating changes only then.
                processBatchResult(result, batch, &transport == &cloud_);
                flushRenames();
            },
            !orderCreates);
    } else {
        processBatchResult(result, batch, &transport == &cloud_);
    }
    co_return result;
}

void SyncEngine::flushRenames() {
    if (pendingRenames_.empty()) return;
    // The list is emptied before anything is applied, so a rename added while listeners run waits
    // for the next flush and none is told twice.
    std::vector<Rename> renames;
    renames.swap(pendingRenames_);
    QStringList order;
    QHash<QString, QHash<QString, QString>> byEntity;
    // Grouped so that each entity takes one call, in the order first seen. Renames of menu A,
    // order B and menu C become one call for menu with A and C, then one for order with B.
    for (const Rename &r : renames) {
        if (!byEntity.contains(r.entity)) order << r.entity;
        byEntity[r.entity].insert(r.localId, r.serverId);
    }
    for (const QString &entity : order)
        local_.replaceEntityIds(entity, byEntity.value(entity));
    // Listeners run only after all ids are replaced, so one that reads the local database finds
    // the new ids there.
    for (const Rename &r : renames) {
        if (r.entity.toLower() != u"order") continue;
        // Each listener is told on its own: the hub's copy failing must not
        // keep the notices from knowing the order, nor the next rename from
        // being told.
        try {
            if (onOrderRenamed) onOrderRenamed(r.localId, r.serverId, r.orderNumber);
        } catch (const std::exception &e) {
            sync_log::warn(engineLog, QStringLiteral("Order rename callback failed"),
                           {{"localId", r.localId}, {"error", QString::fromUtf8(e.what())}});
        }
        try {
            // The signal carries 0 where the order number is unknown, while the callback above
            // gets the empty optional.
            emit orderRenamed(r.localId, r.serverId, r.orderNumber.value_or(0));
        } catch (const std::exception &e) {
            sync_log::warn(engineLog, QStringLiteral("Order rename listener failed"),
                           {{"localId", r.localId}, {"error", QString::fromUtf8(e.what())}});
        }
    }
}

// The first failure waits kFirstBackoff, the second twice that, the third four times, up to
// kMaxBackoff. The loop stops once the cap is reached, so a large failure count cannot overflow
// the delay; std::min trims the last doubling. The steady clock keeps the wait independent of
// changes to the system time.
void SyncEngine::recordFailure(const QString &rowKey) {
    Backoff &b = backoff_[rowKey];
    ++b.failures;
    auto delay = kFirstBackoff;
    for (int i = 1; i < b.failures && delay < kMaxBackoff; ++i)
        delay *= 2;
    b.notBefore = clock_.steadyNow() + std::min(delay, kMaxBackoff);
}

// A row without an entry has no failure on record and is due at once.
bool SyncEngine::isDue(const QString &rowKey) const {
    const auto it = backoff_.constFind(rowKey);
    return it == backoff_.constEnd() || clock_.steadyNow() >= it->notBefore;
}

std::optional<std::chrono::steady_clock::time_point> SyncEngine::retryNotBefore(const QString &rowKey) const {
    const auto it = backoff_.constFind(rowKey);
    if (it == backoff_.constEnd() || clock_.steadyNow() >= it->notBefore) return std::nullopt;
    return it->notBefore;
}

// value() gives a default entry for an unknown key without inserting one.
int SyncEngine::failedAttempts(const QString &rowKey) const { return backoff_.value(rowKey).failures; }

void SyncEngine::processBatchResult(const SyncBatchResult &result, const std::vector<SyncMutationEnvelope> &batch,
                                    bool fromCloud) {
    // An answer arriving after dispose() leaves the rows as they are, still marked as processing;
    // a later stale reset has to pick them up.
    if (disposed_) return;
    QHash<QString, const SyncMutationEnvelope *> byId;
    for (const auto &e : batch)
        byId.insert(e.localId, &e);
    // Answers name changes by localId, while the queue and backoff_ go by row key, and the two
    // differ for a change queued behind another. An id not in the batch stands for itself.
    const auto keyOf = [&byId](const QString &localId) {
        const auto *e = byId.value(localId);
        return e ? e->rowKey() : localId;
    };
    sync_log::step(engineLog, QStringLiteral("_processBatchResult"),
                   {{"attempted", static_cast<int>(batch.size())},
                    {"succeeded", static_cast<int>(result.succeededIds.size())},
                    {"failed", static_cast<int>(result.failedReasons.size())}});

    // A seating change the cloud refused, or one naming a seating it does not
    // know (nothing queued here creates one), would stay in the queue for
    // good: it leaves, and the user is told.
    QStringList dropped;
    const auto isSeating = [](const SyncMutationEnvelope *e) {
        return e && (e->entity == u"table" || e->entity == u"table_session");
    };
    // A request refused as a whole may be about another change of the batch.
    // Only the cloud's answer counts: the hub turns away what is not an order's.
    const bool whole = !fromCloud || (result.requestRejected && batch.size() > 1);
    const auto drop = [&](const QString &id, const QString &reason) {
        // The check of dropped keeps one change from being announced twice if the answer names it
        // more than once.
        const SyncMutationEnvelope *e = byId.value(id);
        if (whole || !isSeating(e) || dropped.contains(e->rowKey())) return false;
        sync_log::warn(engineLog, QStringLiteral("Seating change the cloud cannot apply; removed"),
                       {{"entity", e->entity}, {"action", e->action}, {"reason", reason}});
        dropped << e->rowKey();
        backoff_.remove(e->rowKey());
        emit seatingChangeDropped(e->entity, e->action, reason);
        return true;
    };
    // A change that also has a failure is left to the next loop, so that the user is told the
    // failure's reason.
    for (auto it = result.missingRecord.cbegin(); it != result.missingRecord.cend(); ++it)
        if (!result.hasFailure(it.key())) drop(it.key(), it.value());
    for (const auto &[id, reason] : result.failedReasons)
        drop(id, reason);
    if (!dropped.isEmpty()) local_.removeMutations(dropped);

    if (!result.retryableIds.isEmpty()) {
        QStringList keys;
        for (const QString &id : result.retryableIds) {
            if (result.hasFailure(id)) continue; // a permanent answer wins
            if (dropped.contains(keyOf(id))) continue;
            keys << keyOf(id);
            // An unreachable destination says nothing about the change itself, so no delay is
            // added and the row can go as soon as the connection is back.
            if (!result.unreachable) recordFailure(keyOf(id));
        }
        sync_log::step(engineLog, QStringLiteral("Reverting retryable mutations to pending"),
                       {{"count", static_cast<int>(keys.size())}, {"ids", keys.join(u',')}});
        local_.revertToPending(keys);
    }
    for (const auto &[id, reason] : result.failedReasons) {
        if (dropped.contains(keyOf(id))) continue;
        sync_log::warn(engineLog, QStringLiteral("Mutation permanently rejected on server; set aside"),
                       {{"reason", reason}});
        local_.markAsFailed(keyOf(id), reason);
        // No delay is kept for a set-aside row, so isDue() does not hold it back.
        backoff_.remove(keyOf(id));
    }
    // A change the answer does not mention must not stay marked as processing. If three were sent,
    // one succeeded and one failed, the third goes back to pending, with a delay so that it is not
    // sent again at once.
    QStringList omitted;
    for (const auto &e : batch)
        if (!result.succeededIds.contains(e.localId) && !result.hasFailure(e.localId) &&
            !result.retryableIds.contains(e.localId))
            omitted << e.rowKey();
    if (!omitted.isEmpty()) {
        sync_log::warn(engineLog, QStringLiteral("Mutations omitted from batch acknowledgement; reverting to pending"),
                       {{"omittedCount", static_cast<int>(omitted.size())}, {"ids", omitted.join(u',')}});
        for (const QString &key : omitted)
            recordFailure(key);
        local_.revertToPending(omitted);
    }
    // Without a success there is neither a row to remove nor an id to rename, and syncCompleted is
    // not emitted.
    if (result.succeededIds.isEmpty()) {
        emit activityChanged();
        return;
    }

    QStringList entities;
    QStringList removed;
    for (const auto &e : batch)
        if (result.succeededIds.contains(e.localId) && !entities.contains(e.entity)) entities << e.entity;
    for (const QString &id : result.succeededIds) {
        removed << keyOf(id);
        backoff_.remove(keyOf(id));
    }
    local_.removeMutations(removed);

    // Ids the destination gave to records created here; applied once the
    // push (or the whole pass) is settled.
    for (const QString &id : result.succeededIds) {
        const auto *e = byId.value(id);
        const QString serverId = result.serverIds.value(id);
        // An update usually ends here: the destination gave no new id, or the one the record
        // already has.
        if (!e || serverId.isEmpty() || serverId == id) {
            sync_log::step(engineLog, QStringLiteral("Mutation removed (no ID swap needed)"),
                           {{"entityType", e ? e->entity : QStringLiteral("?")}});
            continue;
        }
        const std::optional<int> number = result.orderNumbers.value(id);
        sync_log::step(engineLog, QStringLiteral("ID swap"),
                       {{"serverId", serverId},
                        {"entityType", e->entity},
                        {"orderNumber", number ? QString::number(*number) : QStringLiteral("–")},
                        {"hasCallback", static_cast<bool>(onOrderRenamed)}});
        pendingRenames_.push_back({e->entity, id, serverId, number});
    }
    if (!entities.isEmpty() && !disposed_) {
        sync_log::step(engineLog, QStringLiteral("Sync completed"),
                       {{"entities", entities.join(QStringLiteral(", "))}});
        emit syncCompleted(entities);
    }
    emit activityChanged();
}

// ---- draining ----

QCoro::Task<void> SyncEngine::triggerSync() {
    if (disposed_ || paused_ || !enabled_) co_return;
    // A drain already runs, so this request only asks it for another pass. However many arrive
    // during one pass, they add up to a single rerun. The caller returns without waiting for that
    // drain.
    if (running_) {
        rerun_ = true;
        co_return;
    }
    co_await drain();
}

QCoro::Task<void> SyncEngine::drain() {
    const auto alive = alive_;
    // Set before the first wait, so a trigger arriving while stagings are still settling finds the
    // drain running and starts no second one.
    running_ = true;
    emit activityChanged();
    try {
        // A change pushed at staging is settled first: sent again only if
        // that push failed, and then by this drain.
        while (*alive && stagingInFlight_ > 0 && !disposed_ && !paused_)
            co_await stagingIdle_->wait();
        if (!*alive) co_return;
        bool more = false;
        do {
            more = co_await pass();
            if (!*alive) co_return;
        } while ((rerun_ || more) && !disposed_ && !paused_ && enabled_);
    } catch (const std::exception &e) {
        if (!*alive) co_return;
        qDebug().noquote() << "[SyncEngine] Error during sync:" << e.what();
    }
    // Lowered before the notice, because pauseForLocalReset() looks at running_ again when it
    // wakes. The caught error falls through to here too, so those waiting are released.
    running_ = false;
    drainDone_->notifyAll();
    emit activityChanged();
}

QCoro::Task<bool> SyncEngine::pass() {
    const auto alive = alive_;
    // Cleared at the start and not at the end: a request made while this pass is suspended then
    // survives and brings another pass.
    rerun_ = false;
    local_.resetStaleProcessingMutations(inFlight_);
    const std::vector<SyncMutationEnvelope> waiting = local_.getPendingEnvelopes();
    if (waiting.empty()) co_return false;

    // One change per record per pass, the oldest first; a record whose oldest
    // change is backing off waits as a whole.
    QSet<QString> records;
    bool more = false;
    std::vector<SyncMutationEnvelope> hubBatch;
    std::vector<SyncMutationEnvelope> cloudBatch;
    for (const SyncMutationEnvelope &e : waiting) {
        const QString record = recordKey(e);
        if (records.contains(record)) {
            more = true;
            continue;
        }
        // Noted before the due check, which is what holds back the whole record. With A1, A2 and
        // B1 waiting, A1 and B1 go and A2 sets more; if A1 is backing off, only B1 goes, and A2
        // cannot overtake A1.
        records.insert(record);
        // A refused change goes again with every run, until it is taken or replaced.
        if (!isDue(e.rowKey())) continue;
        (routesToHub(e) ? hubBatch : cloudBatch).push_back(e);
    }

    int accepted = 0;
    // Sent in slices of at most kMaxBatch; std::min ends the last one at the end of the list.
    for (size_t at = 0; at < hubBatch.size(); at += kMaxBatch) {
        std::vector<SyncMutationEnvelope> chunk(
            hubBatch.begin() + static_cast<std::ptrdiff_t>(at),
            hubBatch.begin() + static_cast<std::ptrdiff_t>(std::min(hubBatch.size(), at + kMaxBatch)));
        const SyncBatchResult r = co_await push(hub_, std::move(chunk));
        if (!*alive) co_return false;
        accepted += static_cast<int>(r.succeededIds.size());
    }
    for (size_t at = 0; at < cloudBatch.size(); at += kMaxBatch) {
        // Asked before each slice, since all of this can change while the previous one is awaited.
        // Slices not sent were never marked as processing and simply stay pending.
        if (paused_ || disposed_ || !network_.cloudAvailable()) break;
        std::vector<SyncMutationEnvelope> chunk(
            cloudBatch.begin() + static_cast<std::ptrdiff_t>(at),
            cloudBatch.begin() + static_cast<std::ptrdiff_t>(std::min(cloudBatch.size(), at + kMaxBatch)));
        const SyncBatchResult r = co_await push(cloud_, std::move(chunk));
        if (!*alive) co_return false;
        accepted += static_cast<int>(r.succeededIds.size());
        // The slices left would meet the same missing connection.
        if (r.unreachable) break;
    }
    // Left until the slices are done: envelopes read at the start still carry the local ids, and
    // answers are matched by them.
    flushRenames();
    // Further changes of a record call for another pass only if something was accepted. Otherwise
    // the same first changes would still be in the way and the drain could loop without progress.
    co_return more &&accepted > 0;
}

QCoro::Task<void> SyncEngine::triggerStartupSync() {
    if (paused_ || disposed_) co_return;
    // Rows still marked as processing from a run that ended in the middle of a push become
    // sendable again; triggerSync() then decides whether sending is allowed.
    const int reset = local_.resetStaleProcessingMutations(inFlight_);
    if (reset > 0) qDebug().noquote() << "[SyncEngine] Startup: Reset" << reset << "stale processing mutations.";
    const auto waiting = local_.getPendingEnvelopes();
    if (waiting.empty()) {
        qDebug().noquote() << "[SyncEngine] Startup: Queue is empty.";
        co_return;
    }
    qDebug().noquote() << "[SyncEngine] Startup: Found" << waiting.size() << "pending mutations. Initiating sync...";
    co_await triggerSync();
}

void SyncEngine::startWatchdogTimer() {
    watchdog_ = clock_.createTimer();
    watchdog_->onTimeout([this] { common::spawn(watchdogTick(), QStringLiteral("sync watchdog")); });
    watchdog_->start(kWatchdogPeriod);
}

void SyncEngine::stopWatchdogTimer() {
    if (watchdog_) watchdog_->stop();
    watchdog_.reset();
}

QCoro::Task<void> SyncEngine::watchdogTick() {
    if (disposed_) {
        stopWatchdogTimer();
        co_return;
    }
    if (paused_ || !enabled_) co_return;
    // Nothing in the engine wakes up when a backoff ends, so this tick is what sends such a change
    // again if no other trigger comes first.
    const int reset = local_.resetStaleProcessingMutations(inFlight_);
    if (reset > 0)
        qDebug().noquote() << "[SyncEngine Watchdog] Reset" << reset << "stale processing mutation(s) to pending.";
    // Refused changes count: each tick sends them again while a destination answers.
    const int sendable = static_cast<int>(local_.getPendingEnvelopes().size());
    if (sendable > 0 && destinationReachable()) {
        qDebug().noquote() << "[SyncEngine Watchdog] Found" << sendable << "pending mutations. Draining queue...";
        co_await triggerSync();
    }
}

void SyncEngine::retrySetAside(const QStringList &rowKeys) {
    // An empty list means all failed rows. The localId of a queue row serves as its row key here.
    QStringList keys = rowKeys;
    if (keys.isEmpty())
        for (const SyncMutation &row : local_.getPendingMutations())
            if (row.syncStatus == static_cast<qint64>(SyncStatus::failed)) keys << row.localId;
    // A delay left over would make the pass started below skip the row the user asked for.
    for (const QString &key : keys)
        backoff_.remove(key);
    local_.markAsPending(keys);
    emit activityChanged();
    common::spawn(triggerSync(), QStringLiteral("sync of set-aside changes"));
}

// ---- pause, flush, dispose ----

QCoro::Task<void> SyncEngine::pauseForLocalReset() {
    // Raised first, so no new drain or staging begins during the waits. Both waits are loops, as
    // the state is checked again after each wake-up. Until resumeAfterLocalReset() is called,
    // staging throws.
    paused_ = true;
    const auto alive = alive_;
    while (*alive && running_)
        co_await drainDone_->wait();
    while (*alive && stagingInFlight_ > 0)
        co_await stagingIdle_->wait();
}

// Starts no sync; changes still queued wait for the next trigger or watchdog tick.
void SyncEngine::resumeAfterLocalReset() { paused_ = false; }

QCoro::Task<void> SyncEngine::flushPendingSync() {
    if (disposed_) co_return;
    try {
        // A drain under way is only waited for, at most kFlushLimit, and is not asked for another
        // pass.
        if (running_) {
            co_await drainDone_->wait(kFlushLimit);
            co_return;
        }
        if (paused_ || !enabled_) co_return;
        // Spawned so that the wait can be limited. The task runs at once up to its first
        // suspension, so running_ tells on return whether a drain is still going; if it has ended
        // or never began, there is nothing to wait for.
        common::spawn(triggerSync(), QStringLiteral("flush of pending changes"));
        if (running_) co_await drainDone_->wait(kFlushLimit);
    } catch (const std::exception &e) {
        qDebug().noquote() << "[SyncEngine] flush failed:" << e.what();
    }
}

void SyncEngine::dispose() {
    // A second call does nothing, which lets the destructor call this after an owner already has.
    // Pushes under way are not awaited; processBatchResult() sees disposed_ and leaves their rows
    // alone.
    if (disposed_) return;
    disposed_ = true;
    for (const auto &c : subscriptions_)
        disconnect(c);
    subscriptions_.clear();
    stopWatchdogTimer();
}

} // namespace qiro::app
