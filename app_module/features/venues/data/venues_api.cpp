#include "features/venues/data/venues_api.h"

#include "core/networking/api_path.h"

#include "core/networking/cached_api_client.h"
#include "features/venues/domain/json_readers.h"

#include <QLocale>

namespace qiro::app {

namespace venue_reply {

template <class T>
T object(const Json &data) {
    if (!data.is_object()) throw common::json::JsonError("reply data: expected an object");
    return T::fromJson(data);
}

template <class T>
QList<T> list(const Json &data, bool strict) {
    QList<T> out;
    if (data.is_null() && !strict) return out;
    if (!data.is_array()) throw common::json::JsonError("reply data: expected a list");
    for (const auto &e : data) {
        if (!e.is_object()) throw common::json::JsonError("reply data: list element is not an object");
        out << T::fromJson(e);
    }
    return out;
}

template Venue object<Venue>(const Json &);
template Branch object<Branch>(const Json &);
template BranchMenu object<BranchMenu>(const Json &);
template QList<Venue> list<Venue>(const Json &, bool);
template QList<Branch> list<Branch>(const Json &, bool);
template QList<BranchMenu> list<BranchMenu>(const Json &, bool);
template QList<ServeHour> list<ServeHour>(const Json &, bool);

} // namespace venue_reply

using venue_reply::list;
using venue_reply::object;

namespace {

const char *kVenues = "GET|/v1/vendor/venues";
const char *kBranches = "GET|/v1/vendor/branches";

QString shortestReal(double d) {
    QString t = QString::number(d, 'g', QLocale::FloatingPointShortest);
    if (!t.contains(u'.') && !t.contains(u'e')) t += QStringLiteral(".0");
    return t;
}

QList<OperatingHourSlot> slotsOf(const Json &data) {
    QList<OperatingHourSlot> out;
    const Json &hours = data.is_object() && data.contains("hours") ? data["hours"] : data;
    if (!hours.is_array()) return out;
    for (const auto &h : hours) {
        OperatingHourSlot slot = OperatingHourSlot::fromJson(h);
        slot.startsAt = venue_json::formatTimeString(slot.startsAt);
        slot.endsAt = venue_json::formatTimeString(slot.endsAt);
        out << slot;
    }
    return out;
}

} // namespace

void VenuesApi::dropGroups(std::initializer_list<const char *> prefixes) {
    for (const char *p : prefixes)
        client_.invalidateCacheGroup(QString::fromLatin1(p));
}

QCoro::Task<ApiResponse<QList<Venue>>> VenuesApi::getVenues(int page, std::optional<QString> requestScope) {
    CachedGetOptions o;
    o.query = Json{{"page", page}};
    o.requestScope = requestScope;
    const auto r = co_await client_.get(QStringLiteral("/v1/vendor/venues"), o);
    auto venues = list<Venue>(r.data, true);
    for (const Venue &v : venues)
        if (v.id.isEmpty()) throw VenuesFormatError("Missing venue identity");
    co_return r.withData(std::move(venues));
}

QCoro::Task<ApiResponse<Venue>> VenuesApi::getVenue(QString id) {
    const CachedGetOptions noOptions; // named: a default argument would be destroyed twice
    const auto r = co_await client_.get(QStringLiteral("/v1/vendor/venues/") + apiPathSegment(id), noOptions);
    co_return r.withData(object<Venue>(r.data));
}

QCoro::Task<ApiResponse<QList<Venue>>> VenuesApi::getPendingDeletionVenues() {
    CachedGetOptions o;
    o.query = Json{{"page", 1}};
    const auto r = co_await client_.get(QStringLiteral("/v1/vendor/venues/pending-deletion"), o);
    co_return r.withData(list<Venue>(r.data, false));
}

QCoro::Task<ApiResponse<Venue>> VenuesApi::createVenue(Json body) {
    const auto r = co_await client_.post(QStringLiteral("/v1/vendor/venues"), std::move(body));
    dropGroups({kVenues, kBranches});
    co_return r.withData(object<Venue>(r.data));
}

QCoro::Task<ApiResponse<Venue>> VenuesApi::updateVenue(QString id, Json body) {
    const auto r = co_await client_.put(QStringLiteral("/v1/vendor/venues/") + apiPathSegment(id), std::move(body));
    dropGroups({kVenues, kBranches});
    co_return r.withData(object<Venue>(r.data));
}

QCoro::Task<ApiResponse<Json>> VenuesApi::requestVenueDeleteOtp(QString id) {
    const auto r = co_await client_.post(apiPath(QStringLiteral("/v1/vendor/venues/%1/delete/request-otp"), id));
    if (r.data.is_null()) co_return r.withData(Json::object());
    if (!r.data.is_object()) throw common::json::JsonError("reply data: expected an object");
    co_return r.withData(r.data);
}

QCoro::Task<ApiResponse<Venue>> VenuesApi::deleteVenue(QString id, QString otpCode) {
    Json body = Json{{"otp_code", otpCode.toStdString()}};
    const auto r = co_await client_.del(QStringLiteral("/v1/vendor/venues/") + apiPathSegment(id), std::move(body));
    dropGroups({kVenues, kBranches});
    co_return r.withData(object<Venue>(r.data));
}

QCoro::Task<ApiResponse<Venue>> VenuesApi::cancelVenueDeletion(QString id) {
    const auto r = co_await client_.post(apiPath(QStringLiteral("/v1/vendor/venues/%1/cancel-delete"), id));
    dropGroups({kVenues, kBranches});
    co_return r.withData(object<Venue>(r.data));
}

QCoro::Task<ApiResponse<Json>> VenuesApi::getFoodBranchOverrides(QString foodId) {
    CachedGetOptions fresh;
    fresh.cachePolicy = CachePolicy{};
    const QString path = apiPath(QStringLiteral("/v1/vendor/foods/%1/branch-overrides"), foodId);
    const auto r = co_await client_.get(path, fresh);
    co_return r.withData(r.data.is_array() ? r.data : Json::array());
}

QCoro::Task<void> VenuesApi::replaceFoodBranchOverrides(QString foodId, Json body) {
    const QString path = apiPath(QStringLiteral("/v1/vendor/foods/%1/branch-overrides"), foodId);
    co_await client_.put(path, std::move(body));
    // The branch menus show the food's branch price.
    dropGroups({kBranches});
}

QCoro::Task<ApiResponse<QList<Venue>>> VenuesApi::getAllGroupedBranches() {
    const CachedGetOptions noOptions; // named: a default argument would be destroyed twice
    const auto r = co_await client_.get(QStringLiteral("/v1/vendor/branches"), noOptions);
    co_return r.withData(list<Venue>(r.data, false));
}

QCoro::Task<ApiResponse<QList<Branch>>> VenuesApi::getAllBranches(int page, std::optional<QString> requestScope) {
    CachedGetOptions o;
    o.query = Json{{"page", page}};
    o.requestScope = requestScope;
    const auto r = co_await client_.get(QStringLiteral("/v1/vendor/branches/all"), o);
    auto branches = list<Branch>(r.data, true);
    for (const Branch &b : branches)
        if (b.id.isEmpty() || b.venueId.isEmpty()) throw VenuesFormatError("Missing branch identity");
    co_return r.withData(std::move(branches));
}

QCoro::Task<ApiResponse<QList<Branch>>> VenuesApi::getBranches(QString venueId, int page) {
    CachedGetOptions o;
    o.query = Json{{"page", page}};
    const auto r = co_await client_.get(apiPath(QStringLiteral("/v1/vendor/venues/%1/branches"), venueId), o);
    co_return r.withData(list<Branch>(r.data, false));
}

QCoro::Task<ApiResponse<Branch>> VenuesApi::getBranch(QString venueId, QString branchId) {
    const CachedGetOptions noOptions; // named: a default argument would be destroyed twice
    const auto r =
        co_await client_.get(apiPath(QStringLiteral("/v1/vendor/venues/%1/branches/%2"), venueId, branchId), noOptions);
    co_return r.withData(object<Branch>(r.data));
}

QCoro::Task<ApiResponse<Branch>> VenuesApi::createBranch(QString venueId, Json body) {
    const auto r =
        co_await client_.post(apiPath(QStringLiteral("/v1/vendor/venues/%1/branches"), venueId), std::move(body));
    dropGroups({kBranches, kVenues});
    co_return r.withData(object<Branch>(r.data));
}

QCoro::Task<ApiResponse<Branch>> VenuesApi::updateBranch(QString venueId, QString branchId, Json body) {
    const auto r = co_await client_.put(apiPath(QStringLiteral("/v1/vendor/venues/%1/branches/%2"), venueId, branchId),
                                        std::move(body));
    dropGroups({kBranches, kVenues});
    co_return r.withData(object<Branch>(r.data));
}

QCoro::Task<ApiResponse<Json>> VenuesApi::deleteBranch(QString venueId, QString branchId) {
    const auto r = co_await client_.del(apiPath(QStringLiteral("/v1/vendor/venues/%1/branches/%2"), venueId, branchId));
    dropGroups({kBranches, kVenues});
    co_return r.withData(Json());
}

QCoro::Task<ApiResponse<QList<BranchMenu>>> VenuesApi::getBranchMenus(QString branchId) {
    const CachedGetOptions noOptions; // named: a default argument would be destroyed twice
    const auto r = co_await client_.get(apiPath(QStringLiteral("/v1/vendor/branches/%1/menus"), branchId), noOptions);
    co_return r.withData(list<BranchMenu>(r.data, false));
}

QCoro::Task<ApiResponse<BranchMenu>> VenuesApi::assignMenuToBranch(QString branchId, Json body) {
    const auto r =
        co_await client_.post(apiPath(QStringLiteral("/v1/vendor/branches/%1/menus"), branchId), std::move(body));
    co_return r.withData(object<BranchMenu>(r.data));
}

QCoro::Task<ApiResponse<BranchMenu>> VenuesApi::updateBranchMenu(QString branchId, QString branchMenuId, Json body) {
    const auto r = co_await client_.patch(
        apiPath(QStringLiteral("/v1/vendor/branches/%1/menus/%2"), branchId, branchMenuId), std::move(body));
    co_return r.withData(object<BranchMenu>(r.data));
}

QCoro::Task<ApiResponse<Json>> VenuesApi::deleteBranchMenu(QString branchId, QString branchMenuId) {
    const auto r =
        co_await client_.del(apiPath(QStringLiteral("/v1/vendor/branches/%1/menus/%2"), branchId, branchMenuId));
    co_return r.withData(Json());
}

QCoro::Task<QList<OperatingHourSlot>> VenuesApi::getBranchOperatingHours(QString branchId) {
    const CachedGetOptions noOptions; // named: a default argument would be destroyed twice
    const auto r =
        co_await client_.get(apiPath(QStringLiteral("/v1/vendor/branches/%1/operating-hours"), branchId), noOptions);
    co_return slotsOf(r.data);
}

QCoro::Task<QList<OperatingHourSlot>> VenuesApi::syncBranchOperatingHours(QString branchId,
                                                                          QList<OperatingHourSlot> hours) {
    Json list = Json::array();
    for (const auto &h : hours)
        list.push_back(operatingHourSlotToWire(h));
    Json body = Json{{"hours", list}};
    const auto r = co_await client_.put(apiPath(QStringLiteral("/v1/vendor/branches/%1/operating-hours"), branchId),
                                        std::move(body));
    dropGroups({kVenues, kBranches});
    co_return slotsOf(r.data);
}

QCoro::Task<QList<ServeHour>> VenuesApi::getBranchMenuServeHours(QString branchId, QString branchMenuId) {
    const CachedGetOptions noOptions; // named: a default argument would be destroyed twice
    const QString path = apiPath(QStringLiteral("/v1/vendor/branches/%1/menus/%2/serve-hours"), branchId, branchMenuId);
    const auto r = co_await client_.get(path, noOptions);
    co_return list<ServeHour>(r.data, false);
}

QCoro::Task<QList<ServeHour>> VenuesApi::syncBranchMenuServeHours(QString branchId, QString branchMenuId,
                                                                  QList<ServeHour> hours) {
    Json list = Json::array();
    for (const auto &h : hours)
        list.push_back(h.toJson());
    Json body = Json{{"hours", list}};
    const auto r = co_await client_.put(
        apiPath(QStringLiteral("/v1/vendor/branches/%1/menus/%2/serve-hours"), branchId, branchMenuId),
        std::move(body));
    co_return venue_reply::list<ServeHour>(r.data, false);
}

QString VenuesApi::vendorDeliveryZonesPath(std::optional<double> neLat, std::optional<double> neLng,
                                           std::optional<double> swLat, std::optional<double> swLng) {
    QStringList query;
    const auto add = [&query](const char *key, std::optional<double> v) {
        if (v) query << QString::fromLatin1(key) + u'=' + shortestReal(*v);
    };
    add("sw_lat", swLat);
    add("sw_lng", swLng);
    add("ne_lat", neLat);
    add("ne_lng", neLng);
    QString path = QStringLiteral("/v1/vendor/delivery-zones");
    if (!query.isEmpty()) path += u'?' + query.join(u'&');
    return path;
}

} // namespace qiro::app
