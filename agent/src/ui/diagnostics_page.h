/*
 * Declares a page whose reading and exporting run as QCoro coroutines, so control can return to
 * the event loop while a result is awaited. The widgets fall into two groups: the summary labels
 * with their own refresh button and feedback, and the path field, folder tree, confirm strip and
 * second feedback that serve the export.
 */
#pragma once

#include "ui/agent_page.h"

class QFileSystemModel;
class QTreeView;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qiro::agent::ui {

class ActionFeedback;
class ConfirmStrip;

// Facts about the installation and the export of the diagnostics bundle to a
// file the user chooses.
class DiagnosticsPage : public AgentPage {
    Q_OBJECT
public:
    DiagnosticsPage(CommandRegistry &registry, AgentStatusModel &model, QWidget *parent = nullptr);
    void activate() override;

private:
    QCoro::Task<void> reload();
    // The path comes by value: the coroutine keeps its own copy, where a reference could dangle
    // once the caller returns.
    QCoro::Task<void> exportBundle(QString path);
    QCoro::Task<void> exportToLogFolder();
    void requestExport();
    void toggleChooser();

    QLabel *m_version = nullptr, *m_os = nullptr, *m_deviceId = nullptr, *m_installationId = nullptr;
    QLabel *m_dbPath = nullptr, *m_dbSize = nullptr, *m_jobsStored = nullptr, *m_logDir = nullptr;
    QLabel *m_uptime = nullptr;
    QPushButton *m_refresh = nullptr;
    ActionFeedback *m_summaryFeedback = nullptr;

    QLineEdit *m_path = nullptr;
    QPushButton *m_choose = nullptr;
    QPushButton *m_export = nullptr;
    QPushButton *m_exportToLogs = nullptr;
    QWidget *m_chooser = nullptr;
    QTreeView *m_folderTree = nullptr;
    QFileSystemModel *m_folders = nullptr;
    ConfirmStrip *m_confirm = nullptr;
    ActionFeedback *m_feedback = nullptr;
};

} // namespace qiro::agent::ui
