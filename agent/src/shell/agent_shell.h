#pragma once

// The agent's desktop shell: the command registry the window calls, the
// single-instance hand-over, launch at log-on, and the "agent state changed"
// event. The window and tray (agent/src/ui) connect to showWindowRequested()
// and to the registry's agentStateChanged().

#include "app_state/app_state.h"
#include "commands/agent_commands.h"
#include "commands/command_registry.h"
#include "common/async/clock.h"
#include "shell/launch_at_logon.h"

#include <QObject>
#include <QString>

#include <memory>

namespace qiro::agent {

struct AgentShellOptions {
    // Empty: the system's CUPS scheduler.
    std::shared_ptr<SystemPrinterLister> systemPrinters;
    // Null: no launch-at-log-on entry is kept. Otherwise the entry follows
    // the setting "launch_at_logon" (on unless "false"), which the commands
    // get_launch_at_logon and set_launch_at_logon read and change.
    std::shared_ptr<LaunchAtLogon> launchAtLogon;
    // The probe of a typed IPP URI.
    IppOptions ippOptions;
    // How often the status the window shows is compared for changes while
    // the window is in sight.
    std::chrono::milliseconds watchInterval{1500};
};

class AgentShell : public QObject {
    Q_OBJECT
public:
    AgentShell(std::shared_ptr<AppState> state, AgentShellOptions options = {}, QObject *parent = nullptr);
    ~AgentShell() override;

    CommandRegistry &registry() { return m_registry; }
    const CommandContext &commandContext() const { return m_context; }
    const std::shared_ptr<AppState> &state() const { return m_state; }
    LaunchAtLogon *launchAtLogon() const { return m_launch.get(); }

    // Asks the window to show; delivered from the event loop, so a window
    // connected right after this call still receives it.
    void requestShowWindow();
    // Asks the window for a pairing session, delivered the same way.
    void requestPairing();

    // While the window is in sight (shown, not minimised) what it shows is
    // also compared for changes the agent does not announce (the day's
    // count, the cloud link's age), every watchInterval from a read at once.
    // Out of sight nothing is read on a timer: the tray follows the
    // announcements of the queue, the pairing and the cloud link.
    void setWindowInSight(bool inSight);
    bool statusWatchRunning() const;
    // Reads the watch has made so far.
    quint64 watchReads() const { return m_watchReads; }

signals:
    void showWindowRequested();
    void pairingRequested();

private:
    void checkForChanges();
    void registerShellCommands();
    bool launchAtLogonWanted() const;
    // Brings the entry in line with the setting; a failure only logs a line.
    void applyLaunchAtLogon();

    std::shared_ptr<AppState> m_state;
    std::shared_ptr<LaunchAtLogon> m_launch;
    CommandRegistry m_registry;
    CommandContext m_context;
    std::unique_ptr<common::Timer> m_watch;
    std::chrono::milliseconds m_watchInterval{1500};
    QString m_lastFingerprint;
    bool m_checking = false;
    quint64 m_watchReads = 0;
};

} // namespace qiro::agent
