#pragma once

// Enhancing a food's photo: the template picker (the system's and the
// vendor's own, by category), the prompt options, the cooking animation while
// the cloud works, the before-and-after comparison and the answer the food
// form takes back (replace the main picture or add to the gallery).

#include "features/assistant/data/ai_image_repository.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace qiro::common {
class Clock;
class Timer;
} // namespace qiro::common

namespace qiro::app {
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
    std::unique_ptr<common::Timer> frames_;
    std::unique_ptr<common::Timer> dots_;
    int frame_ = 0;
    int dotCount_ = 1;
    QList<QImage> cache_[2];
};

// The source and the generated picture split by a handle the user drags.
class AiBeforeAfterSlider : public QWidget {
    Q_OBJECT
public:
    AiBeforeAfterSlider(QImage before, QUrl after, QWidget *parent = nullptr);
    qreal position() const { return position_; }
    void setPosition(qreal p);
    bool hasAfter() const { return !after_.isNull(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;

private:
    QImage before_;
    QImage after_;
    bool afterFailed_ = false;
    qreal position_ = 0.5;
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
    void generate();
    void accept(AiImageEnhancementAction action);
    void reject();
    // Reads the answer the sheet closed with.
    static std::optional<AiImageEnhancementOutcome> outcomeOf(const std::optional<QVariant> &closedWith);

signals:
    void outcomeChosen(const qiro::app::assistant::AiImageEnhancementOutcome &outcome);

private:
    void rebuild();
    QList<AiImageTemplate> listed(bool system) const;
    QCoro::Task<void> runGeneration();
    QCoro::Task<void> addCustom();

    FoodAiEnhanceDeps deps_;
    FoodAiEnhanceRequest request_;
    std::optional<QString> selected_;
    QString category_ = QStringLiteral("all");
    int tab_ = 0;
    AiImageCustomizationOptions options_;
    bool generating_ = false;
    bool showNotes_ = false;
    std::optional<AiImageGenerationResult> result_;
    QImage source_;
    QWidget *content_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app::assistant

Q_DECLARE_METATYPE(qiro::app::assistant::AiImageEnhancementOutcome)
