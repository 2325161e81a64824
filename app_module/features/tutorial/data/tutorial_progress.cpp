#include "features/tutorial/data/tutorial_progress.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "common/json/json.h"
#include "core/errors/api_response.h"
#include "core/errors/network_exception_mapper.h"
#include "core/networking/api_client.h"
#include "core/networking/api_path.h"
#include "core/storage/shared_preferences.h"

#include <QDebug>
#include <QLoggingCategory>

#include <stdexcept>

namespace qiro::app::tutorial {

namespace {
Q_LOGGING_CATEGORY(tutorialRemoteLog, "TutorialRemoteApi")

const QString kTutProgressPath = QStringLiteral("v1/vendor/tutorial-progress");
} // namespace

QCoro::Task<QStringList> TutorialRemoteApi::fetchCompletedIds() {
    QStringList out;
    try {
        const ApiResponse<> answer = co_await api_.get(kTutProgressPath);
        common::json::Json list;
        if (answer.data.is_object() && answer.data.contains("completed"))
            list = answer.data["completed"];
        else if (answer.data.is_array())
            list = answer.data;
        if (list.is_array())
            for (const auto &v : list)
                out << (v.is_string() ? QString::fromStdString(v.get<std::string>())
                                      : QString::fromStdString(v.dump()));
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        qCDebug(tutorialRemoteLog).noquote()
            << QStringLiteral("TutorialRemoteApi.fetchCompletedIds failed or endpoint not available: ") +
                   errorText(std::current_exception());
        co_return QStringList{};
    }
    co_return out;
}

QCoro::Task<bool> TutorialRemoteApi::markCompleted(QString id) {
    try {
        const common::json::Json body = common::json::Json::object({{"completed_id", id.toStdString()}});
        co_await api_.patch(kTutProgressPath, body);
        co_return true;
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        qCDebug(tutorialRemoteLog).noquote() << QStringLiteral("TutorialRemoteApi.markCompleted (") + id +
                                                    QStringLiteral(") failed: ") + errorText(std::current_exception());
    }
    co_return false;
}

QCoro::Task<bool> TutorialRemoteApi::resetTutorial(QString id) {
    try {
        const QString path = kTutProgressPath + u'/' + apiPathSegment(id);
        co_await api_.del(path);
        co_return true;
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        qCDebug(tutorialRemoteLog).noquote() << QStringLiteral("TutorialRemoteApi.resetTutorial (") + id +
                                                    QStringLiteral(") failed: ") + errorText(std::current_exception());
    }
    co_return false;
}

TutorialRepository::TutorialRepository(TutorialRemoteApi &remote, SharedPreferences &prefs, CurrentUser currentUser)
    : remote_(remote), prefs_(prefs), currentUser_(std::move(currentUser)) {}

QString TutorialRepository::prefix(const std::optional<QString> &userId) const {
    const std::optional<QString> id = userId ? userId : (currentUser_ ? currentUser_() : std::nullopt);
    if (id && !id->isEmpty()) return QStringLiteral("qiro.tutorial.") + *id + QStringLiteral(".completed.");
    return QString::fromLatin1(kSharedPrefix);
}

bool TutorialRepository::isCompleted(const QString &id) {
    if (completed_.contains(id)) return true;
    if (prefs_.getBool(prefix() + id).value_or(false) ||
        prefs_.getBool(QString::fromLatin1(kSharedPrefix) + id).value_or(false)) {
        completed_.insert(id);
        return true;
    }
    return false;
}

QCoro::Task<void> TutorialRepository::markCompleted(QString id) {
    completed_.insert(id);
    // A completion that could not be kept would come back at the next start: the caller hears of it.
    if (!prefs_.setBool(prefix() + id, true))
        throw std::runtime_error("tutorial progress not stored: " + id.toStdString());
    TutorialRemoteApi *remote = &remote_;
    common::spawn(
        [remote, id]() -> QCoro::Task<void> {
            const QString completed = id;
            co_await remote->markCompleted(completed);
        },
        QStringLiteral("tutorial progress"));
    co_return;
}

QCoro::Task<void> TutorialRepository::initialize(std::optional<QString> userId) {
    completed_.clear();
    const QString p = prefix(userId);
    const QString shared = QString::fromLatin1(kSharedPrefix);
    for (const QString &key : prefs_.getKeys()) {
        if (key.startsWith(p) && prefs_.getBool(key).value_or(false)) completed_.insert(key.mid(p.size()));
        if (p != shared && key.startsWith(shared) && prefs_.getBool(key).value_or(false))
            completed_.insert(key.mid(shared.size()));
    }
    const QStringList fromCloud = co_await remote_.fetchCompletedIds();
    for (const QString &id : fromCloud) {
        completed_.insert(id);
        prefs_.setBool(p + id, true);
    }
}

QCoro::Task<void> TutorialRepository::reset(QString id) {
    completed_.remove(id);
    prefs_.remove(prefix() + id);
    TutorialRemoteApi *remote = &remote_;
    common::spawn(
        [remote, id]() -> QCoro::Task<void> {
            const QString forgotten = id;
            co_await remote->resetTutorial(forgotten);
        },
        QStringLiteral("tutorial reset"));
    co_return;
}

QCoro::Task<void> TutorialRepository::resetMultiple(QStringList ids) {
    for (const QString &id : ids) {
        const QString one = id;
        co_await reset(one);
    }
}

} // namespace qiro::app::tutorial
