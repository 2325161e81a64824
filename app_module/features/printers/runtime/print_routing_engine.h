#pragma once

// Can a branch, or one order of it, print now, and if not, why: gathers the
// branch's agents, printers and rules, reaches an agent through the endpoint
// resolver and tests each agent and printer. Also the catalogue of presets.

#include "features/orders/data/orders_models.h"
#include "features/printers/domain/print_preset.h"
#include "features/printers/domain/print_readiness.h"
#include "features/printers/runtime/endpoint_resolver.h"

#include <functional>
#include <memory>

namespace qiro::common {
class Clock;
}

namespace qiro::app::printers {

class PrintAgentSource;

struct PrintRoutingPreset {
    PrintPresetType type;
    QString title;
    QString description;
    QString icon;
    QString summary;
    int printersNeeded = 1;
};

class PrintRoutingEngine {
public:
    PrintRoutingEngine(QiroPrintAgentClient client, std::shared_ptr<MdnsDiscoveryService> mdns, bool desktopPlatform,
                       LanProbeDiscovery *lanDiscovery, PrintAgentSource &source,
                       std::function<std::optional<QString>()> vendorId, common::Clock *clock = nullptr);

    QCoro::Task<PrintReadinessEvaluation> evaluateBranch(QString branchId);
    QCoro::Task<PrintReadinessEvaluation>
    evaluateOrder(orders::Order order, std::optional<std::vector<PrintAgentDeviceModel>> preloadedDevices = {},
                  std::optional<std::vector<PrintAgentPrinterModel>> preloadedPrinters = {},
                  std::optional<std::vector<PrintRoutingRuleModel>> preloadedRules = {});

    static std::vector<PrintRoutingPreset> catalogue();
    static std::vector<PrintRoutingPreset> getAvailablePresets(const std::vector<PrintAgentPrinterModel> &printers);
    static QString kindLabel(const std::optional<QString> &templateKind);
    // How long an evaluation waits for the branch's agent list before it uses the cached one.
    static constexpr std::chrono::milliseconds kDeviceListLimit{3000};

    PrintAgentEndpointResolver &resolver() { return resolver_; }

private:
    QCoro::Task<PrintReadinessEvaluation> evaluate(QString branchId, std::optional<orders::Order> order,
                                                   std::optional<std::vector<PrintAgentDeviceModel>> devices,
                                                   std::optional<std::vector<PrintAgentPrinterModel>> printers,
                                                   std::optional<std::vector<PrintRoutingRuleModel>> rules);
    bool deviceReachable(const PrintAgentDeviceModel *device,
                         const std::optional<ResolvedAgentEndpoint> &endpoint) const;
    QCoro::Task<bool> agentsPresent(std::vector<PrintAgentDeviceModel> devices);
    // The loads of an evaluation; none throws (a failure is logged and gives an empty list).
    template <class T>
    static QCoro::Task<std::vector<T>> readyList(std::vector<T> list);
    QCoro::Task<std::vector<PrintAgentDeviceModel>> loadDevices(QString branchId);
    QCoro::Task<std::vector<PrintAgentPrinterModel>> loadPrinters(QString branchId);
    QCoro::Task<std::vector<PrintRoutingRuleModel>> loadRules(QString branchId);
    QCoro::Task<std::optional<ResolvedAgentEndpoint>>
    resolveQuietly(std::optional<QString> key, QString branchId, std::optional<QString> ip, std::optional<int> port,
                   std::optional<QString> expected, std::optional<QString> vendorId, ResolveOptions options);
    // One registered agent's address, with its key from the registry; none without a key.
    QCoro::Task<std::optional<ResolvedAgentEndpoint>> resolveRegistered(PrintAgentDeviceModel device, QString branchId,
                                                                        QString registryVendor,
                                                                        std::optional<QString> vendorId);

    QiroPrintAgentClient client_;
    LanProbeDiscovery *lan_;
    PrintAgentSource &source_;
    std::function<std::optional<QString>()> vendorId_;
    common::Clock &clock_;
    PrintAgentEndpointResolver resolver_;
};

} // namespace qiro::app::printers
