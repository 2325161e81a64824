#pragma once

// A guided tutorial as its file describes it: the page it starts on, how it
// starts, and its steps (the control each one highlights and its text).
// Reading takes the camelCase key first, then the snake_case one; writing
// uses snake_case.

#include "common/json/json.h"

#include <QDebug>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace qiro::app::tutorial {

using Json = common::json::Json;

class TutorialReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TriggerType { pageView, elementPress, programmatic };
enum class TooltipPosition { above, below, leading, trailing, autoPlace };
enum class StepActionType { none, navigate, pressElement };

// Each value as it prints: its type, a dot and its name ("TriggerType.pageView",
// "TooltipPosition.auto").
QString textOf(TriggerType type);
QString textOf(TooltipPosition position);
QString textOf(StepActionType type);
QDebug operator<<(QDebug debug, TriggerType type);
QDebug operator<<(QDebug debug, TooltipPosition position);
QDebug operator<<(QDebug debug, StepActionType type);

struct TutorialTrigger {
    TriggerType type = TriggerType::pageView;
    std::optional<QString> elementKey;
    static TutorialTrigger fromJson(const Json &j);
    Json toJson() const;
};

struct TutorialStepAction {
    StepActionType type = StepActionType::none;
    std::optional<QString> routePath;
    std::optional<QString> elementKey;
    static TutorialStepAction fromJson(const Json &j);
    Json toJson() const;
};

struct TutorialStep {
    QString stepId;
    QString targetKey;
    QString title;
    QString message;
    std::optional<QString> requiredPermission;
    TooltipPosition tooltipPosition = TooltipPosition::autoPlace;
    double highlightPadding = 8.0;
    int order = 0;
    std::optional<bool> showPreviousButton;
    std::optional<TutorialStepAction> action;
    // Throws TutorialReadError when a previous-button key holds no boolean.
    static TutorialStep fromJson(const Json &j);
    Json toJson() const;
};

struct TutorialConfig {
    QString id;
    QString routePattern;
    TutorialTrigger trigger;
    QList<TutorialStep> steps;
    bool showPreviousButton = false;
    static TutorialConfig fromJson(const Json &j);
    Json toJson() const;
};

// Reads the tutorial files among the app's assets. A file that cannot be
// read is left out; nothing here fails.
class TutorialConfigLoader {
public:
    static const QStringList &builtInPaths();
    // The asset's text, or none; the default reads the app's resources.
    using AssetReader = std::function<std::optional<QByteArray>(const QString &path)>;
    // The listed asset paths, or none when the list cannot be read.
    using Manifest = std::function<std::optional<QStringList>()>;

    TutorialConfigLoader();
    TutorialConfigLoader(AssetReader reader, Manifest manifest);

    QList<TutorialConfig> loadAllConfigs() const;
    std::optional<TutorialConfig> loadConfigFromAsset(const QString &path) const;

private:
    AssetReader reader_;
    Manifest manifest_;
};

} // namespace qiro::app::tutorial
