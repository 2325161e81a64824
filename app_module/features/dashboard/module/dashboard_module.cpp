#include "features/dashboard/module/dashboard_module.h"

#include "common/async/clock.h"
#include "core/networking/foundation_providers.h"
#include "core/ui_presentation/router.h"
#include "features/auth/data/local_account_data.h"
#include "features/auth/state/auth_controller.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/catalog/data/catalog_repository.h"
#include "features/catalog/module/catalog_feature_module.h"
#include "features/catalog/state/catalog_module.h"
#include "features/dashboard/data/dashboard_repository.h"
#include "features/dashboard/data/dashboard_summaries.h"
#include "features/dashboard/presentation/dashboard_page.h"
#include "features/feature_kit/app_route_table.h"
#include "features/feature_kit/app_services.h"
#include "features/orders/data/order_event_burst.h"
#include "features/orders/data/orders_repository.h"
#include "features/orders/module/orders_module.h"
#include "features/orders/state/orders_filter.h"

#include <QPointer>
#include <QUrl>
#include <QUrlQuery>

#include <utility>

namespace qiro::app::dashboard {

DashboardModule::DashboardModule(AppServices &app, orders::OrdersModule &orders, catalog::CatalogFeatureModule &catalog)
    : app_(app), orders_(orders), catalog_(catalog) {}

DashboardModule::~DashboardModule() = default;

std::unique_ptr<DashboardModule> DashboardModule::install(AppServices &app, orders::OrdersModule &orders,
                                                          catalog::CatalogFeatureModule &catalog) {
    std::unique_ptr<DashboardModule> m(new DashboardModule(app, orders, catalog));
    common::Clock *clock = &app.clock();
    m->repository_ = std::make_unique<DashboardRepository>(app.cloud().cachedApiClient(), &orders.repository(),
                                                           [clock] { return clock->now().toLocalTime(); });
    catalog::CatalogRepository *catalogRepository = &catalog.catalog().repository();
    DashboardSummaries::FoodsCount foodsCount = [catalogRepository]() -> QCoro::Task<int> {
        const ApiResponse<int> answer = co_await catalogRepository->getFoodsCount();
        co_return answer.data;
    };
    m->summaries_ = std::make_unique<DashboardSummaries>(*m->repository_, app.cloud().cacheInvalidation(), foodsCount);
    // Each order event marks the figures stale: a busy room reads them once per stretch of the clock.
    m->summaries_->coalesceReloads(app.clock(), orders::OrderEventBurst::kWindow);
    // A change of the vendor context (role, venue, branch) runs every held summary again.
    QObject::connect(&app.vendorContext(), &StateBase::changed, m->summaries_.get(),
                     &DashboardSummaries::invalidateAll);
    // A change made here moves the figures at once; the cloud's event may
    // come on a channel this device does not listen on.
    QObject::connect(&orders.repository(), &orders::OrdersRepository::ordersChanged, m->summaries_.get(),
                     &DashboardSummaries::ordersChangedHere);
    // The account reset drops the previous account's figures before the
    // vendor caches are read again.
    auto &afterReset = app.localAccountData().hooks().afterReset;
    afterReset = [summaries = QPointer<DashboardSummaries>(m->summaries_.get()), rest = afterReset] {
        if (summaries) summaries->forgetAccount();
        if (rest) rest();
    };
    // A sign-out ends the session: the next onboarding is welcomed again.
    DashboardModule *self = m.get();
    AuthController *auth = &app.authController();
    QObject::connect(auth, &StateBase::changed, m->summaries_.get(), [self, auth] {
        if (!auth->session()) self->welcomeShown_ = false;
    });
    return m;
}

void DashboardModule::installRoutes(AppRouteTable &routes) {
    // Weak: the hub page's hook below lives in the hooks themselves.
    std::weak_ptr<ShellHooks> hooks = routes.shell();
    AppServices &app = app_;
    DashboardSummaries &summaries = *summaries_;
    orders::OrdersFilterNotifier *filter = &orders_.filter();
    catalog::CatalogFeatureModule *catalog = &catalog_;
    bool *welcomeShown = &welcomeShown_;
    const std::shared_ptr<SimulationTutorial> simulation = simulationTutorial_;
    const auto build = [&app, &summaries, filter, hooks, catalog, welcomeShown,
                        simulation](std::optional<QString> location, bool onboarding) {
        DashboardPageDeps deps{app, summaries, {}, hooks.lock(), std::move(location), onboarding};
        deps.simulationTutorial = *simulation;
        deps.openCatalogWizard = [catalog](QWidget *context) { return catalog->openSetupWizard(context); };
        deps.openCatalogImport = [catalog](QWidget *context) { return catalog->openCatalogImport(context); };
        deps.claimOnboardingWelcome = [welcomeShown] { return !std::exchange(*welcomeShown, true); };
        deps.filterOrders = [filter](std::optional<QString> status, std::optional<QString> branchId) {
            orders::OrdersFilterNotifier::Filters f;
            f.status = std::move(status);
            f.branchId = std::move(branchId);
            filter->setFilters(f);
        };
        return new DashboardPage(std::move(deps));
    };
    routes.setShellPage(QStringLiteral("/dashboard"), [build](const RouteMatch &m) -> QWidget * {
        const bool onboarding = m.query.queryItemValue(QStringLiteral("show_onboarding_success")) == QLatin1String("1");
        return build(m.location, onboarding);
    });
    routes.shell()->emptyCatalogMode = [&summaries, &app]() {
        const VendorContextState &ctx = app.vendorContext().state();
        return summaries.isEmptyCatalog(ctx.canView(QStringLiteral("menus")), ctx.canView(QStringLiteral("analytics")),
                                        ctx.selectedBranchId);
    };
    routes.shell()->watchEmptyCatalog = [&summaries, &app](QObject *context, std::function<void()> onChange) {
        QObject::connect(&summaries, &DashboardSummaries::changed, context, onChange);
        QObject::connect(&app.vendorContext(), &StateBase::changed, context, onChange);
    };
    // The hubs of a narrow window read the same flag from the location they open at.
    routes.shell()->dashboardHubPage = [build, &app]() -> QWidget * {
        const Router *router = app.router();
        const QUrlQuery query(router ? QUrl(router->location()).query() : QString());
        return build(QStringLiteral("/dashboard"),
                     query.queryItemValue(QStringLiteral("show_onboarding_success")) == QLatin1String("1"));
    };
}

} // namespace qiro::app::dashboard
