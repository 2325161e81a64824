#pragma once

// Delivery of the cloud's jobs: fetches on a realtime notice, on demand and
// by polling (often while the realtime link is down, seldom while it is up),
// and stores them through the same intake as the LAN route. It also keeps
// the agent's copy of the cloud's receipt templates.

#include "auth/auth_manager.h"
#include "cloud_link/cloud_link_settings.h"
#include "cloud_link/ws_supervisor.h"
#include "common/async/cancellation_token.h"
#include "common/async/notifier.h"
#include "db/db_pool.h"
#include "jobs/queue_orchestrator.h"
#include "server/client/server_client.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace qiro::agent {

class SyncCoordinator : public std::enable_shared_from_this<SyncCoordinator> {
public:
    static std::shared_ptr<SyncCoordinator> create(std::shared_ptr<AuthManager> auth,
                                                   std::shared_ptr<ServerClient> client, DbPool database,
                                                   std::shared_ptr<WsSupervisor> ws,
                                                   std::shared_ptr<QueueOrchestrator> orchestrator,
                                                   common::CancellationToken shutdown, CloudLinkSettings settings = {});

    // Fetches the cloud's jobs and stores them; every failure is logged.
    QCoro::Task<void> fetch_and_ingest_jobs(std::optional<QString> cursor);

    // Fetches the cloud's receipt templates and stores them one after the
    // other, stopping at the first failed write; every failure is logged.
    // Runs after a pairing, at the start of a paired agent, and on the
    // "config_changed" and "force_sync" notices.
    QCoro::Task<void> sync_templates();

    // The manual job-sync trigger.
    void sync_now();

    // The loop; ends when the shutdown token is cancelled.
    QCoro::Task<void> run();

    quint64 fetchCount() const { return m_fetches; }
    quint64 templateFetchCount() const { return m_templateFetches; }
    // Turns of the loop so far (each one follows a wake-up).
    quint64 turnCount() const { return m_turns; }

private:
    SyncCoordinator() = default;

    std::shared_ptr<AuthManager> m_auth;
    std::shared_ptr<ServerClient> m_client;
    DbPool m_database;
    std::shared_ptr<WsSupervisor> m_ws;
    std::shared_ptr<QueueOrchestrator> m_orchestrator;
    common::CancellationToken m_shutdown;
    CloudLinkSettings m_settings;
    // Waits run on the database's clock, so tests can drive them.
    std::unique_ptr<common::Notifier> m_wake;
    bool m_syncRequested = false;
    quint64 m_fetches = 0;
    quint64 m_templateFetches = 0;
    quint64 m_turns = 0;
};

} // namespace qiro::agent
