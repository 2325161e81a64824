#pragma once

// The vendor's activity log as the cloud sends it, its filter, and the one
// paged list the activity log page shows (the filter outlives the page).

#include "common/json/json.h"
#include "core/state/paged_list.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>
#include <stdexcept>

namespace qiro::common {
class Clock;
}

namespace qiro::app {
class ApiClient;
class CacheInvalidationRegistry;
} // namespace qiro::app

namespace qiro::app::activity {

using Json = common::json::Json;

class ActivityLogParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ActivityLogActor {
    QString name = QStringLiteral("کاربر ناشناس");
    std::optional<QString> phoneNumber;
    QString roleName = QStringLiteral("کارمند");
    friend bool operator==(const ActivityLogActor &, const ActivityLogActor &) = default;
};

struct ActivityLogBranch {
    QString id;
    QString name;
    friend bool operator==(const ActivityLogBranch &, const ActivityLogBranch &) = default;
};

struct ActivityLogModel {
    QString id;
    QString category = QStringLiteral("general");
    QString action;
    QString title;
    QString description;
    Json properties = nullptr;
    std::optional<QString> deviceModel;
    std::optional<QString> platform;
    std::optional<QString> platformVersion;
    std::optional<QString> appVersion;
    QDateTime createdAt; // local time
    ActivityLogActor actor;
    std::optional<ActivityLogBranch> branch;

    // Strict: a member of the wrong kind fails the entry (and its page).
    static ActivityLogModel fromJson(const Json &json, const QDateTime &now = QDateTime::currentDateTime());
    friend bool operator==(const ActivityLogModel &, const ActivityLogModel &) = default;
};

struct ActivityLogsFilterState {
    std::optional<QString> searchQuery;
    std::optional<QString> category;
    std::optional<QString> employeeId;
    std::optional<QString> fromDate;
    QString dateFilterKey = QStringLiteral("all");

    friend bool operator==(const ActivityLogsFilterState &, const ActivityLogsFilterState &) = default;
};

// The query of one page: "page", "per_page" 20, then the filter's members that are set.
Json activityLogsQuery(int page, const ActivityLogsFilterState &filter);
// A page's meta: "current_page", "last_page" and "total" are numbers when given;
// another kind fails the load (ActivityLogParseError).
void checkActivityLogsMeta(const Json &meta);
// How many of category, time range and employee are set (the search does not count).
int activeFiltersCount(const ActivityLogsFilterState &filter);
// The from-date of a time range at `now`; none for "all" and unknown keys.
std::optional<QString> fromDateFor(const QString &key, const QDateTime &now);

using ActivityLogList = PagedList<ActivityLogModel, ActivityLogsFilterState>;

// The filter and the list it drives: every change of the filter loads page 1
// again (a page of the old filter still coming is dropped).
class ActivityLogs : public QObject {
    Q_OBJECT
public:
    ActivityLogs(ApiClient &api, const common::Clock &clock, CacheInvalidationRegistry &invalidation,
                 QObject *parent = nullptr);
    ~ActivityLogs() override;

    const ActivityLogsFilterState &filter() const { return filter_; }
    ActivityLogList &list() const { return *list_; }

    void setSearch(const QString &text);
    void setCategory(const std::optional<QString> &key);
    void setEmployee(const std::optional<QString> &employeeId);
    void setDateFilter(const QString &key);
    void reset();
    // What a page calls when it starts watching the list: page 1 loads when it
    // never did, and again after an account reset dropped it.
    void ensureLoaded();

signals:
    void filterChanged();

private:
    void apply(ActivityLogsFilterState next);

    const common::Clock &clock_;
    CacheInvalidationRegistry &invalidation_;
    ActivityLogsFilterState filter_;
    std::unique_ptr<ActivityLogList> list_;
};

} // namespace qiro::app::activity
