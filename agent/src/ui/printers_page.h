/*
 * Declares a page that keeps the printers as a JSON array and shows them next to an add and edit
 * form, a print preview and a test for a chosen role. The work that has to wait (loading, saving,
 * deleting, probing, printing) is declared as coroutines, so the window's event loop can keep
 * running while one is suspended. The plain methods beside them deal with the page's own state:
 * which printer is selected, which buttons apply, and which rows the form shows.
 */
#pragma once

#include "ui/agent_page.h"

// Forward declarations are enough here because the class holds these widgets by pointer; code that
// calls into them has to include their headers itself.
class QBoxLayout;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace qiro::agent::ui {

class ActionFeedback;
class ConfirmStrip;
class PreviewImage;

// The printers jobs print on: list, add and edit (ESC/POS over TCP, IPP, a
// system queue), delete, probe and a test print with its picture.
class PrintersPage : public AgentPage {
    Q_OBJECT
public:
    PrintersPage(CommandRegistry &registry, AgentStatusModel &model, QWidget *parent = nullptr);
    void activate() override;

    QString selectedPrinterId() const;
    // Hands out a reference to the page's own array, so a caller that needs the list beyond the
    // next change to it must take a copy.
    const Json &printers() const { return m_printers; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    static constexpr int kSideBySideWidth = 900;
    static constexpr int kPreviewCardWidth = 340;

    // The string arguments are taken by value on purpose: a coroutine keeps its own copy in its
    // frame, while a reference could dangle once the caller has returned and the coroutine is
    // still suspended.
    QCoro::Task<void> reload(QString selectId = {});
    QCoro::Task<void> loadProfiles();
    QCoro::Task<void> loadSystemQueues(QString keep = {});
    QCoro::Task<void> save();
    QCoro::Task<void> remove(QString id, QString name);
    QCoro::Task<void> probe(QString id);
    QCoro::Task<void> probeIpp();
    QCoro::Task<void> testPrint(QString id);
    QCoro::Task<void> loadRoles();
    QCoro::Task<void> testPrintForRole();
    QCoro::Task<void> previewPaperSample();

    const Json *printerById(const QString &id) const;
    void updateActions();
    void openForm(const Json *existing);
    void closeForm();
    void showEndpointRows();
    QString currentEndpointType() const;
    bool validateForm();

    // Starts as an empty array rather than null, so printers() can be looped over before anything
    // has been loaded.
    Json m_printers = Json::array();
    Json m_editing; // the configuration being edited, to keep what the form does not show
    bool m_profilesLoaded = false;

    QListWidget *m_list = nullptr;
    QLabel *m_empty = nullptr;
    QPushButton *m_add = nullptr, *m_edit = nullptr, *m_delete = nullptr, *m_probe = nullptr, *m_test = nullptr;
    ActionFeedback *m_feedback = nullptr;
    ConfirmStrip *m_confirm = nullptr;
    QWidget *m_previewCard = nullptr;
    QBoxLayout *m_row = nullptr, *m_actions = nullptr;
    QLabel *m_previewCaption = nullptr;
    PreviewImage *m_preview = nullptr;
    QComboBox *m_role = nullptr;
    QPushButton *m_roleTest = nullptr;
    ActionFeedback *m_roleFeedback = nullptr;

    QWidget *m_form = nullptr;
    QLabel *m_formTitle = nullptr;
    QFormLayout *m_formLayout = nullptr;
    QLineEdit *m_name = nullptr;
    QComboBox *m_type = nullptr;
    QLineEdit *m_host = nullptr;
    QSpinBox *m_port = nullptr;
    QComboBox *m_profile = nullptr;
    QWidget *m_uriRow = nullptr;
    QLineEdit *m_uri = nullptr;
    QPushButton *m_probeIpp = nullptr;
    QWidget *m_queueRow = nullptr;
    QComboBox *m_queue = nullptr;
    QPushButton *m_refreshQueues = nullptr;
    QComboBox *m_paper = nullptr;
    QPushButton *m_paperSample = nullptr;
    PreviewImage *m_paperPreview = nullptr;
    QCheckBox *m_enabled = nullptr;
    QPushButton *m_save = nullptr, *m_cancel = nullptr;
    ActionFeedback *m_formFeedback = nullptr;
};

} // namespace qiro::agent::ui
