#pragma once

// Enhancing a food's photo: the template picker (the system's and the
// vendor's own, by category), the prompt options, the cooking animation while
// the cloud works, the before-and-after comparison and the answer the food
// form takes back (replace the main picture or add to the gallery).

#include "features/assistant/data/ai_image_repository.h"
#include "features/assistant/presentation/ai_image_templates.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <optional>

namespace qiro::common {
class Clock;
} // namespace qiro::common

namespace qiro::app {
class InteractionTracker;
} // namespace qiro::app

namespace qiro::app::assistant {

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

} // namespace qiro::app::assistant

Q_DECLARE_METATYPE(qiro::app::assistant::AiImageEnhancementOutcome)
