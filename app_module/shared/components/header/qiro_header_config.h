#pragma once

#include <QHash>
#include <QObject>
#include <QSizeF>
#include <QString>

#include <optional>

#include "core/state/value_state.h"

namespace qiro::app {

// Maps one to one onto AppPageHeaderLeadingType when a header is built.
enum class QiroHeaderLeadingType { automatic, menu, back, none, custom };
enum class QiroHeaderTabAlignment { right, left, center };

// What one page header shows: title, leading control, the two trailing
// buttons and its heights. Compared by value.
struct QiroHeaderConfig {
    QString title;
    QiroHeaderLeadingType leadingType = QiroHeaderLeadingType::none;
    bool showThemeToggle = false;
    bool showSettingsAction = true;
    double toolbarHeight = 44;
    QiroHeaderTabAlignment tabAlignment = QiroHeaderTabAlignment::right;
    std::optional<double> expandedHeight;
    std::optional<QString> sectionKey;

    friend bool operator==(const QiroHeaderConfig &, const QiroHeaderConfig &) = default;
};

size_t qHash(const QiroHeaderConfig &config, size_t seed = 0);

// The built-in header of every top-level page, keyed by route path.
class QiroHeaderRegistry {
public:
    QiroHeaderRegistry() = delete;
    // Only the path part of `location` counts (query and fragment ignored).
    static QiroHeaderConfig getDefaultConfigForPath(const QString &location);
    static double getHeightForPath(const QString &location);
    // "/orders", "/catalog", "/dashboard" and "/locations", exactly.
    static bool isHubPath(const QString &path);
    // The path part of a route location.
    static QString pathOf(const QString &location);
};

// A measured header size; nothing sets it yet, it is kept for the shell.
using QiroHeaderMeasuredSize = QSizeF;
class QiroHeaderMeasuredHeightNotifier : public ValueState<std::optional<QiroHeaderMeasuredSize>> {
public:
    using ValueState::ValueState;
};

// Follows the current route and publishes its header config. The router
// and the shell write it; it lives as long as the app.
class QiroHeaderCoordinator : public StateBase {
    Q_OBJECT
public:
    explicit QiroHeaderCoordinator(QObject *parent = nullptr);

    static QiroHeaderConfig initialConfig();

    const QiroHeaderConfig &value() const { return state_; }
    std::optional<QString> currentRoutePath() const { return path_; }
    void setRoutePath(const QString &location);
    // Publishes every call, also for the same path.
    int publishCount() const { return publishes_; }

private:
    QiroHeaderConfig state_;
    std::optional<QString> path_;
    QHash<QString, QiroHeaderConfig> overrides_;
    int publishes_ = 0;
};

} // namespace qiro::app
