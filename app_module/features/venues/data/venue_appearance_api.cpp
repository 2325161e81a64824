// The appearance routes of the venues API and their forwards in the repository.

#include "core/networking/cached_api_client.h"

#include "core/networking/api_path.h"
#include "features/venues/data/venues_api.h"
#include "features/venues/data/venues_repository.h"

namespace qiro::app {

namespace {

QString venuePath(const QString &venueId, const char *tail) {
    return apiPath(QStringLiteral("/v1/vendor/venues/%1/"), venueId) + QString::fromLatin1(tail);
}

} // namespace

QCoro::Task<ApiResponse<VenueAppearance>> VenuesApi::getVenueAppearance(QString venueId) {
    const CachedGetOptions noOptions; // named: a default argument would be destroyed twice
    const QString path = venuePath(venueId, "appearance");
    const auto r = co_await client_.get(path, noOptions);
    co_return r.withData(VenueAppearance::fromJson(r.data));
}

QCoro::Task<ThemeStudioSession> VenuesApi::getThemeStudioSession(QString venueId) {
    const QString path = venuePath(venueId, "theme-studio-token");
    const auto r = co_await client_.post(path);
    if (r.data.is_null()) co_return ThemeStudioSession{};
    co_return ThemeStudioSession::fromJson(r.data);
}

QCoro::Task<QString> VenuesApi::getVenuePreviewUrl(QString venueId) {
    const QString path = venuePath(venueId, "preview-token");
    const auto r = co_await client_.post(path);
    if (!r.data.is_object()) co_return QString();
    const auto it = r.data.find("preview_url");
    if (it == r.data.end() || !it->is_string()) co_return QString();
    co_return QString::fromStdString(it->get<std::string>());
}

QCoro::Task<ApiResponse<VenueAppearance>> VenuesRepository::getVenueAppearance(QString venueId) {
    co_return co_await api.getVenueAppearance(std::move(venueId));
}

QCoro::Task<ThemeStudioSession> VenuesRepository::getThemeStudioSession(QString venueId) {
    co_return co_await api.getThemeStudioSession(std::move(venueId));
}

QCoro::Task<QString> VenuesRepository::getVenuePreviewUrl(QString venueId) {
    co_return co_await api.getVenuePreviewUrl(std::move(venueId));
}

} // namespace qiro::app
