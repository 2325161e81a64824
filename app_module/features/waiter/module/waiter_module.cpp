#include "features/waiter/module/waiter_module.h"

#include "core/analytics/interaction_tracker.h"
#include "core/networking/cache_invalidation_hub.h"
#include "core/networking/foundation_providers.h"
#include "features/feature_kit/app_route_table.h"
#include "features/feature_kit/app_services.h"
#include "features/orders/data/orders_repository.h"
#include "features/orders/module/orders_module.h"
#include "features/orders/state/orders_providers.h"
#include "features/tables/module/tables_module.h"
#include "features/waiter/data/waiter_floor_source.h"
#include "features/waiter/presentation/waiter_pages.h"
#include "shared/components/scaffold/required_context_guard.h"

namespace qiro::app::waiter {

WaiterModule::WaiterModule(AppServices &app) : app_(app) {}

namespace {
const QString kWaiterFloorProvider = QStringLiteral("waiterTableSessionsProvider");
} // namespace

WaiterModule::~WaiterModule() {
    if (state_) app_.cloud().cacheInvalidation().unregisterProvider(kWaiterFloorProvider);
}

std::unique_ptr<WaiterModule> WaiterModule::install(AppServices &app, tables::TablesModule &tables,
                                                    orders::OrdersModule &orders, MenuTreeSource menuTree,
                                                    LocationPlatform *location) {
    std::unique_ptr<WaiterModule> m(new WaiterModule(app));
    m->source_ = std::make_unique<WaiterFloorSource>(tables.tables(), tables.groups(), orders.repository());
    m->state_ = std::make_unique<WaiterFloorState>(*m->source_, app);
    m->state_->setLocation(location);
    // Every tables invalidation of the app (a table form, a seating, a join)
    // reads the floor again.
    WaiterFloorState *floor = m->state_.get();
    app.cloud().cacheInvalidation().registerProvider(
        kWaiterFloorProvider, CacheInvalidationRegistry::ProviderHooks{[floor] { floor->invalidate(); }, {}});
    m->ordering_ = std::make_unique<WaiterOrdering>();
    WaiterOrdering &o = *m->ordering_;
    o.menuTree = std::move(menuTree);
    // The order road of every till: numbering at the hub, the worker's hub,
    // the cloud or the offline queue, and printing after the order is placed.
    orders::PlaceOrderNotifier *place = &orders.placeOrder();
    o.place = [place](orders::PlaceOrderRequest request) -> QCoro::Task<std::optional<Order>> {
        co_return co_await place->placeOrder(std::move(request));
    };
    o.placeError = [place] { return place->error().value_or(QString()); };
    o.pickModifiers = [&orders](QWidget *context, Json food, WaiterOrdering::Picked picked) {
        orders.openModifierPicker(context, food, std::move(picked));
    };
    orders::OrdersRepository *repo = &orders.repository();
    o.statusText = [](const QString &status) { return orders::OrdersModule::statusText(status); };
    // A worker that lost its hub keeps orders here; the waiter hears of it.
    m->state_->setHubAway([repo] {
        const orders::OrderWorkerPort *worker = repo->routing().worker;
        return worker && !worker->isConnected();
    });
    o.hubNotice = [repo]() -> std::optional<QString> {
        const orders::OrderWorkerPort *worker = repo->routing().worker;
        if (!worker || worker->isConnected()) return std::nullopt;
        return QStringLiteral(
            "ارتباط با صندوق (هاب) برقرار نیست؛ سفارش‌ها روی این دستگاه نگه داشته و پس از اتصال ارسال می‌شوند.");
    };
    return m;
}

void WaiterModule::installRoutes(AppRouteTable &routes) {
    AppServices &app = app_;
    WaiterFloorState &state = *state_;
    WaiterOrdering &ordering = *ordering_;
    routes.shell()->waiterLaunchCard = [&app, &state](QWidget *parent) -> QWidget * {
        return new WaiterLaunchCard(app, state, true, parent);
    };
    routes.shell()->waiterCompactCard = [&app, &state](QWidget *parent) -> QWidget * {
        return new WaiterLaunchCard(app, state, false, parent);
    };
    // Both routes wait for the venue and the branch behind the guard, showing
    // their own placeholders meanwhile.
    std::shared_ptr<ShellHooks> shell = routes.shell();
    const auto guarded = [shell, &app](QWidget *child, bool branchChoice) -> QWidget * {
        return guardedPage(
            {.child = child,
             .loading = waiterRouteLoadingPage(branchChoice),
             .name = branchChoice ? QStringLiteral("waiterBranchRouteGuard") : QStringLiteral("waiterRouteGuard"),
             .requiresVenue = true,
             .requiresBranch = true},
            shell->requiredContext ? shell->requiredContext() : nullptr, &app.interactionTracker());
    };
    routes.addPage(QStringLiteral("/waiter/select-branch"), [&app, &state, guarded](const RouteMatch &) -> QWidget * {
        return guarded(new WaiterBranchPage(app, state), true);
    });
    routes.addPage(QStringLiteral("/waiter"), [&app, &state, &ordering, guarded](const RouteMatch &) -> QWidget * {
        return guarded(new WaiterFloorPage(WaiterPageDeps{app, state, ordering}), false);
    });
}

} // namespace qiro::app::waiter
