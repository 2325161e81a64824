/*
 * Builds and hands out the venue, branch, readiness and delivery-zone values that the screens
 * share. Values kept per id are created on first request and owned by the feature, so later
 * callers get the same object. The constructor sets up the fetches, ties the full venue list to
 * the first page and registers reload callbacks by name, which the destructor takes back. Writes
 * end in invalidateVenues, which goes through the registry and then drops zones and readiness
 * directly, as those are not registered here. Two free functions pick a fallback picture and build
 * the scope text.
 */
#include "features/venues/state/venues_feature.h"

#include "core/networking/cache_invalidation_hub.h"
#include "core/undo/undo_delete_manager.h"
#include "features/venues/state/delivery_zone_mutations.h"
#include "features/venues/state/online_ordering_readiness.h"
#include "features/venues/state/venue_mutations.h"

#include <algorithm>

namespace qiro::app {

namespace {

// The destructor walks these names, so they must match the ones registered in the constructor. A
// name missing here would leave a callback behind that points at a destroyed feature.
const char *kProviders[] = {"venuesListProvider", "allVenuesScopeProvider", "pendingDeletionVenuesProvider",
                            "groupedBranchesProvider", "branchesListProvider"};

} // namespace

namespace {

BranchesListNotifier::Fetch branchesPageFetch(QString venueId, VenuesRepository &repo,
                                              BranchesListNotifier::Scope scope) {
    VenuesRepository *repository = &repo;
    // The scope function is called for each page fetched, not once at construction, so a changed
    // session takes effect with the next request. Only the "all" list uses it.
    return [venueId, repository, scope](QString, int page) -> QCoro::Task<PageAnswer<Branch>> {
        ApiResponse<QList<Branch>> answer;
        if (venueId == QLatin1String("all")) {
            // Named first: GCC 12 destroys temporaries of a co_await expression twice.
            const std::optional<QString> requestScope = scope ? scope() : std::nullopt;
            answer = co_await repository->getAllBranches(page, requestScope);
        } else {
            answer = co_await repository->getBranches(venueId, page);
        }
        co_return PageAnswer<Branch>::from(answer);
    };
}

} // namespace

// The base class is built first and gets a copy of venueId; only afterwards is the parameter moved
// into venueId_.
BranchesListNotifier::BranchesListNotifier(QString venueId, VenuesRepository &repo, Scope scope, QObject *parent)
    : PagedList<Branch>(branchesPageFetch(venueId, repo, std::move(scope)), PageWithoutMeta::MoreWhenFull15, QString(),
                        parent),
      venueId_(std::move(venueId)) {}

// Members are initialised in the order the header declares them, which puts api_ before repo_, as
// the repository is built on it. The scope parameter is moved away here, so the fetches below read
// scope_.
VenuesFeature::VenuesFeature(CachedApiClient &client, CacheInvalidationRegistry &registry, UndoDeleteManager &undo,
                             Scope scope, QObject *parent)
    : QObject(parent),
      registry_(registry),
      undo_(undo),
      scope_(std::move(scope)),
      api_(std::make_unique<VenuesApi>(client)),
      repo_(std::make_unique<VenuesRepository>(*api_)),
      domains_(std::make_unique<CustomDomainApi>(client)),
      zonesApi_(std::make_unique<DeliveryZoneApi>(client)) {
    zoneMutations_ = std::make_unique<DeliveryZoneMutations>(*this);
    venues_ = std::make_unique<AsyncState<QList<Venue>>>([this]() -> QCoro::Task<QList<Venue>> {
        // An unset scope function and one that returns nothing both lead to a request without a
        // scope.
        const std::optional<QString> scope = scope_ ? scope_() : std::nullopt;
        const auto r = co_await repo_->getVenues(scope);
        co_return r.data;
    });
    allVenues_ = std::make_unique<AsyncState<QList<Venue>>>(
        [this]() -> QCoro::Task<QList<Venue>> { co_return co_await repo_->getAllVenues(); });
    // Every page follows the first one: a new venue list reads them all again.
    QObject::connect(venues_.get(), &AsyncStateBase::loadSettled, allVenues_.get(),
                     [this] { allVenues_->invalidate(); });
    // This list and the grouped one below are read from the API directly and pass no scope.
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

    // Each entry pairs a callback without arguments with one that takes a venue id. The second
    // stays empty for these four, since they are not kept per venue.
    registry_.registerProvider(QStringLiteral("venuesListProvider"), {[this] { venues_->invalidate(); }, {}});
    registry_.registerProvider(QStringLiteral("allVenuesScopeProvider"), {[this] { allVenues_->invalidate(); }, {}});
    registry_.registerProvider(QStringLiteral("pendingDeletionVenuesProvider"),
                               {[this] { pending_->invalidate(); }, {}});
    registry_.registerProvider(QStringLiteral("groupedBranchesProvider"), {[this] { grouped_->invalidate(); }, {}});
    // Without an id, all branch lists opened so far are dropped. With one, only the list under
    // that key is, and value() gives null for a venue nobody opened without adding an entry for
    // it.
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
    // The callbacks capture this and reach into the members, so they have to go before the members
    // are destroyed, which happens after this body.
    for (const char *p : kProviders)
        registry_.unregisterProvider(QString::fromLatin1(p));
}

BranchesListNotifier &VenuesFeature::branchesList(const QString &venueId) {
    // A reference to the slot in the hash: a new id gets a null pointer, which the next line fills
    // in place. Nothing may be inserted between the two, as a growing hash moves its slots.
    auto *&n = branches_[venueId];
    if (!n) n = new BranchesListNotifier(venueId, *repo_, scope_, this);
    return *n;
}

AsyncState<OnlineOrderingEligibility> &VenuesFeature::readiness(const QString &venueId) {
    auto *&r = readiness_[venueId];
    if (!r) {
        // Read from the venue's custom domain and payment gateway, as the
        // set-up sheet writes them. A lookup that fails fails the readiness:
        // the card then shows the venue as not ready, and a branch save
        // leaves the ordering switch as the cloud has it.
        r = new AsyncState<OnlineOrderingEligibility>(
            [this, venueId]() -> QCoro::Task<OnlineOrderingEligibility> {
                // Neither value names a single venue, so the default result is returned without a
                // request.
                if (venueId.isEmpty() || venueId == QLatin1String("all")) co_return OnlineOrderingEligibility{};
                // The lookups run one after the other; if this one throws, the gateway is not
                // asked for.
                const std::optional<VenueCustomDomain> domain = co_await domains_->getCustomDomain(venueId);
                const VenuePaymentGateway gateway = co_await domains_->getPaymentGateway(venueId);
                co_return onlineOrderingEligibility(domain, gateway);
            },
            this);
    }
    return *r;
}

AsyncState<QList<DeliveryZone>> &VenuesFeature::deliveryZones(const QString &branchId) {
    auto *&z = zones_[branchId];
    if (!z) {
        z = new AsyncState<QList<DeliveryZone>>(
            [this, branchId]() -> QCoro::Task<QList<DeliveryZone>> {
                QList<DeliveryZone> zones = co_await zonesApi_->getDeliveryZones(branchId);
                // Read after the request has returned, so a delete scheduled while it ran is
                // hidden too. The cloud still lists such a zone until the undo time ends.
                const PendingDeleteAction *pending = undo_.pendingAction();
                // The kind is compared as well as the id, so a pending delete of a branch or a
                // vendor zone hides nothing here.
                if (pending && pending->isOpen() &&
                    pending->entityType == QLatin1String(DeliveryZoneMutations::kBranchZone)) {
                    const QString gone = pending->entityId;
                    zones.removeIf([&gone](const DeliveryZone &zone) { return zone.id == gone; });
                }
                co_return zones;
            },
            this);
    }
    return *z;
}

AsyncState<QList<DeliveryZone>> &VenuesFeature::vendorDeliveryZones() {
    // Stays null until first asked for, which lets invalidateVenues skip a list that nobody has
    // opened.
    if (!vendorZones_) {
        vendorZones_ = new AsyncState<QList<DeliveryZone>>(
            [this]() -> QCoro::Task<QList<DeliveryZone>> {
                QList<DeliveryZone> zones = co_await zonesApi_->getVendorDeliveryZones();
                const PendingDeleteAction *pending = undo_.pendingAction();
                // The same filter as for a branch, but for the vendor's kind: a pending
                // branch-zone delete leaves this list whole.
                if (pending && pending->isOpen() &&
                    pending->entityType == QLatin1String(DeliveryZoneMutations::kVendorZone)) {
                    const QString gone = pending->entityId;
                    zones.removeIf([&gone](const DeliveryZone &zone) { return zone.id == gone; });
                }
                co_return zones;
            },
            this);
    }
    return *vendorZones_;
}

void VenuesFeature::invalidateVenues(std::optional<QString> venueId, std::optional<QString> branchId) {
    // The struct takes the branch first, the reverse of this method's own parameters. Both are
    // optional texts, so a swap would still compile.
    AppCacheInvalidationRef(registry_).invalidateVenues(VenuesInvalidation{branchId, venueId});
    // Vendor zones carry every branch's link: any venue write may change them.
    if (vendorZones_) vendorZones_->invalidate();
    // With a branch named, only its zones are dropped. Otherwise all loaded zone lists are,
    // because the hash is keyed by branch and does not tell which venue a branch belongs to.
    if (branchId) {
        if (auto *z = zones_.value(*branchId)) z->invalidate();
    } else {
        for (auto *z : std::as_const(zones_))
            z->invalidate();
    }
    // Readiness is dropped for all venues asked about so far, even when the write names one.
    for (auto *r : std::as_const(readiness_))
        r->invalidate();
}

std::optional<QString> venueFallbackImage(const QList<Venue> &venues, const QString &venueId) {
    // Only presence is tested, so a thumbnail that is present but empty still wins over the image.
    const auto picture = [](const Venue &v) {
        return v.foodFallbackThumbnailUrl ? v.foodFallbackThumbnailUrl : v.foodFallbackImageUrl;
    };
    if (venueId.isEmpty()) return venues.isEmpty() ? std::nullopt : picture(venues.first());
    for (const Venue &v : venues)
        if (v.id == venueId) return picture(v);
    // A given id that is not in the list gets no picture; the first venue's serves only an empty
    // id.
    return std::nullopt;
}

std::optional<QString> venueRequestScope(bool hasSession, const std::optional<QString> &userId,
                                         const std::optional<QString> &vendorId,
                                         const std::optional<QString> &sessionBranchId,
                                         const std::optional<QString> &employeeId,
                                         const std::optional<QString> &employeeBranchId, bool hasEmployee,
                                         QStringList assignedBranchIds, QStringList assignedVenueIds) {
    if (!hasSession) return std::nullopt;
    // A missing id becomes null instead of being left out, so the positions stay fixed: a session
    // with only user "u1" gives "u1" followed by four nulls.
    const auto item = [](const std::optional<QString> &v) { return v ? Json(v->toStdString()) : Json(); };
    Json list =
        Json::array({item(userId), item(vendorId), item(sessionBranchId), item(employeeId), item(employeeBranchId)});
    // An employee's text has seven entries even when both sets are empty, and anyone else's has
    // five, so the two cannot be equal.
    if (hasEmployee) {
        // Each set as its own array, without repeats and in order, so equal assignments give one key.
        const auto set = [](QStringList ids) {
            // unique removes only neighbouring repeats, so the sort has to come first: b, a, b
            // becomes a, b.
            std::sort(ids.begin(), ids.end());
            ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
            Json out = Json::array();
            for (const QString &id : ids)
                out.push_back(id.toStdString());
            return out;
        };
        list.push_back(set(std::move(assignedBranchIds)));
        list.push_back(set(std::move(assignedVenueIds)));
    }
    return QString::fromStdString(common::json::dumpOrdered(list));
}

} // namespace qiro::app
