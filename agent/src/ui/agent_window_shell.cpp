#include "ui/agent_window_shell.h"

#include "common/fonts/fonts.h"
#include "common/widgets/wheel_guard.h"
#include "ui/agent_icons.h"
#include "ui/agent_status_model.h"
#include "ui/agent_texts.h"
#include "ui/agent_tray.h"
#include "ui/agent_window.h"
#include "ui/pairing_page.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QSettings>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <utility>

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
    m_model = new AgentStatusModel(registry, this);
    m_registry = &registry;
    m_tray = new AgentTray(*m_model, m_options.trayAvailable, this);
    connect(m_tray, &AgentTray::openRequested, this, &AgentWindowShell::showWindow);
    connect(m_tray, &AgentTray::quitRequested, this, [this] {
        if (m_window) m_window->setQuitting(true);
        emit quitRequested();
    });
    m_model->refresh();
    if (!m_options.minimized) {
        showWindow();
    } else if (!m_tray->available()) {
        // Nothing would lead back to a window kept out of sight: it waits
        // minimised where the desktop lists its windows. Until it is opened
        // a bare stand-in takes its place there; the window itself, its
        // pages and their looks are built when it is restored.
        qInfo("[qiro_print_agent] no system tray: the window starts minimised");
        showStandIn();
    }
}

void AgentWindowShell::showStandIn() {
    m_standIn = std::make_unique<QWidget>();
    m_standIn->setObjectName(QStringLiteral("agentWindowStandIn"));
    m_standIn->setWindowTitle(QString::fromUtf8(kAppTitle));
    m_standIn->setWindowIcon(agentIcon(AgentIconState::Unpaired));
    m_standIn->resize(320, 200);
    m_standIn->installEventFilter(this);
    m_standIn->showMinimized();
}

bool AgentWindowShell::eventFilter(QObject *watched, QEvent *event) {
    if (!m_standIn || watched != m_standIn.get()) return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Close:
        // Like the window without a tray: closing keeps it minimised.
        event->ignore();
        return true;
    case QEvent::WindowStateChange:
    case QEvent::WindowActivate:
        // Restored from the task bar: the real window takes its place.
        if (!m_standIn->isMinimized()) {
            qInfo("[qiro_print_agent] restored from the task bar: opening the window");
            QTimer::singleShot(0, this, &AgentWindowShell::showWindow);
        }
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

AgentWindowShell::~AgentWindowShell() {
    if (m_window) m_window->setQuitting(true);
}

AgentWindow *AgentWindowShell::window() {
    if (m_window) return m_window.get();
    common::fonts::registerFonts();
    // A wheel turned to scroll a form leaves its choices and numbers alone
    // (a printer's port, a template's kind); installed with the window, which
    // is the first to hold any.
    common::WheelGuard::install();
    m_window =
        std::make_unique<AgentWindow>(*m_registry, *m_model, AgentWindow::Options{m_options.pairingPollIntervalMs});
    m_window->setDark(startDark(m_options.settingsFile));
    connect(m_window.get(), &AgentWindow::darkChanged, this, &AgentWindowShell::saveDarkChoice);
    m_window->setHidesToTray([tray = m_tray] { return tray->available(); });
    connect(m_window.get(), &AgentWindow::inSightChanged, this, [this](bool inSight) {
        // What it shows is read again the moment it comes into sight.
        if (inSight) m_model->refresh();
        emit windowInSightChanged(inSight);
    });
    if (m_standIn) {
        // The window takes the stand-in's place, minimised as it was.
        m_window->showMinimized();
        m_standIn->removeEventFilter(this);
        m_standIn->hide();
        m_standIn.release()->deleteLater();
    }
    return m_window.get();
}

bool AgentWindowShell::windowInSight() const { return m_window && m_window->inSight(); }

void AgentWindowShell::showWindow() {
    AgentWindow *w = window();
    const bool wasInSight = w->inSight();
    if (w->isMinimized()) w->showNormal();
    w->show();
    w->raise();
    w->activateWindow();
    // Coming into sight reads the state already.
    if (wasInSight) m_model->refresh();
}

void AgentWindowShell::startPairingAndTell(std::function<void(const QString &code, bool paired)> answer) {
    showWindow();
    m_window->showPage(AgentWindow::Pairing);
    auto *pairing = qobject_cast<PairingPage *>(m_window->page(AgentWindow::Pairing));
    if (!pairing) {
        answer(QString(), false);
        return;
    }
    // One answer per request: the first of the two signals ends both.
    auto connections = std::make_shared<std::pair<QMetaObject::Connection, QMetaObject::Connection>>();
    auto done = std::make_shared<std::function<void(const QString &, bool)>>(std::move(answer));
    const auto finish = [connections, done](const QString &code, bool paired) {
        QObject::disconnect(connections->first);
        QObject::disconnect(connections->second);
        if (*done) std::exchange(*done, nullptr)(code, paired);
    };
    connections->first =
        connect(pairing, &PairingPage::sessionShown, this, [finish](const QString &code) { finish(code, false); });
    connections->second =
        connect(pairing, &PairingPage::sessionUnavailable, this, [finish](bool paired) { finish(QString(), paired); });
    pairing->requestSession();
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
