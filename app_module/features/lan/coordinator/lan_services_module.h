#pragma once

// The LAN services of this station besides the hub itself: discovery, the
// worker client and the coordinator that runs one role or the other, the
// realtime view of the worker's events, and the LAN devices page. The role
// comes from QIRO_LAN_ROLE (hub on the desktop unless it says "worker").

#include "core/realtime/lan_event_sources.h"
#include "features/lan/coordinator/lan_coordinator.h"
#include "features/lan/discovery/lan_discovery_service.h"
#include "features/lan/worker/hub_worker_client.h"
#include "features/lan/worker/worker_hub_print.h"
#include "features/tables/data/tables_repository.h"

#include <memory>
#include <optional>

namespace qiro::app {
class AppServices;
class AppRouteTable;
class LanWorkerLookupSource;
namespace orders {
class OrdersRepository;
}
namespace printers {
class PrintAgentRepository;
class PrintOrchestrator;
} // namespace printers
namespace tables {
class TablesModule;
}
} // namespace qiro::app

namespace qiro::app::lan {

class LanHubModule;

struct LanServicesOptions {
    std::optional<LanRole> role; // none: QIRO_LAN_ROLE
    // No UDP unless told: tests and benchmarks send no datagrams by default.
    LanDiscoveryOptions discovery;
    LanWorkerOptions worker;
    // The app's entry: role and discovery from the environment.
    static LanServicesOptions fromEnvironment();
};

// The worker's hub events as the realtime merge sees them.
class LanWorkerEvents : public LanWorkerEventSource {
    Q_OBJECT
public:
    explicit LanWorkerEvents(HubWorkerClient &worker);
    bool isConnected() const override { return worker_.isConnected(); }

private:
    HubWorkerClient &worker_;
};

struct LanDevicesPageDeps;

class LanServicesModule {
public:
    static std::unique_ptr<LanServicesModule> install(AppServices &app, LanHubModule &hub, LanServicesOptions options);
    ~LanServicesModule();
    LanServicesModule(const LanServicesModule &) = delete;
    LanServicesModule &operator=(const LanServicesModule &) = delete;

    // A hub station's hub stays off in the worker role.
    static LanRole roleOf(const LanServicesOptions &options);

    LanRole role() const { return role_; }
    LanDiscoveryService &discovery() const { return *discovery_; }
    HubWorkerClient &worker() const { return *worker_; }
    LanCoordinator &coordinator() const { return *coordinator_; }
    LanWorkerEventSource *eventSource() const { return events_.get(); }
    const QString &deviceId() const { return deviceId_; }

    // Worker role: orders go to the connected hub first.
    void attachOrders(orders::OrdersRepository &orders);
    // Worker role: prints go to the hub's print route, printers and print
    // rules are read and written through the hub.
    void attachPrinting(printers::PrintOrchestrator *orchestrator,
                        printers::PrintAgentRepository *repository = nullptr);
    // Worker role: table lists and seating changes go through the checked hub connection.
    void attachTables(tables::TablesModule &tables);
    void installRoutes(AppRouteTable &routes);
    // What the LAN devices page is built with.
    LanDevicesPageDeps pageDeps();
    // Before the shared services go.
    void release();

private:
    LanServicesModule(AppServices &app, LanHubModule &hub, LanServicesOptions options);
    void followSession();
    std::optional<LanSessionView> sessionView() const;

    AppServices &app_;
    LanHubModule &hub_;
    LanRole role_;
    QString deviceId_;
    std::unique_ptr<LanDiscoveryService> discovery_;
    std::unique_ptr<HubWorkerClient> worker_;
    std::unique_ptr<LanWorkerEvents> events_;
    std::unique_ptr<WorkerHubPrint> hubPrint_;
    std::unique_ptr<WorkerPrintHubLink> printLink_;
    // The context of the hub's rule and printer change subscriptions.
    std::unique_ptr<QObject> printWatch_;
    std::unique_ptr<tables::TablesWorkerLink> tablesLink_;
    printers::PrintOrchestrator *orchestrator_ = nullptr;
    printers::PrintAgentRepository *printRepository_ = nullptr;
    tables::TablesModule *tables_ = nullptr;
    std::unique_ptr<LanCoordinator> coordinator_;
    std::unique_ptr<LanWorkerLookupSource> lookupSource_;
    std::unique_ptr<QObject> watcher_;
    std::optional<LanSessionView> lastView_;
    std::optional<QString> lastToken_;
    std::optional<QString> lastUser_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app::lan
