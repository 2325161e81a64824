#pragma once

#include "core/state/state_base.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace qiro::common {
class Clock;
}

namespace qiro::app {
class DesktopAutostartService;
class DesktopPrintAgentSupervisor;
class InteractionTracker;
class PreferencesStorage;
} // namespace qiro::app

namespace qiro::app::settings {

// What the settings' desktop group shows and switches: the launch-at-log-on
// entry, the app's start of the print agent (a preference read at the next
// start) and whether this user's print agent answers, with its start and stop.
class DesktopSettings : public StateBase {
    Q_OBJECT
public:
    struct Deps {
        DesktopAutostartService *autostart = nullptr; // none: the switch shows off
        DesktopPrintAgentSupervisor *supervisor = nullptr;
        PreferencesStorage &preferences;
        InteractionTracker *tracker = nullptr;
        common::Clock &clock;
    };
    explicit DesktopSettings(Deps deps, QObject *parent = nullptr);
    ~DesktopSettings() override;

    // Launch at log-on: loading until read, and again while a switch runs.
    bool isAutostartLoading() const { return !autostart_.has_value() || autostartBusy_; }
    bool autostartEnabled() const { return autostart_.value_or(false); }
    void ensureAutostartLoaded();
    QCoro::Task<void> toggleAutostart(bool wanted);

    bool printAgentAutoStart() const;
    QCoro::Task<void> togglePrintAgentAutoStart(bool wanted);

    // The agent's liveness: false while none is known; `isChecking` while asked.
    bool isAgentAlive() const { return alive_.value_or(false); }
    bool hasAgentAnswer() const { return alive_.has_value(); }
    bool isCheckingAgent() const { return checking_ > 0; }
    QCoro::Task<void> checkAgent();
    // True when the agent answers, runs or was started.
    QCoro::Task<bool> startAgent();

private:
    Deps deps_;
    std::optional<bool> autostart_;
    bool autostartBusy_ = false;
    std::optional<bool> alive_;
    int checking_ = 0;
    std::shared_ptr<bool> living_ = std::make_shared<bool>(true);
};

} // namespace qiro::app::settings
