#pragma once

// This device as a worker of its branch's LAN hub: finds and keeps one
// socket to the hub, pings it, reconnects with a back-off, and sends its
// orders there. The access token goes only to an endpoint that has just
// shown, through its unauthenticated health route, that it is a hub of this
// worker's vendor and branch, and then signed a fresh challenge with a
// station key the cloud lists for the branch (see hub_station_proof.h);
// never to a print agent's port, and never to a saved or typed address
// without those checks.

#include "common/async/clock.h"
#include "core/notifications/notification_payload.h"
#include "features/lan/discovery/lan_discovery_service.h"
#include "features/lan/models/lan_records.h"
#include "features/lan/worker/hub_station_keys.h"
#include "features/orders/data/order_lan_ports.h"
#include "features/orders/data/orders_models.h"
#include "features/printers/data/print_models.h"

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QWebSocket>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

namespace qiro::app {
class SharedPreferences;
}

namespace qiro::app::lan {

// Who this worker is, read at each use.
struct LanWorkerIdentity {
    std::function<std::optional<QString>()> accessToken;
    std::function<std::optional<QString>()> vendorId;
    std::function<std::optional<QString>()> branchId;
    std::function<std::optional<QString>()> employeeId;
    // The cloud's station keys of a branch; without it no hub can prove itself.
    HubKeysFetch hubKeys;
    // This installation's id (two tablets of one user are two devices).
    QString deviceId;
    QString deviceName = QStringLiteral("Qiro Staff Device");
    // The signed-in user's name, read at each connection; deviceName stands in when it is empty.
    std::function<QString()> userDeviceName;
    QString platform = QStringLiteral("windows");
};

struct LanWorkerOptions {
    // The print agent's ports: never sent a token.
    static inline const std::vector<int> kPrintAgentPorts{9500, 9550, 9551, 9580, 19500};
    std::vector<int> fallbackPorts{9600, 9605};
    std::chrono::milliseconds probeLimit{600};
    std::chrono::milliseconds socketLimit{1000};
    std::chrono::milliseconds requestLimit{4000};
    // Order creates sent again with the same client order id while the hub still answers its health route.
    int orderAttempts = 3;
};

// The hub answered with an error status.
class HubRefusal : public std::runtime_error {
public:
    HubRefusal(int status, const QString &message) : std::runtime_error(message.toStdString()), status(status) {}
    int status;
};

class HubWorkerClient : public QObject, public orders::OrderWorkerPort {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kPingEvery{5};
    static constexpr std::chrono::milliseconds kAttemptGap{2000};
    // The longest wait between reconnects to a hub this worker was connected to before.
    static constexpr std::chrono::seconds kKnownHubRetryCap{5};
    static constexpr int kOrderCacheLimit = 500;
    static inline const QString kLastHubKey = QStringLiteral("qiro.vendor.lan.last_hub");
    static inline const QString kAutoConnectKey = QStringLiteral("qiro.vendor.lan.auto_connect");
    static inline const QString kDeviceIdKey = QStringLiteral("qiro.vendor.lan.device_id");
    // The station key of the pinned hub, once proved (wiped with the account's data).
    static inline const QString kHubKeyKey = QStringLiteral("qiro.vendor.cache.lan_last_hub_key");
    static inline const QString kUnprovenText =
        QStringLiteral("این دستگاه ثابت نکرد که ایستگاه هاب این شعبه است؛ به آن وصل نشدیم.");
    static inline const QString kOrdersCachePrefix = QStringLiteral("qiro.vendor.cache.worker_orders.");
    static inline const QString kTablesCachePrefix = QStringLiteral("qiro.vendor.cache.tables.");
    static inline const QString kRulesCachePrefix = QStringLiteral("qiro.vendor.cache.print_rules.");
    static inline const QString kPrintersCachePrefix = QStringLiteral("qiro.vendor.cache.printers.");
    static inline const QString kTableGroupsCachePrefix = QStringLiteral("qiro.vendor.cache.table_groups.");
    static inline const QString kNoHubText = QStringLiteral("هاب محلی متصل نیست.");
    static inline const QString kCreateFailedText = QStringLiteral("خطا در ثبت سفارش روی هاب محلی");
    static inline const QString kUncertainText = QStringLiteral(
        "هاب محلی پاسخ نداد؛ سفارش ممکن است ثبت شده باشد. فهرست سفارش‌ها را بررسی کنید.");

    HubWorkerClient(common::Clock &clock, LanDiscoveryService &discovery, SharedPreferences *prefs,
                    LanWorkerIdentity identity, std::function<bool()> isHubStation, LanWorkerOptions options = {},
                    QObject *parent = nullptr);
    ~HubWorkerClient() override;

    // This installation's LAN device id: kept in the preferences, made once.
    static QString installationDeviceId(SharedPreferences &prefs);

    // ---- connection ----
    // The hub the user picked (the hub finder, a typed address), at exactly
    // its address; once connected it is pinned (its device id, address and port),
    // and the only hub this worker later connects to by itself.
    QCoro::Task<void> connectToHub(LanDeviceInfo hub);
    // The hub this worker connected to last, if any.
    std::optional<LanDeviceInfo> pinnedHub() const;
    void disconnect(bool userInitiated = false);
    void prepareForAutoConnect();
    void clearAccountData();
    QCoro::Task<bool> waitForConnection() override;
    void appResumed();
    // The unauthenticated check made before any token goes to host:port: the
    // hub's record when it is a hub of this vendor and branch, else none.
    QCoro::Task<std::optional<LanDeviceInfo>> verifyHub(QString host, int port);
    // Right after a token refresh: one authenticated request, so the hub
    // checks the new token while the cloud still answers.
    void tokenRefreshed();

    LanConnectionState state() const { return state_; }
    bool isConnected() const override { return state_ == LanConnectionState::connected; }
    const std::optional<LanDeviceInfo> &connectedHub() const { return connectedHub_; }
    std::optional<QString> hubBranchId() const override {
        return connectedHub_ && connectedHub_->branchId && !connectedHub_->branchId->isEmpty() ? connectedHub_->branchId
                                                                                               : std::nullopt;
    }
    std::optional<int> lastLatencyMs() const { return lastLatencyMs_; }
    // The hub's own text for why it refused the last attempt; empty once connected.
    const QString &refusalText() const { return refusal_; }
    const LanWorkerIdentity &identity() const { return identity_; }
    LanDiscoveryService &discovery() const { return discovery_; }
    int reconnectAttempts() const { return reconnectAttempts_; }
    bool reconnectPending() const;
    // The base URL of the connected, verified hub; empty otherwise.
    QUrl hubUrl() const;

    // ---- requests ----
    // Sent again with the same client order id while the hub still answers
    // its health route; HubOrderUncertain when it never answers the create;
    // a plain failure once the hub is gone (the caller may then use the cloud, same id).
    QCoro::Task<orders::Order> createOrder(orders::PlaceOrderRequest request) override;
    QCoro::Task<std::vector<orders::Order>> syncOfflineOrders(std::vector<Json> orders) override;
    QCoro::Task<std::optional<std::vector<orders::Order>>> fetchOrders(QString branchId = {});
    // The hub's list for the filters of `query` (its branch, else the session's).
    QCoro::Task<std::optional<std::vector<orders::Order>>> fetchHubOrders(orders::OrdersQuery query) override;
    std::vector<orders::Order> cachedHubOrders(const QString &branchId) const override;
    bool isConnecting() const override { return state_ == LanConnectionState::connecting && targetHub_.has_value(); }
    // "status", then "print_attempt_id" and "attempt_id" (a non-empty attempt id only), then the actor keys.
    QCoro::Task<std::optional<orders::Order>> updateOrderStatus(QString orderId, QString status,
                                                                QString printAttemptId = {});
    QCoro::Task<std::optional<orders::Order>> recordPayment(QString orderId, Json payment) override;
    // The branch (the argument, else the session's) and a trimmed search go in the query.
    QCoro::Task<std::optional<std::vector<Json>>> fetchTables(QString branchId = {}, QString search = {});
    QCoro::Task<std::optional<std::vector<Json>>> fetchTableGroups(QString branchId = {}, QString search = {});
    // The branch's menu tree as the hub holds it; none on any failure.
    QCoro::Task<std::optional<Json>> fetchMenuTree(QString branchId);

    // ---- printers and print rules (connected hub only; none or false on any failure) ----
    QCoro::Task<std::optional<std::vector<printers::PrintAgentPrinterModel>>> fetchPrinters(QString branchId,
                                                                                            bool force = false);
    QCoro::Task<std::optional<std::vector<printers::PrintRoutingRuleModel>>> fetchPrintRules(QString branchId);
    QCoro::Task<std::optional<printers::PrintRoutingRuleModel>> createPrintRule(Json rule);
    QCoro::Task<std::optional<printers::PrintRoutingRuleModel>> updatePrintRule(QString ruleId, Json rule);
    QCoro::Task<bool> deletePrintRule(QString ruleId, QString branchId);
    QCoro::Task<std::optional<std::vector<printers::PrintRoutingRuleModel>>> applyPrintPreset(Json preset);

    // ---- seating: the hub's "data" (else its whole reply); throws with the hub's "error" or the own text ----
    static inline const QString kNoHubSeatingText = QStringLiteral("ارتباط با هاب محلی برقرار نیست");
    QCoro::Task<Json> startTableSession(QString tableId, Json session);
    QCoro::Task<Json> releaseTable(QString tableId);
    QCoro::Task<Json> joinTables(QString primaryTableId, QStringList secondaryTableIds, int guestCount, QString status);
    QCoro::Task<Json> unjoinTable(QString primaryTableId, QString tableId);
    QCoro::Task<Json> extendTableTime(QString sessionId, int minutes);
    QCoro::Task<Json> updateTableSession(QString sessionId, Json session);

    // ---- hub events ----
    void handleMessage(const QString &message);
    // The worker's cached orders of a branch (newest first).
    std::vector<Json> cachedOrders(const QString &branchId) const;

    // "/api/lan/orders/<id>/status" with the id percent-encoded.
    static QString idPath(const QString &prefix, const QString &id, const QString &suffix = {});

signals:
    void stateChanged(qiro::app::lan::LanConnectionState state);
    void eventReceived(const qiro::app::NotificationPayload &payload);
    void hubEvent(const qiro::app::lan::LanEventPayload &event);
    void printRulesUpdated(const QString &branchId);
    void printersUpdated(const QString &branchId);
    // A socket opened to a verified hub; the URL carries no token.
    void connectedTo(const QUrl &hub);

public:
    // A reply as it came (status 0: none).
    struct RawReply {
        int status = 0;
        QByteArray body;
        QString error;
        Json json() const;
    };
    // One request to the connected, checked hub with the session's branch;
    // "X-Attempt-Id" when an attempt id is given. Throws without such a hub.
    QCoro::Task<RawReply> sendRaw(QByteArray method, QString path, Json body, std::chrono::milliseconds limit,
                                  QString attemptId = {});

private:
    using Reply = RawReply;
    QCoro::Task<Reply> send(QByteArray method, QString pathAndQuery, std::optional<Json> body,
                            std::chrono::milliseconds limit, QString branchId, QString attemptId = {});
    void setState(LanConnectionState state);
    QString sessionBranch() const;
    // The actor keys the hub records on order, payment and seating writes.
    void addActor(Json &body) const;
    QCoro::Task<std::optional<std::vector<Json>>> fetchList(QString path, QString branchId, QString search,
                                                            QString cachePrefix, const char *logPrefix);
    QCoro::Task<Json> seatingWrite(QByteArray method, QString path, Json body, std::vector<int> success,
                                   QString ownText);
    // A station key a hub proved it holds.
    struct ProvenKey {
        QString deviceId;
        QString publicKey;
        QString vendorId;
        QString branchId;
        Json toJson() const;
        static std::optional<ProvenKey> fromJson(const Json &json);
    };
    std::optional<ProvenKey> pinnedKey() const;
    // The hub at `candidate` signs a fresh challenge over the address dialled
    // with a key the cloud lists for the branch (or, when the cloud cannot
    // be asked, the key it proved before). No token goes along.
    QCoro::Task<std::optional<ProvenKey>> proveHub(LanDeviceInfo candidate, HubKeysAnswer cloud);
    void triggerReconnect();
    // pinnedOnly: the pinned endpoint alone, not the fallback ports.
    QCoro::Task<void> connectTo(LanDeviceInfo hub, bool pinnedOnly);
    // Starts a connection of the worker's own accord: only to the pinned hub.
    void connectByItself(const LanDeviceInfo &device, const QString &why);
    bool isPinned(const LanDeviceInfo &device) const;
    // The hub in `devices` that stands for `reference` (its id, else its vendor and branch), if any.
    static std::optional<LanDeviceInfo> knownHubLike(const std::vector<LanDeviceInfo> &devices,
                                                     const LanDeviceInfo &reference);
    void onDevicesChanged(const std::vector<LanDeviceInfo> &devices);
    void disconnectInternal();
    void scheduleReconnect();
    void startHeartbeat();
    void ping();
    void saveHub();
    void initAutoConnect();
    bool autoConnectOn() const;
    QUrl socketUrl(const QString &host, int port) const;
    QString ownDeviceName() const;
    QCoro::Task<bool> openSocket(QWebSocket *socket, QUrl url, std::chrono::milliseconds limit);
    void adopt(std::unique_ptr<QWebSocket> socket);
    void dropSocket();
    QString branchOfEvent(const LanEventPayload &event, bool fromData) const;
    void mergeOrder(const QString &branch, const Json &data);
    void mergeTable(const QString &branch, const Json &data);
    void applyRuleChange(const QString &branch, const Json &data);
    std::optional<Json> readList(const QString &key) const;
    void writeList(const QString &key, const Json &list);
    // The order caches live here once read; each event changes them in
    // memory and the preference is written once per event-loop pass.
    void keepOrderList(const QString &key, Json list);
    void flushOrderLists();
    bool isAgentPort(int port) const;

    common::Clock &clock_;
    LanDiscoveryService &discovery_;
    SharedPreferences *prefs_;
    LanWorkerIdentity identity_;
    std::function<bool()> isHubStation_;
    LanWorkerOptions options_;
    std::unique_ptr<QNetworkAccessManager> http_;
    std::unique_ptr<QWebSocket> socket_;
    std::unique_ptr<common::Timer> heartbeat_;
    std::unique_ptr<common::Timer> reconnect_;
    int reconnectAttempts_ = 0;
    bool manualDisconnect_ = false;
    bool connecting_ = false;
    std::optional<std::chrono::steady_clock::time_point> lastAttempt_;
    std::optional<LanDeviceInfo> connectedHub_;
    std::optional<LanDeviceInfo> targetHub_;
    std::optional<LanDeviceInfo> pinned_; // also without preferences
    std::optional<ProvenKey> pinnedKey_;  // also without preferences
    std::optional<ProvenKey> provenKey_;  // of connectedHub_
    // The hub the user picked in the finder, not yet connected: a refusal
    // (its station still choosing a branch, say) is tried again at that
    // device's address and port only.
    std::optional<LanDeviceInfo> picked_;
    bool verified_ = false; // connectedHub_'s endpoint passed verifyHub
    QString refusal_;
    int generation_ = 0;
    LanConnectionState state_ = LanConnectionState::disconnected;
    std::optional<int> lastLatencyMs_;
    std::map<QString, Json> orderLists_;
    std::set<QString> unsavedOrderLists_;
    bool orderFlushQueued_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app::lan
