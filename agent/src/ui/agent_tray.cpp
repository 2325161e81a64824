#include "ui/agent_tray.h"

#include "ui/agent_theme.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

namespace qiro::agent::ui {

AgentTray::AgentTray(AgentStatusModel &model, Availability availability, QObject *parent)
    : QObject(parent), m_model(model), m_availability(std::move(availability)) {
    if (!m_availability) m_availability = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    m_menu = new QMenu;
    m_menu->setLayoutDirection(Qt::RightToLeft);
    m_menu->setFont(agentFont(14));
    m_open = m_menu->addAction(QStringLiteral("باز کردن عامل چاپ"));
    m_open->setObjectName(QStringLiteral("trayOpenAction"));
    m_menu->addSeparator();
    m_quit = m_menu->addAction(QStringLiteral("خروج"));
    m_quit->setObjectName(QStringLiteral("trayQuitAction"));
    connect(m_open, &QAction::triggered, this, &AgentTray::openRequested);
    connect(m_quit, &QAction::triggered, this, &AgentTray::quitRequested);

    m_icon = new QSystemTrayIcon(this);
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) emit openRequested();
    });
    connect(&m_model, &AgentStatusModel::changed, this, &AgentTray::render);
    render();
    if (available()) {
        m_icon->show();
    } else {
        // Started at log-on the agent may come before the desktop's tray.
        auto *wait = new QTimer(this);
        wait->setInterval(5000);
        connect(wait, &QTimer::timeout, this, [this, wait] {
            if (!available()) return;
            wait->stop();
            wait->deleteLater();
            m_icon->show();
        });
        wait->start();
    }
}

AgentTray::~AgentTray() {
    m_icon->hide();
    delete m_menu;
}

bool AgentTray::available() const { return m_availability(); }

QString AgentTray::toolTip() const { return m_icon->toolTip(); }

void AgentTray::render() {
    m_state = iconStateFor(m_model);
    m_icon->setIcon(agentIcon(m_state));
    m_icon->setToolTip(trayToolTip(m_model));
}

} // namespace qiro::agent::ui
