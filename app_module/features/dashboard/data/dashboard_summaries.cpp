#include "features/dashboard/data/dashboard_summaries.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "core/networking/cache_invalidation_hub.h"
#include "features/dashboard/data/dashboard_repository.h"
#include "features/orders/data/order_event_burst.h"

#include <utility>

namespace qiro::app::dashboard {

DashboardSummaries::DashboardSummaries(DashboardRepository &repository, CacheInvalidationRegistry &invalidation,
                                       FoodsCount foodsCount, QObject *parent)
    : QObject(parent), repository_(repository), invalidation_(invalidation), foodsCountSource_(std::move(foodsCount)) {
    using Hooks = CacheInvalidationRegistry::ProviderHooks;
    DashboardSummaries *self = this;
    invalidation_.registerProvider(QStringLiteral("dashboardSummaryProvider"),
                                   // Whoever marks the summary stale (orders, a stock document) changed what the
                                   // cloud's cached answer says: it is read again, not from the cache.
                                   Hooks{[self] { self->reloadFresh(); }, {}});
    invalidation_.registerProvider(QStringLiteral("dashboardFoodsCountProvider"),
                                   Hooks{[self] {
                                             if (!self->foodsCountAsked_) return;
                                             common::spawn(self->reloadFoodsCount(), QStringLiteral("foods count"));
                                         },
                                         {}});
}

DashboardSummaries::~DashboardSummaries() {
    burst_.reset();
    *alive_ = false;
    invalidation_.unregisterProvider(QStringLiteral("dashboardSummaryProvider"));
    invalidation_.unregisterProvider(QStringLiteral("dashboardFoodsCountProvider"));
}

const DashboardSummaryState &DashboardSummaries::state(const std::optional<QString> &branchId) {
    const QString key = keyOf(branchId);
    shownKey_ = key;
    auto it = members_.find(key);
    if (it == members_.end()) {
        it = members_.emplace(key, Member{}).first;
        common::spawn(load(key, branchId), QStringLiteral("dashboard summary"));
    } else if (it->second.stale) {
        common::spawn(load(key, branchId), QStringLiteral("dashboard summary"));
    }
    return it->second.state;
}

QCoro::Task<void> DashboardSummaries::load(QString key, std::optional<QString> branchId, std::shared_ptr<Batch> batch) {
    Member &member = members_[key];
    member.stale = false;
    const quint64 generation = member.generation = ++lastGeneration_;
    if (member.state.kind != DashboardSummaryState::Kind::loading) {
        // Figures held stay on screen while they are read again: nothing to
        // show for the start of that reading.
        const bool shownAsBefore = member.state.summary && member.state.kind == DashboardSummaryState::Kind::loaded;
        member.state.kind = DashboardSummaryState::Kind::loading;
        if (!shownAsBefore) emit changed();
    }
    const std::shared_ptr<bool> alive = alive_;
    std::optional<DashboardSummary> summary;
    try {
        const std::optional<QString> branch = branchId;
        summary = co_await repository_.getSummary(branch);
    } catch (const common::WaitAbandoned &) {
        if (*alive) settle(batch, false);
        throw;
    } catch (...) {
        summary.reset();
    }
    if (!*alive) co_return;
    auto it = members_.find(key);
    if (it == members_.end() || generation <= forgottenUpTo_) {
        settle(batch, false);
        co_return;
    }
    Member &m = it->second;
    // An answer newer than the one held is shown, even while a later load runs (a reload asked after a change
    // ends with that change in); an older one never replaces it. Only the newest load ends the loading.
    const bool newest = m.generation == generation;
    if (summary && generation > m.shown) {
        m.state.summary = std::move(summary);
        m.shown = generation;
        if (newest) m.state.kind = DashboardSummaryState::Kind::loaded;
    } else if (newest) {
        m.state.kind = summary ? DashboardSummaryState::Kind::loaded : DashboardSummaryState::Kind::failed;
    } else {
        settle(batch, false);
        co_return;
    }
    settle(batch, true);
}

void DashboardSummaries::settle(const std::shared_ptr<Batch> &batch, bool changedHere) {
    if (!batch) {
        if (changedHere) emit changed();
        return;
    }
    batch->changed = batch->changed || changedHere;
    if (--batch->pending == 0 && batch->changed) emit changed();
}

QCoro::Task<void> DashboardSummaries::reload(std::optional<QString> branchId) {
    const QString key = keyOf(branchId);
    co_await load(key, branchId);
}

void DashboardSummaries::invalidateAll() {
    // Each branch's answer comes in its own turn; one change for all of them
    // builds the page once per order event, not once per member.
    // Only the figures on screen are read at once: a station that once showed
    // every branch read that day's list too for each order of a rush.
    std::vector<QString> now;
    for (auto &[key, member] : members_) {
        if (shownKey_ && key != *shownKey_)
            member.stale = true;
        else
            now.push_back(key);
    }
    auto batch = std::make_shared<Batch>();
    batch->pending = int(now.size());
    for (const QString &key : now) {
        const std::optional<QString> branch = key == QLatin1String("*") ? std::nullopt : std::optional<QString>(key);
        common::spawn(load(key, branch, batch), QStringLiteral("dashboard summary"));
    }
}

void DashboardSummaries::ordersChangedHere() { reloadFresh(); }

void DashboardSummaries::coalesceReloads(common::Clock &clock, std::chrono::milliseconds window) {
    burst_ = std::make_unique<orders::OrderEventBurst>(clock, window, [this] { readAgainFresh(); });
}

void DashboardSummaries::reloadFresh() {
    if (burst_) {
        burst_->ask();
        return;
    }
    if (std::exchange(reloadQueued_, true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            reloadQueued_ = false;
            readAgainFresh();
        },
        Qt::QueuedConnection);
}

void DashboardSummaries::readAgainFresh() {
    // The cached answers predate the change.
    for (const char *group : {"/v1/vendor/dashboard", "/api/v1/vendor/dashboard"})
        invalidation_.dropGroup(QString::fromLatin1(group));
    invalidateAll();
}

bool DashboardSummaries::isSettled() const {
    if (reloadQueued_ || foodsLoads_ > 0 || (burst_ && burst_->waiting())) return false;
    for (const auto &[key, member] : members_)
        if (member.state.kind == DashboardSummaryState::Kind::loading) return false;
    return true;
}

std::optional<int> DashboardSummaries::foodsCount() {
    if (!foodsCountAsked_) {
        foodsCountAsked_ = true;
        common::spawn(reloadFoodsCount(), QStringLiteral("foods count"));
    }
    return foodsCount_;
}

QCoro::Task<void> DashboardSummaries::reloadFoodsCount() {
    foodsCountAsked_ = true;
    if (!foodsCountSource_) co_return;
    const std::shared_ptr<bool> alive = alive_;
    const quint64 epoch = foodsCountEpoch_;
    std::optional<int> count;
    ++foodsLoads_;
    try {
        count = co_await foodsCountSource_();
    } catch (const common::WaitAbandoned &) {
        if (*alive) --foodsLoads_;
        throw;
    } catch (...) {
        count.reset();
    }
    if (!*alive) co_return;
    --foodsLoads_;
    if (epoch != foodsCountEpoch_ || count == foodsCount_) co_return;
    foodsCount_ = count;
    emit changed();
}

void DashboardSummaries::forgetAccount() {
    members_.clear();
    forgottenUpTo_ = lastGeneration_;
    ++foodsCountEpoch_;
    foodsCount_.reset();
    foodsCountAsked_ = false;
    emit changed();
}

bool DashboardSummaries::isEmptyCatalog(bool mayViewMenus, bool mayViewAnalytics,
                                        const std::optional<QString> &branchId) {
    if (!mayViewMenus) return false;
    std::optional<qint64> count;
    if (mayViewAnalytics) {
        const DashboardSummaryState &s = state(branchId);
        if (s.isLoaded() && s.summary->catalog) count = s.summary->catalog->foodsCount;
    }
    const std::optional<int> catalogCount = foodsCount();
    if (!count && catalogCount) count = *catalogCount;
    return count && *count == 0;
}

} // namespace qiro::app::dashboard
