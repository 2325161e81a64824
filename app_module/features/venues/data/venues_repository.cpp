#include "features/venues/data/venues_repository.h"

namespace qiro::app {

QCoro::Task<ApiResponse<QList<Venue>>> VenuesRepository::getVenues(std::optional<QString> requestScope) {
    return api.getVenues(1, std::move(requestScope));
}

QCoro::Task<QList<Venue>> VenuesRepository::getAllVenues() {
    QList<Venue> all;
    int page = 1;
    int last = 1;
    do {
        const auto r = co_await api.getVenues(page, std::nullopt);
        all += r.data;
        if (r.meta.is_object() && r.meta.contains("last_page") && r.meta["last_page"].is_number_integer())
            last = r.meta["last_page"].get<int>();
        else
            last = page;
        ++page;
    } while (page <= last);
    co_return all;
}

QCoro::Task<ApiResponse<QList<Branch>>> VenuesRepository::getAllBranches(int page,
                                                                         std::optional<QString> requestScope) {
    return api.getAllBranches(page, std::move(requestScope));
}

} // namespace qiro::app
