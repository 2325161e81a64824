/*
 * Builds the inventory's long-lived objects once and hands them to the screens and features that
 * use inventory. install makes the repository first, then the state and the writes on top of it,
 * then the port for modifier formulas, and the destructor takes them down from the users to the
 * used. installRoutes registers page builders, and each opened page gets a fresh bundle from
 * pageDeps, with references to the shared state and writes and with callbacks that read the app's
 * lookups when called. Pages and route builders refer back into this module, so it has to outlive
 * them.
 */
#include "features/inventory/module/inventory_module.h"

#include "core/errors/app_error.h"
#include "core/networking/api_client.h"
#include "core/networking/foundation_providers.h"
#include "core/networking/network_service.h"
#include "core/networking/resumable_uploader.h"
#include "core/ui_presentation/router.h"
#include "features/auth/state/lookups_state.h"
#include "features/feature_kit/app_route_table.h"
#include "features/feature_kit/app_services.h"
#include "features/inventory/data/inventory_repository.h"
#include "features/inventory/module/inventory_modifier_port.h"
#include "features/inventory/presentation/ingredients_list_page.h"
#include "features/inventory/presentation/inventory_analytics_page.h"
#include "features/inventory/presentation/inventory_cards.h"
#include "features/inventory/presentation/inventory_dashboard_page.h"
#include "features/inventory/state/inventory_state.h"
#include "features/venues/state/venues_feature.h"
#include "shared/components/entity_metric_views.h"
#include "shared/components/scaffold/required_context_guard.h"

namespace qiro::app::inventory {

InventoryModule::InventoryModule(AppServices &app, VenuesFeature &venues) : app_(app), venues_(venues) {}

// The parts are joined by plain references, so the order is fixed: the state needs the repository,
// the mutations need the state, and the port needs all three. Moving a line up would dereference a
// unique_ptr that is still empty.
std::unique_ptr<InventoryModule> InventoryModule::install(AppServices &app, VenuesFeature &venues) {
    // make_unique cannot reach the private constructor, hence the direct new, owned from the same
    // line on.
    std::unique_ptr<InventoryModule> m(new InventoryModule(app, venues));
    FoundationProviders &cloud = app.cloud();
    m->repository_ = std::make_unique<InventoryRepository>(cloud.apiClient());
    m->state_ = std::make_unique<InventoryState>(*m->repository_, cloud.cacheInvalidation(), app.undoDeleteManager());
    m->metrics_ = std::make_unique<RankingsRepository>(cloud.apiClient());
    m->mutations_ = std::make_unique<InventoryMutations>(*m->state_, cloud.cacheInvalidation(), app.undoDeleteManager(),
                                                         &app.interactionTracker());
    m->modifierPort_ =
        std::make_unique<InventoryModifierPort>(*m->repository_, *m->state_, *m->mutations_, app.undoDeleteManager());
    return m;
}

modifiers::ModifierInventory &InventoryModule::modifierInventory() const { return *modifierPort_; }

// Users go before what they refer to: the port before the mutations, the mutations before the
// state, the state before the repository. The destructor also has to be defined in a source file,
// because the header only forward-declares these types and unique_ptr needs them complete to
// delete them.
InventoryModule::~InventoryModule() {
    modifierPort_.reset();
    mutations_.reset();
    metrics_.reset();
    state_.reset();
    repository_.reset();
}

InventoryPageDeps InventoryModule::pageDeps(const std::shared_ptr<ShellHooks> &shell,
                                            const std::optional<QString> &location) const {
    AppServices &app = app_;
    InventoryPageDeps d{*state_, *mutations_, app.vendorContext()};
    d.imagePicker = &app.imagePicker();
    d.tracker = &app.interactionTracker();
    d.clock = &app.clock();
    // Without a shell, or when the shell has no such hook, the pages get null here.
    d.headerServices = shell && shell->headerServices ? shell->headerServices() : nullptr;
    d.location = location;
    // Each call starts the load if needed and returns what is there at that moment, so an early
    // call may give an empty list; onBranchesChanged tells the page when to ask again.
    d.branches = [&app] {
        QList<InventoryBranch> out;
        app.branchesLookup().ensureLoaded();
        if (const auto *value = app.branchesLookup().state().valueOrNull())
            for (const BranchLookupItem &b : *value)
                out.push_back({b.id, b.name, b.venueId.value_or(QString()), b.venueName.value_or(QString())});
        return out;
    };
    d.branchesLoading = [&app] {
        // True just for the first load: a refresh over a list that is already there does not count
        // as loading.
        const BranchesLookup &lookup = app.branchesLookup();
        return lookup.isLoading() && !lookup.hasValue();
    };
    // The vendor's venues: empty while the list loads or when it failed.
    VenuesFeature &venues = venues_;
    d.venues = [&venues] {
        QList<InventoryVenue> out;
        venues.venuesList().ensureLoaded();
        // Venues already scheduled for deletion are left out, so a page built from this list does
        // not offer them.
        if (const auto *value = venues.venuesList().valueOrNull())
            for (const Venue &v : *value)
                if (!v.deletionScheduledAt) out.push_back({v.id, v.name});
        return out;
    };
    // The widget is the connection's receiver, so Qt drops the callback when the widget is
    // destroyed.
    d.onVenuesChanged = [&venues](QWidget *context, std::function<void()> onChange) {
        QObject::connect(&venues.venuesList(), &AsyncStateBase::changed, context, std::move(onChange));
    };
    d.reloadBranches = [&app]() -> QCoro::Task<void> { return app.branchesLookup().refresh(); };
    d.offline = [&app] { return !app.cloud().networkService().cloudAvailable(); };
    d.speedDial = &app.speedDialOptions();
    d.metrics = metrics_.get();
    d.onBranchesChanged = [&app](QWidget *context, std::function<void()> onChange) {
        QObject::connect(&app.branchesLookup(), &AsyncStateBase::changed, context, std::move(onChange));
    };
    // The file name is ignored. The bytes and the progress callback are taken by value, so they
    // live in the coroutine's frame for the whole upload.
    d.uploadPicture = [&app](QByteArray bytes, QString, std::function<void(double)> progress) -> QCoro::Task<QString> {
        ResumableUploader uploader(app.cloud().apiClient());
        const QByteArray data = std::move(bytes);
        // The uploader reports three figures and the pages want one, so the two integers are
        // dropped. An empty progress callback is allowed.
        const ResumableUploader::Progress report = [progress](double fraction, int, int) {
            if (progress) progress(fraction);
        };
        const std::optional<QString> id = co_await uploader.uploadBytes(data, report);
        // A missing id becomes an exception, so a caller that gets a value back can save with it.
        if (!id) throw AppError(AppErrorCode::validation, QStringLiteral("فایل تصویر خالی است."));
        co_return *id;
    };
    return d;
}

void InventoryModule::installRoutes(AppRouteTable &routes) {
    const std::shared_ptr<ShellHooks> shell = routes.shell();
    // Each page waits for the sign-in context behind its stand-in; only the
    // ingredients need a selected venue.
    const auto guarded = [this, shell](QWidget *child, QWidget *loading, bool requiresVenue) -> QWidget * {
        return guardedPage({.child = child,
                            .loading = loading,
                            .name = QStringLiteral("inventoryRouteGuard"),
                            .requiresVenue = requiresVenue},
                           shell->requiredContext(), &app_.interactionTracker());
    };
    const auto dashboard = [this, shell, guarded](InventoryTab fixed, bool fromQuery) {
        return [this, shell, guarded, fixed, fromQuery](const RouteMatch &m) -> QWidget * {
            InventoryTab tab = fixed;
            if (fromQuery) {
                const QString q = m.query.queryItemValue(QStringLiteral("tab"));
                // For example tab=shipments and tab=transfers both open the transfers,
                // tab=transactions the transactions, and a missing or unknown value the stock.
                tab = q == QLatin1String("transfers") || q == QLatin1String("shipments") ? InventoryTab::transfers
                      : q == QLatin1String("transactions")                               ? InventoryTab::transactions
                                                                                         : InventoryTab::stock;
            }
            // An absent key reads as an empty string, which is passed on to the page as nullopt.
            const QString branch = m.query.queryItemValue(QStringLiteral("branchId"));
            QWidget *loading =
                inventoryRouteLoadingPage(QStringLiteral("inventoryLoadingPage"), QStringLiteral("انبار"),
                                          fixed == InventoryTab::transactions ? inventoryTransactionsSkeleton(12, 0)
                                                                              : inventoryItemsSkeleton(12, 0));
            return guarded(new InventoryDashboardPage(pageDeps(shell, m.location), tab,
                                                      branch.isEmpty() ? std::nullopt : std::optional<QString>(branch)),
                           loading, false);
        };
    };
    routes.setShellPage(QStringLiteral("/inventory"), dashboard(InventoryTab::stock, true));
    routes.setShellPage(QStringLiteral("/inventory/transactions"), dashboard(InventoryTab::transactions, false));
    routes.setShellPage(
        QStringLiteral("/inventory/analytics"), [this, shell, guarded](const RouteMatch &m) -> QWidget * {
            AppServices &app = app_;
            const QString branch = m.query.queryItemValue(QStringLiteral("branchId"));
            InventoryAnalyticsRouteDeps deps{pageDeps(shell, m.location),
                                             branch.isEmpty() ? std::nullopt : std::optional<QString>(branch),
                                             [&app] { return !app.cloud().networkService().cloudAvailable(); },
                                             [&app](const QString &to) {
                                                 if (Router *router = app.router()) router->go(to);
                                             }};
            // A slot shared with the page: the page creator gets its raw pointer, and the
            // connection below holds the shared_ptr, so the slot lives as long as the connection.
            // It starts empty, hence the test before the call.
            auto notify = std::make_shared<std::function<void()>>();
            QWidget *page = createInventoryAnalyticsPage(std::move(deps), notify.get());
            QObject::connect(&app.branchesLookup(), &AsyncStateBase::changed, page, [notify] {
                if (*notify) (*notify)();
            });
            return guarded(page,
                           inventoryRouteLoadingPage(QStringLiteral("inventoryAnalyticsLoadingPage"),
                                                     QStringLiteral("تحلیل موجودی انبار"),
                                                     inventoryAnalyticsSkeleton(0)),
                           false);
        });
    routes.setShellPage(QStringLiteral("/ingredients"), [this, shell, guarded](const RouteMatch &m) -> QWidget * {
        return guarded(new IngredientsListPage(pageDeps(shell, m.location)), ingredientsLoadingPage(), true);
    });
}

} // namespace qiro::app::inventory
