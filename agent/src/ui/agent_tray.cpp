#include "ui/agent_tray.h"

#include "common/fonts/fonts.h"
#include "ui/agent_theme.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>

namespace qiro::agent::ui {

AgentTray::AgentTray(AgentStatusModel &model, Availability availability, QObject *parent)
    : QObject(parent), m_model(model), m_availability(std::move(availability)) {
    if (!m_availability) m_availability = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    m_menu = new QMenu;
    m_menu->setLayoutDirection(Qt::RightToLeft);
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
        showIcon();
    } else {
        // Started at log-on the agent may come before the desktop's tray: it
        // is looked for again, less and less often (a desktop without one
        // costs a look every few minutes, not every few seconds).
        m_wait = new QTimer(this);
        m_wait->setSingleShot(true);
        connect(m_wait, &QTimer::timeout, this, [this] {
            if (available()) {
                m_wait->deleteLater();
                m_wait = nullptr;
                showIcon();
                return;
            }
            m_wait->start(std::min(m_wait->interval() * 2, kTrayLookMaxMs));
        });
        m_wait->start(kTrayLookFirstMs);
    }
}

AgentTray::~AgentTray() {
    m_icon->hide();
    delete m_menu;
}

bool AgentTray::available() const { return m_availability(); }

void AgentTray::showIcon() {
    // Its menu is the first text the agent shows: the fonts come with it.
    common::fonts::registerFonts();
    m_menu->setFont(agentFont(14));
    m_icon->show();
}

QString AgentTray::toolTip() const { return m_icon->toolTip(); }

void AgentTray::render() {
    const AgentIconState state = iconStateFor(m_model);
    if (state != m_state || m_icon->icon().isNull()) m_icon->setIcon(agentIcon(state));
    m_state = state;
    const QString tip = trayToolTip(m_model);
    if (tip != m_icon->toolTip()) m_icon->setToolTip(tip);
}

} // namespace qiro::agent::ui
