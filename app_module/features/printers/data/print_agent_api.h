#pragma once

// The printers feature's thin client of the cloud: agents, printers, routing
// rules, pairing and the cloud print request. No caching, no retries; every
// AppError of the shared client reaches the caller unchanged.

#include "features/printers/data/print_models.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <vector>

namespace qiro::app {
class ApiClient;
}

namespace qiro::app::printers {

class PrintAgentApi {
public:
    explicit PrintAgentApi(ApiClient &client) : client_(client) {}

    // Without a time-out the client's default applies.
    QCoro::Task<std::vector<PrintAgentDeviceModel>>
    listDevices(std::optional<QString> branchId = std::nullopt,
                std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    QCoro::Task<std::vector<PrintAgentPrinterModel>>
    fetchPrinters(std::optional<QString> branchId, std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    // Without a branch: every rule of the vendor.
    QCoro::Task<std::vector<PrintRoutingRuleModel>> fetchPrintRules(std::optional<QString> branchId);
    QCoro::Task<PrintRoutingRuleModel> createPrintRule(Json payload);
    QCoro::Task<PrintRoutingRuleModel> updatePrintRule(QString ruleId, Json payload);
    QCoro::Task<void> deletePrintRule(QString ruleId);
    QCoro::Task<void> deleteDevice(QString deviceId, std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    // Confirms the code an agent shows for the branch; answers the paired agent.
    QCoro::Task<PrintAgentDeviceModel> pairDevice(QString branchId, std::optional<QString> deviceName,
                                                  QString pairingCode);
    // A missing attempt id becomes a new UUID, sent as the body's attempt id and
    // as the idempotency key.
    QCoro::Task<Json> triggerCloudPrint(QString orderId, std::optional<QString> attemptId,
                                        std::optional<QStringList> eligiblePrinterIds, bool force);

    // "scheme://host[:port]" of the client's base address, for diagnostics.
    QString diagnosticOrigin() const;

private:
    ApiClient &client_;
};

} // namespace qiro::app::printers
