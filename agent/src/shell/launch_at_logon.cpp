/*
 * Keeps the agent's log-on entry by delegating to the shared XDG autostart class. Each method
 * builds a fresh entry description from the executable and configuration folder given at
 * construction, so no file state is cached and every query asks the entry anew.
 */
#include "shell/launch_at_logon.h"

#include "common/desktop/xdg_autostart.h"

#include <stdexcept>

namespace qiro::agent {

namespace {
// The file name must stay fixed: looking up, writing and removing all find the entry through it,
// and a changed name would leave the old file behind.
common::XdgAutostartEntry::Desktop agentEntry(const QString &executable) {
    common::XdgAutostartEntry::Desktop d;
    d.fileName = QStringLiteral("qiro-print-agent.desktop");
    d.name = QStringLiteral("Qiro Print Agent");
    d.localizedNames = {{QStringLiteral("fa"), QStringLiteral("عامل چاپ کیرو")}};
    d.comment = QStringLiteral("Prints the venue's receipts and kitchen tickets");
    d.executable = executable;
    d.arguments = {QStringLiteral("--minimized")};
    return d;
}
} // namespace

XdgAutostart::XdgAutostart(QString executable, QString configHome)
    : m_executable(std::move(executable)), m_configHome(std::move(configHome)) {}

QString XdgAutostart::filePath() const {
    return common::XdgAutostartEntry(agentEntry(m_executable), m_configHome).filePath();
}

QString XdgAutostart::quoteExecArgument(const QString &argument) {
    return common::XdgAutostartEntry::quoteExecArgument(argument);
}

QString XdgAutostart::desktopEntry(const QString &executable) {
    return common::XdgAutostartEntry::render(agentEntry(executable));
}

bool XdgAutostart::isEnabled() const {
    return common::XdgAutostartEntry(agentEntry(m_executable), m_configHome).exists();
}

bool XdgAutostart::isCurrent() const {
    return common::XdgAutostartEntry(agentEntry(m_executable), m_configHome).isCurrent();
}

// Enabling does not look for an existing entry first, which lets applyLaunchAtLogon use it to
// refresh an outdated one.
void XdgAutostart::setEnabled(bool enabled) {
    const common::XdgAutostartEntry entry(agentEntry(m_executable), m_configHome);
    if (enabled)
        entry.write();
    else
        entry.remove();
}

} // namespace qiro::agent
