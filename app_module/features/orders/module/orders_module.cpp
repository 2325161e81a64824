/*
 * Builds the orders feature on top of the app's services and connects its parts. install creates
 * the API, repository, list, place-order notifier, pending counter and filter, then ties them to
 * the sync engine, realtime events and preferences, so that order changes reach the list and the
 * counter. installRoutes hands the shell its hooks and page factories, which build their
 * dependencies from the same shared objects on each call. Those hooks, factories and callbacks
 * hold plain pointers or references to the module and the services, so the services must outlive
 * the module, and the module must outlive the pages it made.
 */
#include "features/orders/module/orders_module.h"

#include "common/json/json.h"
#include "common/json/lenient.h"

#include "features/orders/presentation/order_badges.h"

#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "core/database/app_database.h"
#include "core/networking/foundation_providers.h"
#include "core/networking/network_service.h"
#include "core/notifications/notification_service.h"
#include "core/realtime/realtime_service.h"
#include "core/state/async_state.h"
#include "core/storage/preferences_storage.h"
#include "core/storage/shared_preferences.h"
#include "core/sync/cloud_sync_transport.h"
#include "core/sync/local_db_transport.h"
#include "core/sync/sync_engine.h"
#include "core/ui_presentation/router.h"
#include "features/auth/data/lookups_repository.h"
#include "features/auth/state/lookups_state.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/feature_kit/app_route_table.h"
#include "features/feature_kit/app_services.h"
#include "features/orders/data/order_event_burst.h"
#include "features/orders/data/orders_api.h"
#include "features/orders/data/orders_repository.h"
#include "features/orders/module/pending_orders_counter.h"
#include "features/orders/presentation/analytics/orders_analytics_route.h"
#include "features/orders/presentation/orders_list_page.h"
#include "features/orders/presentation/orders_page_deps.h"
#include "features/orders/presentation/place_order/modifier_picker_sheet.h"
#include "features/orders/presentation/place_order/place_order_page.h"
#include "features/orders/presentation/recent_orders_view.h"
#include "features/orders/state/orders_filter.h"
#include "features/orders/state/orders_providers.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/scaffold/required_context_guard.h"
#include "shared/utils/money_formatter.h"

namespace qiro::app::orders {

// Compares the order's final total with what was already taken. With a total of 90 and 100 taken,
// the text says 10 too much was received; with a total of 120 it says 20 is still to be collected.
// Equal amounts would fall into the second case with a remainder of 0, so call this only when they
// differ.
QString syncedTotalNotice(const Order &order, double taken) {
    const QString number = MoneyFormatter::convertEnglishToPersianNumbers(order.displayNumber());
    QString text = QStringLiteral("سفارش ") + number + QStringLiteral(": مبلغ نهایی ") +
                   MoneyFormatter::formatPriceWithCurrency(order.total);
    if (order.total < taken)
        text += QStringLiteral("؛ ") + MoneyFormatter::formatPriceWithCurrency(taken - order.total) +
                QStringLiteral(" بیش از مبلغ نهایی دریافت شده است.");
    else
        text += QStringLiteral("؛ ") + MoneyFormatter::formatPriceWithCurrency(order.total - taken) +
                QStringLiteral(" هنوز باید دریافت شود.");
    return text;
}

OrdersModule::OrdersModule(AppServices &app) : app_(app) {}

// The order of creation matters: the repository is built on the API, the list on the repository,
// and the notifier on both repository and list. The destructor takes them down in reverse.
std::unique_ptr<OrdersModule> OrdersModule::install(AppServices &app, MenuTreeSource menuTree) {
    std::unique_ptr<OrdersModule> m(new OrdersModule(app));
    m->menuTree_ = std::move(menuTree);
    SyncEngine &sync = app.syncEngine();
    m->sync_ = &sync;
    m->api_ = std::make_unique<OrdersApi>(app.cloud().apiClient());
    m->repository_ = std::make_unique<OrdersRepository>(*m->api_, app.appDatabase());
    m->list_ = std::make_unique<OrdersListNotifier>(*m->repository_, &app.realtimeService());
    m->list_->coalesceEvents(app.clock(), OrderEventBurst::kWindow);
    m->placeOrder_ = std::make_unique<PlaceOrderNotifier>(*m->repository_, *m->list_);
    {
        // The page's owed prints, apart from the hub's.
        static const QString kOwedRoad = QStringLiteral("page");
        AppDatabase *database = &app.appDatabase();
        auto clock = &app.clock();
        // A failure to store is logged and goes no further, so placing the order carries on. The
        // record is filed under order.id, and take below looks it up by the local id it is given,
        // so the two must be the same id for the print to be found.
        m->placeOrder_->owedPrints.keep = [database](const Order &order) {
            try {
                common::json::Json json = order.toJson();
                // The order's record leaves out the id it was placed under; the print names it.
                if (order.clientOrderId && !json.contains("client_order_id"))
                    json["client_order_id"] = order.clientOrderId->toStdString();
                database->keepOwedPrint(kOwedRoad, order.id, json);
            } catch (const std::exception &e) {
                qWarning() << "owed print of" << order.id << "kept in memory only:" << e.what();
            }
        };
        m->placeOrder_->owedPrints.take = [database, clock](const QString &localId) -> std::optional<Order> {
            try {
                // Nothing kept, a record that is not a JSON object and a failed read all end as
                // nullopt, so the caller can't tell them apart; only the failed read is logged.
                const std::optional<common::json::Json> owed = database->takeOwedPrint(kOwedRoad, localId);
                if (owed && owed->is_object()) return Order::fromJson(*owed, clock->now().toLocalTime());
            } catch (const std::exception &e) {
                qWarning() << "owed print of" << localId << "not read:" << e.what();
            }
            return std::nullopt;
        };
    }
    {
        // Static, so the callbacks below can still use the key after install has returned.
        static const QString kArrivalsKey = QStringLiteral("orders.arrivals_awaiting_confirm");
        SharedPreferences *prefs = &app.preferences().store();
        auto now = [clock = &app.clock()] { return clock->now(); };
        const std::string &db = app.appDatabase().database().path();
        // Only a plain file path can have a neighbour: "/data/app.db" gives
        // "/data/app.db.arrivals". An empty path, ":memory:" and anything that starts with "file:"
        // have no such place, so those cases keep the arrivals in the preferences.
        if (!db.empty() && db != ":memory:" && db.rfind("file:", 0) != 0) {
            // Beside the database, off the preferences file and its sync on every order event.
            m->list_->keepArrivals(OrdersListNotifier::arrivalFile(
                QString::fromStdString(db) + QStringLiteral(".arrivals"),
                [prefs] { return prefs->getStringList(kArrivalsKey).value_or(QStringList()); },
                [prefs] { prefs->remove(kArrivalsKey); }, std::move(now)));
        } else {
            m->list_->keepArrivals(
                {.load = [prefs] { return prefs->getStringList(kArrivalsKey).value_or(QStringList()); },
                 .save = [prefs](const QStringList &v) { prefs->setStringList(kArrivalsKey, v); },
                 .now = std::move(now)});
        }
    }
    {
        // The routing is filled completely before it is moved into the repository. Its callbacks
        // ask the services at the time of each call, so a change of reachability or of the kept
        // branch list is seen without setting the routing again.
        OrderRouting routing;
        routing.sync = &sync;
        routing.cloudReachable = [reachability = &app.syncReachability()] { return reachability->cloudAvailable(); };
        // Both the notification service and the list must learn of an order placed here, under its
        // id and its client id.
        routing.markPlaced = [notifications = &app.notificationService(),
                              list = m->list_.get()](const QString &id, const std::optional<QString> &clientId) {
            notifications->markLocallyPlacedOrder(id, clientId);
            list->notePlacedHere(id, clientId);
        };
        routing.markUpdated = [notifications = &app.notificationService()](const QString &id, const QString &status) {
            notifications->markLocallyUpdatedOrder(id, status);
        };
        routing.branchesCache = [&app] { return app.preferences().getBranchesCache(); };
        m->repository_->setRouting(std::move(routing));
        // This is a single callback slot, not a signal connection, so Qt does not clear it when
        // the repository goes away. releaseSyncHookAndFilter has to empty it before the repository
        // is destroyed.
        sync.onOrderRenamed = [repository = m->repository_.get()](const QString &localId, const QString &serverId,
                                                                  std::optional<int> number) {
            repository->onOrderSynced(localId, serverId, number);
        };
        // The cloud's notice of an order placed here may name only the id the
        // push answers: it is no waiter's order waiting for the till.
        QObject::connect(&sync, &SyncEngine::orderRenamed, m->list_.get(),
                         [list = m->list_.get()](const QString &localId, const QString &serverId) {
                             list->aliasPlacedHere(localId, serverId);
                         });
        // An order paid here before the cloud priced it: the cashier hears
        // when the sync brings another total.
        QObject::connect(
            &sync, &SyncEngine::orderRenamed, m->placeOrder_.get(),
            [notifier = m->placeOrder_.get()](const QString &localId, const QString &serverId, int number) {
                notifier->orderSynced(localId, serverId, number);
            });
        // The notifier can learn an order's cloud id by two roads: the sync's rename above, and
        // the repository, which passes the ids already known along with the new one.
        QObject::connect(m->repository_.get(), &OrdersRepository::cloudIdLearned, m->placeOrder_.get(),
                         [notifier = m->placeOrder_.get()](const QStringList &known, const QString &serverId) {
                             notifier->cloudIdLearned(known, serverId);
                         });
        QObject::connect(
            m->placeOrder_.get(), &PlaceOrderNotifier::cloudTotalDiffers, m->placeOrder_.get(),
            [&app](const Order &order, double taken) {
                // The router is looked up when the notice is shown, not when it is connected.
                // Without a router the toast gets no parent widget.
                Router *router = app.router();
                QiroToast::showWarning(
                    syncedTotalNotice(order, taken),
                    QStringLiteral("مبلغ سفارش پس از همگام‌سازی تغییر کرد"),
                    router ? router->view() : nullptr, std::chrono::seconds(12));
            });
        // The list marks the orders whose changes wait in the queue.
        QObject::connect(&sync.localTransport(), &LocalDbTransport::queueChanged, m->list_.get(),
                         [list = m->list_.get()] { list->refreshWaiting(); });
        // The connection above reports only later changes, so changes already waiting in the queue
        // at start are read once here.
        m->list_->refreshWaiting();
        QObject::connect(&sync, &SyncEngine::syncCompleted, m->list_.get(),
                         [list = m->list_.get()](const QStringList &entities) {
                             // A sync that brought no orders leaves the list alone.
                             if (entities.contains(QStringLiteral("order"))) list->invalidateAfterEvent();
                         });
    }
    {
        // The navigation's pending dot follows order changes here, order
        // events, the queue's sends and the branch.
        auto *counter = new PendingOrdersCounter(*m->repository_, app.vendorContext(),
                                                 [clock = &app.clock()] { return clock->now(); });
        // The module owns the counter from here on, before anything is connected to it; the plain
        // pointer serves only the connections below. The counter reads through the repository, so
        // it must be destroyed first.
        m->pending_.reset(counter);
        // A busy room's orders count once per stretch of the clock, not once each.
        counter->coalesceEvents(app.clock(), OrderEventBurst::kWindow);
        QObject::connect(m->repository_.get(), &OrdersRepository::ordersChanged, counter,
                         [counter] { counter->refreshAfterEvent(); });
        // Realtime events of every type ask for a new count here; unlike the recent-orders view
        // below, nothing looks at the event's type first.
        QObject::connect(&app.realtimeService(), &RealtimeService::eventReceived, counter,
                         [counter] { counter->refreshAfterEvent(); });
        QObject::connect(&sync, &SyncEngine::syncCompleted, counter, [counter](const QStringList &entities) {
            if (entities.contains(QStringLiteral("order"))) counter->refreshAfterEvent();
        });
        // A change in the vendor context, such as another branch, calls refresh directly instead
        // of the refreshAfterEvent used for bursts of events.
        QObject::connect(&app.vendorContext(), &StateBase::changed, counter, [counter] { counter->refresh(); });
    }
    m->filter_ = std::make_unique<OrdersFilterNotifier>([clock = &app.clock()] { return clock->now(); });
    m->filter_->followDayEnd(app.clock());
    return m;
}

// The sync hook goes first because it points at the repository. After it the users go before what
// they use: the counter, the notifier, the list, the repository and last the API. Another order
// would leave an object holding a reference to a destroyed one.
OrdersModule::~OrdersModule() {
    releaseSyncHookAndFilter();
    pending_.reset();
    placeOrder_.reset();
    list_.reset();
    repository_.reset();
    api_.reset();
}

// A second call changes nothing, since sync_ and filter_ are already null by then. After the first
// call pageDeps and the place-order sheet must no longer be used, because they work with filter_.
void OrdersModule::releaseSyncHookAndFilter() {
    if (sync_) sync_->onOrderRenamed = nullptr;
    sync_ = nullptr;
    filter_.reset();
}

// pageDeps copies both functions into each page it serves, so a page built before this call keeps
// the empty ones. Attach printing before the first orders page opens.
void OrdersModule::attachPrinting(std::function<printers::OrderPrinting *()> printing,
                                  PrintRouteSetup setupPrintRoutes) {
    printing_ = std::move(printing);
    setupPrintRoutes_ = std::move(setupPrintRoutes);
}

// Gathers what the place-order page needs. Data that is already loaded is passed by value, while
// menus, tables, branches and zones are passed as functions the page calls when it wants them. The
// callers add onPlaced and, for the full page, onCancel.
PlaceOrderPageDeps OrdersModule::placeOrderDeps() const {
    AppServices &app = app_;
    std::vector<DraftBranch> branches;
    // Takes the branches only if the lookup has already loaded and starts no fetch. An empty list
    // here can therefore mean "not loaded yet"; the branch function further down waits for the
    // real result.
    if (const auto *list = app.branchesLookup().state().valueOrNull())
        for (const BranchLookupItem &b : *list)
            if (b.isActive) branches.push_back({b.id, b.name, b.venueId, b.venueName});
    // The branch the page starts on: the chosen one, else the hub the worker
    // is joined to, else the one this desktop's hub serves, else the first of
    // the lookup list (the page takes it), else the first of the kept list.
    const VendorContextState &context = app.vendorContext().state();
    std::optional<QString> initial = context.selectedBranchId;
    // A blank id counts as no id, so it can't stop the search for a better one. With a selected id
    // of "  " and a session branch "b7", the page starts on "b7".
    const auto none = [](const std::optional<QString> &id) { return !id || id->trimmed().isEmpty(); };
    if (none(initial)) initial = context.sessionBranchId;
    if (none(initial) && context.employee) initial = context.employee->branchId;
    const OrderRouting &routing = repository_->routing();
    if (none(initial) && routing.worker) initial = routing.worker->hubBranchId();
    if (none(initial) && routing.hub && routing.hub->isRunning()) initial = routing.hub->servedBranchId();
    // The kept list is read only when there is no lookup list. If there are branches but no chosen
    // one, initial stays unset and the choice is left to the page.
    if (none(initial) && branches.empty()) {
        try {
            if (const std::optional<QString> cached = app.preferences().getBranchesCache()) {
                const Json list = qiro::common::json::parseStrict(cached->toUtf8());
                // Only the first entry is looked at. If it is not an object or has no id, the
                // later ones are not tried.
                if (list.is_array() && !list.empty() && list[0].is_object())
                    if (auto id = qiro::common::json::lenient::textForm(list[0], "id"); id && !id->isEmpty())
                        initial = id;
            }
        } catch (const std::exception &) {
            // An unreadable kept list names no branch.
        }
    }
    // The last candidate tried may itself be blank; the page should get a usable id or nothing.
    if (none(initial)) initial.reset();
    // The values are matched to the fields by position, so a new or moved field in
    // PlaceOrderPageDeps must be followed here. The two empty braces are fields left without a
    // value.
    PlaceOrderPageDeps deps{
        *placeOrder_,
        menuTree_ ? menuTree_ : MenuTreeSource([&app](QString branchId) {
            // A menu source given to install takes precedence; this cloud fetch serves only when
            // none was given.
            return fetchBranchMenuTree(app.cloud().apiClient(), std::move(branchId));
        }),
        [&app](QString branchId) -> QCoro::Task<std::vector<DraftTable>> {
            // The branch id is taken by value, so the coroutine keeps its own copy while it waits.
            // The captured app belongs to the function object, which must therefore stay alive
            // until the fetch ends.
            const std::vector<TableLookupItem> tables = co_await app.lookupsRepository().fetchTables(branchId);
            std::vector<DraftTable> out;
            for (const TableLookupItem &t : tables)
                if (t.isActive)
                    out.push_back(
                        {t.id, t.name, t.capacity ? std::optional<int>(static_cast<int>(*t.capacity)) : std::nullopt});
            co_return out;
        },
        branches,
        initial,
        [&app]() -> QCoro::Task<std::vector<DraftBranch>> {
            // Waits for the lookup to finish, unlike the snapshot taken at the top, and drops
            // inactive branches in the same way.
            const std::vector<BranchLookupItem> list = co_await app.branchesLookup().future();
            std::vector<DraftBranch> out;
            for (const BranchLookupItem &b : list)
                if (b.isActive) out.push_back({b.id, b.name, b.venueId, b.venueName});
            co_return out;
        },
        {},
        {},
        [&app] { return app.preferences().hasSeenOrderItemsBar(); },
        [&app] { app.preferences().setHasSeenOrderItemsBar(); },
        // The branch's zone lookup, with its kept copy when the cloud is away.
        [&app](QString branchId) -> QCoro::Task<std::vector<DeliveryZoneChoice>> {
            const std::vector<DeliveryZoneLookupItem> zones =
                co_await app.lookupsRepository().fetchDeliveryZones(branchId);
            // Inactive zones are dropped, and the rest are passed on with no minimum order set.
            std::vector<DeliveryZoneChoice> out;
            for (const DeliveryZoneLookupItem &z : zones)
                if (z.isActive) out.push_back({z.id, z.name, z.deliveryFee, std::nullopt});
            co_return out;
        }};
    // The chosen branch's names: the lookup list's, else the branch list
    // kept at sign-in, else the vendor's name and the chosen venue.
    deps.completeBranch = [&app](DraftBranch b) {
        // The kept list is searched only when the name is missing. A branch that has a name but no
        // venue id skips the search and gets the selected venue's id further down.
        if (b.name.isEmpty()) {
            try {
                if (const std::optional<QString> cached = app.preferences().getBranchesCache()) {
                    const Json list = qiro::common::json::parseStrict(cached->toUtf8());
                    // Anything other than an array is swapped for an empty one, so the loop does
                    // not run over the fields of an object.
                    for (const Json &entry : list.is_array() ? list : Json::array()) {
                        if (!entry.is_object() ||
                            qiro::common::json::lenient::textForm(entry, "id").value_or(QString()) != b.id)
                            continue;
                        b.name = qiro::common::json::lenient::textForm(entry, "name").value_or(QString());
                        // Venue values the branch already carries win over the kept list. Only an
                        // unset value is filled here; one that is set but empty is dealt with by
                        // the fallbacks below.
                        if (!b.venueId) b.venueId = qiro::common::json::lenient::textForm(entry, "venue_id");
                        if (!b.venueName) b.venueName = qiro::common::json::lenient::textForm(entry, "venue_name");
                        break;
                    }
                }
            } catch (const std::exception &) {
                // An unreadable kept list names nothing.
            }
        }
        const VendorContextState &state = app.vendorContext().state();
        // These fallbacks run whether or not the kept list had the branch, and treat an empty text
        // like an unset one. If there is no vendor name either, venueName stays as it was.
        if ((!b.venueName || b.venueName->isEmpty()) && state.vendor && state.vendor->name)
            b.venueName = state.vendor->name;
        if (!b.venueId || b.venueId->isEmpty()) b.venueId = state.selectedVenueId;
        return b;
    };
    deps.tracker = &app_.interactionTracker();
    // Asked anew on each call, so the page can follow the connection while it is open.
    deps.cloudAway = [reachability = &app.syncReachability()] { return !reachability->cloudAvailable(); };
    return deps;
}

// Opens the sheet and turns its result from draft selections into request modifiers, one for one
// and in the same order. The callback is moved into the sheet's handler, so it outlives this call.
void OrdersModule::openModifierPicker(QWidget *context, const Json &food, PickedModifiers onPicked) {
    ModifierPickerSheet::show(
        context, food, [onPicked = std::move(onPicked)](std::vector<DraftModifierSelection> chosen, OptText note) {
            std::vector<PlaceOrderItemModifierRequest> out;
            for (const DraftModifierSelection &m : chosen) {
                PlaceOrderItemModifierRequest r;
                r.modifierItemId = m.modifierItemId;
                r.quantity = m.quantity;
                r.selectionDepth = m.selectionDepth;
                r.modifierName = m.name;
                r.modifierGroupName = m.groupName;
                r.priceAdjustment = m.priceAdjustment;
                out.push_back(std::move(r));
            }
            // An empty callback is allowed; the choice is then dropped.
            if (onPicked) onPicked(std::move(out), std::move(note));
        });
}

namespace {
// The list a placed order lands on shows it: today's orders of every status,
// whatever filter was left on before.
void showPlacedOrder(OrdersFilterNotifier &filter) {
    // Unset means no restriction, so a search text or status left from earlier can't hide the new
    // order.
    filter.setSearchQuery(std::nullopt);
    filter.setStatus(std::nullopt);
    filter.setDatePreset(OrderDatePreset::today);
}
} // namespace

// A property on the calling widget decides what follows a placed order: staying where the user is
// and reading again, or moving to the orders list. A null context takes the second road.
void OrdersModule::openPlaceOrderSheet(QWidget *context) {
    PlaceOrderPageDeps deps = placeOrderDeps();
    // From the operations hub the user stays on the hub, whose latest orders,
    // pending count and list read again.
    if (context && context->property(kPlacedOrderStaysProperty).toBool()) {
        deps.onPlaced = [list = list_.get(), pending = pending_.get(),
                         hub = QPointer<QWidget>(context)](const Order &) {
            // The hub may be destroyed while the sheet is open. The QPointer is null by then, and
            // nothing is refreshed.
            if (!hub) return;
            list->invalidate();
            pending->refresh();
            // findChildren searches the whole widget tree below the hub, so a view nested inside
            // other widgets is reloaded too.
            for (RecentOrdersView *recent : hub->findChildren<RecentOrdersView *>())
                recent->reload();
        };
        PlaceOrderPage::showAsSheet(context, std::move(deps));
        return;
    }
    // A placed order: the user lands on the orders list, which loads afresh.
    deps.onPlaced = [list = list_.get(), filter = filter_.get(), &app = app_](const Order &) {
        // The filter is reset before the navigation is queued, so the list page opens on a filter
        // that lets the new order through.
        showPlacedOrder(*filter);
        list->invalidate();
        // After the sheet has closed.
        if (Router *router = app.router())
            QMetaObject::invokeMethod(
                router, [router] { router->go(QStringLiteral("/orders/list")); }, Qt::QueuedConnection);
    };
    PlaceOrderPage::showAsSheet(context, std::move(deps));
}

// Shared by the list page and the recent-orders view, so both get the same list, filter and
// printing. The shell must not be null, and location is left for the caller to set.
OrdersPageDeps OrdersModule::pageDeps(const std::shared_ptr<ShellHooks> &shell) {
    AppServices &app = app_;
    OrdersPageDeps deps{*list_, *filter_, app.vendorContext()};
    deps.tracker = &app.interactionTracker();
    deps.printing = printing_;
    deps.setupPrintRoutes = setupPrintRoutes_;
    deps.placeOrder = [this](QWidget *context) { openPlaceOrderSheet(context); };
    deps.now = [&app] { return app.clock().now(); };
    deps.headerServices = shell->headerServices();
    deps.speedDial = &app.speedDialOptions();
    return deps;
}

void OrdersModule::installRoutes(AppRouteTable &routes) {
    const std::shared_ptr<ShellHooks> shell = routes.shell();
    // The shell's place-order buttons open the screen as a sheet.
    shell->placeOrder = [this](QWidget *context) { openPlaceOrderSheet(context); };
    // The counter is fetched at each call, so the hook gives null once the module has let it go.
    shell->pendingOrders = [this]() -> PendingOrdersSource * { return pending_.get(); };
    // Weak: the hooks hold this function, which must not hold them back.
    shell->recentOrders = [this, weakShell = std::weak_ptr<ShellHooks>(shell)](QWidget *parent) -> QWidget * {
        const std::shared_ptr<ShellHooks> hooks = weakShell.lock();
        // With the hooks gone there is no widget to give, so the caller must be ready for null.
        if (!hooks) return nullptr;
        auto *view = new RecentOrdersView(pageDeps(hooks), *repository_, parent);
        // Orders placed or changed elsewhere show up without a visit to the list;
        // a rush of them reads the list once per stretch of the clock.
        auto *burst = new OrderEventBurst(
            app_.clock(), OrderEventBurst::kWindow, [view] { view->reload(); }, view);
        // The view is the connection's context, so events stop reaching the burst once the view is
        // destroyed. Events that don't concern orders are ignored and cost no reading.
        QObject::connect(&app_.realtimeService(), &RealtimeService::eventReceived, view,
                         [burst](const NotificationPayload &p) {
                             if (isOrderEvent(p.type)) burst->ask();
                         });
        return view;
    };

    // The list waits for the venue and the branch it shows the orders of.
    routes.setShellPage(QStringLiteral("/orders/list"), [this, shell](const RouteMatch &match) -> QWidget * {
        // Runs on each building of the page, so printing attached in the meantime is picked up.
        OrdersPageDeps deps = pageDeps(shell);
        deps.location = match.location;
        auto *page = new OrdersListPage(std::move(deps));
        // The orders page and the loading page are both built before the guard decides which to
        // show. A shell with no requiredContext hook passes null.
        return guardedPage({.child = page,
                            .loading = new OrdersLoadingPage,
                            .name = QStringLiteral("ordersRouteGuard"),
                            .requiresBranch = true},
                           shell->requiredContext ? shell->requiredContext() : nullptr, &app_.interactionTracker());
    });
    routes.setShellPage(QStringLiteral("/orders/analytics"), [this](const RouteMatch &m) -> QWidget * {
        AppServices &app = app_;
        // A missing branchId reads as an empty text and is passed on as unset:
        // "/orders/analytics?branchId=b7" gives "b7", and the bare path gives no branch.
        const QString branch = m.query.queryItemValue(QStringLiteral("branchId"));
        OrdersAnalyticsRouteDeps deps{
            branch.isEmpty() ? std::nullopt : std::optional<QString>(branch),
            [&app](QString branchId, QString from, QString to) {
                return fetchOrdersAnalytics(app.cloud().apiClient(), std::move(branchId), std::move(from),
                                            std::move(to));
            },
            [&app](const QString &module) { return app.vendorContext().state().canView(module); },
            [&app] {
                std::vector<AnalyticsBranch> out;
                // Starts the load if needed and returns what is there now, so the first call may
                // give an empty list; the notification below tells the page when that changes.
                // Inactive branches stay in here, unlike in the place-order choices.
                app.branchesLookup().ensureLoaded();
                if (const auto *value = app.branchesLookup().state().valueOrNull())
                    for (const BranchLookupItem &b : *value)
                        out.push_back({b.id, b.name, b.venueId.value_or(QString()), b.venueName.value_or(QString())});
                return out;
            },
            [&app] { return !app.cloud().networkService().cloudAvailable(); },
            [&app](const QString &to) {
                if (Router *router = app.router()) router->go(to);
            },
            app.interactionTracker(),
            app.clock()};
        // The page is handed a plain pointer to this function to fill in, while the connection
        // below shares its ownership and so keeps it alive as long as the page exists. It may stay
        // empty, hence the check before calling it.
        auto notify = std::make_shared<std::function<void()>>();
        QWidget *page = createOrdersAnalyticsPage(std::move(deps), notify.get());
        QObject::connect(&app.branchesLookup(), &AsyncStateBase::changed, page, [notify] {
            if (*notify) (*notify)();
        });
        return page;
    });
    routes.setShellPage(QStringLiteral("/orders/new"), [this](const RouteMatch &) {
        PlaceOrderPageDeps deps = placeOrderDeps();
        // Serves both ways out of the page. Only a placed order also resets the filter; cancelling
        // leaves the user's filter as it was.
        const auto toList = [&app = app_] {
            if (Router *router = app.router()) router->go(QStringLiteral("/orders/list"));
        };
        deps.onPlaced = [toList, filter = filter_.get()](const Order &) {
            showPlacedOrder(*filter);
            toList();
        };
        deps.onCancel = toList;
        return new PlaceOrderPage(std::move(deps));
    });
}

// Takes the label from the badge data, so this text and the badges name a status alike.
QString OrdersModule::statusText(const QString &status) { return statusBadgeInfo(status).label; }

} // namespace qiro::app::orders
