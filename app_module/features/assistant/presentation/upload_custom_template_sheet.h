#pragma once

// Adding the vendor's own photo template.

#include "features/assistant/data/ai_image_repository.h"
#include "features/assistant/presentation/ai_image_templates.h"

#include <QAbstractButton>
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <optional>

class QLineEdit;
class QTextEdit;

namespace qiro::app {
class AppButton;
class AppSelectableChip;
class InteractionTracker;
} // namespace qiro::app

namespace qiro::app::assistant {

struct UploadCustomTemplateDeps {
    AiImageTemplates &templates;
    InteractionTracker *tracker = nullptr;
};

// Adds the vendor's own background: a picked photo with a title, a category,
// an aspect ratio and an optional hint. Answers the created template (already
// first in the list) or none when closed without saving.
class UploadCustomTemplateSheet : public QWidget {
    Q_OBJECT
public:
    explicit UploadCustomTemplateSheet(UploadCustomTemplateDeps deps, QWidget *parent = nullptr);
    ~UploadCustomTemplateSheet() override;

    static QCoro::Task<std::optional<AiImageTemplate>> show(QWidget *context, UploadCustomTemplateDeps deps);
    // The sheet's footer bar: the save button.
    QWidget *footer() const { return footer_; }
    static std::optional<AiImageTemplate> templateOf(const std::optional<QVariant> &closedWith);

    bool isDirty() const;
    bool isSubmitting() const { return submitting_; }
    const QString &category() const { return category_; }
    const QString &aspectRatio() const { return aspectRatio_; }
    bool hasImage() const { return imageBytes_.has_value(); }
    void setCategory(const QString &key);
    void setAspectRatio(const QString &ratio);
    void submit();

private:
    void refresh();
    QCoro::Task<void> pickImage();
    QCoro::Task<void> runSubmit(QString title);

    UploadCustomTemplateDeps deps_;
    QString category_ = QStringLiteral("plates");
    QString aspectRatio_ = QStringLiteral("1:1");
    std::optional<QByteArray> imageBytes_;
    std::optional<QString> imageName_;
    bool submitting_ = false;
    QAbstractButton *imageArea_ = nullptr;
    QLineEdit *title_ = nullptr;
    QTextEdit *hint_ = nullptr;
    QList<AppSelectableChip *> categoryChips_;
    QList<AppSelectableChip *> ratioChips_;
    AppButton *save_ = nullptr;
    QPointer<QWidget> footer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app::assistant
