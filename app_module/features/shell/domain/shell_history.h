#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace qiro::app {

// What the shell remembers of where the user has been, and the rules that
// turn it into the highlighted hub and the target of a back step. Pure
// logic: the shell feeds it every change of location and acts on its answers.
class ShellHistory {
public:
    static constexpr int kMaxEntries = 50;

    // What one back step does.
    struct BackStep {
        enum class Kind {
            exitPrompt,   // on the dashboard: ask whether to leave the app
            dashboardHub, // on another hub: move to the dashboard hub
            popToHub,     // narrow window: slide the page out onto this hub
            go,           // go to the target path
        };
        Kind kind = Kind::go;
        QString target;
        int hubIndex = 2;
    };

    // The first location the shell sees (a deep link shows its page at once).
    void start(const QString &path);
    // A new location: settings origin, highlighted hub and history. Returns
    // true when the path differs from the previous one.
    bool follow(const QString &path, const QString &fromParam, bool transitionRunning);
    // The hub to highlight for a path: on settings routes the hub the user
    // came from (2 when none), elsewhere the path's own hub, if any.
    std::optional<int> selectedIndex(const QString &path, const QString &fromParam) const;
    // Decides one back step; `wide` is the window at least 900 wide. Takes
    // entries off the history and clears the settings origin as it goes.
    BackStep back(const QString &path, const QString &fromParam, const std::optional<QString> &fallbackPath, bool wide);
    // The next change of location is not recorded (set by a back step).
    void suppressNextPush() { suppressNextHistoryPush_ = true; }
    void clear() { history_.clear(); }

    const QStringList &entries() const { return history_; }
    const std::optional<QString> &settingsOrigin() const { return settingsOrigin_; }
    const std::optional<QString> &lastPath() const { return lastPath_; }
    int currentIndex() const { return currentIndex_; }
    int hubPageIndex() const { return hubPageIndex_; }
    void setIndexes(int current, int hubPage) {
        currentIndex_ = current;
        hubPageIndex_ = hubPage;
    }
    void setCurrentIndex(int current) { currentIndex_ = current; }

private:
    void record(const QString &path);

    QStringList history_;
    std::optional<QString> settingsOrigin_;
    std::optional<QString> lastPath_;
    bool suppressNextHistoryPush_ = false;
    int currentIndex_ = 2;
    int hubPageIndex_ = 2;
};

} // namespace qiro::app
