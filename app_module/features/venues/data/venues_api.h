#pragma once

#include "core/errors/api_response.h"
#include "features/venues/data/venue_appearance.h"
#include "features/venues/domain/branch_menu.h"
#include "features/venues/domain/venue.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace qiro::app {

class CachedApiClient;

// A reply whose data had the wrong shape or lacked an identity.
class VenuesFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The cloud client of venues and branches. Every call goes through the shared
// cached client (token, vendor headers, error mapping); writes also drop the
// cached GET groups that list venues or branches.
class VenuesApi {
public:
    explicit VenuesApi(CachedApiClient &client) : client_(client) {}

    // Venues.
    QCoro::Task<ApiResponse<QList<Venue>>> getVenues(int page, std::optional<QString> requestScope);
    QCoro::Task<ApiResponse<Venue>> getVenue(QString id);
    QCoro::Task<ApiResponse<QList<Venue>>> getPendingDeletionVenues();
    QCoro::Task<ApiResponse<Venue>> createVenue(Json body);
    QCoro::Task<ApiResponse<Venue>> updateVenue(QString id, Json body);
    QCoro::Task<ApiResponse<Json>> requestVenueDeleteOtp(QString id);
    QCoro::Task<ApiResponse<Venue>> deleteVenue(QString id, QString otpCode);
    QCoro::Task<ApiResponse<Venue>> cancelVenueDeletion(QString id);

    // Branches.
    QCoro::Task<ApiResponse<QList<Venue>>> getAllGroupedBranches();
    QCoro::Task<ApiResponse<QList<Branch>>> getAllBranches(int page, std::optional<QString> requestScope);
    QCoro::Task<ApiResponse<QList<Branch>>> getBranches(QString venueId, int page);
    QCoro::Task<ApiResponse<Branch>> getBranch(QString venueId, QString branchId);
    QCoro::Task<ApiResponse<Branch>> createBranch(QString venueId, Json body);
    QCoro::Task<ApiResponse<Branch>> updateBranch(QString venueId, QString branchId, Json body);
    QCoro::Task<ApiResponse<Json>> deleteBranch(QString venueId, QString branchId);

    // Branch menus.
    QCoro::Task<ApiResponse<QList<BranchMenu>>> getBranchMenus(QString branchId);
    QCoro::Task<ApiResponse<BranchMenu>> assignMenuToBranch(QString branchId, Json body);
    QCoro::Task<ApiResponse<BranchMenu>> updateBranchMenu(QString branchId, QString branchMenuId, Json body);
    QCoro::Task<ApiResponse<Json>> deleteBranchMenu(QString branchId, QString branchMenuId);

    // A food's own availability and price per branch: the list of {"branch_id",
    // "is_available", "is_out_of_stock", "price_override"}, read fresh each time.
    QCoro::Task<ApiResponse<Json>> getFoodBranchOverrides(QString foodId);
    // Replaces them with {"branches": [...]}.
    QCoro::Task<void> replaceFoodBranchOverrides(QString foodId, Json body);

    // Opening hours and serving hours.
    QCoro::Task<QList<OperatingHourSlot>> getBranchOperatingHours(QString branchId);
    QCoro::Task<QList<OperatingHourSlot>> syncBranchOperatingHours(QString branchId, QList<OperatingHourSlot> hours);
    QCoro::Task<QList<ServeHour>> getBranchMenuServeHours(QString branchId, QString branchMenuId);
    QCoro::Task<QList<ServeHour>> syncBranchMenuServeHours(QString branchId, QString branchMenuId,
                                                           QList<ServeHour> hours);

    // The look of a venue's public menu, and the links that open the web
    // theme studio and the menu's preview (both short-lived, issued per call).
    QCoro::Task<ApiResponse<VenueAppearance>> getVenueAppearance(QString venueId);
    QCoro::Task<ThemeStudioSession> getThemeStudioSession(QString venueId);
    QCoro::Task<QString> getVenuePreviewUrl(QString venueId);

    // The vendor's delivery zones inside optional map bounds, as the route
    // names them: "/v1/vendor/delivery-zones?sw_lat=..&sw_lng=..&ne_lat=..&ne_lng=..".
    static QString vendorDeliveryZonesPath(std::optional<double> neLat, std::optional<double> neLng,
                                           std::optional<double> swLat, std::optional<double> swLng);

    CachedApiClient &client() { return client_; }

private:
    void dropGroups(std::initializer_list<const char *> prefixes);
    CachedApiClient &client_;
};

namespace venue_reply {
// Reply readers: an object, a list (null is empty), a strict list (null fails).
template <class T>
T object(const Json &data);
template <class T>
QList<T> list(const Json &data, bool strict);
} // namespace venue_reply

} // namespace qiro::app
