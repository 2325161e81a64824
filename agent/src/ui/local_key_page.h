#pragma once

#include "ui/agent_page.h"

class QLineEdit;
class QPushButton;

namespace qiro::agent::ui {

class ActionFeedback;
class ConfirmStrip;

// The key apps on the LAN present to this agent: shown on request, copied,
// replaced after a confirmation.
class LocalKeyPage : public AgentPage {
    Q_OBJECT
public:
    LocalKeyPage(CommandRegistry &registry, AgentStatusModel &model, QWidget *parent = nullptr);
    void activate() override;
    QString key() const { return m_key; }

private:
    void setKey(const QString &key);
    QCoro::Task<void> load();
    QCoro::Task<void> rotate();

    QString m_key;
    QLineEdit *m_field = nullptr;
    QPushButton *m_show = nullptr;
    QPushButton *m_copy = nullptr;
    QPushButton *m_rotate = nullptr;
    ActionFeedback *m_feedback = nullptr;
    ConfirmStrip *m_confirm = nullptr;
};

} // namespace qiro::agent::ui
