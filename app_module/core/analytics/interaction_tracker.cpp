/*
 * Queues usage events in memory and hands them to the sender in batches. Each recorded event is
 * stamped with an account and appended to the pending list; a full batch or a timer tick then
 * starts a flush. The flush takes the list, sends it and puts the events back if the send fails.
 * The flushing flag keeps sends from overlapping, and the flushEnded signal wakes callers waiting
 * for their turn. Disposal stops all of this for good.
 */
#include "core/analytics/interaction_tracker.h"

#include "core/errors/network_exception_mapper.h"

#include <QCoro/QCoroSignal>
#include <QDebug>
#include <QPointer>

#include "common/async/spawn.h"

namespace qiro::app {

using common::json::Json;

InteractionTracker::InteractionTracker(UsageSender &sender, common::Clock &clock, QObject *parent)
    : QObject(parent), sender_(sender), clock_(clock) {
    startPeriodicFlush();
}

InteractionTracker::~InteractionTracker() { dispose(); }

// Metadata that is not an object is replaced by an empty one, so the name can be added as a key;
// an "action_name" already in the metadata is overwritten.
void InteractionTracker::trackAction(const QString &actionName, const std::optional<QString> &entityId,
                                     const std::optional<QString> &entityType, const std::optional<Json> &metadata) {
    Json meta = metadata && metadata->is_object() ? *metadata : Json::object();
    meta["action_name"] = actionName.toStdString();
    enqueue({entityType, entityId, QStringLiteral("action"), std::move(meta), clock_.now().toLocalTime()});
}

void InteractionTracker::trackClick(const std::optional<QString> &entityId, const std::optional<QString> &entityType,
                                    const std::optional<Json> &metadata) {
    enqueue({entityType, entityId, QStringLiteral("click"), metadata, clock_.now().toLocalTime()});
}

void InteractionTracker::trackView(const std::optional<QString> &entityId, const std::optional<QString> &entityType,
                                   const std::optional<Json> &metadata) {
    enqueue({entityType, entityId, QStringLiteral("view"), metadata, clock_.now().toLocalTime()});
}

// A sender that throws counts as signed out. lastAccount_ changes only for a non-empty key, so it
// outlives a sign-out.
QString InteractionTracker::currentAccountKey() {
    QString key;
    try {
        key = sender_.accountKey();
    } catch (...) {
        key.clear();
    }
    if (!key.isEmpty()) lastAccount_ = key;
    return key;
}

void InteractionTracker::enqueue(InteractionEvent event) {
    if (disposed_) return;
    const QString now = currentAccountKey();
    // With A signed out, a new event is still filed under A; if B signs in before the next flush,
    // that flush drops it.
    pending_.push_back({std::move(event), now.isEmpty() ? lastAccount_ : now});
    // The test is "at least", so after a failed batch of 10 is restored, the next event starts a
    // retry at once rather than waiting for the timer.
    if (static_cast<int>(pending_.size()) >= kBatchSize && !flushing_) startFlush();
}

void InteractionTracker::startPeriodicFlush() {
    timer_.reset();
    timer_ = clock_.createTimer();
    connect(timer_.get(), &common::Timer::timeout, this, [this] {
        if (!pending_.empty() && !flushing_) startFlush();
    });
    timer_->start(kFlushInterval);
}

void InteractionTracker::startFlush() { common::spawn(flush(), QStringLiteral("InteractionTracker.flush")); }

QCoro::Task<void> InteractionTracker::flush() {
    QPointer<InteractionTracker> self(this);
    // A loop, because one signal can wake several waiters: the first to resume may start its own
    // send, and the others must wait again.
    while (flushing_ && !disposed_) {
        co_await qCoro(this, &InteractionTracker::flushEnded);
        // The tracker may have been destroyed during the wait, so no member may be touched before
        // this check.
        if (!self) co_return;
    }
    if (disposed_ || pending_.empty()) co_return;

    std::optional<QString> token;
    try {
        token = sender_.accessToken();
    } catch (...) {
        co_return;
    }
    // The token only shows that someone is signed in; it is not passed on. Returning here leaves
    // the pending events in place for a later flush.
    if (!token || token->isEmpty()) co_return;
    const QString account = currentAccountKey();
    if (account.isEmpty()) co_return;

    // Nothing suspends between the loop's check of flushing_ and this line, so two flushes cannot
    // both get past it.
    flushing_ = true;
    std::vector<InteractionEvent> batch = takeBatch(account);
    if (batch.empty()) {
        flushing_ = false;
        emit flushEnded();
        co_return;
    }

    std::exception_ptr failure;
    try {
        // The body is built from copies, which keeps the batch whole for restoring after a
        // failure.
        co_await sender_.sendInteractions(bodyOf(batch));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qWarning().noquote() << QStringLiteral("[InteractionTracker.flush] Failed to flush interactions: ") +
                                    errorText(failure);
        // Restored before flushEnded is emitted, so a waiting flush finds these events pending and
        // tries them again. After disposal they are discarded.
        if (self && !disposed_) restoreFailedBatch(std::move(batch), account);
    }
    if (self) {
        flushing_ = false;
        emit flushEnded();
    }
}

// Empties the whole pending list: events of the given account are returned in recorded order, the
// rest are counted and lost.
std::vector<InteractionEvent> InteractionTracker::takeBatch(const QString &account) {
    std::vector<InteractionEvent> batch;
    int dropped = 0;
    for (auto &p : pending_) {
        if (p.account == account) {
            batch.push_back(std::move(p.event));
        } else {
            ++dropped;
        }
    }
    pending_.clear();
    if (dropped > 0) {
        qDebug().noquote()
            << QStringLiteral("[InteractionTracker] dropped %1 events of another account or of nobody").arg(dropped);
    }
    return batch;
}

Json InteractionTracker::bodyOf(const std::vector<InteractionEvent> &batch) {
    Json list = Json::array();
    for (const auto &e : batch)
        list.push_back(e.toJson());
    Json body = Json::object();
    body["interactions"] = std::move(list);
    return body;
}

void InteractionTracker::restoreFailedBatch(std::vector<InteractionEvent> batch, const QString &account) {
    // The failed batch goes back in front of what was recorded meanwhile; the
    // oldest 100 stay.
    std::vector<Pending> merged;
    merged.reserve(batch.size() + pending_.size());
    for (auto &event : batch) {
        Pending p;
        p.event = std::move(event);
        p.account = account;
        merged.push_back(std::move(p));
    }
    for (auto &p : pending_)
        merged.push_back(std::move(p));
    // With 10 failed events and 95 recorded during the send, 105 are merged and the newest 5 are
    // cut.
    if (merged.size() > static_cast<size_t>(kMaxRetained)) merged.erase(merged.begin() + kMaxRetained, merged.end());
    pending_ = std::move(merged);
}

// May run twice, as the destructor calls it again after an explicit call. A send under way is not
// cancelled; its flush sees disposed_ when it resumes.
void InteractionTracker::dispose() {
    disposed_ = true;
    if (timer_) timer_->stop();
    timer_.reset();
    pending_.clear();
}

} // namespace qiro::app
