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

    PrintAgentEndpointResolver &resolver() { return resolver_; }

private:
    QCoro::Task<PrintReadinessEvaluation> evaluate(QString branchId, std::optional<orders::Order> order,
                                                   std::optional<std::vector<PrintAgentDeviceModel>> devices,
                                                   std::optional<std::vector<PrintAgentPrinterModel>> printers,
                                                   std::optional<std::vector<PrintRoutingRuleModel>> rules);
    bool deviceReachable(const PrintAgentDeviceModel *device,
                         const std::optional<ResolvedAgentEndpoint> &endpoint) const;
    QCoro::Task<bool> agentsPresent(std::vector<PrintAgentDeviceModel> devices);

    QiroPrintAgentClient client_;
    LanProbeDiscovery *lan_;
    PrintAgentSource &source_;
    std::function<std::optional<QString>()> vendorId_;
    common::Clock &clock_;
    PrintAgentEndpointResolver resolver_;
};

} // namespace qiro::app::printers
