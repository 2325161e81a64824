#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "common/async/clock.h"
#include "core/analytics/interaction_event.h"
#include "core/analytics/usage_sender.h"

namespace qiro::app {

// Collects usage events (actions, clicks, views) and sends them in batches:
// at 10 pending events or every 5 s, one send at a time, best effort.
// Recording never fails and never blocks.
//
// Every event belongs to the account signed in when it was recorded; events
// recorded while signed out belong to the account last seen signed in, or to
// nobody. A batch holds only events of the account whose token sends it;
// events of any other account (or of nobody) are dropped, never sent under it.
class InteractionTracker : public QObject {
    Q_OBJECT
public:
    static constexpr int kBatchSize = 10;
    static constexpr int kMaxRetained = 100;
    static constexpr std::chrono::milliseconds kFlushInterval{5000};

    InteractionTracker(UsageSender &sender, common::Clock &clock, QObject *parent = nullptr);
    ~InteractionTracker() override;

    void trackAction(const QString &actionName, const std::optional<QString> &entityId,
                     const std::optional<QString> &entityType,
                     const std::optional<common::json::Json> &metadata = std::nullopt);
    void trackClick(const std::optional<QString> &entityId, const std::optional<QString> &entityType,
                    const std::optional<common::json::Json> &metadata = std::nullopt);
    void trackView(const std::optional<QString> &entityId, const std::optional<QString> &entityType,
                   const std::optional<common::json::Json> &metadata = std::nullopt);

    // Sends the pending events of the signed-in account now; returns when the
    // send ended or was skipped. A send already under way is waited for first,
    // so every event recorded before the call has been tried on return.
    QCoro::Task<void> flush();
    // No more events; the timer stops and pending events are dropped unsent.
    void dispose();

    int pendingCount() const { return static_cast<int>(pending_.size()); }
    bool isFlushing() const { return flushing_; }
    bool isDisposed() const { return disposed_; }

signals:
    void flushEnded();

private:
    struct Pending {
        InteractionEvent event;
        QString account;
    };

    void enqueue(InteractionEvent event);
    void startPeriodicFlush();
    void startFlush();
    QString currentAccountKey();
    std::vector<InteractionEvent> takeBatch(const QString &account);
    void restoreFailedBatch(std::vector<InteractionEvent> batch, const QString &account);
    static common::json::Json bodyOf(const std::vector<InteractionEvent> &batch);

    UsageSender &sender_;
    common::Clock &clock_;
    std::unique_ptr<common::Timer> timer_;
    std::vector<Pending> pending_;
    QString lastAccount_;
    bool flushing_ = false;
    bool disposed_ = false;
};

} // namespace qiro::app
