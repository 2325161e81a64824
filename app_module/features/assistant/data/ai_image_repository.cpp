#include "features/assistant/data/ai_image_repository.h"

#include "common/json/lenient.h"
#include "core/networking/api_client.h"
#include "shared/utils/url_utils.h"

#include <stdexcept>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::assistant {

using Json = common::json::Json;

namespace {

[[noreturn]] void notText(std::string_view key, std::string_view) {
    throw std::runtime_error("not a text: " + std::string(key));
}

} // namespace

AiImageTemplate AiImageTemplate::fromJson(const Json &j) {
    if (!j.is_object()) throw std::runtime_error("template is not an object");
    AiImageTemplate t;
    if (!lenient::present(j, "id")) throw std::runtime_error("template without id");
    t.id = lenient::textOr(j, "id", {}, notText);
    if (lenient::present(j, "vendor_id")) t.vendorId = lenient::textOr(j, "vendor_id", {}, notText);
    t.title = lenient::textOr(j, "title", {}, notText);
    t.category = lenient::textOr(j, "category", QStringLiteral("general"), notText);
    const QString raw = lenient::textOr(j, "image_url", {}, notText);
    t.imageUrl = UrlUtils::getFullUrl(raw);
    t.thumbnailUrl = UrlUtils::getFullUrl(lenient::textOr(j, "thumbnail_url", raw, notText));
    t.aspectRatio = lenient::textOr(j, "aspect_ratio", QStringLiteral("1:1"), notText);
    if (lenient::present(j, "prompt_hint")) t.promptHint = lenient::textOr(j, "prompt_hint", {}, notText);
    if (lenient::present(j, "is_system")) t.isSystem = j["is_system"].get<bool>();
    if (lenient::present(j, "is_active")) t.isActive = j["is_active"].get<bool>();
    // Counts are JSON integers: 2.5 is as wrong as "2".
    for (auto [key, field] : {std::pair{"usage_count", &t.usageCount}, std::pair{"sort_order", &t.sortOrder}}) {
        if (!lenient::present(j, key)) continue;
        if (!j[key].is_number_integer()) throw std::runtime_error(std::string("not an integer: ") + key);
        *field = j[key].get<int>();
    }
    return t;
}

Json AiImageTemplate::toJson() const {
    const auto optional = [](const std::optional<QString> &v) { return v ? Json(v->toStdString()) : Json(nullptr); };
    return Json::object({{"id", id.toStdString()},
                         {"vendor_id", optional(vendorId)},
                         {"title", title.toStdString()},
                         {"category", category.toStdString()},
                         {"image_url", imageUrl.toStdString()},
                         {"thumbnail_url", thumbnailUrl.toStdString()},
                         {"aspect_ratio", aspectRatio.toStdString()},
                         {"prompt_hint", optional(promptHint)},
                         {"is_system", isSystem},
                         {"is_active", isActive},
                         {"usage_count", usageCount},
                         {"sort_order", sortOrder}});
}

const QList<AiTemplateCategoryDef> &aiTemplateCategories() {
    static const QList<AiTemplateCategoryDef> categories = {
        {QStringLiteral("all"), QStringLiteral("همه")},
        {QStringLiteral("plates"), QStringLiteral("بشقاب و اصلی")},
        {QStringLiteral("boards"), QStringLiteral("تخته و برگر")},
        {QStringLiteral("bowls"), QStringLiteral("کاسه و سالاد")},
        {QStringLiteral("cold_drinks"), QStringLiteral("نوشیدنی سرد")},
        {QStringLiteral("hot_drinks"), QStringLiteral("قهوه و گرم")},
        {QStringLiteral("desserts"), QStringLiteral("بستنی و دسر")},
    };
    return categories;
}

Json AiImageCustomizationOptions::toJson() const {
    Json j = Json::object({{"preserve_plate", preservePlate}, {"add_steam", addSteam}});
    if (lightingMood && !lightingMood->isEmpty()) j["lighting_mood"] = lightingMood->toStdString();
    if (customNotes && !customNotes->isEmpty()) j["custom_notes"] = customNotes->toStdString();
    return j;
}

AiImageGenerationResult AiImageGenerationResult::fromJson(const Json &j) {
    if (!j.is_object()) throw std::runtime_error("generation answer is not an object");
    for (const char *key : {"relative_path", "food_id", "template_id", "model_used"})
        (void)lenient::textOr(j, key, {}, notText);
    if (lenient::present(j, "success") && !j["success"].is_boolean())
        throw std::runtime_error("success is not a boolean");
    return {UrlUtils::getFullUrl(lenient::textOr(j, "image_url", {}, notText)),
            lenient::textOr(j, "staged_id", {}, notText)};
}

QCoro::Task<QList<AiImageTemplate>> AiImageRepository::getTemplates() {
    const QString path = QStringLiteral("/v1/vendor/ai/image-templates");
    const auto answer = co_await api_.get(path);
    QList<AiImageTemplate> out;
    if (answer.data.is_array())
        for (const auto &t : answer.data)
            out << AiImageTemplate::fromJson(t);
    co_return out;
}

QCoro::Task<AiImageTemplate> AiImageRepository::createCustomTemplate(QString aspectRatio, QString category,
                                                                     QString fileName,
                                                                     std::optional<QByteArray> imageBytes,
                                                                     QString promptHint, QString title) {
    const QString path = QStringLiteral("/v1/vendor/ai/image-templates");
    if (imageBytes) {
        // One form: the picture as the "image" part and the template's texts (60 s for the whole upload).
        QMap<QString, QString> fields;
        fields.insert(QStringLiteral("title"), title);
        fields.insert(QStringLiteral("category"), category);
        fields.insert(QStringLiteral("aspect_ratio"), aspectRatio);
        if (!promptHint.isEmpty()) fields.insert(QStringLiteral("prompt_hint"), promptHint);
        const QByteArray bytes = *imageBytes;
        const QString part = QStringLiteral("image");
        const auto answer = co_await api_.postMultipart(path, bytes, part, fileName, fields);
        co_return AiImageTemplate::fromJson(answer.data);
    }
    Json body = Json::object({{"title", title.toStdString()},
                              {"image_url", nullptr},
                              {"category", category.toStdString()},
                              {"aspect_ratio", aspectRatio.toStdString()}});
    if (!promptHint.isEmpty()) body["prompt_hint"] = promptHint.toStdString();
    const auto answer = co_await api_.post(path, body);
    co_return AiImageTemplate::fromJson(answer.data);
}

QCoro::Task<void> AiImageRepository::deleteCustomTemplate(QString id) {
    const QString path = QStringLiteral("/v1/vendor/ai/image-templates/") + id;
    co_await api_.del(path);
}

Json AiImageRepository::generateBody(const QString &foodId, const AiImageCustomizationOptions &options,
                                     const std::optional<QString> &sourceStagedId,
                                     const std::optional<QString> &sourceImageUrl, const QString &templateId) {
    Json body = Json::object({{"food_id", foodId.toStdString()}, {"template_id", templateId.toStdString()}});
    if (sourceImageUrl && !sourceImageUrl->isEmpty()) body["source_image_url"] = sourceImageUrl->toStdString();
    if (sourceStagedId && !sourceStagedId->isEmpty()) body["source_image_staged_id"] = sourceStagedId->toStdString();
    body["options"] = options.toJson();
    return body;
}

QCoro::Task<AiImageGenerationResult> AiImageRepository::generateEnhancedImage(QString foodId,
                                                                              AiImageCustomizationOptions options,
                                                                              std::optional<QString> sourceStagedId,
                                                                              std::optional<QString> sourceImageUrl,
                                                                              QString templateId) {
    const QString path = QStringLiteral("/v1/vendor/ai/images/generate");
    const Json body = generateBody(foodId, options, sourceStagedId, sourceImageUrl, templateId);
    const std::optional<std::chrono::milliseconds> limit = std::chrono::milliseconds(120000);
    const auto answer = co_await api_.post(path, body, true, limit);
    co_return AiImageGenerationResult::fromJson(answer.data);
}

} // namespace qiro::app::assistant
