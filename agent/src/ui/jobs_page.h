#pragma once

#include "ui/agent_page.h"

#include <chrono>

class QBoxLayout;
class QFrame;
class QPushButton;
class QTableWidget;
class QLabel;

namespace qiro::agent::ui {

class ActionFeedback;
class ConfirmStrip;
class PreviewImage;

// The most recent print jobs with their state and error, a retry, a cancel of
// a queued job, the operator's answer for a job a restart cut off (printed or
// not), and the picture of the selected job.
class JobsPage : public AgentPage {
    Q_OBJECT
public:
    JobsPage(CommandRegistry &registry, AgentStatusModel &model, QWidget *parent = nullptr);
    void activate() override;
    QString selectedJobId() const;
    const Json &jobs() const { return m_jobs; }

    // The page's width from which the preview sits beside the list.
    static constexpr int kSideBySideWidth = 900;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<void> reload();
    // Re-reads after the agent's changes while the page shows, one read a
    // pause while they keep coming (AgentStatusModel::kBurstPause).
    void followChange();
    QCoro::Task<void> followChanges();
    QCoro::Task<void> retry(QString id);
    QCoro::Task<void> cancel(QString id);
    QCoro::Task<void> reconcile(QString id, bool wasPrinted);
    // After an action: its success text and the list read again.
    QCoro::Task<void> finishAction(std::optional<Json> done, QString success);
    QCoro::Task<void> preview(QString id);
    void updateActions();

    Json m_jobs = Json::array();
    QString m_previewFor;
    bool m_following = false;
    bool m_changedAgain = false;
    std::chrono::steady_clock::time_point m_lastFollow{};
    QBoxLayout *m_row = nullptr;
    QFrame *m_previewCard = nullptr;
    QTableWidget *m_table = nullptr;
    QLabel *m_empty = nullptr;
    QPushButton *m_refresh = nullptr, *m_retry = nullptr, *m_cancel = nullptr;
    QPushButton *m_printed = nullptr, *m_notPrinted = nullptr;
    ConfirmStrip *m_confirm = nullptr;
    ActionFeedback *m_feedback = nullptr;
    QLabel *m_previewTitle = nullptr;
    PreviewImage *m_preview = nullptr;
    QLabel *m_errorDetail = nullptr; // the selected job's error, whole
};

} // namespace qiro::agent::ui
