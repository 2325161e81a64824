#include "app/lan_hub_parts.h"

#include "app/composition_root.h"
#include "common/async/spawn.h"
#include "core/realtime/realtime_coordinator.h"
#include "core/storage/preferences_storage.h"
#include "features/lan/hub_orders/hub_orders.h"
#include "features/lan/hub_tables/hub_print_part.h"
#include "features/lan/hub_tables/hub_tables_part.h"
#include "features/lan/module/lan_hub_module.h"
#include "features/orders/data/orders_api.h"
#include "features/orders/data/orders_repository.h"
#include "features/printers/data/print_agent_repository.h"
#include "features/printers/data/printer_registry.h"
#include "features/printers/module/printers_module.h"
#include "features/printers/state/post_pair_rule_prompt_coordinator.h"

namespace qiro::app {

LanHubParts::LanHubParts(CompositionRoot &root, lan::LanHubModule &hub) : root_(root) {
    ordersApi_ = std::make_unique<orders::OrdersApi>(root.cloud().apiClient());
    printer_ = std::make_unique<lan::OrchestratorHubPrinter>([&root] { return root.printOrchestrator(); });
    lan::HubOrders::Deps deps{root.appDatabase(), root.clock()};
    deps.sync = &root.syncEngine();
    deps.printer = printer_.get();
    deps.branchesCache = [&root] { return root.preferences().getBranchesCache(); };
    deps.cloudOrder = lan::HubOrders::cloudOrderReader(*ordersApi_);
    deps.preferences = &root.preferences().store();
    // A worker's order may bring up the route set-up on this station, as an order placed here does.
    deps.orderPlaced = [&root](const orders::Order &order) {
        common::spawn([prompt = &root.postPairRulePrompt(),
                       order]() -> QCoro::Task<void> { co_await prompt->maybePromptForPlacedOrder(order); },
                      QStringLiteral("post-pair rule prompt"));
    };
    orders_ = std::make_unique<lan::HubOrders>(hub.routes(), hub.events(), hub.scope(), std::move(deps));
    tables_ = std::make_unique<lan::HubTablesPart>(hub.routes(), hub.events(), hub.scope(), root.appDatabase(),
                                                   &root.syncEngine(), &root.preferences(), &root.clock());
    print_ = std::make_unique<lan::HubPrintPart>(hub.routes(), hub.events(), hub.scope(), root.appDatabase(),
                                                 &root.syncEngine(), &root.preferences(), &root.clock());
    hub.addPart(*orders_);
    hub.addPart(*tables_);
    hub.addPart(*print_);

    // Orders the cloud announces join the hub's table and reach the workers.
    QObject::connect(&root.realtimeCoordinator(), &RealtimeCoordinator::eventHandled, orders_.get(),
                     &lan::HubOrders::onCloudOrderEvent);

    // The station's print rules live in its local print-rule table, which
    // its printers (the pages and the routing) and the hub's copy both read
    // and write: the hub takes the station's and the cloud's changes and
    // tells the workers; a worker's change reaches that table through the hub.
    printers::PrintAgentRepository &agents = root.printersModule().agentSource();
    lan::HubPrintPart *print = print_.get();
    lan::LanHubServer *server = &hub.server();
    const std::shared_ptr<bool> alive = alive_;
    QObject::connect(&agents, &printers::PrintAgentRepository::rulesChanged, orders_.get(),
                     [&agents, print, server, alive](const QString &branchId) {
                         if (branchId.isEmpty() || !server->isRunning()) return;
                         common::spawn(
                             [&agents, print, alive, branchId]() -> QCoro::Task<void> {
                                 const std::optional<QString> branch = branchId;
                                 const printers::PrintRules rules = co_await agents.fetchPrintRules(branch);
                                 if (*alive) co_await print->replacePrintRulesForBranch(branchId, rules, true);
                             },
                             QStringLiteral("station rules to the hub"));
                     });
    // The branch's printers as the station replaced them (the registry's,
    // the cloud's, or none once cleared): the hub takes them and tells its
    // workers ("printers_updated"). What the station answers from its own
    // stores fills a hub that holds none of the branch's yet.
    const auto isBranch = [](const QString &id) { return !id.isEmpty() && id != QLatin1String("all"); };
    QObject::connect(
        &agents, &printers::PrintAgentRepository::printersStored, orders_.get(),
        [print, server, alive, isBranch](const QString &branchId, const printers::PrintAgentPrinters &list) {
            if (!isBranch(branchId) || !server->isRunning()) return;
            common::spawn(
                [print, alive, branchId, list]() -> QCoro::Task<void> {
                    if (*alive) co_await print->replacePrintersForBranch(branchId, list);
                },
                QStringLiteral("station printers to the hub"));
        });
    QObject::connect(
        &agents, &printers::PrintAgentRepository::printersRead, orders_.get(),
        [print, server, alive, isBranch](const QString &branchId, const printers::PrintAgentPrinters &list) {
            if (*alive && isBranch(branchId) && server->isRunning() && print->getPrinters(branchId).empty())
                print->seedPrinters(list);
        });
    QObject::connect(&agents, &printers::PrintAgentRepository::rulesRead, orders_.get(),
                     [print, server, alive, isBranch](const QString &branchId, const printers::PrintRules &list) {
                         if (*alive && isBranch(branchId) && server->isRunning() &&
                             print->getPrintRules(branchId).empty())
                             print->seedPrintRules(list);
                     });
    // A removed agent's printers leave the hub's copy, so workers stop routing to them.
    QObject::connect(&agents, &printers::PrintAgentRepository::deviceRemoved, orders_.get(),
                     [print, alive](const QString &deviceId) {
                         if (*alive) print->removePrintersForDevice(deviceId);
                     });
    RealtimeCoordinator::PrintReconciliation reconcile;
    reconcile.hubRunning = [server] { return server->isRunning(); };
    reconcile.reconcileRules = [&agents, print, alive](QString branchId) -> QCoro::Task<void> {
        const printers::PrintRules rules = co_await agents.reconcileBranchPrintRules(branchId);
        if (*alive) co_await print->replacePrintRulesForBranch(branchId, rules, true);
    };
    reconcile.vendorId = [&agents] { return agents.registryVendor(); };
    reconcile.reconcileAgents = [&agents](QString vendorId, QString branchId,
                                          QString revokedDeviceId) -> QCoro::Task<void> {
        if (!revokedDeviceId.isEmpty())
            if (printers::PrinterRegistry *registry = agents.registry()) {
                co_await registry->markRevoked(vendorId, branchId, revokedDeviceId);
                agents.projectRegistry(vendorId, branchId);
            }
        co_await agents.refreshRegistry(vendorId, branchId, true);
    };
    root.realtimeCoordinator().setPrintReconciliation(std::move(reconcile));
    // A print handed to the cloud waits for the rule changes of this hub's workers to reach it.
    agents.setHubSync({[server] { return server->isRunning(); }, &root.syncEngine()});

    // The station's own orders are numbered and kept by its hub first, so
    // the till keeps working with the internet down.
    orders::OrdersRepository &repository = root.ordersRepository();
    orders::OrderRouting routing = repository.routing();
    routing.hub = orders_.get();
    repository.setRouting(std::move(routing));
}

void LanHubParts::release() {
    if (released_) return;
    released_ = true;
    orders::OrdersRepository &repository = root_.ordersRepository();
    orders::OrderRouting routing = repository.routing();
    if (routing.hub == orders_.get()) {
        routing.hub = nullptr;
        repository.setRouting(std::move(routing));
    }
    QObject::disconnect(&root_.realtimeCoordinator(), nullptr, orders_.get(), nullptr);
    root_.realtimeCoordinator().setPrintReconciliation({});
    root_.printersModule().agentSource().setHubSync({});
    *alive_ = false;
}

LanHubParts::~LanHubParts() {
    *alive_ = false;
    root_.realtimeCoordinator().setPrintReconciliation({});
    root_.printersModule().agentSource().setHubSync({});
}

} // namespace qiro::app
