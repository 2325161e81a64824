#include "features/lan/contract/hub_contract.h"

#include "common/json/json.h"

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

} // namespace qiro::app::lan
