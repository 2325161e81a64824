/*
 * Turns the printer endpoints of the cloud into coroutines: each builds a path with its query or
 * body, awaits the shared ApiClient and decodes the reply into models, or throws. The class keeps
 * no state besides the client reference, so the calls need no order among themselves. Ids placed
 * in a path go through apiPathSegment, while ids in a query or body go as plain text.
 */
#include "features/printers/data/print_agent_api.h"

#include "common/json/lenient_lists.h"

#include "core/networking/api_client.h"
#include "core/networking/api_path.h"

#include <QUrl>
#include <QUuid>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::printers {

namespace cj = common::json;

QCoro::Task<std::vector<PrintAgentDeviceModel>>
PrintAgentApi::listDevices(std::optional<QString> branchId, std::optional<std::chrono::milliseconds> timeout) {
    Json query = Json::object();
    // The key is left out when no branch is given, whereas fetchPrinters sends the same key
    // holding null.
    if (branchId) query["branch_id"] = branchId->toStdString();
    const auto response = co_await client_.get(QStringLiteral("/v1/vendor/print-agents"), query, true, timeout);
    co_return lenient::listOfValue<PrintAgentDeviceModel>(response.data, "print agents", lenient::Rows::refuseBad,
                                                          lenient::refuseAsJsonError);
}

QCoro::Task<std::vector<PrintAgentPrinterModel>>
PrintAgentApi::fetchPrinters(std::optional<QString> branchId, std::optional<std::chrono::milliseconds> timeout) {
    Json query = Json::object();
    query["branch_id"] = branchId ? Json(branchId->toStdString()) : Json(nullptr);
    const auto response = co_await client_.get(QStringLiteral("/v1/vendor/lookups/printers"), query, true, timeout);
    co_return lenient::listOfValue<PrintAgentPrinterModel>(response.data, "printers", lenient::Rows::refuseBad,
                                                           lenient::refuseAsJsonError);
}

QCoro::Task<std::vector<PrintRoutingRuleModel>> PrintAgentApi::fetchPrintRules(std::optional<QString> branchId) {
    // Branch "b1" gives /v1/vendor/branches/b1/print-routing-rules. An empty string would count as
    // a branch here and leave an empty path segment, so callers must turn it into nullopt first.
    const QString path = branchId ? QStringLiteral("/v1/vendor/branches/") + apiPathSegment(*branchId) +
                                        QStringLiteral("/print-routing-rules")
                                  : QStringLiteral("/v1/vendor/print-routing-rules");
    const auto response = co_await client_.get(path);
    co_return lenient::listOfValue<PrintRoutingRuleModel>(response.data, "print rules", lenient::Rows::refuseBad,
                                                          lenient::refuseAsJsonError);
}

QCoro::Task<PrintRoutingRuleModel> PrintAgentApi::createPrintRule(Json payload) {
    const auto response = co_await client_.post(QStringLiteral("/v1/vendor/print-routing-rules"), std::move(payload));
    // The result is decoded from the reply, so it carries the id the cloud gave the rule, which
    // the payload need not have.
    co_return PrintRoutingRuleModel::fromJson(response.data);
}

QCoro::Task<PrintRoutingRuleModel> PrintAgentApi::updatePrintRule(QString ruleId, Json payload) {
    const QString path = QStringLiteral("/v1/vendor/print-routing-rules/") + apiPathSegment(ruleId);
    const auto response = co_await client_.patch(path, std::move(payload));
    co_return PrintRoutingRuleModel::fromJson(response.data);
}

QCoro::Task<void> PrintAgentApi::deletePrintRule(QString ruleId) {
    const QString path = QStringLiteral("/v1/vendor/print-routing-rules/") + apiPathSegment(ruleId);
    co_await client_.del(path);
}

QCoro::Task<void> PrintAgentApi::deleteDevice(QString deviceId, std::optional<std::chrono::milliseconds> timeout) {
    const QString path = QStringLiteral("/v1/vendor/print-agents/") + apiPathSegment(deviceId);
    // del takes the body before the time-out, so a null body fills that place.
    const Json noBody = nullptr;
    co_await client_.del(path, noBody, timeout);
}

QCoro::Task<PrintAgentDeviceModel> PrintAgentApi::pairDevice(QString branchId, std::optional<QString> deviceName,
                                                             QString pairingCode) {
    Json body = Json::object();
    body["branch_id"] = branchId.toStdString();
    // A code typed as " ab12 " is sent as "AB12", so stray blanks and lower case do not matter.
    body["pairing_identifier"] = pairingCode.trimmed().toUpper().toStdString();
    if (deviceName) body["device_name"] = deviceName->toStdString();
    const auto response = co_await client_.post(QStringLiteral("/v1/vendor/print-agents/pair"), std::move(body));
    const Json &data = response.data;
    // The agent may come wrapped as {"device": {...}} or as the bare object; both forms are read.
    if (data.is_object() && data.contains("device") && data["device"].is_object())
        co_return PrintAgentDeviceModel::fromJson(data["device"]);
    co_return PrintAgentDeviceModel::fromJson(data);
}

QCoro::Task<Json> PrintAgentApi::triggerCloudPrint(QString orderId, std::optional<QString> attemptId,
                                                   std::optional<QStringList> eligiblePrinterIds, bool force) {
    // One value serves the body and the header, so the two cannot disagree. A caller that repeats
    // a request must pass the same attempt id again, since without one each call gets a fresh key
    // and counts as a new attempt.
    const QString attempt = attemptId ? *attemptId : QUuid::createUuid().toString(QUuid::WithoutBraces);
    Json body = Json::object();
    body["force"] = force;
    body["attempt_id"] = attempt.toStdString();
    // No list leaves the key out of the body, while an empty list is sent as an empty array.
    if (eligiblePrinterIds) {
        Json ids = Json::array();
        for (const QString &id : *eligiblePrinterIds)
            ids.push_back(id.toStdString());
        body["eligible_printer_ids"] = std::move(ids);
    }
    const ApiClient::Headers headers{{QStringLiteral("X-Idempotency-Key"), attempt}};
    const QString path = QStringLiteral("/v1/vendor/orders/") + apiPathSegment(orderId) + QStringLiteral("/print");
    const auto response = co_await client_.postWithHeaders(path, std::move(body), headers);
    // A reply without content becomes an empty object, so callers can look up keys without a null
    // check; a list or a bare value throws.
    if (response.data.is_null()) co_return Json::object();
    if (!response.data.is_object())
        throw cj::JsonError("type error: print reply holds " + cj::typeName(response.data) + ", expected object");
    co_return response.data;
}

QString PrintAgentApi::diagnosticOrigin() const {
    const QUrl url = client_.buildUri(QStringLiteral("/"));
    const QString scheme = url.scheme();
    // Anything but http or https with a host gives an empty string.
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty()) return {};
    QString origin = scheme + QStringLiteral("://") + url.host();
    const int port = url.port();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    // QUrl reports -1 when the address names no port. Port 443 on https is dropped as the default,
    // while 8443 is kept as ":8443".
    if (port != -1 && port != defaultPort) origin += QLatin1Char(':') + QString::number(port);
    return origin;
}

} // namespace qiro::app::printers
