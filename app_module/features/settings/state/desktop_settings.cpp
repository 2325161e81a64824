#include "features/settings/state/desktop_settings.h"

#include "common/async/clock.h"
#include "core/analytics/interaction_tracker.h"
#include "core/platform/autostart/desktop_autostart_service.h"
#include "core/platform/supervisor/desktop_print_agent_supervisor.h"
#include "core/storage/preferences_storage.h"

#include <chrono>

namespace qiro::app::settings {

DesktopSettings::DesktopSettings(Deps deps, QObject *parent) : StateBase(parent), deps_(std::move(deps)) {}

DesktopSettings::~DesktopSettings() { *living_ = false; }

void DesktopSettings::ensureAutostartLoaded() {
    if (autostart_) return;
    autostart_ = deps_.autostart && deps_.autostart->isReady() && deps_.autostart->isEnabled();
    emit changed();
}

QCoro::Task<void> DesktopSettings::toggleAutostart(bool wanted) {
    autostartBusy_ = true;
    emit changed();
    const bool result = deps_.autostart && deps_.autostart->isReady() && deps_.autostart->setEnabled(wanted);
    autostart_ = result;
    autostartBusy_ = false;
    if (deps_.tracker)
        deps_.tracker->trackAction(wanted ? QStringLiteral("enabled") : QStringLiteral("disabled"),
                                   QStringLiteral("desktop_autostart"), QStringLiteral("settings"));
    emit changed();
    co_return;
}

bool DesktopSettings::printAgentAutoStart() const { return deps_.preferences.autoStartPrintAgentEnabled(); }

QCoro::Task<void> DesktopSettings::togglePrintAgentAutoStart(bool wanted) {
    deps_.preferences.setAutoStartPrintAgentEnabled(wanted);
    if (deps_.tracker)
        deps_.tracker->trackAction(wanted ? QStringLiteral("enabled") : QStringLiteral("disabled"),
                                   QStringLiteral("print_agent_autostart"), QStringLiteral("settings"));
    emit changed();
    co_return;
}

QCoro::Task<void> DesktopSettings::checkAgent() {
    const auto living = living_;
    ++checking_;
    emit changed();
    bool alive = false;
    if (deps_.supervisor) alive = co_await deps_.supervisor->isAgentAlive();
    if (!*living) co_return;
    --checking_;
    alive_ = alive;
    emit changed();
}

QCoro::Task<bool> DesktopSettings::startAgent() {
    const auto living = living_;
    bool started = false;
    if (deps_.supervisor) started = co_await deps_.supervisor->ensureRunning();
    if (!*living) co_return started;
    co_await checkAgent();
    co_return started;
}

} // namespace qiro::app::settings
