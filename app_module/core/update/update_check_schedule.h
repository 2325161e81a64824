#pragma once

#include "common/async/clock_fwd.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace qiro::app {

class AppUpdateNotifier;
class SharedPreferences;

// When the app looks for a release by itself: right after start (forced),
// every 45 minutes while it runs and whenever it comes back to the front.
// Each runs only while the cloud is reachable and at most once in 30 minutes
// (from the last check that got an answer), unless forced. All are silent.
class UpdateCheckSchedule : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kRepeatEvery{2700};
    static constexpr std::chrono::minutes kAtMostEvery{30};

    UpdateCheckSchedule(AppUpdateNotifier &notifier, common::Clock &clock, SharedPreferences &preferences,
                        std::function<bool()> isOnline, QObject *parent = nullptr);
    ~UpdateCheckSchedule() override;

    // The forced first check, then the repeat; nothing runs before it.
    void start();
    // The app came back to the front.
    void onForeground();
    // The cloud's reachability changed; offline to online resumes the update.
    void onConnectivityChanged(bool online);
    // Starts a silent check when one is due; true when it did.
    bool checkIfDue(bool forced);

private:
    AppUpdateNotifier &notifier_;
    common::Clock &clock_;
    SharedPreferences &preferences_;
    std::function<bool()> isOnline_;
    std::unique_ptr<common::Timer> repeat_;
    bool online_ = true;
    bool started_ = false;
};

} // namespace qiro::app
