/*
 * Declares a page with no status data of its own: it holds pointers to the labels, and render()
 * fills them from the model handed to the constructor.
 */
#pragma once

#include "ui/agent_page.h"

class QLabel;
class QPushButton;

namespace qiro::agent::ui {

class ActionFeedback;

// Pairing and connection states, addresses, the job counts and a reconnect.
class StatusPage : public AgentPage {
    Q_OBJECT
public:
    StatusPage(CommandRegistry &registry, AgentStatusModel &model, QWidget *parent = nullptr);
    void activate() override;

private:
    void render();
    // Suspends while the command runs, so the page may be gone when it resumes.
    QCoro::Task<void> reconnect();

    QLabel *m_pairingChip = nullptr;
    QLabel *m_connectionChip = nullptr;
    QLabel *m_printerChip = nullptr;
    QLabel *m_deviceName = nullptr, *m_deviceId = nullptr, *m_serverUrl = nullptr, *m_lanIp = nullptr;
    QLabel *m_localPort = nullptr, *m_rest = nullptr, *m_ws = nullptr, *m_wsError = nullptr, *m_version = nullptr;
    QLabel *m_pending = nullptr, *m_active = nullptr, *m_today = nullptr;
    QPushButton *m_reconnect = nullptr;
    ActionFeedback *m_feedback = nullptr;
};

} // namespace qiro::agent::ui
