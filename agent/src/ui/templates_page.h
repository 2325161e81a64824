#pragma once

#include "ui/agent_page.h"

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace qiro::agent::ui {

class ActionFeedback;
class ConfirmStrip;
class PreviewImage;

// Receipt templates: start from a preset or a saved template, edit its JSON
// with a live picture, save it and make it the default of its kind.
class TemplatesPage : public AgentPage {
    Q_OBJECT
public:
    TemplatesPage(CommandRegistry &registry, AgentStatusModel &model, QWidget *parent = nullptr);
    void activate() override;
    QString editingId() const { return m_editingId; }
    int previewsRendered() const { return m_previewsRendered; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    static constexpr int kSideBySideWidth = 1000;
    static constexpr int kListWidth = 230;
    static constexpr int kStackedListHeight = 220;
    static constexpr int kPreviewCardWidth = 330;

    QCoro::Task<void> reload(QString selectId = {});
    QCoro::Task<void> renderPreview();
    QCoro::Task<void> save(bool makeDefault);
    QCoro::Task<void> remove(QString id, QString name);
    void showEntry(int row);
    std::optional<Json> parsedEditor(QString *error) const;

    Json m_presets = Json::array();
    Json m_custom = Json::array();
    QString m_editingId;
    quint64 m_previewSeq = 0;
    int m_previewsRendered = 0;

    QBoxLayout *m_row = nullptr;
    QWidget *m_previewCard = nullptr;
    QListWidget *m_list = nullptr;
    QLineEdit *m_name = nullptr;
    QComboBox *m_kind = nullptr;
    QCheckBox *m_default = nullptr;
    QPlainTextEdit *m_editor = nullptr;
    QLabel *m_jsonError = nullptr;
    QPushButton *m_save = nullptr, *m_setDefault = nullptr, *m_delete = nullptr;
    ActionFeedback *m_feedback = nullptr;
    ConfirmStrip *m_confirm = nullptr;
    PreviewImage *m_preview = nullptr;
    QTimer *m_debounce = nullptr;
};

} // namespace qiro::agent::ui
