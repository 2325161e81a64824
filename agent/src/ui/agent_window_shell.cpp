#include "ui/agent_window_shell.h"

#include "common/fonts/fonts.h"
#include "ui/agent_status_model.h"
#include "ui/agent_tray.h"
#include "ui/agent_window.h"
#include "ui/pairing_page.h"

#include <QGuiApplication>
#include <QPalette>
#include <QSettings>

namespace qiro::agent::ui {

namespace {

constexpr const char *kThemeKey = "window/theme";

std::unique_ptr<QSettings> openSettings(const QString &file) {
    if (file.isEmpty()) return std::make_unique<QSettings>(QStringLiteral("Qiro"), QStringLiteral("qiro_print_agent"));
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

// "light", "dark", or the desktop's own brightness.
bool startDark(const QString &file) {
    const QString choice = openSettings(file)->value(kThemeKey).toString();
    if (choice == QLatin1String("dark")) return true;
    if (choice == QLatin1String("light")) return false;
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

} // namespace

AgentWindowShell::AgentWindowShell(CommandRegistry &registry, AgentWindowShellOptions options, QObject *parent)
    : QObject(parent), m_options(std::move(options)) {
    common::fonts::registerFonts();
    m_model = new AgentStatusModel(registry, this);
    m_window = std::make_unique<AgentWindow>(registry, *m_model, AgentWindow::Options{m_options.pairingPollIntervalMs});
    m_window->setDark(startDark(m_options.settingsFile));
    connect(m_window.get(), &AgentWindow::darkChanged, this, &AgentWindowShell::saveDarkChoice);
    m_tray = new AgentTray(*m_model, m_options.trayAvailable, this);
    m_window->setHidesToTray([tray = m_tray] { return tray->available(); });
    connect(m_tray, &AgentTray::openRequested, this, &AgentWindowShell::showWindow);
    connect(m_tray, &AgentTray::quitRequested, this, [this] {
        m_window->setQuitting(true);
        emit quitRequested();
    });
    m_model->refresh();
    if (!m_options.minimized) {
        showWindow();
    } else if (!m_tray->available()) {
        // Nothing would lead back to a window kept out of sight.
        qInfo("[qiro_print_agent] no system tray: showing the window");
        showWindow();
    }
}

AgentWindowShell::~AgentWindowShell() {
    if (m_window) m_window->setQuitting(true);
}

void AgentWindowShell::showWindow() {
    if (m_window->isMinimized()) m_window->showNormal();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    m_model->refresh();
}

void AgentWindowShell::startPairing() {
    showWindow();
    m_window->showPage(AgentWindow::Pairing);
    if (auto *pairing = qobject_cast<PairingPage *>(m_window->page(AgentWindow::Pairing))) pairing->requestSession();
}

void AgentWindowShell::saveDarkChoice(bool dark) {
    openSettings(m_options.settingsFile)->setValue(kThemeKey, dark ? QStringLiteral("dark") : QStringLiteral("light"));
}

} // namespace qiro::agent::ui
