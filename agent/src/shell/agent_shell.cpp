/*
 * Wires the shared application state to the command registry and tells the window when that state
 * changes. Construction fills the command context, registers the commands, aligns the log-on entry
 * with its setting and hooks the change callbacks. Announced changes go straight to the registry,
 * while a timer that runs only with the window in sight catches the rest by comparing a text
 * fingerprint of the status. Work that can outlast the shell holds a QPointer to it or its own
 * shared pointers, never a bare this.
 */
#include "shell/agent_shell.h"

#include "commands/command_args.h"
#include "commands/register_commands.h"
#include "common/async/spawn.h"
#include "db/jobs.h"
#include "db/settings_store.h"
#include "diagnostics/diagnostics_manager.h"
#include "lib/agent_settings.h"
#include "network/lan_address.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrent>

namespace qiro::agent {

AgentShell::AgentShell(std::shared_ptr<AppState> state, AgentShellOptions options, QObject *parent)
    : QObject(parent), m_state(std::move(state)), m_launch(std::move(options.launchAtLogon)) {
    m_context.state = m_state;
    m_context.systemPrinters = options.systemPrinters ? options.systemPrinters : std::make_shared<CupsPrinterLister>();
    m_context.ippOptions = options.ippOptions;
    m_context.productionBaseUrl = AuthManager::Endpoints::compiledIn().serverBaseUrl;
    m_context.lanAddress = reportedLanIpv4;
    // Held weakly so that the bundle callback does not itself keep the state alive; once the state
    // is gone, the command fails with an error.
    std::weak_ptr<AppState> weak = m_state;
    m_context.writeBundle = [weak](QString path) -> QCoro::Task<void> {
        auto state = weak.lock();
        if (!state) throw AgentError::internal(QStringLiteral("The agent is stopping"));
        co_await DiagnosticsManager::write_zip_bundle(state, path);
    };
    registerAgentCommands(m_registry, m_context);
    registerShellCommands();
    applyLaunchAtLogon();

    // Changes are told as they happen: the commands', the auth manager's,
    // and (through the state) the queue's and the cloud link's. The watch
    // only runs while the window is in sight.
    QPointer<AgentShell> self(this);
    // The state is shared and may outlive the shell, hence the guarded pointer here and the reset
    // in the destructor.
    m_state->stateChanged = [self] {
        if (self) {
            self->m_registry.notifyAgentStateChanged();
            if (self->statusWatchRunning()) self->checkForChanges();
        }
    };
    if (m_state->auth)
        connect(m_state->auth.get(), &AuthManager::authEventSent, this,
                [this] { m_registry.notifyAgentStateChanged(); });
    m_watchInterval = options.watchInterval;
    // The timer follows the database pool's clock when there is a valid pool, else the system
    // clock. It is only created here; setWindowInSight starts it.
    m_watch = (m_state->pool.isValid() ? m_state->pool.clock() : common::systemClock()).createTimer();
    connect(m_watch.get(), &common::Timer::timeout, this, &AgentShell::checkForChanges);
}

void AgentShell::setWindowInSight(bool inSight) {
    if (inSight == statusWatchRunning()) return;
    if (!inSight) {
        m_watch->stop();
        return;
    }
    // A fresh comparison: the first read only sets what later ones compare to.
    m_lastFingerprint.clear();
    m_watch->start(m_watchInterval);
    checkForChanges();
}

bool AgentShell::statusWatchRunning() const { return m_watch && m_watch->isActive(); }

AgentShell::~AgentShell() {
    if (m_state) m_state->stateChanged = nullptr;
}

// A missing setting means on. Case and outer spaces are ignored, so " False " turns it off, while
// any other text, such as "0", leaves it on.
bool AgentShell::launchAtLogonWanted() const {
    const auto setting = lookupSetting(&m_state->pool, QStringLiteral("launch_at_logon"));
    return !setting || setting->trimmed().toLower() != QLatin1String("false");
}

void AgentShell::applyLaunchAtLogon() {
    if (!m_launch) return;
    try {
        const bool wanted = launchAtLogonWanted();
        // Writes only when something differs: the entry's presence does not match the setting, or
        // it is wanted but no longer starts this program.
        if (wanted != m_launch->isEnabled() || (wanted && !m_launch->isCurrent())) m_launch->setEnabled(wanted);
    } catch (const std::exception &error) {
        qWarning("[AgentShell] launch at log-on: %s", error.what());
    }
}

void AgentShell::registerShellCommands() {
    std::shared_ptr<AppState> state = m_state;
    std::shared_ptr<LaunchAtLogon> launch = m_launch;
    m_registry.add(QStringLiteral("get_launch_at_logon"),
                   [launch](const Json &) -> QCoro::Task<Json> { co_return launch ? launch->isEnabled() : false; });
    m_registry.add(QStringLiteral("set_launch_at_logon"), [state, launch](const Json &args) -> QCoro::Task<Json> {
        const CommandArgs a(QStringLiteral("set_launch_at_logon"), args);
        const bool enabled = a.requiredBool("enabled");
        if (!launch) throw AgentError::config(QStringLiteral("Launch at log-on is not available here"));
        // Stored before the entry is touched. If setEnabled throws, the choice is kept and
        // applyLaunchAtLogon tries it again at the next construction.
        SettingsStore(state->pool)
            .setSetting(QStringLiteral("launch_at_logon"), enabled ? QStringLiteral("true") : QStringLiteral("false"));
        launch->setEnabled(enabled);
        co_return launch->isEnabled();
    });
}

void AgentShell::requestShowWindow() {
    QTimer::singleShot(0, this, [this] { emit showWindowRequested(); });
}

void AgentShell::requestPairing() {
    QTimer::singleShot(0, this, [this] { emit pairingRequested(); });
}

void AgentShell::checkForChanges() {
    // One check at a time: a call that arrives while a read is under way is dropped, not queued.
    if (m_checking) return;
    m_checking = true;
    ++m_watchReads;
    QPointer<AgentShell> self(this);
    std::shared_ptr<AppState> state = m_state;
    common::spawn(
        [self, state]() -> QCoro::Task<void> {
            DbPool pool = state->pool;
            QFuture<QString> counts = QtConcurrent::run([pool]() {
                try {
                    const JobQueueCounts c = jobQueueCounts(pool);
                    return QStringLiteral("%1/%2/%3").arg(c.queued).arg(c.in_flight).arg(c.completed_today);
                } catch (const std::exception &) {
                    // A failed count gives an empty first part. The fingerprint still holds its
                    // '|' separators, so it is never empty, and an empty m_lastFingerprint can
                    // only mean that nothing has been compared yet.
                    return QString();
                }
            });
            const QString jobs = co_await counts;
            // The shell may have been destroyed while the count ran on the pool thread.
            if (!self) co_return;
            QString fingerprint = jobs;
            fingerprint += u'|' + QString::number(static_cast<int>(state->auth->pairingState()));
            fingerprint += u'|' + QString::number(static_cast<int>(state->ws ? state->ws->connection_state()
                                                                             : WsConnectionState::Disconnected));
            fingerprint += u'|' + state->client->restStatus().status;
            fingerprint += u'|' + state->auth->deviceId().value_or(QString());
            // Released before the notification, so that a check started in response to it is not
            // dropped.
            self->m_checking = false;
            if (fingerprint != self->m_lastFingerprint) {
                const bool first = self->m_lastFingerprint.isEmpty();
                self->m_lastFingerprint = fingerprint;
                if (!first) self->m_registry.notifyAgentStateChanged();
            }
        },
        QStringLiteral("agent state watch"));
}

} // namespace qiro::agent
