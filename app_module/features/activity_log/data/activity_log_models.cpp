#include "features/activity_log/data/activity_log_models.h"

#include "common/json/lenient.h"
#include "common/json/lenient_lists.h"
#include "common/json/lenient_time.h"

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "core/networking/api_client.h"
#include "core/networking/cache_invalidation_hub.h"

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::activity {

namespace {

[[noreturn]] void notText(std::string_view key, std::string_view) {
    throw ActivityLogParseError("not a text: " + std::string(key));
}

[[noreturn]] void notObject(std::string_view key, std::string_view) {
    throw ActivityLogParseError("not an object: " + std::string(key));
}

} // namespace

ActivityLogModel ActivityLogModel::fromJson(const Json &json, const QDateTime &now) {
    ActivityLogModel e;
    e.id = lenient::text(json, "id", notText).value_or(QString());
    e.category = lenient::text(json, "category", notText).value_or(QStringLiteral("general"));
    e.action = lenient::text(json, "action", notText).value_or(QString());
    e.title = lenient::text(json, "title", notText).value_or(QString());
    e.description = lenient::text(json, "description", notText).value_or(QString());
    if (const Json *properties = lenient::object(json, "properties", notObject)) e.properties = *properties;
    e.deviceModel = lenient::text(json, "device_model", notText);
    e.platform = lenient::text(json, "platform", notText);
    e.platformVersion = lenient::text(json, "platform_version", notText);
    e.appVersion = lenient::text(json, "app_version", notText);
    e.createdAt = lenient::dateTime(json, "created_at", notText, {.zone = lenient::TimeZoneKept::local}).value_or(now);
    const Json actor = lenient::objectOr(json, "actor", notObject);
    e.actor.name = lenient::text(actor, "name", notText).value_or(QStringLiteral("کاربر ناشناس"));
    e.actor.phoneNumber = lenient::text(actor, "phone_number", notText);
    e.actor.roleName = lenient::text(actor, "role_name", notText).value_or(QStringLiteral("کارمند"));
    if (const Json *branch = lenient::object(json, "branch", notObject))
        e.branch = ActivityLogBranch{lenient::text(*branch, "id", notText).value_or(QString()),
                                     lenient::text(*branch, "name", notText).value_or(QString())};
    return e;
}

Json activityLogsQuery(int page, const ActivityLogsFilterState &f) {
    Json q = Json::object();
    q["page"] = QString::number(page).toStdString();
    q["per_page"] = "20";
    if (f.employeeId && !f.employeeId->isEmpty()) q["employee_id"] = f.employeeId->toStdString();
    if (f.category && !f.category->isEmpty()) q["category"] = f.category->toStdString();
    if (f.searchQuery && !f.searchQuery->trimmed().isEmpty()) q["search"] = f.searchQuery->trimmed().toStdString();
    if (f.fromDate && !f.fromDate->isEmpty()) q["from_date"] = f.fromDate->toStdString();
    return q;
}

int activeFiltersCount(const ActivityLogsFilterState &f) {
    int n = 0;
    if (f.category && !f.category->isEmpty()) ++n;
    if (f.dateFilterKey != QLatin1String("all")) ++n;
    if (f.employeeId && !f.employeeId->isEmpty()) ++n;
    return n;
}

std::optional<QString> fromDateFor(const QString &key, const QDateTime &now) {
    QDateTime from;
    const QDateTime local = now.toLocalTime();
    if (key == QLatin1String("today"))
        from = QDateTime(local.date(), QTime(0, 0));
    else if (key == QLatin1String("7days"))
        from = local.addSecs(-604800);
    else if (key == QLatin1String("30days"))
        from = local.addSecs(-2592000);
    else
        return std::nullopt;
    // An instant, as every date-time the cloud is sent: UTC with "Z".
    return from.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z';
}

void checkActivityLogsMeta(const Json &meta) {
    if (!meta.is_object()) return;
    for (const char *key : {"current_page", "last_page", "total"}) {
        const auto it = meta.find(key);
        if (it != meta.end() && !it->is_null() && !it->is_number())
            throw ActivityLogParseError("not a number: meta." + std::string(key));
    }
}

ActivityLogs::ActivityLogs(ApiClient &api, const common::Clock &clock, CacheInvalidationRegistry &invalidation,
                           QObject *parent)
    : QObject(parent), clock_(clock), invalidation_(invalidation) {
    ApiClient *client = &api;
    const common::Clock *appClock = &clock;
    const ActivityLogList::Fetch fetch = [client, appClock](ActivityLogsFilterState filter,
                                                            int page) -> QCoro::Task<PageAnswer<ActivityLogModel>> {
        const QString path = QStringLiteral("/v1/vendor/activity-logs");
        const Json query = activityLogsQuery(page, filter);
        const ApiResponse<> answer = co_await client->get(path, query);
        checkActivityLogsMeta(answer.meta);
        PageAnswer<ActivityLogModel> out;
        // An entry without its time stands at the app clock's present moment.
        const QDateTime now = appClock->now().toLocalTime();
        if (answer.data.is_array())
            for (const Json &item : answer.data)
                if (item.is_object()) out.items << ActivityLogModel::fromJson(item, now);
        out.meta = answer.meta;
        co_return out;
    };
    list_ = std::make_unique<ActivityLogList>(fetch, PageWithoutMeta::NoMore);
    using Hooks = CacheInvalidationRegistry::ProviderHooks;
    ActivityLogs *self = this;
    invalidation_.registerProvider(QStringLiteral("activityLogsFilterProvider"), Hooks{[self] { self->reset(); }, {}});
    invalidation_.registerProvider(QStringLiteral("activityLogsListProvider"),
                                   Hooks{[self] { self->list_->invalidate(); }, {}});
}

ActivityLogs::~ActivityLogs() {
    invalidation_.unregisterProvider(QStringLiteral("activityLogsFilterProvider"));
    invalidation_.unregisterProvider(QStringLiteral("activityLogsListProvider"));
}

void ActivityLogs::apply(ActivityLogsFilterState next) {
    if (next == filter_) return;
    filter_ = std::move(next);
    emit filterChanged();
    common::spawn(list_->setQuery(filter_), QStringLiteral("activity log filter"));
}

void ActivityLogs::setSearch(const QString &text) {
    ActivityLogsFilterState next = filter_;
    if (text.trimmed().isEmpty())
        next.searchQuery.reset();
    else
        next.searchQuery = text;
    apply(std::move(next));
}

void ActivityLogs::setCategory(const std::optional<QString> &key) {
    ActivityLogsFilterState next = filter_;
    if (!key || key->isEmpty())
        next.category.reset();
    else
        next.category = key;
    apply(std::move(next));
}

void ActivityLogs::setEmployee(const std::optional<QString> &employeeId) {
    ActivityLogsFilterState next = filter_;
    if (!employeeId || employeeId->isEmpty())
        next.employeeId.reset();
    else
        next.employeeId = employeeId;
    apply(std::move(next));
}

void ActivityLogs::setDateFilter(const QString &key) {
    ActivityLogsFilterState next = filter_;
    next.dateFilterKey = key;
    if (const std::optional<QString> from = fromDateFor(key, clock_.now()))
        next.fromDate = from;
    else if (key == QLatin1String("all"))
        next.fromDate.reset();
    apply(std::move(next));
}

void ActivityLogs::reset() { apply(ActivityLogsFilterState{}); }

void ActivityLogs::ensureLoaded() { list_->ensureLoaded(); }

} // namespace qiro::app::activity
