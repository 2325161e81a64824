#include "core/update/update_check_schedule.h"

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "core/storage/shared_preferences.h"
#include "core/update/app_update_notifier.h"

namespace qiro::app {

UpdateCheckSchedule::UpdateCheckSchedule(AppUpdateNotifier &notifier, common::Clock &clock,
                                         SharedPreferences &preferences, std::function<bool()> isOnline,
                                         QObject *parent)
    : QObject(parent), notifier_(notifier), clock_(clock), preferences_(preferences), isOnline_(std::move(isOnline)) {
    online_ = !isOnline_ || isOnline_();
}

UpdateCheckSchedule::~UpdateCheckSchedule() = default;

void UpdateCheckSchedule::start() {
    started_ = true;
    checkIfDue(true);
    repeat_ = clock_.createTimer();
    repeat_->onTimeout([this] { checkIfDue(false); });
    repeat_->start(std::chrono::duration_cast<std::chrono::milliseconds>(kRepeatEvery));
}

void UpdateCheckSchedule::onForeground() {
    if (started_) checkIfDue(false);
}

void UpdateCheckSchedule::onConnectivityChanged(bool online) {
    const bool restored = online && !online_;
    online_ = online;
    if (restored && started_)
        common::spawn(notifier_.onConnectivityRestored(), QStringLiteral("update after reconnect"));
}

bool UpdateCheckSchedule::checkIfDue(bool forced) {
    if (isOnline_ && !isOnline_()) return false;
    if (!forced) {
        const auto last = preferences_.getInt(QString::fromLatin1(kLastCheckPreference));
        const qint64 now = clock_.now().toMSecsSinceEpoch();
        const qint64 gap = std::chrono::duration_cast<std::chrono::milliseconds>(kAtMostEvery).count();
        // A last check "in the future" (the clock was set back) does not hold checks off.
        if (last && *last <= now && now - *last < gap) return false;
    }
    common::spawn(notifier_.checkSilently(), QStringLiteral("update check"));
    return true;
}

} // namespace qiro::app
