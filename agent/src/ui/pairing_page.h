#pragma once

#include "ui/agent_page.h"

#include <QDateTime>

class QLabel;
class QPushButton;
class QTimer;

namespace qiro::agent::ui {

class ActionFeedback;
class ConfirmStrip;

// Pairing with the venue's account: a session's code and QR, polled until the
// app completes it or it expires; unpairing with a confirmation.
class PairingPage : public AgentPage {
    Q_OBJECT
public:
    PairingPage(CommandRegistry &registry, AgentStatusModel &model, int pollIntervalMs, QWidget *parent = nullptr);
    ~PairingPage() override;

    QString pairingIdentifier() const { return m_identifier; }
    bool polling() const;
    // What "start pairing" does, asked from outside the window (another start
    // of the agent with --pair): nothing when paired or while a code is shown.
    void requestSession();

signals:
    // A session's code is on screen (also when asked again while it shows).
    void sessionShown(const QString &pairingIdentifier);
    // Asked for a session while paired already, or the cloud gave none.
    void sessionUnavailable(bool paired);

private:
    void render();
    void stopSession();
    void tickExpiry();
    void schedulePoll();
    QCoro::Task<void> start();
    QCoro::Task<void> poll();
    QCoro::Task<void> unpair();

    int m_pollIntervalMs;
    QString m_identifier;
    QDateTime m_expiresAt;
    bool m_pollRunning = false;
    bool m_sessionOpen = false;
    bool m_sessionWanted = false; // asked for before the agent's state was known

    QWidget *m_pairedPanel = nullptr;
    QWidget *m_unpairedPanel = nullptr;
    QWidget *m_sessionPanel = nullptr;
    QLabel *m_pairedText = nullptr;
    QLabel *m_code = nullptr;
    QLabel *m_qr = nullptr;
    QLabel *m_expiry = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_unpair = nullptr;
    ActionFeedback *m_feedback = nullptr;
    ConfirmStrip *m_confirm = nullptr;
    QTimer *m_pollTimer = nullptr;
    QTimer *m_expiryTimer = nullptr;
};

} // namespace qiro::agent::ui
