#include "testkit/stand_in_cloud/route_helpers.h"

#include "common/sqlite/statement.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

namespace qiro::testkit::routes {

using common::json::Json;

std::optional<QString> vendorOf(StandInCloud &cloud, const HttpRequest &r) {
    const auto user = cloud.authenticatedUser(r);
    if (!user) return std::nullopt;
    auto st = cloud.db().prepare("SELECT vendor_id FROM users WHERE id = ?");
    st.bind(1, *user);
    if (!st.step()) return std::nullopt;
    return st.get<QString>(0);
}

HttpResponse unauthenticated() { return StandInCloud::error(401, QStringLiteral("Unauthenticated.")); }

HttpResponse notFound() { return StandInCloud::error(404, QStringLiteral("یافت نشد.")); }

Json bodyOf(const HttpRequest &r) {
    try {
        auto j = common::json::parseStrict(r.body);
        return j.is_object() ? j : Json::object();
    } catch (const std::exception &) {
        return Json::object();
    }
}

HttpResponse invalid(const char *field, const QString &message) {
    return StandInCloud::error(422, message, Json::object({{field, Json::array({s(message)})}}));
}

} // namespace qiro::testkit::routes
