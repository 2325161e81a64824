#include "features/printers/runtime/print_agent_cloud_source.h"

#include "core/networking/api_client.h"
#include "core/storage/secure_storage.h"
#include "core/storage/shared_preferences.h"

#include <QUuid>

namespace qiro::app::printers {

namespace {

template <class T>
std::vector<T> parseList(const Json &data) {
    std::vector<T> out;
    if (data.is_null()) return out;
    if (!data.is_array()) throw std::runtime_error("expected a list");
    for (const Json &item : data) {
        if (!item.is_object()) throw std::runtime_error("expected an object in the list");
        out.push_back(T::fromJson(item));
    }
    return out;
}

} // namespace

PrintAgentCloudSource::PrintAgentCloudSource(ApiClient &api, SharedPreferences &preferences,
                                             SecureStorage &secureStorage,
                                             std::function<std::optional<QString>()> signedInVendor,
                                             common::Clock *clock)
    : api_(api), preferences_(preferences), secure_(secureStorage), signedInVendor_(std::move(signedInVendor)) {
    PrinterRegistryCloud cloud;
    cloud.listDevices = [this](QString branchId) { return cloudDevices(branchId); };
    cloud.fetchPrinters = [this](QString branchId) { return cloudPrinters(branchId); };
    cloud.deleteDevice = [this](QString deviceId) -> QCoro::Task<void> {
        const QString path = QStringLiteral("/v1/vendor/print-agents/") + deviceId;
        co_await api_.del(path);
    };
    const QUrl base = api_.buildUri(QStringLiteral("/"));
    cloud.diagnosticOrigin = base.scheme() + QStringLiteral("://") + base.host() +
                             (base.port() > 0 ? QLatin1Char(':') + QString::number(base.port()) : QString());
    registry_ = std::make_unique<PrinterRegistry>(std::move(cloud), preferences_, secure_, clock);
}

PrintAgentCloudSource::~PrintAgentCloudSource() { registry_->dispose(); }

QString PrintAgentCloudSource::localKeyName(const QString &branchId) {
    return QStringLiteral("print_agent_local_key_") + branchId;
}

QString PrintAgentCloudSource::localIpName(const QString &branchId) {
    return QStringLiteral("print_agent_lan_ip_") + branchId;
}

std::optional<QString> PrintAgentCloudSource::registryVendor() const {
    auto vendor = signedInVendor_ ? signedInVendor_() : std::nullopt;
    if (vendor && vendor->isEmpty()) return std::nullopt;
    return vendor;
}

QCoro::Task<std::vector<PrintAgentDeviceModel>> PrintAgentCloudSource::cloudDevices(QString branchId) {
    Json query = Json::object();
    query["branch_id"] = branchId.toStdString();
    const QString path = QStringLiteral("/v1/vendor/print-agents");
    const ApiResponse<> answer = co_await api_.get(path, query);
    co_return parseList<PrintAgentDeviceModel>(answer.data);
}

QCoro::Task<std::vector<PrintAgentPrinterModel>> PrintAgentCloudSource::cloudPrinters(QString branchId) {
    Json query = Json::object();
    query["branch_id"] = branchId.toStdString();
    const QString path = QStringLiteral("/v1/vendor/lookups/printers");
    const ApiResponse<> answer = co_await api_.get(path, query);
    co_return parseList<PrintAgentPrinterModel>(answer.data);
}

QCoro::Task<std::vector<PrintAgentDeviceModel>> PrintAgentCloudSource::listDevices(QString branchId,
                                                                                   bool forceRefresh) {
    if (const auto vendor = registryVendor()) {
        try {
            co_await registry_->refresh(*vendor, branchId, forceRefresh);
        } catch (const std::exception &) {
            // The registry keeps what it knew.
        }
        auto agents = registry_->agents(*vendor, branchId);
        cachedDevices_[branchId] = agents;
        co_return agents;
    }
    auto devices = co_await cloudDevices(branchId);
    cachedDevices_[branchId] = devices;
    co_return devices;
}

std::vector<PrintAgentDeviceModel> PrintAgentCloudSource::getCachedDevices(QString branchId) {
    const auto it = cachedDevices_.find(branchId);
    return it == cachedDevices_.end() ? std::vector<PrintAgentDeviceModel>{} : it->second;
}

QCoro::Task<std::vector<PrintAgentPrinterModel>> PrintAgentCloudSource::fetchPrinters(QString branchId,
                                                                                      bool forceRefresh) {
    if (const auto vendor = registryVendor()) {
        try {
            co_await registry_->refresh(*vendor, branchId, forceRefresh);
        } catch (const std::exception &) {
        }
        co_return registry_->printers(*vendor, branchId);
    }
    auto printers = co_await cloudPrinters(branchId);
    co_return printers;
}

QCoro::Task<std::vector<PrintRoutingRuleModel>> PrintAgentCloudSource::fetchPrintRules(QString branchId) {
    const QString path = QStringLiteral("/v1/vendor/branches/") + branchId + QStringLiteral("/print-routing-rules");
    const ApiResponse<> answer = co_await api_.get(path);
    co_return parseList<PrintRoutingRuleModel>(answer.data);
}

QCoro::Task<std::optional<QString>> PrintAgentCloudSource::getLocalAgentKey(QString branchId, std::optional<QString>) {
    const QString name = localKeyName(branchId);
    auto key = co_await secure_.read(name);
    if (key && key->trimmed().isEmpty()) key.reset();
    co_return key;
}

QCoro::Task<void> PrintAgentCloudSource::setLocalAgentKey(QString branchId, QString key) {
    const QString name = localKeyName(branchId);
    const QString value = key.trimmed();
    co_await secure_.write(name, value);
}

std::optional<QString> PrintAgentCloudSource::getLocalAgentIp(QString branchId) {
    return preferences_.getString(localIpName(branchId));
}

void PrintAgentCloudSource::setLocalAgentIp(QString endpoint, QString branchId) {
    preferences_.setString(localIpName(branchId), endpoint.trimmed());
}

void PrintAgentCloudSource::clearLocalAgentIp(QString branchId) { preferences_.remove(localIpName(branchId)); }

QCoro::Task<Json> PrintAgentCloudSource::triggerCloudPrint(QString orderId, std::optional<QString> attemptId,
                                                           std::optional<QStringList> eligiblePrinterIds, bool force) {
    const QString attempt = attemptId.value_or(QUuid::createUuid().toString(QUuid::WithoutBraces));
    Json body = Json::object();
    body["force"] = force;
    body["attempt_id"] = attempt.toStdString();
    if (eligiblePrinterIds) {
        Json ids = Json::array();
        for (const QString &id : *eligiblePrinterIds)
            ids.push_back(id.toStdString());
        body["eligible_printer_ids"] = std::move(ids);
    }
    ApiClient::Headers headers;
    headers[QStringLiteral("X-Idempotency-Key")] = attempt;
    const QString path = QStringLiteral("/v1/vendor/orders/") + orderId + QStringLiteral("/print");
    const ApiResponse<> answer = co_await api_.postWithHeaders(path, body, headers);
    if (answer.data.is_null()) co_return Json::object();
    if (!answer.data.is_object()) throw std::runtime_error("the print answer is not an object");
    co_return answer.data;
}

QCoro::Task<void> PrintAgentCloudSource::refreshRegistry(QString vendorId, QString branchId) {
    co_await registry_->refresh(vendorId, branchId, true);
}

QCoro::Task<void> PrintAgentCloudSource::retryPendingRemovals(QString vendorId, QString branchId) {
    for (const QString &device : registry_->pending(vendorId, branchId)) {
        try {
            co_await registry_->revoke(vendorId, branchId, device);
        } catch (const std::exception &) {
            // Stays pending; the next round tries again.
        }
    }
}

} // namespace qiro::app::printers
