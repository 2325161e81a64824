#pragma once

#include "features/venues/data/venues_api.h"

namespace qiro::app {

// What the state layer and the screens use; a thin layer over the API with
// default pages and a walk over every page of venues.
class VenuesRepository {
public:
    explicit VenuesRepository(VenuesApi &api) : api(api) {}

    // The first page of venues only.
    QCoro::Task<ApiResponse<QList<Venue>>> getVenues(std::optional<QString> requestScope = std::nullopt);
    // Every page, joined; the meta's integer "last_page" ends the walk.
    QCoro::Task<QList<Venue>> getAllVenues();
    QCoro::Task<ApiResponse<QList<Branch>>> getAllBranches(int page = 1,
                                                           std::optional<QString> requestScope = std::nullopt);
    QCoro::Task<ApiResponse<QList<Branch>>> getBranches(QString venueId, int page = 1) {
        return api.getBranches(std::move(venueId), page);
    }

    VenuesApi &api;
};

} // namespace qiro::app
