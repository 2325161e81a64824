#pragma once

// Enhancing a food's photo: the template picker (the system's and the
// vendor's own, by category), the prompt options, the cooking animation while
// the cloud works, the before-and-after comparison and the answer the food
// form takes back (replace the main picture or add to the gallery).

#include "features/assistant/data/ai_image_repository.h"

#include <QAbstractButton>
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QVariantAnimation;

namespace qiro::common {
class Clock;
class Timer;
} // namespace qiro::common

namespace qiro::app {
class AppButton;
class AppSelectableChip;
class InteractionTracker;
class QiroBottomSheet;
} // namespace qiro::app

namespace qiro::app::assistant {

// The template list for the app's life: loaded once, on first use.
class AiImageTemplates : public QObject {
    Q_OBJECT
public:
    explicit AiImageTemplates(AiImageRepository &repo, QObject *parent = nullptr);
    ~AiImageTemplates() override;
    void ensureLoaded();
    bool isLoading() const { return loading_; }
    // The load failed: the list stays empty and a template added later is not put into it.
    bool hasFailed() const { return failed_; }
    const QList<AiImageTemplate> &templates() const { return list_; }
    QCoro::Task<AiImageTemplate> addCustomTemplate(QString aspectRatio, QString category, QString fileName,
                                                   std::optional<QByteArray> imageBytes, QString promptHint,
                                                   QString title);
    QCoro::Task<void> deleteTemplate(QString id);
    AiImageRepository &repository() const { return repo_; }

signals:
    void changed();

private:
    QCoro::Task<void> load();
    AiImageRepository &repo_;
    QList<AiImageTemplate> list_;
    bool loading_ = false;
    bool failed_ = false;
    bool started_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A chef at the stove, six frames drawn here, changing every 850 ms.
class AiCookingLoader : public QWidget {
    Q_OBJECT
public:
    AiCookingLoader(const QString &message, common::Clock &clock, QWidget *parent = nullptr);
    ~AiCookingLoader() override;
    int frameIndex() const { return frame_; }
    static QImage chefFrame(int index, int size, bool dark);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString message_;
    common::Clock &clock_;
    std::unique_ptr<common::Timer> frames_;
    std::unique_ptr<common::Timer> dots_;
    // Redraws the pulse, the stars and a frame's cross-fade.
    std::unique_ptr<common::Timer> motion_;
    std::chrono::steady_clock::time_point started_, frameChangedAt_;
    int frame_ = 0;
    int previousFrame_ = 0;
    int dotCount_ = 1;
    QList<QImage> cache_[2];
};

// The source and the generated picture split by a handle the user drags.
class AiBeforeAfterSlider : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLabelFadeMs = 150;

    AiBeforeAfterSlider(QImage before, QUrl after, common::Clock &clock, QWidget *parent = nullptr);
    ~AiBeforeAfterSlider() override;
    qreal position() const { return position_; }
    void setPosition(qreal p);
    bool hasAfter() const { return !after_.isNull(); }
    // The generated picture is still on its way (a spinner turns over its side).
    bool isLoadingAfter() const { return loading_; }
    bool afterFailed() const { return afterFailed_; }
    // How much each corner label shows now (0 hidden .. 1 shown); they fade over kLabelFadeMs.
    qreal aiLabelOpacity() const { return aiLabel_; }
    qreal sourceLabelOpacity() const { return sourceLabel_; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;

private:
    void tick();
    void animate();
    QImage before_;
    QImage after_;
    bool afterFailed_ = false;
    bool loading_ = false;
    bool hasUrl_ = false;
    // The generated picture covers most of the box at first.
    qreal position_ = 0.88;
    qreal aiLabel_ = 1;
    qreal sourceLabel_ = 0;
    common::Clock &clock_;
    std::unique_ptr<common::Timer> frames_;
    std::chrono::steady_clock::time_point started_, lastTick_;
};

struct FoodAiEnhanceRequest {
    QString foodId;
    QString foodName;
    std::optional<QByteArray> sourceImageBytes;
    std::optional<QString> sourceStagedUploadId;
    std::optional<QString> sourceImageUrl;
};

struct FoodAiEnhanceDeps {
    AiImageTemplates &templates;
    common::Clock &clock;
    InteractionTracker *tracker = nullptr;
};

class FoodAiEnhanceSheet : public QWidget {
    Q_OBJECT
public:
    FoodAiEnhanceSheet(FoodAiEnhanceDeps deps, FoodAiEnhanceRequest request, QWidget *parent = nullptr);
    ~FoodAiEnhanceSheet() override;

    static QCoro::Task<std::optional<AiImageEnhancementOutcome>> show(QWidget *context, FoodAiEnhanceDeps deps,
                                                                      FoodAiEnhanceRequest request);

    const std::optional<QString> &selectedTemplateId() const { return selected_; }
    void selectTemplate(const QString &id);
    void setCategory(const QString &key);
    void setTab(int tab);
    AiImageCustomizationOptions &options() { return options_; }
    bool isGenerating() const { return generating_; }
    const std::optional<AiImageGenerationResult> &result() const { return result_; }
    // The sheet's footer bar: the generate button, or the actions on a result.
    QWidget *footer() const { return footer_; }
    void generate();
    void accept(AiImageEnhancementAction action);
    void reject();
    // Reads the answer the sheet closed with.
    static std::optional<AiImageEnhancementOutcome> outcomeOf(const std::optional<QVariant> &closedWith);

signals:
    void outcomeChosen(const qiro::app::assistant::AiImageEnhancementOutcome &outcome);

private:
    void rebuild();
    void rebuildFooter();
    QList<AiImageTemplate> listed(bool system) const;
    QCoro::Task<void> runGeneration();
    QCoro::Task<void> addCustom();

    FoodAiEnhanceDeps deps_;
    FoodAiEnhanceRequest request_;
    std::optional<QString> selected_;
    std::optional<QString> shownSelected_; // the card last drawn as chosen; none before the first cards
    QString category_ = QStringLiteral("all");
    int tab_ = 0;
    AiImageCustomizationOptions options_;
    bool generating_ = false;
    bool showNotes_ = false;
    std::optional<AiImageGenerationResult> result_;
    QImage source_;
    QWidget *content_ = nullptr;
    QPointer<QWidget> footer_; // the generate button, or the result's actions
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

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

Q_DECLARE_METATYPE(qiro::app::assistant::AiImageEnhancementOutcome)
Q_DECLARE_METATYPE(qiro::app::assistant::AiImageTemplate)
