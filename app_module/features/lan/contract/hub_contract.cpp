#include "features/lan/contract/hub_contract.h"

#include "common/json/json.h"
#include "common/log/log.h"

#include <QDebug>

namespace qiro::app::lan {

HubCaller HubCaller::station() {
    HubCaller caller;
    caller.m_station = true;
    return caller;
}

bool HubCaller::isOwnerOrAdmin() const {
    const QString r = role.trimmed().toLower();
    return r == QLatin1String("owner") || r == QLatin1String("admin");
}

bool HubCaller::hasAnyPermission(const QStringList &names) const {
    if (m_station || names.isEmpty() || isOwnerOrAdmin()) return true;
    for (const QString &name : names) {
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
    if (body.trimmed().isEmpty()) {
        if (emptyIsObject) return common::json::Json::object();
        throw HubRequestError(400, kHubBadBodyText);
    }
    common::json::Json parsed;
    try {
        parsed = common::json::parseStrict(body);
    } catch (const std::exception &) {
        throw HubRequestError(400, kHubBadBodyText);
    }
    if (!parsed.is_object()) throw HubRequestError(400, kHubBadBodyText);
    return parsed;
}

QString hubRequestBranch(const common::http::HttpRequest &request, const HubScope &scope) {
    const QString asked = request.queryValue(u"branch_id").trimmed();
    if (!asked.isEmpty() && asked != QLatin1String("all") && asked != scope.branchId)
        throw HubRequestError(403, kHubOtherBranchText);
    return scope.branchId;
}

common::http::HttpResponse hubFailure(const std::exception &error) {
    if (const auto *refusal = dynamic_cast<const HubRequestError *>(&error))
        return hubError(refusal->status(), refusal->message());
    const QString what = common::log::quoted(QString::fromUtf8(error.what()));
    // A value of the wrong kind in the body: the worker's fault, not the hub's.
    if (dynamic_cast<const common::json::JsonError *>(&error) ||
        dynamic_cast<const nlohmann::json::exception *>(&error)) {
        qWarning().noquote() << "[DesktopLanHubServer] Request refused: " + what;
        return hubError(400, kHubBadDataText);
    }
    qWarning().noquote() << "[DesktopLanHubServer] Request handling error: " + what;
    return hubError(500, kHubInternalText);
}

} // namespace qiro::app::lan
