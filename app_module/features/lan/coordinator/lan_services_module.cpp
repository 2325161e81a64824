/*
 * Builds one station's discovery, worker client and coordinator, and ties them to the app's
 * session, account reset, repositories and pages. install constructs the module and then calls
 * followSession, whose watches pass session and branch changes to the coordinator. The attach
 * methods come after that and hand worker links to orders, printing and tables in the worker role
 * only. Lookups, printing and tables hold raw pointers to objects owned here, so release withdraws
 * them while those objects still exist. The watches and reset hooks share alive_ and test it
 * before they use the module.
 */
#include "features/lan/coordinator/lan_services_module.h"

#include "common/async/spawn.h"
#include "common/json/lenient.h"
#include "core/networking/cache_invalidation_hub.h"
#include "core/networking/foundation_providers.h"
#include "core/storage/shared_preferences.h"
#include "core/ui_presentation/router.h"
#include "features/auth/data/local_account_data.h"
#include "features/auth/data/lookups_repository.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/feature_kit/app_route_table.h"
#include "features/feature_kit/app_services.h"
#include "features/lan/coordinator/hub_tables_worker_link.h"
#include "features/lan/module/lan_hub_module.h"
#include "features/lan/presentation/lan_devices_page.h"
#include "features/lan/presentation/lan_settings_entry_page.h"
#include "features/orders/data/orders_repository.h"
#include "features/printers/data/print_agent_repository.h"
#include "features/printers/runtime/print_orchestrator.h"
#include "features/tables/module/tables_module.h"

#include <QGuiApplication>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::lan {

LanServicesOptions LanServicesOptions::fromEnvironment() {
    LanServicesOptions o;
    o.role = lanRoleFromEnvironment();
    o.discovery = LanDiscoveryOptions::fromEnvironment();
    return o;
}

LanRole LanServicesModule::roleOf(const LanServicesOptions &options) {
    // A role given in the options wins over the environment. The constructor calls this before it
    // moves parts of the options away.
    return options.role ? *options.role : lanRoleFromEnvironment();
}

LanWorkerEvents::LanWorkerEvents(HubWorkerClient &worker) : worker_(worker) {
    connect(&worker_, &HubWorkerClient::eventReceived, this, &LanWorkerEvents::eventReceived);
    // The state argument is dropped, so a receiver that needs the new state has to read it from
    // the client.
    connect(&worker_, &HubWorkerClient::stateChanged, this, [this] { emit stateChanged(); });
}

namespace {

// The lookups' view of the worker: the connected hub's branch and name, and
// its tables when the cloud cannot be asked.
class WorkerLookupSource : public LanWorkerLookupSource {
public:
    explicit WorkerLookupSource(HubWorkerClient &worker) : worker_(worker) {}
    bool isConnected() const override { return worker_.isConnected(); }
    std::optional<QString> hubBranchId() const override {
        const auto &hub = worker_.connectedHub();
        // nullopt stands both for no connected hub and for a hub whose record names no branch.
        return hub ? hub->branchId : std::nullopt;
    }
    QString hubDeviceName() const override {
        const auto &hub = worker_.connectedHub();
        return hub ? hub->deviceName : QString();
    }
    QCoro::Task<std::optional<Json>> fetchTables(QString branchId) override {
        const QString search;
        const std::optional<std::vector<Json>> rows = co_await worker_.fetchTables(branchId, search);
        if (!rows) co_return std::nullopt;
        // Created as an array, so a branch without tables gives [] where a default Json would be
        // null. A missing answer has already returned nullopt above.
        Json list = Json::array();
        for (const Json &row : *rows)
            list.push_back(row);
        co_return list;
    }

private:
    HubWorkerClient &worker_;
};

} // namespace

std::unique_ptr<LanServicesModule> LanServicesModule::install(AppServices &app, LanHubModule &hub,
                                                              LanServicesOptions options) {
    std::unique_ptr<LanServicesModule> m(new LanServicesModule(app, hub, std::move(options)));
    // Called once the constructor has finished, because it uses the coordinator at once.
    m->followSession();
    return m;
}

LanServicesModule::LanServicesModule(AppServices &app, LanHubModule &hub, LanServicesOptions options)
    : app_(app), hub_(hub), role_(roleOf(options)) {
    // Read first, as discovery, the worker's identity and the coordinator all take this id and
    // have to agree on it.
    deviceId_ = HubWorkerClient::installationDeviceId(app_.sharedPreferences());
    LanDiscoveryScope scope;
    scope.deviceId = deviceId_;
    discovery_ = std::make_unique<LanDiscoveryService>(app_.clock(), std::move(options.discovery), scope);

    LanWorkerIdentity identity;
    AuthController *auth = &app_.authController();
    VendorContextController *context = &app_.vendorContext();
    // These callbacks read the session each time they are called, so a refreshed token or another
    // vendor is seen without building the client again.
    identity.accessToken = [auth] { return auth->session() ? auth->session()->accessToken : std::nullopt; };
    identity.vendorId = [auth] { return auth->session() ? auth->session()->vendorId() : std::nullopt; };
    identity.branchId = [auth, context]() -> std::optional<QString> {
        // The branch selected in the vendor context comes before the session's own, the same order
        // branchInUse keeps in the coordinator.
        const auto selected = context->state().selectedBranchId;
        if (selected && !selected->isEmpty()) return selected;
        return auth->session() ? auth->session()->branchId : std::nullopt;
    };
    identity.employeeId = [auth]() -> std::optional<QString> {
        const auto &s = auth->session();
        return s && s->employee ? s->employee->id : std::nullopt;
    };
    identity.deviceId = deviceId_;
    identity.deviceName = QStringLiteral("Qiro Staff Device");
    identity.userDeviceName = [auth]() -> QString {
        const auto &s = auth->session();
        if (!s || !s->user) return {};
        QStringList names;
        // A first name " A " and a last name "B" give "A B". A missing or blank part is skipped,
        // and with neither the trimmed username is used, which may be empty.
        for (const auto &n : {s->user->firstName, s->user->lastName})
            if (n && !n->trimmed().isEmpty()) names << n->trimmed();
        if (!names.isEmpty()) return names.join(u' ');
        return s->user->username.value_or(QString()).trimmed();
    };
    identity.hubKeys = cloudHubKeys(app_.cloud().apiClient());
    const LanRole role = role_;
    LanHubServer *server = &hub_.server();
    // The callback asks the hub server at the time of the call, since the server can start or stop
    // long after this client is built. On a worker it is false whatever the server does.
    worker_ = std::make_unique<HubWorkerClient>(
        app_.clock(), *discovery_, &app_.sharedPreferences(), std::move(identity),
        [role, server] { return role == LanRole::hub && server->isRunning(); }, std::move(options.worker));
    events_ = std::make_unique<LanWorkerEvents>(*worker_);
    hubPrint_ = std::make_unique<WorkerHubPrint>(*worker_);
    // Built after discovery_ and worker_ because it keeps references to both; release destroys it
    // while they still exist.
    coordinator_ = std::make_unique<LanCoordinator>(
        LanCoordinator::Deps{role_, *discovery_, *worker_, [server]() -> LanHubServer * { return server; }, deviceId_});
    // A refused refresh keeps the session while the hub serves the store, and
    // the branch and table lists fall back to the hub.
    HubWorkerClient *worker = worker_.get();
    // The auth controller now holds a callback with a raw pointer to the worker, so release has to
    // replace it with an empty one.
    auth->setLanWorkerConnected([worker] { return worker->isConnected(); });
    lookupSource_ = std::make_unique<WorkerLookupSource>(*worker_);
    app_.lookupsRepository().setLanWorker(lookupSource_.get());
}

LanServicesModule::~LanServicesModule() {
    release();
    *alive_ = false;
}

std::optional<LanSessionView> LanServicesModule::sessionView() const {
    const auto &s = app_.authController().session();
    // A session that is present but not authenticated counts as none, so the coordinator sees a
    // sign-out.
    if (!s || !app_.authController().isAuthenticated()) return std::nullopt;
    LanSessionView v;
    v.vendorId = s->vendorId();
    v.vendorName = s->vendor ? s->vendor->name : std::nullopt;
    v.userId = s->userId();
    v.branchId = s->branchId;
    return v;
}

void LanServicesModule::followSession() {
    // Serves as the context of the foreground connection and is handed to both watches. A null
    // watcher_ also marks the module as released.
    watcher_ = std::make_unique<QObject>();
    const auto follow = [this, alive = alive_] {
        if (!*alive || !watcher_) return;
        const std::optional<LanSessionView> view = sessionView();
        const auto &s = app_.authController().session();
        const std::optional<QString> token = s ? s->accessToken : std::nullopt;
        const std::optional<QString> user = s ? s->userId() : std::nullopt;
        // The same user with a new token: a refresh. The hub checks it now,
        // while the cloud still answers.
        if (token && lastToken_ && token != lastToken_ && user == lastUser_) worker_->tokenRefreshed();
        // Stored before the early return below. Otherwise a refresh that leaves the view unchanged
        // would be compared with the old token at the next notice and reported twice.
        lastToken_ = token;
        lastUser_ = user;
        // A notice that changes nothing in the view, such as a new token alone, ends here and does
        // not restart the LAN services.
        if (view == lastView_) return;
        lastView_ = view;
        coordinator_->handleSession(view);
    };
    app_.authController().watch(watcher_.get(), follow);
    app_.vendorContext().watch(watcher_.get(), [this, alive = alive_] {
        if (*alive && watcher_) coordinator_->handleBranchChanged(app_.vendorContext().state().selectedBranchId);
    });
    // The branch goes in before the session: without a session the coordinator only stores it, so
    // the first start already knows the selected branch.
    coordinator_->handleBranchChanged(app_.vendorContext().state().selectedBranchId);
    // Run once directly, so a session that already exists is applied now and not at its next
    // change.
    follow();
    // Back in the foreground: the hub is advertised again, a worker looks again.
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QObject::connect(gui, &QGuiApplication::applicationStateChanged, watcher_.get(),
                         [this, alive = alive_, was = std::make_shared<Qt::ApplicationState>(gui->applicationState())](
                             Qt::ApplicationState state) {
                             // Only a change into the active state counts: inactive to active
                             // resumes, active to active does not.
                             const bool resumed = state == Qt::ApplicationActive && *was != Qt::ApplicationActive;
                             *was = state;
                             if (!*alive || !resumed) return;
                             coordinator_->appResumed();
                             worker_->appResumed();
                         });
    }

    // The account reset: LAN work pauses, the worker forgets its hub, and
    // the hub clears its data; after the reset the session then current applies.
    LocalAccountData::Hooks &hooks = app_.localAccountData().hooks();
    // The hook found here is kept and called from the new one, as are the two below; plain
    // replacement would drop the work it does.
    auto clearHub = hooks.clearLanData;
    hooks.clearLanData = [this, alive = alive_, clearHub]() -> QCoro::Task<void> {
        if (*alive) {
            // Waits for starts already under way, so that none of them is still running when the
            // worker's data is cleared. The module can be destroyed during the wait, hence the
            // second look at alive.
            co_await coordinator_->pauseForLocalReset();
            if (*alive) worker_->clearAccountData();
        }
        // Runs after the LAN is quiet, and also when the module is gone, since the hook holds its
        // own copy of clearHub.
        if (clearHub) co_await clearHub();
    };
    auto afterReset = hooks.afterReset;
    hooks.afterReset = [this, alive = alive_, afterReset] {
        // The earlier hook finishes before the session is read, so the LAN resumes with whatever
        // session is left after it.
        if (afterReset) afterReset();
        if (*alive && coordinator_->isPaused()) {
            // Recorded here as well, or the next session notice would find a difference and hand
            // the same session to the coordinator again.
            lastView_ = sessionView();
            coordinator_->resumeAfterLocalReset(lastView_);
        }
    };
    // A reset that failed part way leaves the session as it was: the LAN goes
    // on with it until the reset runs again.
    auto afterFailedReset = hooks.afterFailedReset;
    hooks.afterFailedReset = [this, alive = alive_, afterFailedReset] {
        if (afterFailedReset) afterFailedReset();
        // If the reset failed before the pause was reached, the coordinator is not paused and goes
        // on undisturbed.
        if (*alive && coordinator_->isPaused()) {
            lastView_ = sessionView();
            coordinator_->resumeAfterLocalReset(lastView_);
        }
    };
}

void LanServicesModule::attachOrders(orders::OrdersRepository &orders) {
    if (role_ != LanRole::worker) return;
    // The routing is read, changed in one field and written back whole, so its other settings are
    // kept.
    orders::OrderRouting routing = orders.routing();
    routing.worker = worker_.get();
    orders.setRouting(std::move(routing));
    // An order this worker placed through the hub is renamed there: the hub's
    // word is how the worker learns its cloud id.
    QObject::connect(worker_.get(), &HubWorkerClient::hubEvent, &orders, [&orders](const LanEventPayload &event) {
        if (event.event != hub_event::orderIdUpdated || !event.data.is_object()) return;
        // Takes "new_id", and "id" only when that is missing.
        const QString serverId =
            lenient::textForm(event.data, "new_id").value_or(lenient::textFormOr(event.data, "id"));
        // Collects the ids the order had before. With old_id "a1", client_order_id "c1" and new_id
        // "s9", a1 and c1 are noted as renamed to s9; an id that is empty or already s9 is left
        // out.
        QStringList known;
        for (const char *key : {"old_id", "client_order_id"})
            if (const auto id = lenient::textForm(event.data, key); id && !id->isEmpty() && *id != serverId)
                known << *id;
        if (!known.isEmpty()) orders.noteHubRenamed(known, serverId);
    });
}

void LanServicesModule::attachPrinting(printers::PrintOrchestrator *orchestrator,
                                       printers::PrintAgentRepository *repository) {
    // The hub announces a changed rule or printer list: the worker's lists of
    // that branch load again (the client says so only while connected to a hub).
    // The branch's stored copy goes first, or the reload would answer it
    // instead of asking the hub.
    printWatch_ = std::make_unique<QObject>();
    CacheInvalidationRegistry *invalidation = &app_.cloud().cacheInvalidation();
    // Null on a hub, where the two handlers below leave the stored copy alone and only invalidate.
    printers::PrintAgentRepository *stored = role_ == LanRole::worker ? repository : nullptr;
    QObject::connect(worker_.get(), &HubWorkerClient::printRulesUpdated, printWatch_.get(),
                     [invalidation, stored](const QString &branchId) {
                         if (stored) stored->clearPrintRulesCache(branchId);
                         AppCacheInvalidationRef(*invalidation).invalidatePrintRules(branchId);
                     });
    QObject::connect(worker_.get(), &HubWorkerClient::printersUpdated, printWatch_.get(),
                     [invalidation, stored](const QString &branchId) {
                         if (stored) stored->clearPrinterCache(branchId);
                         AppCacheInvalidationRef(*invalidation).invalidatePrinters(branchId);
                     });
    // The handlers above are connected in both roles; the links from here on are for a worker
    // only.
    if (role_ != LanRole::worker) return;
    if (orchestrator) {
        // Remembered so that release can unset the client again; printRepository_ and tables_ are
        // kept for the same reason.
        orchestrator_ = orchestrator;
        orchestrator_->setHubClient(hubPrint_.get());
    }
    if (repository) {
        printLink_ = std::make_unique<WorkerPrintHubLink>(*worker_);
        printRepository_ = repository;
        printRepository_->setHubLink(printLink_.get());
    }
}

void LanServicesModule::attachTables(tables::TablesModule &tables) {
    // A hub gets no link, and tables_ stays null, which release checks before it unsets anything.
    if (role_ != LanRole::worker) return;
    tablesLink_ = std::make_unique<HubTablesWorkerLink>(*worker_);
    tables_ = &tables;
    tables_->useWorkerLink(tablesLink_.get());
}

void LanServicesModule::installRoutes(AppRouteTable &routes) {
    LanServicesModule *self = this;
    const std::shared_ptr<ShellHooks> shell = routes.shell();
    routes.setShellPage(QStringLiteral("/settings/lan-devices"), [self, shell](const RouteMatch &) -> QWidget * {
        LanDevicesPageDeps deps = self->pageDeps();
        // Asked for when the page is opened, not when the route is added. Without a shell, or
        // without its hook, the header is null.
        deps.header = shell && shell->headerServices ? shell->headerServices() : nullptr;
        return new LanDevicesPage(deps);
    });
    // The LAN devices page's entry in the settings list, until a full
    // settings page is there (one installed later takes the path over).
    if (!routes.shellPage(QStringLiteral("/settings"))) {
        AppServices *app = &app_;
        routes.setShellPage(QStringLiteral("/settings"), [app](const RouteMatch &) -> QWidget * {
            return new LanSettingsEntryPage([app](const QString &to) {
                // The router is looked up at the time of the call, and nothing happens while there
                // is none.
                if (app->router()) app->router()->go(to);
            });
        });
    }
}

LanDevicesPageDeps LanServicesModule::pageDeps() {
    // Only a hub's page receives the server; on a worker the pointer is null.
    LanDevicesPageDeps deps{role_, *discovery_, *worker_, role_ == LanRole::hub ? &hub_.server() : nullptr,
                            &app_.interactionTracker()};
    // Set only by attachPrinting on a worker, so on a hub the page gets no action for a local
    // print agent.
    if (printRepository_) {
        // The worker's branch takes the found agent as its local print agent.
        printers::PrintAgentRepository *repository = printRepository_;
        HubWorkerClient *worker = worker_.get();
        deps.setLocalPrintAgent = [repository, worker](const QString &address) {
            const auto &branchOf = worker->identity().branchId;
            const QString branch = branchOf ? branchOf().value_or(QString()) : QString();
            // Covers an identity without a branch callback as well as one that returns no branch.
            // False tells the page that no address was stored.
            if (branch.isEmpty()) return false;
            repository->setLocalAgentIp(address, branch);
            return true;
        };
    }
    return deps;
}

void LanServicesModule::release() {
    // A second call, such as the destructor's after an explicit release, ends here. watcher_ is
    // then reset before the rest, so no change of the app's foreground state reaches the
    // coordinator during teardown.
    if (!watcher_) return;
    watcher_.reset();
    // From here on the borrowed pointers are withdrawn, before the module's members are destroyed
    // and would leave them dangling.
    app_.lookupsRepository().setLanWorker(nullptr);
    app_.authController().setLanWorkerConnected({});
    // Ends both cache handlers, because printWatch_ is the context object of their connections.
    printWatch_.reset();
    if (orchestrator_) orchestrator_->setHubClient(nullptr);
    orchestrator_ = nullptr;
    if (printRepository_) printRepository_->setHubLink(nullptr);
    printRepository_ = nullptr;
    if (tables_) tables_->useWorkerLink(nullptr);
    tables_ = nullptr;
    // Goes before the worker and discovery are shut down, so it can start neither of them again.
    // Its destructor clears the flag that starts still running test before they touch its members.
    coordinator_.reset();
    worker_->clearAccountData(); // no reconnect from here on; the saved hub stays
    // Discovery is only stopped here; the object stays with the module, as worker_ was built with
    // a reference to it.
    discovery_->stop();
}

} // namespace qiro::app::lan
