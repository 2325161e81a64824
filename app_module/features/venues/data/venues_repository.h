#pragma once

#include "core/sync/offline_first_write.h"
#include "features/venues/data/venues_api.h"

#include <QSet>

#include <functional>

namespace qiro::common {
class Clock;
}

namespace qiro::app {

class SyncEngine;
class VenuesLocalCache;

// What the state layer and the screens use; a thin layer over the API with
// default pages and a walk over every page of venues. With a local copy and
// the sync queue set, reads that cannot reach the cloud answer from the copy
// (isOffline) and venue and branch edits are kept and queued instead.
class VenuesRepository {
public:
    struct Offline {
        VenuesLocalCache *cache = nullptr;
        SyncEngine *sync = nullptr;
        common::Clock *clock = nullptr;
        // The ids of venue and branch records with a change still queued.
        std::function<QSet<QString>()> waitingIds;
    };

    explicit VenuesRepository(VenuesApi &api) : api(api) {}

    void setOffline(Offline offline) { offline_ = std::move(offline); }
    VenuesLocalCache *localCache() const { return offline_.cache; }
    // Queued changes went out: kept rows follow the cloud again.
    void settleLocalCopies();

    // The first page of venues only.
    QCoro::Task<ApiResponse<QList<Venue>>> getVenues(std::optional<QString> requestScope = std::nullopt);
    // Every page, joined; the meta's "last_page" ends the walk.
    QCoro::Task<QList<Venue>> getAllVenues();
    QCoro::Task<ApiResponse<QList<Branch>>> getAllBranches(int page = 1,
                                                           std::optional<QString> requestScope = std::nullopt);
    QCoro::Task<ApiResponse<QList<Branch>>> getBranches(QString venueId, int page = 1);
    QCoro::Task<ApiResponse<Branch>> getBranch(QString venueId, QString branchId);
    QCoro::Task<ApiResponse<Venue>> getVenue(QString venueId);

    // The venue's appearance and its studio and preview links, as the API gives them.
    QCoro::Task<ApiResponse<VenueAppearance>> getVenueAppearance(QString venueId);
    QCoro::Task<ThemeStudioSession> getThemeStudioSession(QString venueId);
    QCoro::Task<QString> getVenuePreviewUrl(QString venueId);

    // Writes that are kept and queued when the cloud cannot be reached; the
    // answer then has isOffline set.
    QCoro::Task<ApiResponse<Branch>> createBranch(QString venueId, Json body);
    QCoro::Task<ApiResponse<Branch>> updateBranch(QString venueId, QString branchId, Json body);
    QCoro::Task<ApiResponse<Venue>> updateVenue(QString venueId, Json body);

    // A food's own settings per branch; cloud only, no offline copy.
    QCoro::Task<ApiResponse<Json>> getFoodBranchOverrides(QString foodId);
    QCoro::Task<void> replaceFoodBranchOverrides(QString foodId, Json body);

    // Only a failure to reach the cloud; every answer of the cloud is final.
    static bool isNetworkFailure(const std::exception_ptr &error);

    VenuesApi &api;

private:
    // The cloud could not be reached and this device keeps a copy to answer from.
    bool cloudAwayWithCopy(const std::exception_ptr &failure) const;
    QString temporaryId() const;
    // The offline side of the writes: the kept row and the change to queue;
    // none when the change cannot be kept here.
    SyncMutationEnvelope offlineChange(const QString &entity, const QString &action, const QString &localId,
                                       Json data) const;
    std::optional<KeptChange<Branch>> keepNewBranch(const QString &venueId, const Json &body);
    std::optional<KeptChange<Branch>> keepBranchUpdate(const QString &venueId, const QString &branchId,
                                                       const Json &body);
    std::optional<KeptChange<Venue>> keepVenueUpdate(const QString &venueId, const Json &body);
    Offline offline_;
};

} // namespace qiro::app
