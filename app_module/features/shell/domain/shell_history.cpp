#include "features/shell/domain/shell_history.h"

#include "core/ui_presentation/route_paths.h"
#include "features/shell/domain/shell_hubs.h"

namespace qiro::app {

namespace {

const QString kDashboard = QStringLiteral("/dashboard");

bool isSettings(const QString &path) { return RoutePaths::isSettingsRoute(path); }

} // namespace

void ShellHistory::start(const QString &path) {
    lastPath_ = path;
    if (RoutePaths::isHubPath(path)) hubPageIndex_ = RoutePaths::hubIndexForPath(path).value_or(2);
    if (const auto selected = selectedIndex(path, QString())) currentIndex_ = *selected;
}

std::optional<int> ShellHistory::selectedIndex(const QString &path, const QString &fromParam) const {
    if (isSettings(path)) {
        QString origin = kDashboard;
        if (settingsOrigin_) {
            origin = *settingsOrigin_;
        } else if (!fromParam.isEmpty()) {
            origin = fromParam;
        }
        return ShellHubs::indexForPath(origin).value_or(2);
    }
    return ShellHubs::indexForPath(path);
}

bool ShellHistory::follow(const QString &path, const QString &fromParam, bool transitionRunning) {
    if (isSettings(path)) {
        if (!settingsOrigin_) {
            std::optional<QString> origin;
            if (!fromParam.isEmpty() && !isSettings(fromParam)) origin = fromParam;
            if (!origin && lastPath_ && !isSettings(*lastPath_)) origin = lastPath_;
            if (!origin) {
                for (auto it = history_.crbegin(); it != history_.crend(); ++it) {
                    if (!isSettings(*it)) {
                        origin = *it;
                        break;
                    }
                }
            }
            settingsOrigin_ = origin.value_or(kDashboard);
        }
        if (!transitionRunning) {
            if (const auto hub = ShellHubs::indexForPath(*settingsOrigin_)) hubPageIndex_ = *hub;
        }
    } else {
        settingsOrigin_.reset();
    }
    if (!transitionRunning) {
        if (const auto selected = selectedIndex(path, fromParam)) currentIndex_ = *selected;
        if (const auto hub = RoutePaths::hubIndexForPath(path)) hubPageIndex_ = *hub;
    }
    if (!lastPath_) {
        start(path);
        return false;
    }
    const bool changed = *lastPath_ != path;
    if (changed) record(path);
    lastPath_ = path;
    return changed;
}

void ShellHistory::record(const QString &path) {
    if (suppressNextHistoryPush_) {
        suppressNextHistoryPush_ = false;
        return;
    }
    if (path == kDashboard) {
        history_.clear();
        return;
    }
    const int at = history_.lastIndexOf(path);
    if (at >= 0) {
        history_ = history_.mid(0, at);
        return;
    }
    if (history_.isEmpty() || history_.last() != *lastPath_) {
        history_.append(*lastPath_);
        if (history_.size() > kMaxEntries) history_.removeFirst();
    }
}

ShellHistory::BackStep ShellHistory::back(const QString &path, const QString &fromParam,
                                          const std::optional<QString> &fallbackPath, bool wide) {
    BackStep step;
    if (RoutePaths::isHubPath(path)) {
        step.kind = path == kDashboard ? BackStep::Kind::exitPrompt : BackStep::Kind::dashboardHub;
        step.target = kDashboard;
        return step;
    }
    std::optional<QString> target;
    if (path == QLatin1String("/settings")) {
        if (settingsOrigin_) {
            target = settingsOrigin_;
        } else if (!fromParam.isEmpty() && !isSettings(fromParam)) {
            target = fromParam;
        } else if (fallbackPath) {
            target = fallbackPath;
        } else {
            target = kDashboard;
        }
        settingsOrigin_.reset();
    } else {
        while (!history_.isEmpty()) {
            const QString entry = history_.takeLast();
            if (entry == path) continue;
            if (wide && (entry == QLatin1String("/catalog") || entry == QLatin1String("/locations") ||
                         entry == QLatin1String("/orders")))
                continue;
            target = entry;
            break;
        }
        if (!target) {
            if (isSettings(path)) {
                if (fallbackPath) {
                    target = fallbackPath;
                } else if (settingsOrigin_) {
                    target = settingsOrigin_;
                } else if (fromParam.isEmpty() || fromParam == path || isSettings(fromParam)) {
                    target = QStringLiteral("/settings");
                } else {
                    target = fromParam;
                }
            } else if (fallbackPath) {
                target = fallbackPath;
            } else if (!fromParam.isEmpty() && fromParam != path) {
                target = fromParam;
            } else {
                target = RoutePaths::getParentPath(path, wide);
            }
        }
    }
    if (RoutePaths::isHubPath(*target)) {
        if (!wide) {
            step.kind = BackStep::Kind::popToHub;
            step.target = *target;
            step.hubIndex = RoutePaths::hubIndexForPath(*target).value_or(2);
            return step;
        }
        target = (*target == kDashboard || !fallbackPath) ? kDashboard : *fallbackPath;
    }
    suppressNextHistoryPush_ = true;
    step.kind = BackStep::Kind::go;
    step.target = *target;
    return step;
}

} // namespace qiro::app
