#pragma once

// Today's summary per branch filter, as the dashboard watches it: a member is
// made on first watch, loads at once and lives until the app's caches for
// orders, stock, venues or the catalog are invalidated, which reloads it.
// The previous figures stay while a member reloads.

#include "features/dashboard/data/dashboard_models.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace qiro::app {
class CacheInvalidationRegistry;
}

namespace qiro::common {
class Clock;
}

namespace qiro::app::orders {
class OrderEventBurst;
}

namespace qiro::app::dashboard {

class DashboardRepository;

struct DashboardSummaryState {
    enum class Kind { loading, loaded, failed };
    Kind kind = Kind::loading;
    // The loaded summary, or the one before a reload or failure.
    std::optional<DashboardSummary> summary;
    bool isLoaded() const { return kind == Kind::loaded && summary.has_value(); }
};

class DashboardSummaries : public QObject {
    Q_OBJECT
public:
    using FoodsCount = std::function<QCoro::Task<int>()>;
    DashboardSummaries(DashboardRepository &repository, CacheInvalidationRegistry &invalidation, FoodsCount foodsCount,
                       QObject *parent = nullptr);
    ~DashboardSummaries() override;

    // The member of a branch filter (absent: all branches); the first read
    // starts its load, as does the first read after it went stale unseen.
    const DashboardSummaryState &state(const std::optional<QString> &branchId);
    // Reloads one member (the pull to refresh); ends when its summary is in.
    QCoro::Task<void> reload(std::optional<QString> branchId);
    // The member read last reads again; the others are marked stale and read
    // again when they are next asked for, not for every order meanwhile.
    void invalidateAll();
    // An order changed on this device (placed, confirmed, paid here): every
    // held summary reads again once the burst of changes is over, whatever
    // realtime channel the socket listens on.
    void ordersChangedHere();
    // Every held summary again, past the cached answers (queued: several marks in a row make one reload).
    void reloadFresh();
    // Order events mark the summary stale one after another in a busy room:
    // with this, a rush of marks reads the figures once at the end of each
    // `window` of the clock (see orders::OrderEventBurst).
    void coalesceReloads(common::Clock &clock, std::chrono::milliseconds window);

    // Nothing is being read or waits to be read: no member loads, no reload is
    // asked, the foods count is in. What a test waits for before it counts builds.
    bool isSettled() const;

    // The catalog's foods count, loaded on first read; empty while loading or failed.
    std::optional<int> foodsCount();
    QCoro::Task<void> reloadFoodsCount();
    // No foods at all: the summary's count when it is loaded and carries one, else the catalog's.
    bool isEmptyCatalog(bool mayViewMenus, bool mayViewAnalytics, const std::optional<QString> &branchId);

    // The account's data on this PC was reset: the figures held are the
    // previous account's. They go at once, and an answer still coming for
    // them is dropped; the next read loads for the account signed in.
    void forgetAccount();

signals:
    void changed();

private:
    struct Member {
        DashboardSummaryState state;
        quint64 generation = 0; // of the newest load started
        quint64 shown = 0;      // of the load whose summary is held
        bool stale = false;     // changed since its last load, while another was shown
    };
    // The loads of one reading of every member: watchers hear once, when the last answer is in.
    struct Batch {
        int pending = 0;
        bool changed = false;
    };
    static QString keyOf(const std::optional<QString> &branchId) { return branchId.value_or(QStringLiteral("*")); }
    QCoro::Task<void> load(QString key, std::optional<QString> branchId, std::shared_ptr<Batch> batch = {});
    void settle(const std::shared_ptr<Batch> &batch, bool changedHere);
    void readAgainFresh();

    DashboardRepository &repository_;
    CacheInvalidationRegistry &invalidation_;
    FoodsCount foodsCountSource_;
    std::map<QString, Member> members_;
    std::optional<QString> shownKey_; // the member asked for last: the one on screen
    quint64 lastGeneration_ = 0;      // loads of all members, in the order they started
    quint64 forgottenUpTo_ = 0;       // loads started before the last account reset
    quint64 foodsCountEpoch_ = 0;     // account resets, for the foods count's loads
    std::optional<int> foodsCount_;
    bool foodsCountAsked_ = false;
    int foodsLoads_ = 0;
    bool reloadQueued_ = false;
    std::unique_ptr<orders::OrderEventBurst> burst_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app::dashboard
