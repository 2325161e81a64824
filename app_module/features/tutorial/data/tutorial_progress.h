#pragma once

// Which tutorials and steps a user has completed: a set in memory, the
// device's preferences (per user, so it works offline and across restarts)
// and the cloud (so it follows the user to other devices). Step ids and
// tutorial ids share one namespace.

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qiro::app {
class ApiClient;
class SharedPreferences;
} // namespace qiro::app

namespace qiro::app::tutorial {

class TutorialRemoteApi {
public:
    explicit TutorialRemoteApi(ApiClient &api) : api_(api) {}
    // Empty on any failure.
    QCoro::Task<QStringList> fetchCompletedIds();
    QCoro::Task<bool> markCompleted(QString id);
    QCoro::Task<bool> resetTutorial(QString id);

private:
    ApiClient &api_;
};

class TutorialRepository {
public:
    static constexpr const char *kSharedPrefix = "qiro.tutorial.completed.";
    using CurrentUser = std::function<std::optional<QString>()>;

    TutorialRepository(TutorialRemoteApi &remote, SharedPreferences &prefs, CurrentUser currentUser);

    bool isCompleted(const QString &id);
    QCoro::Task<void> markCompleted(QString id);
    QCoro::Task<void> initialize(std::optional<QString> userId = std::nullopt);
    void clearSession() { completed_.clear(); }
    // Forgets the id here (the current user's key) and asks the cloud to
    // forget it, without waiting for the cloud.
    QCoro::Task<void> reset(QString id);
    QCoro::Task<void> resetMultiple(QStringList ids);

    QString prefix(const std::optional<QString> &userId = std::nullopt) const;
    const QSet<QString> &completedIds() const { return completed_; }

private:
    TutorialRemoteApi &remote_;
    SharedPreferences &prefs_;
    CurrentUser currentUser_;
    QSet<QString> completed_;
};

} // namespace qiro::app::tutorial
