/*
 * Resolves who is asking and turns a request body into values the route handlers can read without
 * handling exceptions. The vendor lookup goes from session to users row, and either step can come
 * back empty. Bodies are read as a JSON object or cut into multipart parts, and the error builders
 * give refusals one shape.
 */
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

// Falls back to an empty object, so callers can look up fields without first checking the kind of
// value. A body of [1,2] parses but still yields {}.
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

// Walks from delimiter to delimiter; a part without a closing delimiter is dropped.
std::map<QString, FormPart> multipartParts(const HttpRequest &r) {
    std::map<QString, FormPart> parts;
    const QByteArray type = r.header("content-type");
    const int at = type.indexOf("boundary=");
    if (at < 0) return parts;
    QByteArray boundary = type.mid(at + 9);
    // A quoted boundary ends at its second quote, so "abc" gives abc.
    if (boundary.startsWith('"')) boundary = boundary.mid(1, boundary.indexOf('"', 1) - 1);
    const QByteArray delimiter = "--" + boundary;
    qsizetype pos = r.body.indexOf(delimiter);
    while (pos >= 0) {
        const qsizetype start = pos + delimiter.size();
        // Two dashes straight after a delimiter mark the end of the body.
        if (r.body.mid(start, 2) == "--") break;
        const qsizetype next = r.body.indexOf(delimiter, start);
        if (next < 0) break;
        // Without the line breaks after this delimiter and before the next.
        const QByteArray part = r.body.mid(start + 2, next - start - 4);
        const qsizetype headEnd = part.indexOf("\r\n\r\n");
        if (headEnd >= 0) {
            const QByteArray head = part.left(headEnd);
            const int n = head.indexOf("name=\"");
            if (n >= 0) {
                const int e = head.indexOf('"', n + 6);
                // A repeated name reuses its entry, so the later bytes replace the earlier ones.
                FormPart &out = parts[QString::fromUtf8(head.mid(n + 6, e - n - 6))];
                out.data = part.mid(headEnd + 4);
                const int f = head.indexOf("filename=\"");
                if (f >= 0) {
                    const int fe = head.indexOf('"', f + 10);
                    out.fileName = QString::fromUtf8(head.mid(f + 10, fe - f - 10));
                }
            }
        }
        pos = next;
    }
    return parts;
}

std::map<QString, QByteArray> multipartFormParts(const HttpRequest &r) {
    std::map<QString, QByteArray> parts;
    // The map is a temporary owned by this loop, so its bytes can be moved out.
    for (auto &[name, part] : multipartParts(r))
        parts[name] = std::move(part.data);
    return parts;
}

} // namespace qiro::testkit::routes
