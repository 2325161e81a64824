#pragma once

#include <QDateTime>
#include <QHash>

#include <functional>
#include <memory>

#include "common/async/clock.h"
#include "core/state/state_base.h"

namespace qiro::app {

// The local time for time-dependent labels, ticking every 10 s while anyone
// listens. A new listener gets the present time at once; the timer stops when
// the last listener goes and starts again (with a fresh value) on the next.
class RealtimeClock : public StateBase {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kTick{10000};

    explicit RealtimeClock(common::Clock &clock, QObject *parent = nullptr);
    ~RealtimeClock() override;

    // Calls `onTick` now and on every tick for as long as `context` lives or
    // until unlisten(context).
    void listen(QObject *context, std::function<void(const QDateTime &)> onTick);
    void unlisten(QObject *context);

    const QDateTime &value() const { return now_; }
    int listenerCount() const { return static_cast<int>(listeners_.size()); }
    bool isRunning() const { return timer_ != nullptr; }

private:
    void tick();
    void stopIfIdle();

    common::Clock &clock_;
    std::unique_ptr<common::Timer> timer_;
    QDateTime now_;
    struct Listener {
        QMetaObject::Connection onChange;
        QMetaObject::Connection onDestroyed;
    };
    QHash<QObject *, Listener> listeners_;
};

} // namespace qiro::app
