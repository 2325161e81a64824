#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/platform/location/location_platform.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/lookups_state.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/feature_kit/app_services.h"
#include "features/waiter/data/waiter_floor_order.h"
#include "features/waiter/data/waiter_floor_source.h"
#include "features/waiter/presentation/waiter_pages.h"

#include <QHash>
#include <QPointer>

namespace qiro::app::waiter {

namespace {

// While the hub is away the floor keeps the tables it last showed: a read
// from elsewhere (the cloud, a kept copy) may page or order them otherwise,
// and a hall whose tiles come and go mid-service loses the waiter's place.
// Each kept table takes what the read knows of it, its last busy state kept.
std::vector<WaiterTableSession> keptFloorWhileAway(const std::vector<WaiterTableSession> &last,
                                                   std::vector<WaiterTableSession> read) {
    if (last.empty()) return read;
    std::vector<WaiterTableSession> merged = keepLastKnownFloor(last, std::move(read));
    QHash<QString, WaiterTableSession *> byId;
    for (WaiterTableSession &e : merged)
        byId.insert(e.table.id, &e);
    std::vector<WaiterTableSession> kept;
    kept.reserve(last.size());
    for (const WaiterTableSession &e : last) {
        const auto it = byId.constFind(e.table.id);
        kept.push_back(it == byId.constEnd() ? e : std::move(**it));
    }
    sortByTableNumber(kept);
    return kept;
}

} // namespace

WaiterFloorState::WaiterFloorState(WaiterFloorSource &source, AppServices &app, QObject *parent)
    : QObject(parent), source_(source), app_(app) {
    // A floor once read follows its branch: the shell's branch, or a branch
    // list that answered anew, may make another hall the operating one.
    const auto follow = [this] {
        if (asked_ && !app_.branchesLookup().isLoading() && branchId() != readBranch_)
            common::spawn(refresh(), QStringLiteral("waiter floor branch"));
    };
    app_.branchesLookup().watch(this, follow, false);
    app_.vendorContext().watch(this, follow, false);
}

std::vector<BranchLookupItem> WaiterFloorState::branches() const {
    const std::vector<BranchLookupItem> *list = app_.branchesLookup().valueOrNull();
    if (!list) return {};
    // Someone bound to a branch (or given some) serves only those halls.
    QStringList allowed;
    const auto &context = app_.vendorContext().state();
    if (context.isBranchBound()) allowed << *context.sessionBranchId;
    if (const auto &session = app_.authController().session(); session && session->employee)
        allowed << session->employee->assignedBranchIds;
    if (allowed.isEmpty()) return *list;
    std::vector<BranchLookupItem> mine;
    for (const BranchLookupItem &b : *list)
        if (allowed.contains(b.id)) mine.push_back(b);
    return mine;
}

QString WaiterFloorState::branchId() const {
    const OptText shell = app_.vendorContext().state().selectedBranchId;
    if (shell && !shell->isEmpty() && *shell != QLatin1String("all")) return *shell;
    const std::vector<BranchLookupItem> list = branches();
    for (const OptText &choice : {manual_, nearest_})
        if (choice)
            for (const BranchLookupItem &b : list)
                if (b.id == *choice) return *choice;
    if (!list.empty()) return list.front().id;
    return manual_.value_or(QString());
}

OptText WaiterFloorState::distanceText(const QString &branchId) const {
    const auto it = distances_.find(branchId);
    if (it == distances_.end()) return std::nullopt;
    return waiterDistanceText(it->second);
}

QCoro::Task<void> WaiterFloorState::resolveNearestBranch() {
    const std::vector<BranchLookupItem> list = branches();
    if (!location_ || locationTried_ || list.size() < 2 || manual_) co_return;
    locationTried_ = true;
    QPointer<WaiterFloorState> self(this);
    resolving_ = true;
    emit changed();
    std::optional<DevicePosition> position;
    try {
        LocationPlatform *platform = location_;
        const bool enabled = co_await platform->isServiceEnabled();
        LocationPermission permission = LocationPermission::denied;
        if (enabled) permission = co_await platform->checkPermission();
        if (enabled && permission == LocationPermission::denied) permission = co_await platform->requestPermission();
        if (enabled && (permission == LocationPermission::whileInUse || permission == LocationPermission::always)) {
            const std::chrono::milliseconds limit(4000);
            position = co_await platform->currentPosition(limit);
            if (!position) position = co_await platform->lastKnownPosition();
        }
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        position.reset();
    }
    if (!self) co_return;
    resolving_ = false;
    if (position) {
        std::optional<double> best;
        for (const BranchLookupItem &b : list) {
            if (!b.latitude || !b.longitude) continue;
            const double d = waiterDistanceMetres(position->latitude, position->longitude, *b.latitude, *b.longitude);
            distances_[b.id] = d;
            if (!best || d < *best) {
                best = d;
                nearest_ = b.id;
            }
        }
    }
    emit changed();
}

void WaiterFloorState::selectBranch(const QString &id) {
    const QString before = branchId();
    manual_ = id;
    emit changed();
    // Another hall: its floor is read now, not at the next refresh.
    if (branchId() != before) common::spawn(refresh(), QStringLiteral("waiter floor branch"));
}

void WaiterFloorState::invalidate() {
    // Only a floor already read is read again: one never asked for (a
    // station that has not opened waiter mode yet) stays unasked.
    if (!muted_ && asked_) common::spawn(refresh(), QStringLiteral("waiter floor invalidated"));
}

std::optional<WaiterTableSession> WaiterFloorState::entry(const QString &tableId) const {
    for (const WaiterTableSession &e : floor_)
        if (e.table.id == tableId) return e;
    return std::nullopt;
}

void WaiterFloorState::setSearch(const QString &text) {
    if (filter_.search == text) return;
    filter_.search = text;
    emit changed();
}

void WaiterFloorState::setSection(const QString &section) {
    if (filter_.section == section) return;
    filter_.section = section;
    emit changed();
}

void WaiterFloorState::setStatus(std::optional<WaiterTableStatus> status) {
    if (filter_.status == status) return;
    filter_.status = status;
    emit changed();
}

void WaiterFloorState::setFloorForTest(std::vector<WaiterTableSession> floor) {
    floor_ = std::move(floor);
    loaded_ = true;
    emit changed();
}

void WaiterFloorState::hubChanged() {
    if (loaded_ && !(hubAway_ && hubAway_()))
        common::spawn(refresh(), QStringLiteral("waiter floor: hub back"));
    else
        emit changed();
}

QCoro::Task<void> WaiterFloorState::refresh() {
    const quint64 generation = ++generation_;
    QPointer<WaiterFloorState> self(this);
    asked_ = true;
    loading_ = true;
    emit changed();
    QString branch = branchId();
    BranchesLookup &lookup = app_.branchesLookup();
    if (branch.isEmpty() && (lookup.isLoading() || !lookup.hasValue())) {
        // The branch comes with the branch list: until it answers the floor
        // is still loading, not an empty hall.
        floor_.clear();
        groups_.clear();
        loaded_ = false;
        error_.clear();
        emit changed();
        if (!lookup.isLoading()) common::spawn(lookup.refresh(), QStringLiteral("waiter floor branches"));
        try {
            (void)co_await lookup.future();
        } catch (const common::WaitAbandoned &) {
            throw;
        } catch (const AppError &e) {
            if (!self || generation != generation_) co_return;
            error_ = e.message();
        } catch (const std::exception &e) {
            if (!self || generation != generation_) co_return;
            error_ = userMessage(e);
        }
        if (!self || generation != generation_) co_return;
        if (!error_.isEmpty()) {
            loading_ = false;
            emit changed();
            co_return;
        }
        branch = branchId();
    }
    const bool sameBranch = readBranch_ == branch;
    readBranch_ = branch;
    // No branch anywhere: an empty floor, and nothing is asked of anyone.
    if (branch.isEmpty()) {
        floor_.clear();
        groups_.clear();
        loaded_ = true;
        error_.clear();
        loading_ = false;
        emit changed();
        co_return;
    }
    try {
        WaiterFloorData data = co_await source_.load(branch);
        if (!self || generation != generation_) co_return;
        const bool away = loaded_ && sameBranch && hubAway_ && hubAway_();
        // The tables as the list gives them; only a floor kept while the hub is away is put in number order.
        floor_ = away ? keptFloorWhileAway(floor_, std::move(data.floor)) : std::move(data.floor);
        groups_ = std::move(data.groups);
        loaded_ = true;
        error_.clear();
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (const AppError &e) {
        if (!self || generation != generation_) co_return;
        error_ = e.message();
    } catch (const std::exception &e) {
        if (!self || generation != generation_) co_return;
        error_ = userMessage(e);
    }
    // Another branch's floor is no stand-in for this one: a first read that
    // failed shows its failure, not the hall read before.
    if (!error_.isEmpty() && !sameBranch) {
        floor_.clear();
        groups_.clear();
        loaded_ = false;
    }
    loading_ = false;
    emit changed();
}

} // namespace qiro::app::waiter
