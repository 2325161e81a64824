#pragma once

#include "features/printers/domain/local_print_agent.h"
#include "features/printers/runtime/ticket_names.h"

#include <QObject>

#include <functional>
#include <memory>

namespace qiro::app {

class AppRouteTable;
class AppServices;
namespace orders {
class OrdersListNotifier;
class OrdersModule;
} // namespace orders

namespace printers {

class LanProbeDiscovery;
class MdnsDiscoveryService;
class OrderPrinting;
class PostPairRulePromptCoordinator;
class PrintAgentRepository;
class PrintDeduplicator;
class PrintJobFollower;
class PrintOutcomeBook;
class PrintersFeature;
class PrintOrchestrator;
class PrintRoutingEngine;
class PrinterBranchRecovery;
class PrinterRegistryLifecycle;

// Printing: the print agents, printers and routing rules of the printer pages
// (the account reset clears what they saved), and the runtime every print of
// an order goes through: the branch's agents and rules through the printer
// registry while a vendor is signed in, agent discovery on the LAN, the
// duplicate guard, the readiness engine and the orchestrator. It plugs into
// the orders: placed orders print, status changes reach it from the list,
// and the order screens open its route set-up.
class PrintersModule {
public:
    static std::unique_ptr<PrintersModule> install(AppServices &app, orders::OrdersModule &orders);
    ~PrintersModule();
    PrintersModule(const PrintersModule &) = delete;
    PrintersModule &operator=(const PrintersModule &) = delete;

    void installRoutes(AppRouteTable &routes);
    // This computer's own print agent, which the app starts: the printers page
    // brings its window forward and pairs it; unset: the page offers neither.
    void setLocalAgent(LocalPrintAgent agent) { localAgent_ = std::move(agent); }
    // The loaded venue list (none until it loaded), a source of the names on tickets.
    using VenueNames = std::function<std::optional<std::vector<TicketVenue>>()>;
    void setVenueNames(VenueNames venues) { venueNames_ = std::move(venues); }
    // Whether this station's LAN hub server exists and runs, asked at each
    // print: only then is it the branch's print station.
    void setHubRunning(std::function<bool()> running) { hubRunning_ = std::move(running); }
    // A test ticket to one printer of a paired agent, over the agent's local
    // address and key as the orders print.
    QCoro::Task<void> sendTestPrint(PrintAgentDeviceModel device, AgentPrinterInfo printer);

    // Released ahead of the shared services, in this order, before the rest:
    // the prompt, the registry's lifecycle and the orchestrator (detached from
    // the orders list), then the readiness engine and the agent discovery.
    void releaseOrderPrinting();
    void releaseAgentDiscovery();

    PrintersFeature &feature() const { return *feature_; }
    PrintAgentRepository &agentSource() const;
    // Prints orders; null while this device has no printing set up.
    OrderPrinting *orderPrinting() const { return orderPrinting_.get(); }
    PrintOrchestrator *orchestrator() const { return orchestrator_; }
    // What became of each order's prints, and each printer's last problem.
    PrintOutcomeBook &printOutcomes() const { return *outcomes_; }
    PrintRoutingEngine &readiness() const { return *readiness_; }
    LanProbeDiscovery &agentProbe() const { return *agentProbe_; }
    PrinterRegistryLifecycle &registryLifecycle() const { return *lifecycle_; }
    PrinterBranchRecovery &branchRecovery() const { return *branchRecovery_; }
    // After a pairing, offers the route setup sheet for the branch's next order.
    PostPairRulePromptCoordinator &postPairPrompt() const { return *postPairPrompt_; }

private:
    explicit PrintersModule(AppServices &app);
    void createRuntime(orders::OrdersModule &orders);
    void watchBranchReadiness();
    // The printers page on top of the page shown now; back returns to it.
    void openPrintersPage();

    AppServices &app_;
    orders::OrdersListNotifier *ordersList_ = nullptr;
    std::unique_ptr<PrintersFeature> feature_;
    std::unique_ptr<PrintDeduplicator> deduplicator_;
    std::unique_ptr<PrintOutcomeBook> outcomes_;
    std::unique_ptr<PrintJobFollower> jobFollower_;
    std::unique_ptr<LanProbeDiscovery> agentProbe_;
    std::shared_ptr<MdnsDiscoveryService> discovery_;
    std::unique_ptr<PrintRoutingEngine> readiness_;
    PrintOrchestrator *orchestrator_ = nullptr;
    // The context of the connections that drop the orchestrator's kept branch readiness.
    std::unique_ptr<QObject> readinessWatch_;
    std::unique_ptr<OrderPrinting> orderPrinting_;
    std::unique_ptr<PrinterBranchRecovery> branchRecovery_;
    std::unique_ptr<PrinterRegistryLifecycle> lifecycle_;
    std::unique_ptr<PostPairRulePromptCoordinator> postPairPrompt_;
    LocalPrintAgent localAgent_;
    VenueNames venueNames_;
    std::function<bool()> hubRunning_;
    // The app runs as the desktop build only.
    static constexpr bool kDesktopPlatform = true;
};

} // namespace printers
} // namespace qiro::app
