#include "features/venues/state/venues_feature.h"

#include "core/networking/cache_invalidation_hub.h"
#include "features/venues/state/venue_mutations.h"

#include <algorithm>

namespace qiro::app {

namespace {

const char *kProviders[] = {"venuesListProvider", "pendingDeletionVenuesProvider", "groupedBranchesProvider",
                            "branchesListProvider"};

} // namespace

BranchesListNotifier::BranchesListNotifier(QString venueId, VenuesRepository &repo, Scope scope, QObject *parent)
    : AsyncState<PaginatedState<Branch>>({}, parent),
      venueId_(std::move(venueId)),
      repo_(repo),
      scope_(std::move(scope)) {}

QCoro::Task<PaginatedState<Branch>> BranchesListNotifier::build() {
    const QList<Branch> none;
    co_return co_await fetch(1, none);
}

QCoro::Task<PaginatedState<Branch>> BranchesListNotifier::fetch(int page, QList<Branch> before) {
    ApiResponse<QList<Branch>> r;
    if (venueId_ == QLatin1String("all")) {
        // Named first: GCC 12 destroys temporaries of a co_await expression twice.
        const std::optional<QString> scope = scope_ ? scope_() : std::nullopt;
        r = co_await repo_.getAllBranches(page, scope);
    } else
        r = co_await repo_.getBranches(venueId_, page);
    PaginatedState<Branch> next;
    const int received = static_cast<int>(r.data.size());
    next.items = before + r.data;
    next.currentPage = page;
    if (r.meta.is_object() && r.meta.contains("current_page") && r.meta["current_page"].is_number_integer())
        next.currentPage = r.meta["current_page"].get<int>();
    if (r.meta.is_object() && r.meta.contains("last_page") && r.meta["last_page"].is_number_integer())
        next.hasMore = next.currentPage < r.meta["last_page"].get<int>();
    else
        next.hasMore = received > 14;
    next.total = static_cast<int>(next.items.size());
    co_return next;
}

QCoro::Task<void> BranchesListNotifier::loadMore() {
    const auto *current = valueOrNull();
    if (!current || !current->hasMore || current->isLoadingMore || isLoading()) co_return;
    const PaginatedState<Branch> before = *current;
    setData(before.copyWith(std::nullopt, std::nullopt, std::nullopt, true));
    QPointer<BranchesListNotifier> self(this);
    try {
        auto next = co_await fetch(before.currentPage + 1, before.items);
        if (self) setData(std::move(next));
    } catch (...) {
        if (self) setData(before);
        throw;
    }
}

VenuesFeature::VenuesFeature(CachedApiClient &client, CacheInvalidationRegistry &registry, UndoDeleteManager &undo,
                             Scope scope, QObject *parent)
    : QObject(parent),
      registry_(registry),
      undo_(undo),
      scope_(std::move(scope)),
      api_(std::make_unique<VenuesApi>(client)),
      repo_(std::make_unique<VenuesRepository>(*api_)) {
    venues_ = std::make_unique<AsyncState<QList<Venue>>>([this]() -> QCoro::Task<QList<Venue>> {
        const std::optional<QString> scope = scope_ ? scope_() : std::nullopt;
        const auto r = co_await repo_->getVenues(scope);
        co_return r.data;
    });
    pending_ = std::make_unique<AsyncState<QList<Venue>>>([this]() -> QCoro::Task<QList<Venue>> {
        const auto r = co_await api_->getPendingDeletionVenues();
        co_return r.data;
    });
    grouped_ = std::make_unique<AsyncState<QList<Venue>>>([this]() -> QCoro::Task<QList<Venue>> {
        const auto r = co_await api_->getAllGroupedBranches();
        co_return r.data;
    });
    venueMutations_ = std::make_unique<VenueMutations>(*this);
    branchMutations_ = std::make_unique<BranchMutations>(*this);

    registry_.registerProvider(QStringLiteral("venuesListProvider"), {[this] { venues_->invalidate(); }, {}});
    registry_.registerProvider(QStringLiteral("pendingDeletionVenuesProvider"),
                               {[this] { pending_->invalidate(); }, {}});
    registry_.registerProvider(QStringLiteral("groupedBranchesProvider"), {[this] { grouped_->invalidate(); }, {}});
    registry_.registerProvider(QStringLiteral("branchesListProvider"), {[this] {
                                                                            for (auto *n : std::as_const(branches_))
                                                                                n->invalidate();
                                                                        },
                                                                        [this](const QString &venueId) {
                                                                            if (auto *n = branches_.value(venueId))
                                                                                n->invalidate();
                                                                        }});
}

VenuesFeature::~VenuesFeature() {
    for (const char *p : kProviders)
        registry_.unregisterProvider(QString::fromLatin1(p));
}

BranchesListNotifier &VenuesFeature::branchesList(const QString &venueId) {
    auto *&n = branches_[venueId];
    if (!n) n = new BranchesListNotifier(venueId, *repo_, scope_, this);
    return *n;
}

AsyncState<OnlineOrderingEligibility> &VenuesFeature::readiness(const QString &venueId) {
    auto *&r = readiness_[venueId];
    if (!r) {
        // The cloud reports the venue's eligibility with the venue; until the
        // domain and gateway lookups exist here, that record is the source.
        r = new AsyncState<OnlineOrderingEligibility>(
            [this, venueId]() -> QCoro::Task<OnlineOrderingEligibility> {
                if (venueId.isEmpty() || venueId == QLatin1String("all")) co_return OnlineOrderingEligibility{};
                const auto v = co_await api_->getVenue(venueId);
                co_return v.data.onlineOrderingEligibility.value_or(OnlineOrderingEligibility{});
            },
            this);
    }
    return *r;
}

void VenuesFeature::invalidateVenues(std::optional<QString> venueId, std::optional<QString> branchId) {
    AppCacheInvalidationRef(registry_).invalidateVenues(VenuesInvalidation{branchId, venueId});
    for (auto *r : std::as_const(readiness_))
        r->invalidate();
}

std::optional<QString> venueRequestScope(bool hasSession, const std::optional<QString> &userId,
                                         const std::optional<QString> &vendorId,
                                         const std::optional<QString> &sessionBranchId,
                                         const std::optional<QString> &employeeId,
                                         const std::optional<QString> &employeeBranchId, QStringList assignedBranchIds,
                                         QStringList assignedVenueIds) {
    if (!hasSession) return std::nullopt;
    const auto item = [](const std::optional<QString> &v) { return v ? Json(v->toStdString()) : Json(); };
    Json list =
        Json::array({item(userId), item(vendorId), item(sessionBranchId), item(employeeId), item(employeeBranchId)});
    if (employeeId) {
        std::sort(assignedBranchIds.begin(), assignedBranchIds.end());
        std::sort(assignedVenueIds.begin(), assignedVenueIds.end());
        for (const QString &b : assignedBranchIds)
            list.push_back(b.toStdString());
        for (const QString &v : assignedVenueIds)
            list.push_back(v.toStdString());
    }
    return QString::fromStdString(common::json::dumpOrdered(list));
}

} // namespace qiro::app
