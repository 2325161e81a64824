/*
 * Builds the printing side of the app and ties it to orders, sign-in, connectivity and the cache
 * hub. install creates the feature first, then createRuntime builds the discovery, readiness,
 * orchestrator, job follower, recovery and prompt objects on top of it. A placed order then goes
 * through afterPlaced to the orchestrator, whose accepted jobs pass to the follower, which reports
 * into the outcome book. Most of these parts hold plain pointers to each other, so the two release
 * methods take them down users first, and the feature goes last.
 */
#include "features/printers/module/printers_module.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QPointer>
#include <QUuid>

#include "common/async/spawn.h"
#include "core/database/app_database.h"
#include "core/networking/api_cache_service.h"
#include "core/networking/cache_invalidation_hub.h"
#include "core/networking/foundation_providers.h"
#include "core/networking/network_service.h"
#include "core/storage/preferences_storage.h"
#include "core/ui_presentation/presentation_queue.h"
#include "core/ui_presentation/router.h"
#include "features/auth/data/local_account_data.h"
#include "features/auth/data/lookups_repository.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/lookups_state.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/feature_kit/app_route_table.h"
#include "features/feature_kit/app_services.h"
#include "features/orders/module/orders_module.h"
#include "features/orders/state/orders_providers.h"
#include "features/printers/data/printer_registry.h"
#include "features/printers/domain/order_printing.h"
#include "features/printers/presentation/printer_sheets.h"
#include "features/printers/presentation/printers_page.h"
#include "features/printers/runtime/agent_discovery.h"
#include "features/printers/runtime/endpoint_resolver.h"
#include "features/printers/runtime/print_deduplicator.h"
#include "features/printers/runtime/print_job_envelope.h"
#include "features/printers/runtime/print_orchestrator.h"
#include "features/printers/runtime/print_outcomes.h"
#include "features/printers/runtime/print_routing_engine.h"
#include "features/printers/runtime/printer_registry_lifecycle.h"
#include "features/printers/runtime/ticket_names.h"
#include "features/printers/state/post_pair_rule_prompt_coordinator.h"
#include "features/printers/state/printers_feature.h"
#include "shared/components/qiro_bottom_sheet.h"

namespace qiro::app::printers {

PrintersModule::PrintersModule(AppServices &app) : app_(app) {}

// The module is on the heap before it is wired because the callbacks capture `this`; handing back
// the unique_ptr leaves that address unchanged.
std::unique_ptr<PrintersModule> PrintersModule::install(AppServices &app, orders::OrdersModule &orders) {
    std::unique_ptr<PrintersModule> m(new PrintersModule(app));
    AuthController *auth = &app.authController();
    // The dependencies are given by position, so their order must follow the fields of Deps.
    m->feature_ = std::make_unique<PrintersFeature>(PrintersFeature::Deps{
        app.cloud().apiClient(), &app.appDatabase(), app.sharedPreferences(), &app.preferences(), app.secureStorage(),
        app.vendorContext(), &app.branchesLookup(), &app.undoDeleteManager(),
        [auth]() -> std::optional<QString> {
            // Asked on each call, so a sign-in or sign-out shows without building the feature
            // again.
            const auto &session = auth->session();
            return session ? session->vendorId() : std::nullopt;
        },
        &app.clock(), &app.cloud().cacheInvalidation(), &app.interactionTracker(), &app.toastService()});
    app.localAccountData().hooks().clearPrintAgentData = [feature = m->feature_.get()] {
        return feature->resetAccount();
    };
    m->createRuntime(orders);
    return m;
}

PrintAgentRepository &PrintersModule::agentSource() const { return feature_->repository(); }

namespace {

// The probe is a parameter, so the coroutine frame holds its own copy of the pointer. The results
// are read only after the probe has ended.
QCoro::Task<std::vector<lan::LanDeviceInfo>> scanLanAgents(LanProbeDiscovery *probe) {
    co_await probe->probe();
    co_return probe->discoveredPrinters();
}

} // namespace

// The order of construction matters: the follower needs the outcome book, the readiness engine
// needs both discoveries, and the orchestrator needs all of them. Expects feature_ to exist, since
// agentSource() goes through it.
void PrintersModule::createRuntime(orders::OrdersModule &orders) {
    AuthController *auth = &app_.authController();
    common::Clock *clock = &app_.clock();
    auto signedInVendor = [auth]() -> std::optional<QString> {
        const auto &session = auth->session();
        return session ? session->vendorId() : std::nullopt;
    };
    deduplicator_ = std::make_unique<PrintDeduplicator>(clock);
    outcomes_ = std::make_unique<PrintOutcomeBook>();
    agentProbe_ = std::make_unique<LanProbeDiscovery>();
    // The direct-print sheet lists what one probe finds.
    feature_->setLanAgentScan([probe = agentProbe_.get()] { return scanLanAgents(probe); });
    discovery_ = std::make_shared<MdnsDiscoveryService>();
    const QiroPrintAgentClient agentClient;
    jobFollower_ = std::make_unique<PrintJobFollower>(agentClient, *clock, *outcomes_);
    readiness_ = std::make_unique<PrintRoutingEngine>(agentClient, discovery_, kDesktopPlatform, agentProbe_.get(),
                                                      agentSource(), signedInVendor, clock);
    // Read afresh for every ticket: the lookups and the session change while the app runs.
    auto nameSources = [auth, context = &app_.vendorContext(), branches = &app_.branchesLookup(),
                        preferences = &app_.preferences(), venues = &venueNames_]() {
        // The branch items are copied, so the result does not point into the lookup, which may
        // reload later.
        TicketNameSources sources;
        if (const auto *list = branches->valueOrNull()) {
            std::vector<TicketBranch> items;
            items.reserve(list->size());
            for (const auto &b : *list)
                items.push_back({b.id, b.name, b.venueId, b.venueName});
            sources.branchesLookup = std::move(items);
        }
        sources.branchesCache = preferences->getBranchesCache();
        // `venues` is the address of the member, not a copy, so a function stored there after this
        // wiring is still used. An empty one is skipped, as calling it would throw.
        if (*venues) sources.venues = (*venues)();
        const auto &state = context->state();
        sources.selectedVenueId = state.selectedVenueId;
        if (state.vendor) sources.contextVendorName = state.vendor->name;
        if (const auto &session = auth->session(); session && session->vendor)
            sources.sessionVendorName = session->vendor->name;
        return sources;
    };
    // The desktop running its branch's hub is the print station: it prints every order that
    // becomes confirmed. Any other station hands its prints to the hub it is connected to (the
    // LAN services give it that link), else prints through the agent and the cloud itself.
    auto orchestrator = std::make_unique<PrintOrchestrator>(PrintOrchestrator::Deps{
        .client = agentClient,
        .source = agentSource(),
        .deduplicator = *deduplicator_,
        .hub = nullptr,
        .mdns = discovery_,
        .lanDiscovery = agentProbe_.get(),
        .desktopPlatform = kDesktopPlatform,
        .storeName = [nameSources](const orders::Order &o) { return ticketStoreName(o, nameSources()); },
        .venueName = [nameSources](const orders::Order &o) { return ticketVenueName(o, nameSources()); },
        .branchName = [nameSources](const orders::Order &o) { return ticketBranchName(o, nameSources()); },
        .vendorId = signedInVendor,
        .isPrintStationOrHub = [this] { return kDesktopPlatform && hubRunning_ && hubRunning_(); },
        .tracker = &app_.interactionTracker(),
        .readiness = readiness_.get(),
        .outcomes = outcomes_.get(),
        .onJobAccepted = [follower = jobFollower_.get()](AcceptedPrintJob job) { follower->follow(std::move(job)); },
        .onCloudJobQueued = [follower =
                                 jobFollower_.get()](QueuedCloudJob job) { follower->followCloud(std::move(job)); },
        .clock = clock});
    // orderPrinting_ will own the object through the OrderPrinting interface, which has no
    // locateAgent and no readiness invalidation. This second, non-owning pointer reaches those and
    // must be cleared before the owner lets go.
    orchestrator_ = orchestrator.get();
    watchBranchReadiness();
    // Closes a cycle: the orchestrator's callbacks need the follower when it is built, and the
    // follower needs the orchestrator to find an agent. The closure holds the orchestrator's plain
    // pointer, so the follower has to be destroyed first.
    jobFollower_->setLocate(
        [orchestrator = orchestrator_](QString branchId) { return orchestrator->locateAgent(std::move(branchId)); });
    orderPrinting_ = std::move(orchestrator);
    ordersList_ = &orders.list();
    // The list gets a plain pointer; releaseOrderPrinting sets it back to null before the
    // orchestrator goes.
    ordersList_->setOrderPrinting(orderPrinting_.get());

    VendorContextController *context = &app_.vendorContext();
    NetworkService *network = &app_.cloud().networkService();
    LookupsRepository *lookups = &app_.lookupsRepository();
    // Built anew on each call. When signed out, the user and vendor keep their defaults, while the
    // fixed branch and the generation are still filled in.
    auto scope = [auth, context] {
        PrinterRecoveryScope scope;
        const auto &session = auth->session();
        if (session) {
            scope.userId = session->userId();
            scope.vendorId = session->vendorId();
        }
        scope.fixedBranchId = context->state().sessionBranchId;
        scope.generation = auth->generation();
        return scope;
    };
    PreferencesStorage *preferences = &app_.preferences();
    ApiCacheService *apiCache = &app_.cloud().apiCacheService();
    BranchesLookup *branchesLookup = &app_.branchesLookup();
    CacheInvalidationRegistry *invalidation = &app_.cloud().cacheInvalidation();
    branchRecovery_ = std::make_unique<PrinterBranchRecovery>(PrinterBranchRecovery::Deps{
        .scope = scope,
        .fetchBranches = [lookups]() -> QCoro::Task<Json> {
            const std::vector<BranchLookupItem> branches = co_await lookups->fetchBranchesFromServer();
            Json list = Json::array();
            for (const auto &b : branches)
                list.push_back(b.toJson());
            co_return list;
        },
        .storeBranchesCache =
            [preferences](const Json &branches) {
                preferences->setBranchesCache(QString::fromStdString(branches.dump()));
            },
        .dropBranchesLookup =
            [apiCache, branchesLookup] {
                // The cached replies go before the lookup is invalidated, so a reload that follows
                // cannot be answered with the old list.
                apiCache->invalidateGroup(QStringLiteral("/v1/vendor/lookups/branches"));
                branchesLookup->invalidate();
            },
        .selectedBranch = [context] { return context->state().selectedBranchId; },
        .clearUnavailableBranch = [context](const QString &branchId) { context->clearUnavailableBranch(branchId); },
        .invalidateUnavailableBranch =
            [this](const QString &vendorId, const QString &branchId) {
                agentSource().invalidateUnavailableBranch(vendorId, branchId);
            },
        .invalidatePrinters =
            [invalidation](const QString &branchId) { invalidatePrintersForContainer(*invalidation, branchId); }});
    // Another plain pointer, set back to null on release before the recovery object is destroyed.
    feature_->setBranchRecovery(branchRecovery_.get());
    PrinterRegistryLifecycle::Deps lifecycle{agentSource(), scope, [network] { return network->cloudAvailable(); },
                                             *branchRecovery_, *clock};
    lifecycle_ = std::make_unique<PrinterRegistryLifecycle>(std::move(lifecycle));

    // After a pairing, the branch's next order that no rule covers brings up the route setup sheet, once.
    PostPairRulePromptCoordinator::Deps prompt{
        .repository = agentSource(),
        .evaluateOrder = [this](orders::Order order) { return orderPrinting_->evaluateOrder(std::move(order)); },
        .canManagePrintRules = [this] { return feature_->canManagePrinters(); },
        .queueSheet = {},
        .signedInVendor = signedInVendor,
        .tracker = &app_.interactionTracker(),
        .clock = *clock};
    // Filled in after the other fields because of its length; the empty value above holds its
    // place in the initializer.
    prompt.queueSheet = [this](QString id, QString branchId, orders::Order order) {
        // Binds the order to the sheet with what it may need: the printing entries, a way to
        // forget the branch's verified endpoint, and a way to the printers page.
        PrintRouteOrder bound{
            std::move(order), orderPrinting_.get(),
            [](const QString &branch) { PrintAgentEndpointResolver::invalidateVerifiedEndpoint(branch); },
            [this] { openPrintersPage(); }};
        // Only a recipe: the sheet widget is created when the queue runs the task, so a task still
        // waiting has built no widget.
        std::function<QWidget *()> builder = [this, branchId, bound]() -> QWidget * {
            return new PrintRouteSetupSheet(*feature_, branchId, bound);
        };
        // The sheet frame of the app (it closes itself), shown when the queue's turn comes.
        UiPresentationTask task;
        task.id = id;
        task.priority = UiPresentationPriority::high;
        task.description = QStringLiteral("Post-pair automatic print routing rule initialization sheet");
        task.show = [builder](QWidget *context) -> QCoro::Task<QVariant> {
            // The captures of a lambda coroutine live in the closure, not in the coroutine frame.
            // This local copy lasts across the co_await even if the closure does not.
            const std::function<QWidget *()> build = builder;
            const std::optional<QVariant> result = co_await QiroBottomSheet::show(context, build);
            // A sheet closed without a result yields an invalid QVariant.
            co_return result.value_or(QVariant());
        };
        // Spawned, so the prompt coordinator's call returns at once instead of waiting for the
        // queue.
        common::spawn(
            [queue = &app_.presentationQueue(), task]() -> QCoro::Task<void> {
                // The captured task is const inside this lambda, so a copy is made that can be
                // moved into the queue.
                UiPresentationTask queued = task;
                co_await queue->enqueue(std::move(queued));
            },
            QStringLiteral("post-pair route setup sheet"));
    };
    postPairPrompt_ = std::make_unique<PostPairRulePromptCoordinator>(std::move(prompt));
    // From here on, session changes, connectivity changes and a return to the foreground drive the
    // registry's lifecycle.
    auth->watch(lifecycle_.get(), [this] { lifecycle_->rebuild(); });
    // lifecycle_ is the context object, so destroying it ends the connection and the lambda cannot
    // run on a null lifecycle_. The bool is ignored because the lifecycle has its own callback for
    // asking whether the cloud is available.
    QObject::connect(network, &NetworkService::connectivityChanged, lifecycle_.get(),
                     [this](bool) { lifecycle_->rebuild(); });
    // The cast gives null where the process runs without a GUI application; there is then no
    // resume to watch.
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QObject::connect(gui, &QGuiApplication::applicationStateChanged, lifecycle_.get(),
                         [this](Qt::ApplicationState state) {
                             if (state == Qt::ApplicationActive) lifecycle_->onResumed();
                         });

    // A placed order prints, and may bring up the route setup sheet.
    orders.placeOrder().afterPlaced = [this](const orders::Order &order,
                                             bool offline) -> QCoro::Task<std::optional<PrintResult>> {
        // The prompt runs as a task of its own, so the ticket does not wait for a sheet the user
        // has yet to answer. Both pointers are tested because releaseOrderPrinting clears them,
        // while this callback stays set on the orders module.
        if (orderPrinting_ && postPairPrompt_)
            common::spawn([prompt = postPairPrompt_.get(),
                           order]() -> QCoro::Task<void> { co_await prompt->maybePromptForPlacedOrder(order); },
                          QStringLiteral("post-pair rule prompt"));
        // The print's own task, handed back so a settled order's payment can wait for its ticket.
        return [](OrderPrinting *printing, orders::Order placed, bool away) -> QCoro::Task<std::optional<PrintResult>> {
            // The values come in as parameters of a lambda called on the spot, so they live in the
            // coroutine frame; captures would die with the temporary lambda. No printing entry
            // gives nullopt, which means no print was tried, not that one failed.
            if (!printing) co_return std::nullopt;
            co_return co_await printing->handleOrderPlaced(std::move(placed), away);
        }(orderPrinting_.get(), order, offline);
    };
    // The order screens: the printing entries, and the route set-up bound to
    // an order (it shows why the order cannot print, and prints it once a preset is saved).
    orders.attachPrinting([this] { return orderPrinting_.get(); },
                          [this](QWidget *context, QString branchId, orders::Order order) {
                              // orderPrinting_ is read when the sheet is asked for, not when the
                              // callback is attached.
                              PrintRouteOrder bound{std::move(order), orderPrinting_.get(),
                                                    [](const QString &branch) {
                                                        PrintAgentEndpointResolver::invalidateVerifiedEndpoint(branch);
                                                    },
                                                    [this] { openPrintersPage(); }};
                              common::spawn(
                                  [this, context, branchId, bound]() -> QCoro::Task<void> {
                                      // The captured values are const here, so these copies are
                                      // what can be moved into the sheet.
                                      QString branch = branchId;
                                      PrintRouteOrder forOrder = bound;
                                      co_await PrintRouteSetupSheet::show(context, *feature_, std::move(branch),
                                                                          std::move(forOrder));
                                  },
                                  QStringLiteral("print route setup"));
                          });
}

// A kept branch readiness goes when what it was made of changes: the
// branch's rules, the registry's agents and printers, a printers or rules
// invalidation of the cache hub, a new repository.
void PrintersModule::watchBranchReadiness() {
    // This object is the context of the readiness connections below. Destroying it cuts them all
    // at once, while the feature and the registry live on.
    readinessWatch_ = std::make_unique<QObject>();
    QObject *watch = readinessWatch_.get();
    // The test is made at each call, because the cache hub's callback does not depend on the watch
    // object and orchestrator_ may already be null.
    const auto dropAll = [this] {
        if (orchestrator_) orchestrator_->invalidateAllBranchReadiness();
    };
    // An empty branch id stands for all branches. The same function serves the feature's signal
    // and the hub's per-branch invalidation.
    const auto drop = [this](const QString &branchId) {
        if (!orchestrator_) return;
        if (branchId.isEmpty())
            orchestrator_->invalidateAllBranchReadiness();
        else
            orchestrator_->invalidateBranchReadiness(branchId);
    };
    QObject::connect(feature_.get(), &PrintersFeature::branchRulesChanged, watch, drop);
    // The registry may be null, and then nothing is connected. Its signal names no branch, so any
    // change drops the kept readiness of all branches.
    const auto watchRegistry = [this, watch, dropAll] {
        if (PrinterRegistry *registry = agentSource().registry())
            QObject::connect(registry, &PrinterRegistry::changes, watch, dropAll);
    };
    watchRegistry();
    // A new repository can bring another registry, so the connection is made again. The helpers
    // are captured by value since they are locals of this method.
    QObject::connect(feature_.get(), &PrintersFeature::repositoryReplaced, watch, [dropAll, watchRegistry] {
        dropAll();
        watchRegistry();
    });
    // releaseOrderPrinting unregisters by this same name, so the two strings must stay equal.
    app_.cloud().cacheInvalidation().registerProvider(QStringLiteral("branchPrintCapabilityProvider"), {dropAll, drop});
}

// The feature owns the repository that the runtime parts were given, so it goes after them. The
// orchestrator's group goes before the discovery group, because it was handed the readiness
// engine, the probe, the deduplicator and the outcome book.
PrintersModule::~PrintersModule() {
    releaseOrderPrinting();
    releaseAgentDiscovery();
    feature_.reset();
}

void PrintersModule::openPrintersPage() {
    Router *router = app_.router();
    if (!router) return;
    common::spawn(
        [router = QPointer<Router>(router)]() -> QCoro::Task<void> {
            // The router may be destroyed before this runs; the QPointer then reads null and no
            // page is pushed.
            if (router) co_await router->push(QStringLiteral("/printers"));
        },
        QStringLiteral("open printers page"));
}

// A second call does no harm: the watch object is null by then, so nothing is unregistered twice,
// and the other steps accept null.
void PrintersModule::releaseOrderPrinting() {
    // The watch object also tells whether the provider was registered: both are made in
    // watchBranchReadiness.
    if (readinessWatch_)
        app_.cloud().cacheInvalidation().unregisterProvider(QStringLiteral("branchPrintCapabilityProvider"));
    readinessWatch_.reset();
    postPairPrompt_.reset();
    // The lifecycle was built with a reference to branchRecovery_, so it has to go first.
    lifecycle_.reset();
    if (feature_) feature_->setBranchRecovery(nullptr);
    branchRecovery_.reset();
    if (ordersList_) ordersList_->setOrderPrinting(nullptr);
    ordersList_ = nullptr;
    // Cleared before the owner is reset, so a late invalidation finds null instead of an object
    // being destroyed.
    orchestrator_ = nullptr;
    // The follower first: its searches for an agent go through the orchestrator.
    jobFollower_.reset();
    orderPrinting_.reset();
}

// Meant to run after releaseOrderPrinting. The scan callback goes first because it points at the
// probe, then the readiness engine, which was given both discoveries.
void PrintersModule::releaseAgentDiscovery() {
    if (feature_) feature_->setLanAgentScan({});
    readiness_.reset();
    discovery_.reset();
    agentProbe_.reset();
    deduplicator_.reset();
    outcomes_.reset();
}

// Picks the branch and the pairing key, finds an endpoint that accepts them, then submits one
// envelope there. The device and printer are taken by value because the coroutine outlives the
// call that started it. Nothing is caught here, so any failure reaches the caller as an exception.
QCoro::Task<void> PrintersModule::sendTestPrint(PrintAgentDeviceModel device, AgentPrinterInfo printer) {
    PrintAgentRepository &source = agentSource();
    // A device that names no branch is tested under the branch the feature is filtered to.
    const QString branch = device.branchId.isEmpty() ? feature_->branchFilter() : device.branchId;
    const std::optional<QString> vendor = source.registryVendor();
    // The key this agent was paired with: the registry's while a vendor is
    // signed in, else the branch's saved key.
    std::optional<QString> key;
    if (vendor && source.registry()) {
        const QString v = *vendor;
        key = co_await source.registry()->credential(v, branch, device.id);
    }
    // An empty key counts as none, so a registry without a usable key still falls back to the
    // saved one.
    if (!key || key->isEmpty()) {
        const std::optional<QString> noVendor = vendor;
        key = co_await source.getLocalAgentKey(branch, noVendor);
    }
    // Found and proved the way the orders' prints find it: the right agent,
    // accepting this key, before the ticket goes there.
    PrintAgentEndpointResolver resolver(QiroPrintAgentClient{}, source, discovery_, agentProbe_.get(),
                                        kDesktopPlatform);
    const std::optional<QString> address = device.localIp;
    const std::optional<int> port = device.localPort;
    // With the device's id as the expected agent, a saved address that now belongs to another
    // agent does not pass as this one.
    const std::optional<QString> expected = device.id;
    const std::optional<ResolvedAgentEndpoint> endpoint =
        co_await resolver.resolveVerifiedEndpoint(key, branch, address, port, expected, vendor);
    // Nothing has been sent at this point. The text is for the user, as TestPrintSender promises.
    if (!endpoint)
        throw std::runtime_error(
            "سرویس چاپ روی شبکه محلی پاسخ نداد. از روشن بودن رایانه و اجرای برنامه سرویس چاپ اطمینان حاصل کنید.");
    EnvelopeOptions e;
    // Each press makes a new attempt id, so two tests of one printer stay separate attempts.
    e.attemptId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    e.kind = QStringLiteral("test_print");
    e.locationId = branch;
    // The time is UTC in ISO form, such as 2024-05-01T08:30:00Z, and turned into a std::string for
    // the JSON value.
    e.payload = Json::object(
        {{"title", "چاپ آزمایشی"}, {"timestamp", QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString()}});
    e.printerName = printer.name;
    e.priority = 150;
    e.targetPrinterId = printer.id;
    const Json envelope = PrintJobMapper::wrapEnvelope(e);
    const QiroPrintAgentClient client;
    const QString at = endpoint->endpoint;
    // The key that proved the endpoint is the one sent with the job.
    co_await client.submitJob(at, envelope, key);
}

void PrintersModule::installRoutes(AppRouteTable &routes) {
    // The page is built when the route is opened, so localAgent_ and the outcome book are read
    // then, not at installation.
    routes.setShellPage(QStringLiteral("/printers"), [this](const RouteMatch &) -> QWidget * {
        // Capturing this reference by reference binds to the services object itself, so the page's
        // callbacks stay valid after the factory returns.
        AppServices &app = app_;
        TestPrintSender test = [this](PrintAgentDeviceModel device, AgentPrinterInfo printer) {
            return sendTestPrint(std::move(device), std::move(printer));
        };
        return new PrintersPage({*feature_, &app.interactionTracker(), [&app] { return app.router(); }, localAgent_,
                                 outcomes_.get(), &app.speedDialOptions(), std::move(test), &app.fabVisibility()});
    });
}

} // namespace qiro::app::printers
