#pragma once

// What the printing runtime reads and writes through the print-agent
// repository: the branch's agents, printers and rules, its saved agent address
// and key, and the cloud print request. The repository implements it.

#include "common/json/json.h"
#include "features/printers/data/print_models.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qiro::app::printers {

class PrinterRegistry;

class PrintAgentSource {
public:
    virtual ~PrintAgentSource() = default;

    // The signed-in vendor while the registry decides which agents may be used.
    virtual std::optional<QString> registryVendor() const = 0;
    virtual PrinterRegistry *registry() = 0;

    virtual QCoro::Task<std::vector<PrintAgentDeviceModel>> listDevices(QString branchId,
                                                                        bool forceRefresh = false) = 0;
    // The branch's agents while the cached list is fresh; nothing once it is stale.
    virtual std::optional<std::vector<PrintAgentDeviceModel>> getCachedDevices(QString branchId) = 0;
    // The last list known for the branch at any age: the stand-in when a fresh list is late.
    virtual std::vector<PrintAgentDeviceModel> lastKnownDevices(QString branchId) {
        return getCachedDevices(branchId).value_or(std::vector<PrintAgentDeviceModel>{});
    }
    virtual QCoro::Task<std::vector<PrintAgentPrinterModel>> fetchPrinters(QString branchId,
                                                                           bool forceRefresh = false) = 0;
    virtual QCoro::Task<std::vector<PrintRoutingRuleModel>> fetchPrintRules(QString branchId) = 0;

    // `fallbackToDefault` off: a branch without its own key gets none, never the default one.
    virtual QCoro::Task<std::optional<QString>> getLocalAgentKey(QString branchId, std::optional<QString> vendorId,
                                                                 bool fallbackToDefault = true) = 0;
    virtual std::optional<QString> getLocalAgentIp(QString branchId) = 0;
    virtual void setLocalAgentIp(QString endpoint, QString branchId) = 0;
    virtual void clearLocalAgentIp(QString branchId) = 0;

    // POST "/v1/vendor/orders/{id}/print"; the reply's data.
    virtual QCoro::Task<common::json::Json> triggerCloudPrint(QString orderId, std::optional<QString> attemptId,
                                                              std::optional<QStringList> eligiblePrinterIds,
                                                              bool force) = 0;
    // Pushes rule changes still waiting for the cloud (the hub's queue).
    virtual QCoro::Task<void> flushPendingPrintRuleSync() { co_return; }
};

} // namespace qiro::app::printers
