#pragma once

// The printing runtime's reads and writes over the cloud's print-agent routes,
// the printer registry (while a vendor is signed in), the preferences (the
// branch's saved agent address) and secure storage (the branch's agent key).

#include "features/printers/runtime/print_agent_source.h"
#include "features/printers/runtime/printer_registry.h"

#include <functional>
#include <map>
#include <memory>

namespace qiro::app {
class ApiClient;
}

namespace qiro::app::printers {

class PrintAgentCloudSource final : public PrintAgentSource {
public:
    PrintAgentCloudSource(ApiClient &api, SharedPreferences &preferences, SecureStorage &secureStorage,
                          std::function<std::optional<QString>()> signedInVendor, common::Clock *clock = nullptr);
    ~PrintAgentCloudSource() override;

    static QString localKeyName(const QString &branchId);
    static QString localIpName(const QString &branchId);

    std::optional<QString> registryVendor() const override;
    PrinterRegistry *registry() override { return registry_.get(); }

    QCoro::Task<std::vector<PrintAgentDeviceModel>> listDevices(QString branchId, bool forceRefresh = false) override;
    std::vector<PrintAgentDeviceModel> getCachedDevices(QString branchId) override;
    QCoro::Task<std::vector<PrintAgentPrinterModel>> fetchPrinters(QString branchId,
                                                                   bool forceRefresh = false) override;
    QCoro::Task<std::vector<PrintRoutingRuleModel>> fetchPrintRules(QString branchId) override;
    QCoro::Task<std::optional<QString>> getLocalAgentKey(QString branchId, std::optional<QString> vendorId) override;
    std::optional<QString> getLocalAgentIp(QString branchId) override;
    void setLocalAgentIp(QString endpoint, QString branchId) override;
    void clearLocalAgentIp(QString branchId) override;
    QCoro::Task<common::json::Json> triggerCloudPrint(QString orderId, std::optional<QString> attemptId,
                                                      std::optional<QStringList> eligiblePrinterIds,
                                                      bool force) override;

    QCoro::Task<void> setLocalAgentKey(QString branchId, QString key);
    // Refreshes the branch's registry (forced) and retries its pending removals.
    QCoro::Task<void> refreshRegistry(QString vendorId, QString branchId);
    QCoro::Task<void> retryPendingRemovals(QString vendorId, QString branchId);

    // The cloud's routes, also used by the registry.
    QCoro::Task<std::vector<PrintAgentDeviceModel>> cloudDevices(QString branchId);
    QCoro::Task<std::vector<PrintAgentPrinterModel>> cloudPrinters(QString branchId);

private:
    ApiClient &api_;
    SharedPreferences &preferences_;
    SecureStorage &secure_;
    std::function<std::optional<QString>()> signedInVendor_;
    std::unique_ptr<PrinterRegistry> registry_;
    std::map<QString, std::vector<PrintAgentDeviceModel>> cachedDevices_;
};

} // namespace qiro::app::printers
