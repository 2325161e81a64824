#pragma once

// The assistant chat's values: messages, the answer stream's events, the
// actions the assistant ran and how each is shown.

#include "common/json/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace qiro::app::assistant {

using Json = common::json::Json;

struct AiPendingClarification {
    std::optional<QString> callId;
    std::optional<QString> field;
    std::optional<QString> message;
    static AiPendingClarification fromJson(const Json &j);
};

class AiExecutedAction {
public:
    QString tool;
    QString status = QStringLiteral("unknown");
    std::optional<Json> data;   // an object
    std::optional<Json> errors; // an object

    static AiExecutedAction fromJson(const Json &j);

    bool isVisibleToUser() const;
    QStringList presentationModes() const;
    bool hasCarouselMode() const { return presentationModes().contains(QStringLiteral("carousel")); }
    bool hasHighlightMode() const { return presentationModes().contains(QStringLiteral("highlight")); }
    bool hasMetricsMode() const { return presentationModes().contains(QStringLiteral("metrics")); }
    bool hasInventorySummaryMode() const;
    bool hasPopularItemsMode() const;
    bool hasAnalyticsSummaryMode() const;
    bool isNoneMode() const;
    Json foods() const;
    std::optional<Json> highlight() const { return objectAt("highlight"); }
    QList<Json> metrics() const { return objectsAt("metrics"); }
    QList<Json> popularItems() const { return objectsAt("popular_items"); }
    std::optional<Json> chart() const { return objectAt("chart"); }
    std::optional<QString> chartType() const;
    bool hasValidChart() const;
    Json changes() const { return objectAt("changes").value_or(Json::object()); }
    std::optional<Json> peakSalesDay() const { return objectAt("peak_sales_day"); }
    bool isSuccess() const { return status == u"success"; }
    bool isPermissionDenied() const { return status == u"permission_denied"; }
    bool isValidationError() const { return status == u"validation_error"; }
    bool isDependencyFailed() const { return status == u"dependency_failed"; }
    QString displayName() const;

    // The data's value under `key`, or null.
    Json value(const char *key) const;

private:
    std::optional<Json> objectAt(const char *key) const;
    QList<Json> objectsAt(const char *key) const;
};

struct AiSseDelta {
    QString text;
};
struct AiSseDone {
    QString conversationId;
    QString replyText;
    QList<AiExecutedAction> executedActions;
    QStringList followUpSuggestions;
    QList<AiPendingClarification> pendingClarifications;
    static AiSseDone fromJson(const Json &j);
};
struct AiSseError {
    QString message;
    std::optional<QString> code;
};
using AiSseEvent = std::variant<AiSseDelta, AiSseDone, AiSseError>;

inline const QString kAiGenericFailure =
    QStringLiteral("متأسفانه در پردازش درخواست خطایی رخ داد. لطفاً مجدداً تلاش نمایید.");
inline const QString kAiServerFailure = QStringLiteral("خطا در پردازش هوش مصنوعی.");

struct AiChatMessage {
    QString id;
    QString role; // "user" or "assistant"
    QString content;
    QList<AiExecutedAction> executedActions;
    QStringList followUpSuggestions;
    QList<AiPendingClarification> pendingClarifications;
    QDateTime createdAt;
    bool isOptimistic = false;
    bool isStreaming = false;
    bool isError = false;

    static AiChatMessage user(const QString &text);
    static AiChatMessage streaming(const QString &id);
    static AiChatMessage error(const QString &text);
    static QString newId();

    bool isUser() const { return role == u"user"; }
    QList<AiExecutedAction> visibleExecutedActions() const;
    AiChatMessage copyWith(std::optional<QString> content, std::optional<bool> optimistic = std::nullopt,
                           std::optional<bool> streaming = std::nullopt) const;
};

} // namespace qiro::app::assistant
