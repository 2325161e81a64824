#pragma once

// The tray icon: its picture and tooltip follow the agent's state; its menu
// opens the window or quits the agent.

#include "ui/agent_icons.h"
#include "ui/agent_status_model.h"

#include <QObject>

#include <functional>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace qiro::agent::ui {

class AgentTray : public QObject {
    Q_OBJECT
public:
    // Whether the desktop has a tray now; empty: QSystemTrayIcon's answer.
    using Availability = std::function<bool()>;
    // Without a tray it is looked for after 5 s, then twice as long each
    // time up to 5 minutes.
    static constexpr int kTrayLookFirstMs = 5000;
    static constexpr int kTrayLookMaxMs = 300000;

    explicit AgentTray(AgentStatusModel &model, Availability availability = {}, QObject *parent = nullptr);
    ~AgentTray() override;

    // False where the desktop has no tray (and in offscreen tests).
    bool available() const;
    QString toolTip() const;
    AgentIconState iconState() const { return m_state; }
    QAction *openAction() const { return m_open; }
    QAction *quitAction() const { return m_quit; }
    QMenu *menu() const { return m_menu; }

signals:
    void openRequested();
    void quitRequested();

private:
    void render();
    void showIcon();

    AgentStatusModel &m_model;
    Availability m_availability;
    QSystemTrayIcon *m_icon = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_open = nullptr;
    QAction *m_quit = nullptr;
    QTimer *m_wait = nullptr; // looks for a tray that was not there yet
    AgentIconState m_state = AgentIconState::Unpaired;
};

} // namespace qiro::agent::ui
