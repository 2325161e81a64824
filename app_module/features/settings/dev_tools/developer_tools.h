#pragma once

// Developers' tools of the settings page, present only in a development run
// (the environment's name, trimmed and in lower case, is "development"): sample
// desktop notifications through the app's notification service, and mock
// states of the app's update controller to open the update screens on. Mock
// releases live only in the controller's memory: nothing is stored, and no
// file stands behind them (installing one fails the package check).

#include "core/notifications/notification_payload.h"
#include "core/update/app_update_info.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace qiro::common {
class Timer;
}

namespace qiro::app {
class AppServices;
class AppUpdateNotifier;
class UpdateOverlayHost;
} // namespace qiro::app

namespace qiro::app::settings {

struct SimulationScenario {
    QString label;
    NotificationPayload payload;
};

class DeveloperTools : public QObject {
    Q_OBJECT
public:
    static constexpr int kDownloadSteps = 20;
    static constexpr int kDownloadStepMs = 100;
    static constexpr int kFailingStep = 8;
    static constexpr std::int64_t kMockFileSize = 24500000;
    static constexpr int kCountdownSeconds = 5;

    struct Deps {
        AppServices &app;
        AppUpdateNotifier *update = nullptr;  // none: no update card
        UpdateOverlayHost *overlay = nullptr; // where the update sheet opens; none without a window
    };
    explicit DeveloperTools(Deps deps, QObject *parent = nullptr);
    ~DeveloperTools() override;

    // Whether this run shows the tools at all.
    bool isShown() const;
    AppServices &app() const { return deps_.app; }
    // The update controller arrives after the settings (both may be gone first).
    void setUpdate(AppUpdateNotifier *notifier, UpdateOverlayHost *overlay);
    AppUpdateNotifier *updateNotifier() const;
    UpdateOverlayHost *overlay() const;

    // ---- notifications ----
    // The three sample events; their ids carry the time of first use.
    static const QList<SimulationScenario> &scenarios();
    int selectedScenario() const { return selected_; }
    void selectScenario(int index);
    // Seconds before the delayed notification, none when no countdown runs.
    std::optional<int> countdown() const { return countdown_; }
    // The selected event now, under a fresh id, with the chime; true when posted.
    QCoro::Task<bool> postNow();
    // The selected event in five seconds; false (nothing done) while a countdown runs.
    bool postDelayed();
    void playChime();

    // ---- update controller ----
    static AppUpdateInfo mockRelease(bool breaking);
    // An offered release (available), or with `readyToInstall` a non-breaking
    // one downloaded and verified in memory.
    void setMockUpdateInfo(bool breaking, bool readyToInstall = false);
    void setMockReadyToInstallUpdate() { setMockUpdateInfo(false, true); }
    // Twenty steps of 100 ms towards the mock file; with failure the state
    // turns to error at step 8. Does nothing while one runs.
    QCoro::Task<void> simulateDownloadProgress(bool failure);
    bool isSimulating() const { return simulating_; }
    // Cancels a running download or simulation and returns to the initial state.
    void resetState();

signals:
    void changed();

private:
    void tick();

    Deps deps_;
    QPointer<AppUpdateNotifier> update_;
    QPointer<UpdateOverlayHost> overlay_;
    int selected_ = 0;
    std::optional<int> countdown_;
    std::unique_ptr<common::Timer> ticker_;
    bool simulating_ = false;
    int simulation_ = 0; // a reset ends the running simulation
};

} // namespace qiro::app::settings
