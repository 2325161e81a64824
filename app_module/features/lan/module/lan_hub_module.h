#pragma once

// The branch's LAN hub on this desktop station: the verifier of workers'
// tokens, the guard, the server with its menu-tree route, scoped to the
// signed-in session and the selected branch, listening while signed in and
// cleared at sign-out. The parts that keep orders, tables and print rules
// join through addPart() and the server's HubRoutes / HubEvents.

#include "core/realtime/lan_event_sources.h"
#include "features/lan/hub/lan_hub_server.h"

#include <QHostAddress>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace qiro::app {
class AppServices;
class HttpClient;
} // namespace qiro::app

namespace qiro::app::lan {

struct LanHubOptions {
    // This PC serves its branch's LAN (the desktop station).
    bool enabled = true;
    QHostAddress bindAddress = QHostAddress(QHostAddress::AnyIPv4);
    std::vector<quint16> ports = LanHubServer::kCandidatePorts;
    // Tests: the machine's networks, and the cloud's answer about a token.
    std::function<std::vector<HubNetworkAddress>()> networkAddresses;
    CloudIdentityFetch cloudIdentity;
    // Open worker sockets per person and in all (a benchmark opens many of one person's).
    int socketsPerPerson = HubWebSocketManager::kDefaultPerPerson;
    int socketsInAll = HubWebSocketManager::kDefaultTotal;

    // QIRO_LAN_HUB: "off" (no hub), "loopback" (127.0.0.1 only, what tests
    // and "make run" use), else every IPv4 interface.
    static LanHubOptions fromEnvironment();
    // 127.0.0.1 only, whatever the environment says.
    static LanHubOptions loopbackOnly();
};

class LanHubModule {
public:
    static std::unique_ptr<LanHubModule> install(AppServices &app, LanHubOptions options);
    ~LanHubModule();
    LanHubModule(const LanHubModule &) = delete;
    LanHubModule &operator=(const LanHubModule &) = delete;

    LanHubServer &server() const { return *server_; }
    HubSecurityGuard &guard() const { return *guard_; }
    HubWorkerVerifier &verifier() const { return *verifier_; }
    // What the parts are built with.
    HubRoutes &routes() const { return *server_; }
    HubEvents &events() const { return *server_; }
    std::function<HubScope()> scope() const;
    // A part of the hub: loaded before it listens, cleared at sign-out.
    void addPart(HubPart &part) { server_->addPart(&part); }

    // The realtime merge's view of the hub, and its notices.
    LanHubEventSource *eventSource() const { return server_.get(); }
    static LanNotificationMapper notificationMapper();

    // Whether the cloud holds this station's key for the branch the hub serves now.
    bool stationKeyRegistered() const;

    // Sign-out and the account reset: stop, wait for running requests, clear the parts.
    QCoro::Task<void> clearAccountData();
    // Before the shared services go: no more session changes, the server stopped.
    void release();

private:
    LanHubModule(AppServices &app, LanHubOptions options);
    void followSession();
    void updateScope();
    QString hostName() const;
    QCoro::Task<std::optional<Json>> loadMenuTree(QString branchId);
    // The station's key loaded, and registered with the cloud for the served branch.
    QCoro::Task<void> prepareStationKey();
    QCoro::Task<void> registerStationKey();
    QString registrationKey() const;

    AppServices &app_;
    LanHubOptions options_;
    std::unique_ptr<HttpClient> http_;
    std::unique_ptr<HubWorkerVerifier> verifier_;
    std::unique_ptr<HubSecurityGuard> guard_;
    std::unique_ptr<LanHubServer> server_;
    std::unique_ptr<QObject> watcher_;
    bool serving_ = false;
    std::shared_ptr<HubStationKey> stationKey_;
    QString registeredFor_;
    bool registering_ = false;
    std::unique_ptr<common::Timer> registerRetry_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app::lan
