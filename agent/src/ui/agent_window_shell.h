#pragma once

// The agent's window and tray icon as one piece the start-up creates: it
// reads the agent's state through the command registry, follows its changes,
// hides the window to the tray on close and shows it again on request (the
// tray, or a second start of the agent handing over).

#include "commands/command_registry.h"

#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace qiro::agent::ui {

class AgentStatusModel;
class AgentTray;
class AgentWindow;

struct AgentWindowShellOptions {
    bool minimized = false; // start in the tray only
    int pairingPollIntervalMs = 2000;
    QString settingsFile; // where the light/dark choice is kept; empty: the user's settings
    // Whether the desktop has a tray; empty: QSystemTrayIcon's answer. Without
    // one the window is shown even when started minimised.
    std::function<bool()> trayAvailable;
};

class AgentWindowShell : public QObject {
    Q_OBJECT
public:
    AgentWindowShell(CommandRegistry &registry, AgentWindowShellOptions options = {}, QObject *parent = nullptr);
    ~AgentWindowShell() override;

    void showWindow();
    // Shows the window on its pairing page and starts a pairing session as
    // the page's button does (unless paired or a code is already shown).
    void startPairing();
    // The same, and tells `answer` the session's code once it shows, or an
    // empty code when there is none (`paired`: the agent is paired already).
    void startPairingAndTell(std::function<void(const QString &code, bool paired)> answer);
    // The window is built the first time it is needed (a start in the tray
    // does not build it until it is opened); asking for it builds it.
    AgentWindow *window();
    bool windowBuilt() const { return m_window != nullptr; }
    bool windowInSight() const;
    AgentTray *tray() const { return m_tray; }
    AgentStatusModel *status() const { return m_model; }

signals:
    // The user chose Quit in the tray.
    void quitRequested();
    // The window came into sight (shown, not minimised) or went out of it.
    void windowInSightChanged(bool inSight);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void saveDarkChoice(bool dark);
    void showStandIn();

    AgentWindowShellOptions m_options;
    CommandRegistry *m_registry = nullptr;
    AgentStatusModel *m_model = nullptr;
    std::unique_ptr<AgentWindow> m_window;
    // Minimised in the window's place until the window is first needed
    // (started minimised on a desktop without a tray).
    std::unique_ptr<QWidget> m_standIn;
    AgentTray *m_tray = nullptr;
};

} // namespace qiro::agent::ui
