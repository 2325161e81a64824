#pragma once

// The order side of the LAN hub: the order store, its routes under
// "/api/lan/orders", and what follows a worker's order, status change,
// payment or print request (the cloud queue and the branch's printers).
// It is also the orders repository's hub on this station.

#include "core/notifications/notification_payload.h"
#include "core/sync/sync_mutation_envelope.h"
#include "features/lan/hub_orders/hub_order_store.h"
#include "features/orders/data/order_lan_ports.h"
#include "features/printers/domain/print_result.h"
#include "features/printers/runtime/print_orchestrator.h"

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <set>

namespace qiro::app::lan {

// How the hub prints: the app's print orchestrator in the program, a fake
// in tests.
class HubOrderPrinter {
public:
    virtual ~HubOrderPrinter() = default;
    // Prints an order the hub took by the branch's rules; none when the print
    // was put off.
    virtual QCoro::Task<std::optional<printers::PrintResult>> printReceivedOrder(Order order) = 0;
    virtual QCoro::Task<printers::PrintResult> printForWorker(Order order, printers::PrintOrderOptions options) = 0;
};

// The print orchestrator behind HubOrderPrinter, read when a print starts
// (absent: nothing prints, the print request fails).
class OrchestratorHubPrinter final : public HubOrderPrinter {
public:
    explicit OrchestratorHubPrinter(std::function<printers::PrintOrchestrator *()> orchestrator)
        : orchestrator_(std::move(orchestrator)) {}
    QCoro::Task<std::optional<printers::PrintResult>> printReceivedOrder(Order order) override;
    QCoro::Task<printers::PrintResult> printForWorker(Order order, printers::PrintOrderOptions options) override;

private:
    std::function<printers::PrintOrchestrator *()> orchestrator_;
};

class HubOrders final : public QObject, public HubPart, public orders::OrderHubPort {
    Q_OBJECT
public:
    struct Deps {
        AppDatabase &database;
        common::Clock &clock;
        // The app's sync queue (create, status and payment changes for the
        // cloud); also renames orders the cloud accepted. May be null.
        SyncEngine *sync = nullptr;
        // May be null: nothing prints automatically, print requests fail.
        HubOrderPrinter *printer = nullptr;
        // PreferencesStorage::getBranchesCache; may be empty.
        std::function<std::optional<QString>()> branchesCache;
        // The cloud's copy of an order a worker asks to print and the hub
        // does not hold (OrdersApi::getOrder); may be empty.
        std::function<QCoro::Task<std::optional<Order>>(QString)> cloudOrder;
        // Told of each new worker order after it was queued and printed, and of
        // each cloud order taken in (the printers' post-pairing rule prompt);
        // may be empty.
        std::function<void(const Order &)> orderPlaced;
        // See HubOrderStore::Deps::preferences; may be null.
        SharedPreferences *preferences = nullptr;
    };

    // Adds the order routes at once.
    HubOrders(HubRoutes &routes, HubEvents &events, std::function<HubScope()> scope, Deps deps,
              QObject *parent = nullptr);
    ~HubOrders() override;

    HubOrderStore &store() { return store_; }

    // HubPart
    QCoro::Task<> load() override;
    void clearAccountData() override;

    // OrderHubPort: the station's own orders (the repository queues and prints them).
    bool isRunning() const override { return running_; }
    Order createLocalOrder(const Json &request) override;
    void syncOrder(const Order &order) override { store_.syncOrder(order); }
    void raiseOrderNumberTo(qint64 number, const QDateTime &placedAt) override {
        store_.raiseSequenceTo(number, placedAt);
    }
    void orderChangedHere(const Order &order) override { store_.acceptStationChange(order); }
    std::optional<QString> servedBranchId() const override {
        if (!running_ || !scope_) return std::nullopt;
        const QString branch = scope_().branchId;
        return branch.isEmpty() ? std::nullopt : std::optional<QString>(branch);
    }
    std::optional<int> countOrders(const orders::OrdersQuery &query) const override {
        if (!running_) return std::nullopt;
        return store_.countOrders(query);
    }
    std::vector<Order> getOrders(const orders::OrdersQuery &query) const override {
        if (!running_) return {};
        return store_.getOrders(query);
    }
    std::optional<Order> getOrder(const QString &key) override {
        if (!running_) return std::nullopt;
        return store_.getOrder(key);
    }
    // The cloud's orders taken in; a pending one this hub never held (placed
    // on the cloud while the station was down) is announced as new.
    void seedOrders(const std::vector<Order> &orders) override;

    // What the routes do for a worker; public for the station's own use and tests.
    QCoro::Task<Order> onCreateOrder(Json body, HubCaller caller);
    // The same, with the order as workers read it (built once for its push, its event and the answer).
    QCoro::Task<HubOrderStore::Creation> placeOrder(Json body, HubCaller caller);
    QCoro::Task<std::optional<Order>> onUpdateOrderStatus(QString id, QString status,
                                                          std::optional<QString> printAttemptId, HubCaller caller);
    QCoro::Task<std::optional<Order>> onRecordPayment(QString id, Json body, HubCaller caller);
    QCoro::Task<printers::PrintResult> onWorkerPrintRequest(QString id, std::optional<QString> preferredDeviceId,
                                                            std::optional<Json> orderPayload,
                                                            std::optional<QStringList> eligiblePrinterIds, bool force,
                                                            std::optional<QString> attemptId);

    // A cloud order event (the realtime coordinator's eventHandled): the
    // cloud's copy of the order is merged into the table and relayed to the
    // workers. The hub's own events coming back through the realtime service
    // are left alone.
    void onCloudOrderEvent(const NotificationPayload &payload);

    // Deps::cloudOrder over the app's order routes (an OrdersApi on the root's API client).
    static std::function<QCoro::Task<std::optional<Order>>(QString)> cloudOrderReader(orders::OrdersApi &api);

    // Permission sets of the routes.
    static QStringList createPermissions();
    static QStringList managePermissions();
    static QStringList printPermissions();
    // The largest price, fee or payment a worker's body may carry (toman).
    static constexpr double kMaxAmount = 1e11;
    static constexpr int kMaxQuantity = 1000;

private:
    // A worker's order body made the hub's: its vendor and branch are the
    // hub's, its totals are left to the items, and every quantity and amount
    // is checked (HubRequestError 400 with the reason).
    void checkedWorkerOrder(Json &body) const;
    // What only an order manager may put in a create: a status other than
    // "pending", a payment, a paid amount or a paid flag (HubRequestError 403).
    static void checkedCreateRights(const Json &body, const HubCaller &caller);
    // An order of the branch (and vendor) this hub serves now.
    bool servesOrder(const Order &order) const;
    void registerRoutes(HubRoutes &routes);
    // queued: the change was queued with the order itself (SyncEngine::queueOnly)
    // and is only pushed.
    void stage(SyncMutationEnvelope envelope, bool queued = false);
    // owedLocalId: the print is the one owed under the cloud's id for that local id; it
    // is made again later while nothing takes it.
    void autoPrint(const Order &order, const QString &logPrefix, const QString &errorLog,
                   const QString &owedLocalId = QString());
    void retryOwedPrint(const QString &localId);
    void forgetOwed(const QString &localId);
    // An order printed (or not) while it had only its local id: the cloud makes a
    // print's jobs from an order it holds, so it is printed again once the cloud's id is known.
    void printUnderCloudId(const QString &localId);
    void keepOwed(const QString &localId);
    Json workerActor(const HubCaller &caller) const;

    HubEvents &events_;
    std::function<HubScope()> scope_;
    Deps deps_;
    HubOrderStore store_;
    bool running_ = false;
    std::set<QString> printOwed_;        // local ids waiting for the cloud's
    std::map<QString, int> owedRetries_; // local id -> failed attempts under the cloud's id
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app::lan
