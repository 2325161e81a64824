#pragma once

// The agent's one shared application state: what the start-up built and what
// the window commands and long-lived loops reach through it.

#include "auth/auth_manager.h"
#include "auth/token_store.h"
#include "cloud_link/cloud_link_settings.h"
#include "cloud_link/heartbeat.h"
#include "cloud_link/outbox_uploader.h"
#include "cloud_link/sync_coordinator.h"
#include "cloud_link/ws_supervisor.h"
#include "common/async/cancellation_token.h"
#include "common/async/notifier.h"
#include "db/db_pool.h"
#include "jobs/queue_orchestrator.h"
#include "printers/printer_backend_registry.h"
#include "server/client/server_client.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <vector>

namespace qiro::agent {

// Cancelled once, when the agent stops; every long-lived task holds a clone.
using ShutdownToken = common::CancellationToken;

inline constexpr const char *kAppStateVersion = "0.1.0";
inline constexpr quint16 kFallbackLanPort = 9500;

struct AppState {
    QString version = QString::fromLatin1(kAppStateVersion);
    QUuid installationId;
    quint16 lanPort = kFallbackLanPort; // the bound port, or 9500 when none was bound
    QString dataDir;
    QString databasePath;
    QString logDir;
    std::chrono::steady_clock::time_point startInstant = std::chrono::steady_clock::now();
    QDateTime startedAt = QDateTime::currentDateTimeUtc();
    DbPool pool;
    ShutdownToken shutdownToken;
    CloudLinkSettings settings;

    std::shared_ptr<TokenStore> tokenStore;
    std::shared_ptr<AuthManager> auth;
    std::shared_ptr<ServerClient> client;
    std::shared_ptr<PrinterBackendRegistry> registry;
    std::shared_ptr<QueueOrchestrator> orchestrator;
    std::shared_ptr<WsSupervisor> ws;
    std::shared_ptr<SyncCoordinator> sync;
    std::shared_ptr<OutboxUploader> outbox;
    std::shared_ptr<HeartbeatService> heartbeat;
    std::shared_ptr<AuthEventReceiver> wsAuthEvents;
    std::shared_ptr<void> presence; // the LAN presence handles, when started
    common::Notifier heartbeatWakeup;

    // Told when something the window's status shows has changed (pairing,
    // connection, jobs); the shell forwards it to the window.
    std::function<void()> stateChanged;
    void announceStateChanged() const {
        if (stateChanged) stateChanged();
    }

    // Jobs the worker is executing right now.
    quint64 activeJobsCount() const;
};

} // namespace qiro::agent
