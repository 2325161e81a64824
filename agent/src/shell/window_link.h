#pragma once

// How the start-up joins the agent's shell and its window: the shell's show
// and pairing requests reach the window, and the window's coming into sight
// or going out of it starts or stops the shell's status watch.

#include "shell/agent_shell.h"
#include "ui/agent_window_shell.h"

#include <QObject>

namespace qiro::agent {

inline void linkShellAndWindow(AgentShell &shell, ui::AgentWindowShell &window) {
    QObject::connect(&shell, &AgentShell::showWindowRequested, &window, &ui::AgentWindowShell::showWindow);
    QObject::connect(&shell, &AgentShell::pairingRequested, &window, &ui::AgentWindowShell::startPairing);
    QObject::connect(&window, &ui::AgentWindowShell::windowInSightChanged, &shell, &AgentShell::setWindowInSight);
    shell.setWindowInSight(window.windowInSight());
}

} // namespace qiro::agent
