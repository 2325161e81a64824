#pragma once

// The branch's LAN hub: an HTTP and WebSocket server for the workers of the
// hub's vendor and branch. It owns admission (peer address, headers, the
// cloud-verified token, the route's permissions), the workers' sockets and
// the hub's event stream; the parts that keep orders, tables and print rules
// add their routes through HubRoutes and announce changes through HubEvents.

#include "common/async/clock.h"
#include "common/http/http_server.h"
#include "core/realtime/lan_event_sources.h"
#include "features/lan/contract/hub_contract.h"
#include "features/lan/hub/hub_network.h"
#include "features/lan/hub/hub_security_guard.h"
#include "features/lan/hub/hub_socket_manager.h"
#include "features/lan/hub/hub_station_proof.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QHostAddress>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qiro::app::lan {

// A route's JSON body, read leniently: an empty body is an empty object.
// Text that is not JSON, or JSON that is no object, throws HubRequestError
// 500 (see hubJsonBody).
Json readHubBody(const common::http::HttpRequest &request);

class LanHubServer final : public LanHubEventSource, public HubRoutes, public HubEvents {
    Q_OBJECT
public:
    static inline const std::vector<quint16> kCandidatePorts{9600, 9605, 9610, 9615, 9620, 9625, 9630, 9700, 0};
    static constexpr std::chrono::seconds kAddressCacheFor{60};
    // How often each open worker socket's person is checked again.
    static constexpr std::chrono::seconds kSocketRecheckEvery{60};
    static inline const QString kNotFoundText = QStringLiteral("Endpoint not found");
    static inline const QString kMenuMissingText = QStringLiteral("منو در دسترس نیست");
    static inline const QString kNotPermittedText = QStringLiteral("شما دسترسی لازم برای این درخواست را ندارید.");
    static inline const QString kPeerRefusedText = QStringLiteral("این دستگاه در شبکه محلی هاب نیست.");
    static inline const QString kTooLargeText = QStringLiteral("حجم درخواست بیش از حد مجاز است.");

    using MenuTreeLoader = std::function<QCoro::Task<std::optional<Json>>(QString branchId)>;

    struct Options {
        // All IPv4 interfaces; tests and "make run" keep to loopback.
        QHostAddress bindAddress = QHostAddress(QHostAddress::AnyIPv4);
        std::vector<quint16> ports = kCandidatePorts;
        qint64 bodyLimit = common::http::HttpServer::kDefaultBodyLimit;
        // The machine's own networks; tests give their own.
        std::function<std::vector<HubNetworkAddress>()> networkAddresses;
        std::function<QString()> hostName; // "<vendor> POS Hub"
        // Open worker sockets, per person and in all.
        int socketsPerPerson = HubWebSocketManager::kDefaultPerPerson;
        int socketsInAll = HubWebSocketManager::kDefaultTotal;
    };

    LanHubServer(HubSecurityGuard &guard, common::Clock &clock, MenuTreeLoader loadMenuTree, Options options,
                 QObject *parent = nullptr);
    ~LanHubServer() override;

    // The parts load before the hub listens and are cleared with its account data.
    void addPart(HubPart *part) { parts_.push_back(part); }

    // Loads the parts, then binds the first free candidate port. Does nothing
    // while running or starting; a stop during the parts' load leaves the hub
    // stopped unless start() is called again meanwhile.
    QCoro::Task<void> start();
    // Closes every socket and connection; later requests get 503 until the
    // listener is gone. Emits runningChanged(false) on every call.
    void stop();
    // Sign-out: stop, wait for the requests still running, then every part's
    // clearAccountData and the verified tokens.
    QCoro::Task<void> clearAccountData();
    // Exit: stop, then wait at most `limit` for the requests still running,
    // so the database is not closed under them. True when none is left.
    QCoro::Task<bool> stopAndWait(std::chrono::milliseconds limit);

    bool isRunning() const override { return running_; }
    bool isStarting() const { return starting_; }
    // The bound port; 9600 while none is bound.
    quint16 port() const;
    int inFlightRequests() const { return inFlight_; }
    HubWebSocketManager &sockets() { return sockets_; }
    HubSecurityGuard &guard() const { return guard_; }
    // The addresses the health route reports, cached for 60 s.
    QStringList localIpAddressesCached();

    void add(const QString &method, const QString &path, QStringList anyOf, HubHandler handler) override;
    // To the stream always; to the workers only when it is about the hub's
    // branch (or no branch).
    void broadcastEvent(const LanEventPayload &event) override;
    // The guard's vendor or branch changed: every open socket is checked
    // again and those of another branch or vendor are closed.
    void scopeChanged();
    // Each open worker socket's token checked again (the cloud asked once
    // its answer is near the verifier's window): a token the cloud no longer
    // knows, a person of another branch or vendor, or one without a right
    // to the hub's data, has its socket closed (1008). Runs every
    // kSocketRecheckEvery on the hub's clock.
    QCoro::Task<void> recheckSockets();
    void notifyOrdersChanged() override;
    QString hubDeviceId() const override;
    // The station's signing key: until it is set the hub answers no proof
    // and no worker sends it a token.
    void setStationKey(std::shared_ptr<const HubStationKey> key) { stationKey_ = std::move(key); }
    const std::shared_ptr<const HubStationKey> &stationKey() const { return stationKey_; }
    // Awaited after the parts' load and before the port is bound, at every start.
    void setBeforeListen(std::function<QCoro::Task<void>()> hook) { beforeListen_ = std::move(hook); }
    // The "device_id" of the health reply.
    QString reportedDeviceId() const;

signals:
    void ordersChanged();
    // The vendor or branch the hub serves changed.
    void servedScopeChanged();
    void requestEnded();

private:
    struct Route {
        QString method;
        QString path;
        QStringList segments;
        QStringList anyOf;
        HubHandler handler;
        int order = 0;
        // The table, seating and rule paths: parts after the sixth are not looked at.
        bool laterPartsIgnored = false;
    };
    QCoro::Task<common::http::HttpResponse> handle(common::http::HttpRequest request);
    QCoro::Task<common::http::HttpResponse> route(common::http::HttpRequest request);
    QCoro::Task<std::optional<common::http::HttpResponse>> checkUpgrade(common::http::HttpRequest request);
    void openSocket(QWebSocket *socket, const common::http::HttpRequest &request);
    LanDeviceInfo socketDevice(const common::http::HttpRequest &request) const;
    common::http::HttpResponse health();
    common::http::HttpResponse proveStation(const common::http::HttpRequest &request);
    std::vector<HubNetworkAddress> networkCached();
    bool peerAllowed(const QHostAddress &peer);
    void registerOwnRoutes();
    void retire(std::unique_ptr<common::http::HttpServer> server);

    HubSecurityGuard &guard_;
    common::Clock &clock_;
    MenuTreeLoader loadMenuTree_;
    Options options_;
    HubWebSocketManager sockets_;
    std::unique_ptr<common::http::HttpServer> http_;
    std::vector<std::unique_ptr<common::http::HttpServer>> retired_;
    std::vector<Route> routes_;
    std::vector<HubPart *> parts_;
    std::shared_ptr<const HubStationKey> stationKey_;
    std::function<QCoro::Task<void>()> beforeListen_;
    bool running_ = false;
    bool starting_ = false;
    bool startAgain_ = false;
    quint64 stops_ = 0;
    int inFlight_ = 0;
    // Admitted handshakes waiting for their socket, by peer "address:port".
    QHash<QString, HubCaller> handshakes_;
    std::optional<std::vector<HubNetworkAddress>> network_;
    std::chrono::steady_clock::time_point networkAt_{};
    std::unique_ptr<common::Timer> socketRecheck_;
    bool recheckingSockets_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app::lan
