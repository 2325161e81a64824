/*
 * Builds the hub's JSON replies and turns bad input and failures into them. hubJsonBody and
 * hubRequestBranch throw HubRequestError when a request cannot be accepted, and hubFailure maps
 * that, or another exception, to an error reply through hubError. The rights checks sit on
 * HubCaller, where the station, an empty list of names and an owner or admin pass before a
 * permission is compared.
 */
#include "features/lan/contract/hub_contract.h"

#include "common/json/json.h"
#include "common/log/log.h"

#include <QDebug>

namespace qiro::app::lan {

// m_station is private and starts false, so a caller whose public fields are filled in stays a
// worker; this factory is the one place that turns it on.
HubCaller HubCaller::station() {
    HubCaller caller;
    caller.m_station = true;
    return caller;
}

bool HubCaller::isOwnerOrAdmin() const {
    // Trimmed and lowercased first, so " Admin " counts as admin while "manager" does not.
    const QString r = role.trimmed().toLower();
    return r == QLatin1String("owner") || r == QLatin1String("admin");
}

bool HubCaller::hasAnyPermission(const QStringList &names) const {
    if (m_station || names.isEmpty() || isOwnerOrAdmin()) return true;
    for (const QString &name : names) {
        // One match is enough. Unlike the role, a permission name has to match exactly, case
        // included.
        if (permissions.contains(name)) return true;
    }
    return false;
}

common::http::HttpResponse hubData(int status, const common::json::Json &data) {
    common::json::Json body = common::json::Json::object();
    body["success"] = true;
    body["data"] = data;
    return common::http::HttpResponse::json(status, QByteArray::fromStdString(common::json::dumpOrdered(body)));
}

common::http::HttpResponse hubError(int status, const QString &message) {
    common::json::Json body = common::json::Json::object();
    body["error"] = message.toStdString();
    return common::http::HttpResponse::json(status, QByteArray::fromStdString(common::json::dumpOrdered(body)));
}

common::json::Json hubJsonBody(const QByteArray &body, bool emptyIsObject) {
    // A body the route cannot read fails the request like any other error in
    // it (500); workers tell no status apart but success.
    if (body.trimmed().isEmpty()) {
        if (emptyIsObject) return common::json::Json::object();
        throw HubRequestError(500, kHubBadBodyText);
    }
    common::json::Json parsed;
    try {
        parsed = common::json::parseStrict(body);
    } catch (const std::exception &) {
        throw HubRequestError(500, kHubBadBodyText);
    }
    if (!parsed.is_object()) throw HubRequestError(500, kHubBadBodyText);
    return parsed;
}

QString hubRequestBranch(const common::http::HttpRequest &request, const HubScope &scope) {
    const QString asked = request.queryValue(u"branch_id").trimmed();
    // With scope branch "b1", a query of "all", " b1 " or nothing returns "b1", while "b2" throws.
    // When the scope has no branch, a request naming one is refused.
    if (!asked.isEmpty() && asked != QLatin1String("all") && asked != scope.branchId)
        throw HubRequestError(403, kHubOtherBranchText);
    return scope.branchId;
}

common::http::HttpResponse hubFailure(const std::exception &error) {
    const QString what = common::log::quoted(QString::fromUtf8(error.what()));
    // Tested first, because the tests further down would replace the refusal's own status and text
    // with a general 500.
    if (const auto *refusal = dynamic_cast<const HubRequestError *>(&error)) {
        // A refusal such as 403 or 404 is answered without a log line.
        if (refusal->status() >= 500) qWarning().noquote() << "[DesktopLanHubServer] Request handling error: " + what;
        return hubError(refusal->status(), refusal->message());
    }
    qWarning().noquote() << "[DesktopLanHubServer] Request handling error: " + what;
    // A value of the wrong kind in the body fails like any other error; its
    // reply names no parser detail.
    if (dynamic_cast<const common::json::JsonError *>(&error) ||
        dynamic_cast<const nlohmann::json::exception *>(&error))
        return hubError(500, kHubBadDataText);
    return hubError(500, kHubInternalText);
}

} // namespace qiro::app::lan
