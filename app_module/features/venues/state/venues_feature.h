#pragma once

#include "core/state/async_state.h"
#include "core/state/paged_list.h"
#include "features/venues/data/delivery_zone_api.h"
#include "features/venues/data/venue_domain_gateway_api.h"
#include "features/venues/data/venues_repository.h"

#include <QHash>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace qiro::app {

class CacheInvalidationRegistry;
class UndoDeleteManager;
class BranchMutations;
class DeliveryZoneMutations;
class VenueMutations;

// One paged branch list: a venue's branches, or every branch for "all".
// Without paging meta a full page (15 or more) means another may follow.
class BranchesListNotifier : public PagedList<Branch> {
    Q_OBJECT
public:
    using Scope = std::function<std::optional<QString>()>;
    BranchesListNotifier(QString venueId, VenuesRepository &repo, Scope scope, QObject *parent = nullptr);

    const QString &venueId() const { return venueId_; }

private:
    QString venueId_;
};

// The venues feature's shared state: the API and repository over the cached
// client, the venue and branch lists every screen reads, and the writes that
// change them. It registers its lists with the cache-invalidation registry,
// so a write anywhere reloads every list that shows venues or branches.
class VenuesFeature : public QObject {
    Q_OBJECT
public:
    using Scope = std::function<std::optional<QString>()>;

    VenuesFeature(CachedApiClient &client, CacheInvalidationRegistry &registry, UndoDeleteManager &undo, Scope scope,
                  QObject *parent = nullptr);
    ~VenuesFeature() override;

    VenuesApi &api() { return *api_; }
    VenuesRepository &repository() { return *repo_; }
    CustomDomainApi &domains() { return *domains_; }
    CacheInvalidationRegistry &invalidation() { return registry_; }
    UndoDeleteManager &undo() { return undo_; }

    // The first page of venues in the current request scope.
    AsyncState<QList<Venue>> &venuesList() { return *venues_; }
    void forceRefreshVenues() { venues_->refresh(); }
    // Every venue of every page, read again whenever the first page is
    // (the realtime scope of an employee with assigned venues).
    AsyncState<QList<Venue>> &allVenuesScope() { return *allVenues_; }
    // The text the venue and branch lists key their requests by.
    std::optional<QString> requestScope() const { return scope_ ? scope_() : std::nullopt; }
    // The venues whose deletion is scheduled (the trash).
    AsyncState<QList<Venue>> &pendingDeletionVenues() { return *pending_; }
    // Every venue with its branches (the branch pickers).
    AsyncState<QList<Venue>> &groupedBranches() { return *grouped_; }
    // The branch list of a venue, or of all ("all"); one per venue id.
    BranchesListNotifier &branchesList(const QString &venueId);
    // A venue's online-ordering readiness; "" and "all" are never ready.
    AsyncState<OnlineOrderingEligibility> &readiness(const QString &venueId);

    // The delivery zones of a branch, less the one whose delete waits for its undo.
    AsyncState<QList<DeliveryZone>> &deliveryZones(const QString &branchId);
    // The vendor's own zones with their branch links (the delivery management
    // page), less the one whose delete waits for its undo.
    AsyncState<QList<DeliveryZone>> &vendorDeliveryZones();
    DeliveryZoneApi &deliveryZoneApi() { return *zonesApi_; }
    DeliveryZoneMutations &deliveryZoneMutations() { return *zoneMutations_; }

    VenueMutations &venueMutations() { return *venueMutations_; }
    BranchMutations &branchMutations() { return *branchMutations_; }

    // Told when a branch is gone for good (the vendor context forgets it).
    void setOnBranchDeleted(std::function<void(const QString &branchId)> hook) { onBranchDeleted_ = std::move(hook); }
    void branchDeleted(const QString &branchId) {
        if (onBranchDeleted_) onBranchDeleted_(branchId);
    }

    // The drop-everything of a venue or branch write: cached groups and lists.
    void invalidateVenues(std::optional<QString> venueId = std::nullopt,
                          std::optional<QString> branchId = std::nullopt);

private:
    CacheInvalidationRegistry &registry_;
    UndoDeleteManager &undo_;
    Scope scope_;
    std::unique_ptr<VenuesApi> api_;
    std::unique_ptr<VenuesRepository> repo_;
    std::unique_ptr<CustomDomainApi> domains_;
    std::unique_ptr<DeliveryZoneApi> zonesApi_;
    std::unique_ptr<DeliveryZoneMutations> zoneMutations_;
    QHash<QString, AsyncState<QList<DeliveryZone>> *> zones_;
    AsyncState<QList<DeliveryZone>> *vendorZones_ = nullptr;
    std::unique_ptr<AsyncState<QList<Venue>>> venues_;
    std::unique_ptr<AsyncState<QList<Venue>>> allVenues_;
    std::unique_ptr<AsyncState<QList<Venue>>> pending_;
    std::unique_ptr<AsyncState<QList<Venue>>> grouped_;
    QHash<QString, BranchesListNotifier *> branches_;
    QHash<QString, AsyncState<OnlineOrderingEligibility> *> readiness_;
    std::unique_ptr<VenueMutations> venueMutations_;
    std::unique_ptr<BranchMutations> branchMutations_;
    std::function<void(const QString &)> onBranchDeleted_;
};

// A venue's fallback food picture from a venue list: its thumbnail, else its
// image; an empty id takes the first venue's. No match gives none.
std::optional<QString> venueFallbackImage(const QList<Venue> &venues, const QString &venueId);

// The request scope of the lists: none without a session, else the JSON text
// of [user, vendor, session branch, employee, employee branch] followed, for
// an employee, by two arrays: its assigned branch ids and its assigned venue
// ids, each without repeats and sorted.
std::optional<QString> venueRequestScope(bool hasSession, const std::optional<QString> &userId,
                                         const std::optional<QString> &vendorId,
                                         const std::optional<QString> &sessionBranchId,
                                         const std::optional<QString> &employeeId,
                                         const std::optional<QString> &employeeBranchId, bool hasEmployee,
                                         QStringList assignedBranchIds, QStringList assignedVenueIds);

} // namespace qiro::app
