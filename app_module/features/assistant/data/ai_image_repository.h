#pragma once

// Food photo enhancement on the cloud: the background templates (the
// system's and the vendor's own) and the generation of a new picture.

#include "common/json/json.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace qiro::app {
class ApiClient;
}

namespace qiro::app::assistant {

struct AiImageTemplate {
    QString id;
    std::optional<QString> vendorId;
    QString title;
    QString category = QStringLiteral("general");
    QString imageUrl;
    QString thumbnailUrl;
    QString aspectRatio = QStringLiteral("1:1");
    std::optional<QString> promptHint;
    bool isSystem = false;
    bool isActive = true;
    int usageCount = 0;
    int sortOrder = 0;

    // Throws std::runtime_error when a present value has the wrong type.
    static AiImageTemplate fromJson(const common::json::Json &j);
    // All twelve keys in the cloud's order, the addresses as resolved, null for an absent text.
    common::json::Json toJson() const;
};

struct AiTemplateCategoryDef {
    QString key;
    QString label;
};
// The seven categories in their order; "all" only filters.
const QList<AiTemplateCategoryDef> &aiTemplateCategories();

struct AiImageCustomizationOptions {
    bool preservePlate = true;
    bool addSteam = false;
    std::optional<QString> lightingMood;
    std::optional<QString> customNotes;
    common::json::Json toJson() const;
};

struct AiImageGenerationResult {
    QString imageUrl;
    QString stagedId;
    static AiImageGenerationResult fromJson(const common::json::Json &j);
};

enum class AiImageEnhancementAction { replaceMain, addToGallery };

struct AiImageEnhancementOutcome {
    QString imageUrl;
    QString stagedId;
    AiImageEnhancementAction action = AiImageEnhancementAction::replaceMain;
};

class AiImageRepository {
public:
    explicit AiImageRepository(ApiClient &api) : api_(api) {}

    QCoro::Task<QList<AiImageTemplate>> getTemplates();
    QCoro::Task<AiImageTemplate> createCustomTemplate(QString aspectRatio, QString category, QString fileName,
                                                      std::optional<QByteArray> imageBytes, QString promptHint,
                                                      QString title);
    QCoro::Task<void> deleteCustomTemplate(QString id);
    QCoro::Task<AiImageGenerationResult> generateEnhancedImage(QString foodId, AiImageCustomizationOptions options,
                                                               std::optional<QString> sourceStagedId,
                                                               std::optional<QString> sourceImageUrl,
                                                               QString templateId);

    static common::json::Json generateBody(const QString &foodId, const AiImageCustomizationOptions &options,
                                           const std::optional<QString> &sourceStagedId,
                                           const std::optional<QString> &sourceImageUrl, const QString &templateId);

private:
    ApiClient &api_;
};

} // namespace qiro::app::assistant
