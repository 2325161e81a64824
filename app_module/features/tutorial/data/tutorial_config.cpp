/*
 * Turns tutorial JSON into config objects and back, and loads the configs bundled with the app.
 * Reading accepts camelCase and snake_case keys and mostly falls back to defaults on odd values,
 * while writing uses snake_case only. TutorialConfig::fromJson hands its parts to the trigger,
 * step and action readers, and toJson mirrors that nesting. The loader gets its file access
 * through two injected functions, lists the paths, then parses each one separately, so one bad
 * file costs only its own tutorial.
 */
#include "features/tutorial/data/tutorial_config.h"

#include "common/json/lenient.h"

#include <QDirIterator>
#include <QFile>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::tutorial {

namespace {

// Handed to lenient::flag as its error callback. No fromJson here catches the exception, so it
// abandons the whole config, and loadConfigFromAsset turns it into an empty result.
[[noreturn]] void notABoolean(std::string_view, std::string_view) {
    throw TutorialReadError("previous-button setting is not a boolean");
}

// Stays empty when the setting is absent, which a step keeps apart from an explicit false; the
// config as a whole reads absent as false.
std::optional<bool> previousButtonOf(const Json &j) {
    return lenient::flag(j, {"showPreviousButton", "show_previous_button", "allowPrevious", "allow_previous"},
                         notABoolean);
}

} // namespace

// These names feed the debug operators below; the JSON uses separate spellings, written in the
// toJson methods.
QString textOf(TriggerType type) {
    switch (type) {
    case TriggerType::pageView: return QStringLiteral("TriggerType.pageView");
    case TriggerType::elementPress: return QStringLiteral("TriggerType.elementPress");
    case TriggerType::programmatic: return QStringLiteral("TriggerType.programmatic");
    }
    return QStringLiteral("TriggerType.pageView");
}

QString textOf(TooltipPosition position) {
    switch (position) {
    case TooltipPosition::above: return QStringLiteral("TooltipPosition.above");
    case TooltipPosition::below: return QStringLiteral("TooltipPosition.below");
    case TooltipPosition::leading: return QStringLiteral("TooltipPosition.leading");
    case TooltipPosition::trailing: return QStringLiteral("TooltipPosition.trailing");
    case TooltipPosition::autoPlace: break; // "auto" is a keyword here
    }
    return QStringLiteral("TooltipPosition.auto");
}

QString textOf(StepActionType type) {
    switch (type) {
    case StepActionType::none: return QStringLiteral("StepActionType.none");
    case StepActionType::navigate: return QStringLiteral("StepActionType.navigate");
    case StepActionType::pressElement: return QStringLiteral("StepActionType.pressElement");
    }
    return QStringLiteral("StepActionType.none");
}

QDebug operator<<(QDebug debug, TriggerType type) {
    // Restores the stream's settings on return, so noquote does not leak into whatever the caller
    // prints next.
    const QDebugStateSaver saver(debug);
    debug.noquote() << textOf(type);
    return debug;
}
QDebug operator<<(QDebug debug, TooltipPosition position) {
    const QDebugStateSaver saver(debug);
    debug.noquote() << textOf(position);
    return debug;
}
QDebug operator<<(QDebug debug, StepActionType type) {
    const QDebugStateSaver saver(debug);
    debug.noquote() << textOf(type);
    return debug;
}

TutorialTrigger TutorialTrigger::fromJson(const Json &j) {
    TutorialTrigger t;
    // Lowercasing lets "elementPress" match as "elementpress". A type that matches neither branch,
    // or is missing, leaves the trigger's default in place.
    const QString type = lenient::textFormOr(j, "type").toLower();
    if (type == QLatin1String("element_press") || type == QLatin1String("elementpress"))
        t.type = TriggerType::elementPress;
    else if (type == QLatin1String("programmatic"))
        t.type = TriggerType::programmatic;
    t.elementKey = lenient::textForm(j, {"elementKey", "element_key"});
    return t;
}

Json TutorialTrigger::toJson() const {
    Json j = Json::object();
    // Any type other than the first two is written as "page_view", so a new trigger type needs its
    // own case here and in fromJson.
    j["type"] = type == TriggerType::elementPress   ? "element_press"
                : type == TriggerType::programmatic ? "programmatic"
                                                    : "page_view";
    if (elementKey) j["element_key"] = elementKey->toStdString();
    return j;
}

TutorialStepAction TutorialStepAction::fromJson(const Json &j) {
    TutorialStepAction a;
    // As with triggers, an unknown or missing type keeps the default action type, while the route
    // and element keys are read whatever the type is.
    const QString type = lenient::textFormOr(j, "type").toLower();
    if (type == QLatin1String("navigate"))
        a.type = StepActionType::navigate;
    else if (type == QLatin1String("press_element") || type == QLatin1String("presselement"))
        a.type = StepActionType::pressElement;
    a.routePath = lenient::textForm(j, {"routePath", "route_path"});
    a.elementKey = lenient::textForm(j, {"elementKey", "element_key"});
    return a;
}

Json TutorialStepAction::toJson() const {
    Json j = Json::object();
    j["type"] = type == StepActionType::navigate       ? "navigate"
                : type == StepActionType::pressElement ? "press_element"
                                                       : "none";
    if (routePath) j["route_path"] = routePath->toStdString();
    if (elementKey) j["element_key"] = elementKey->toStdString();
    return j;
}

TutorialStep TutorialStep::fromJson(const Json &j) {
    TutorialStep s;
    s.stepId = lenient::textFormOr(j, {"stepId", "step_id"});
    s.targetKey = lenient::textFormOr(j, {"targetKey", "target_key"});
    s.title = lenient::textFormOr(j, "title");
    s.message = lenient::textFormOr(j, "message");
    s.requiredPermission = lenient::textForm(j, {"requiredPermission", "required_permission"});
    // Only the four sides are matched; "auto", a missing value or an unknown word all leave the
    // default position.
    const QString position = lenient::textFormOr(j, {"tooltipPosition", "tooltip_position"}).toLower();
    if (position == QLatin1String("above")) s.tooltipPosition = TooltipPosition::above;
    if (position == QLatin1String("below")) s.tooltipPosition = TooltipPosition::below;
    if (position == QLatin1String("leading")) s.tooltipPosition = TooltipPosition::leading;
    if (position == QLatin1String("trailing")) s.tooltipPosition = TooltipPosition::trailing;
    // Padding must be a JSON number: a numeric string is ignored and the default stays.
    if (const Json *p = lenient::member(j, {"highlightPadding", "highlight_padding"}); p && p->is_number())
        s.highlightPadding = p->get<double>();
    if (const Json *o = lenient::member(j, "order")) {
        if (o->is_number_integer()) {
            s.order = o->get<int>();
        } else {
            // Anything but a JSON integer goes through its text form: text that parses as an int
            // is used, other text gives 0. With no order member at all, the default stays.
            bool ok = false;
            const int parsed = lenient::textFormValue(*o).value_or(QString()).toInt(&ok);
            s.order = ok ? parsed : 0;
        }
    }
    s.showPreviousButton = previousButtonOf(j);
    // The contains check has to come first, because indexing a const JSON object with a missing
    // key is not allowed. An action that is not an object is skipped.
    if (j.contains("action") && j["action"].is_object()) s.action = TutorialStepAction::fromJson(j["action"]);
    return s;
}

Json TutorialStep::toJson() const {
    Json j = Json::object();
    j["step_id"] = stepId.toStdString();
    j["target_key"] = targetKey.toStdString();
    j["title"] = title.toStdString();
    j["message"] = message.toStdString();
    if (requiredPermission) j["required_permission"] = requiredPermission->toStdString();
    // Indexed by the enum's numeric value, so the entries must follow the declaration order of
    // TooltipPosition, and a new position needs an entry here too.
    const char *positions[] = {"above", "below", "leading", "trailing", "auto"};
    j["tooltip_position"] = positions[static_cast<int>(tooltipPosition)];
    j["highlight_padding"] = highlightPadding;
    j["order"] = order;
    // Written only when set, so a step without its own setting still has none after a round trip.
    if (showPreviousButton) j["show_previous_button"] = *showPreviousButton;
    if (action) j["action"] = action->toJson();
    return j;
}

TutorialConfig TutorialConfig::fromJson(const Json &j) {
    TutorialConfig c;
    c.id = lenient::textFormOr(j, "id");
    c.routePattern = lenient::textFormOr(j, {"routePattern", "route_pattern"});
    // A missing or malformed trigger is read as an empty object, which gives a trigger with
    // default values instead of failing the config.
    c.trigger =
        TutorialTrigger::fromJson(j.contains("trigger") && j["trigger"].is_object() ? j["trigger"] : Json::object());
    // Entries that are not objects are dropped. Steps keep the order of the array; their order
    // field is stored but not used for sorting here.
    if (j.contains("steps") && j["steps"].is_array())
        for (const Json &s : j["steps"])
            if (s.is_object()) c.steps << TutorialStep::fromJson(s);
    c.showPreviousButton = previousButtonOf(j).value_or(false);
    return c;
}

Json TutorialConfig::toJson() const {
    Json j = Json::object();
    j["id"] = id.toStdString();
    j["route_pattern"] = routePattern.toStdString();
    j["trigger"] = trigger.toJson();
    Json list = Json::array();
    for (const TutorialStep &s : steps)
        list.push_back(s.toJson());
    j["steps"] = list;
    j["show_previous_button"] = showPreviousButton;
    return j;
}

// The fallback for loadAllConfigs when the manifest yields no tutorial. Paths are relative to the
// resource root that the default reader prepends.
const QStringList &TutorialConfigLoader::builtInPaths() {
    static const QStringList paths{QStringLiteral("assets/tutorials/dashboard_tutorial.json"),
                                   QStringLiteral("assets/tutorials/catalog_hub_tutorial.json"),
                                   QStringLiteral("assets/tutorials/locations_hub_tutorial.json"),
                                   QStringLiteral("assets/tutorials/operations_hub_tutorial.json"),
                                   QStringLiteral("assets/tutorials/employees_tutorial.json")};
    return paths;
}

TutorialConfigLoader::TutorialConfigLoader()
    : TutorialConfigLoader(
          [](const QString &path) -> std::optional<QByteArray> {
              QFile f(QStringLiteral(":/qiro/app/") + path);
              if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
              return f.readAll();
          },
          []() -> std::optional<QStringList> {
              QStringList out;
              QDirIterator it(QStringLiteral(":/qiro/app/assets"), QDirIterator::Subdirectories);
              while (it.hasNext())
                  out << it.next().mid(QStringLiteral(":/qiro/app/").size());
              // Directory iteration promises no order, so sorting keeps the order of the loaded
              // configs stable between runs.
              out.sort();
              return out;
          }) {}

TutorialConfigLoader::TutorialConfigLoader(AssetReader reader, Manifest manifest)
    : reader_(std::move(reader)), manifest_(std::move(manifest)) {}

// Every failure ends in nullopt: an asset that cannot be read, invalid JSON, a root that is not an
// object, or an exception from the reader or the parsing. Callers cannot tell these apart.
std::optional<TutorialConfig> TutorialConfigLoader::loadConfigFromAsset(const QString &path) const {
    try {
        const std::optional<QByteArray> text = reader_(path);
        if (!text) return std::nullopt;
        const Json j = common::json::parseStrict(*text);
        if (!j.is_object()) return std::nullopt;
        return TutorialConfig::fromJson(j);
    } catch (...) {
        return std::nullopt;
    }
}

QList<TutorialConfig> TutorialConfigLoader::loadAllConfigs() const {
    QStringList paths;
    std::optional<QStringList> listed;
    try {
        // An empty manifest function or one that throws counts as no listing, which leads to the
        // built-in paths.
        listed = manifest_ ? manifest_() : std::nullopt;
    } catch (...) {
        listed.reset();
    }
    if (listed) {
        // Keeps JSON files under the tutorials folder, subfolders included, and drops repeats so
        // no tutorial loads twice.
        for (const QString &p : *listed)
            if (p.startsWith(QLatin1String("assets/tutorials/")) && p.endsWith(QLatin1String(".json")) &&
                !paths.contains(p))
                paths << p;
    }
    // Also applies when a listing came back but held no tutorial files.
    if (paths.isEmpty()) paths = builtInPaths();
    QList<TutorialConfig> out;
    // Configs that fail to load are left out without stopping the rest, so the result can be
    // shorter than the path list, or empty.
    for (const QString &p : paths)
        if (std::optional<TutorialConfig> c = loadConfigFromAsset(p)) out << *c;
    return out;
}

} // namespace qiro::app::tutorial
