/*
 * Brings print jobs and receipt templates from the cloud into the local database. run() turns
 * realtime events, sync_now() calls and elapsed time into two flags, fetchDue and templatesDue,
 * and starts at most one fetch per turn before it reads events again. fetch_and_ingest_jobs()
 * stores jobs under the orchestrator's servicing gate and wakes its queue for new runnable ones,
 * while sync_templates() caches the template list. Both log their failures and return, so the loop
 * goes on. Its sleeps are all on m_wake.
 */
#include "cloud_link/sync_coordinator.h"

#include "db/intake.h"
#include "db/job_state.h"
#include "db/receipt_template.h"
#include "db/template_store.h"
#include "server/client/describe_server_error.h"

#include <QLoggingCategory>

#include <shared_mutex>

Q_LOGGING_CATEGORY(lcSync, "qiro_print_agent_lib::server::sync_coordinator")

namespace qiro::agent {

std::shared_ptr<SyncCoordinator>
SyncCoordinator::create(std::shared_ptr<AuthManager> auth, std::shared_ptr<ServerClient> client, DbPool database,
                        std::shared_ptr<WsSupervisor> ws, std::shared_ptr<QueueOrchestrator> orchestrator,
                        common::CancellationToken shutdown, CloudLinkSettings settings) {
    std::shared_ptr<SyncCoordinator> sync(new SyncCoordinator);
    sync->m_auth = std::move(auth);
    sync->m_client = std::move(client);
    sync->m_database = std::move(database);
    sync->m_ws = std::move(ws);
    sync->m_orchestrator = std::move(orchestrator);
    sync->m_shutdown = std::move(shutdown);
    sync->m_settings = settings;
    // Needs m_database, whose clock it shares with the times taken in run(), and must exist before
    // the cancel callback below, which dereferences it.
    sync->m_wake = std::make_unique<common::Notifier>(&sync->m_database.clock());
    std::weak_ptr<SyncCoordinator> weak = sync;
    sync->m_shutdown.onCancel([weak] {
        if (auto self = weak.lock()) self->m_wake->notifyAll();
    });
    return sync;
}

// The flag is set before the signal so that the woken loop finds it. Several calls before the loop
// looks amount to one fetch.
void SyncCoordinator::sync_now() {
    m_syncRequested = true;
    m_wake->notify();
}

QCoro::Task<void> SyncCoordinator::fetch_and_ingest_jobs(std::optional<QString> cursor) {
    auto self = shared_from_this();
    // Counts attempts, the failed ones included.
    ++m_fetches;
    std::vector<ServerPrintJob> jobs;
    try {
        jobs = co_await m_client->fetchJobs(cursor);
    } catch (const AgentError &error) {
        qCWarning(lcSync).noquote() << QStringLiteral("Failed to fetch available jobs from server: ") +
                                           error.toString();
        co_return;
    } catch (const std::exception &error) {
        qCWarning(lcSync).noquote() << QStringLiteral("Failed to fetch available jobs from server: ") +
                                           QString::fromUtf8(error.what());
        co_return;
    }
    if (jobs.empty()) co_return;
    qCInfo(lcSync).noquote() << QStringLiteral("Fetched %1 jobs from server. Ingesting...").arg(jobs.size());

    std::optional<QString> failure;
    bool wake = false;
    {
        // Nothing is awaited while the guard is held.
        std::shared_lock guard(m_orchestrator->servicing_gate());
        // Tested with the gate held, so the answer and the inserts below fall under the same lock.
        // Jobs fetched during servicing are not stored.
        if (m_orchestrator->servicing_in_progress()) {
            failure = AgentError::internal(QStringLiteral("Print Agent servicing in progress")).toString();
        } else {
            for (const auto &job : jobs) {
                try {
                    const IntakeResult result = ingestPrintJob(m_orchestrator->database(), job);
                    // Only a job newly created in a runnable state wakes the queue; fetching a
                    // known one again does not.
                    if (result.created && isRunnableState(result.job.state)) wake = true;
                } catch (const AgentError &error) {
                    failure = error.toString();
                    // The first failure ends the batch: if the third of five jobs fails, two are
                    // stored and the last two are not tried.
                    break;
                } catch (const std::exception &error) {
                    failure = QString::fromUtf8(error.what());
                    break;
                }
            }
            // The jobs stored before a failure are the queue's all the same.
            if (wake) m_orchestrator->wake();
        }
    }
    if (failure) qCCritical(lcSync).noquote() << QStringLiteral("Error ingesting fetched jobs: ") + *failure;
}

QCoro::Task<void> SyncCoordinator::sync_templates() {
    auto self = shared_from_this();
    ++m_templateFetches;
    const QString target = m_client->url(QStringLiteral("/v1/print-agent/templates"));
    std::vector<ServerReceiptTemplate> templates;
    try {
        QString token = co_await m_client->validAccessToken();
        CloudReply reply = co_await m_client->send("GET", target, std::nullopt, token);
        if (reply.answered && reply.status == 401) {
            token = co_await m_client->refreshAfterUnauthorized(token);
            reply = co_await m_client->send("GET", target, std::nullopt, token);
        }
        // Thrown rather than logged here, so that a missing answer and a bad status both end in
        // the AgentError branch, which records the failure on the client.
        if (!reply.answered) throw AgentError::internal(QStringLiteral("Failed to fetch templates: ") + reply.error);
        if (!reply.isSuccess())
            throw AgentError::internal(
                describeServerError(QStringLiteral("Template fetch failed"), reply.status, reply.body));
        // Recorded on the status alone, before the body is read. An AgentError from the reading
        // below would still record a failure after it.
        m_client->recordSuccess();
        const common::json::Json document = common::json::parseStrict(reply.body);
        // The list may be the document itself or its "data" member. The pointer leads into
        // document, which must therefore outlive the parsing.
        const common::json::Json *list = &document;
        if (document.is_object())
            if (const auto *data = common::json::findMember(document, "data")) list = data;
        templates = ServerReceiptTemplate::listFromJson(*list);
    } catch (const AgentError &error) {
        m_client->recordFailure(error.toString());
        qCWarning(lcSync).noquote() << QStringLiteral("Failed to sync receipt templates: ") + error.toString();
        co_return;
    } catch (const std::exception &error) {
        qCWarning(lcSync).noquote() << QStringLiteral("Failed to read receipt templates: ") +
                                           QString::fromUtf8(error.what());
        co_return;
    }
    qCInfo(lcSync).noquote()
        << QStringLiteral("Fetched %1 receipt templates from server. Caching locally...").arg(templates.size());
    try {
        // The templates before a failure stay stored; the next fetch retries the rest.
        cacheReceiptTemplates(m_database, templates);
    } catch (const std::exception &error) {
        qCCritical(lcSync).noquote() << QStringLiteral("Error caching receipt templates: ") +
                                            QString::fromUtf8(error.what());
    }
}

QCoro::Task<void> SyncCoordinator::run() {
    auto self = shared_from_this();
    // Subscribed before the first look at the pairing and link state, so a change in between is
    // queued and not missed. The subscription gets a plain pointer to m_wake; being declared after
    // self, it is released first.
    auto events = m_ws->subscribe();
    events->setWakeup(m_wake.get());
    common::Clock &clock = m_database.clock();
    bool fetchDue = true; // catch up on what arrived while the agent was off
    bool templatesDue = true;
    auto lastFetch = clock.steadyNow();
    while (!m_shutdown.isCancelled()) {
        ++m_turns;
        // The queue is emptied before anything is fetched, so three notices in a row lead to one
        // fetch.
        while (auto event = events->tryRecv()) {
            switch (event->kind) {
            case WsEvent::Kind::JobsAvailable:
                qCInfo(lcSync).noquote() << QStringLiteral("Jobs available notice (cursor: %1)")
                                                .arg(event->cursor.value_or(QStringLiteral("none")));
                fetchDue = true;
                break;
            case WsEvent::Kind::ForceSync:
                qCInfo(lcSync).noquote() << QStringLiteral("Full sync requested by the server");
                fetchDue = true;
                templatesDue = true;
                break;
            case WsEvent::Kind::ConfigChanged:
                qCInfo(lcSync).noquote() << QStringLiteral("Configuration changed on the server");
                templatesDue = true;
                break;
            case WsEvent::Kind::StateChanged:
                // Notices sent while the link was down are lost: fetch once it is back.
                if (event->state == WsConnectionState::Connected) fetchDue = true;
                break;
            }
        }
        if (m_syncRequested) {
            // Cleared before the fetch: a sync_now() that arrives while it runs sets the flag
            // again and gets a fetch of its own.
            m_syncRequested = false;
            fetchDue = true;
        }
        if (m_auth->pairingState() != PairingState::Paired) {
            // Nothing to fetch until a pairing: the realtime supervisor
            // reports one as a change of its state, which wakes this wait.
            // The first fetches after it are due at once.
            fetchDue = true;
            templatesDue = true;
            co_await m_wake->wait();
            continue;
        }
        if (templatesDue) {
            // Cleared whether or not the sync succeeds, and no poll covers templates: the next one
            // comes with ForceSync, ConfigChanged or a spell without pairing.
            templatesDue = false;
            co_await sync_templates();
            continue;
        }
        const bool connected = m_ws->connection_state() == WsConnectionState::Connected;
        // Chosen anew each turn. If the link drops 40 s after the last fetch, the default interval
        // shrinks from 300 s to 30 s and a fetch is due at once.
        const auto interval = connected ? m_settings.connectedPollInterval : m_settings.pollInterval;
        const auto now = clock.steadyNow();
        if (now - lastFetch >= interval) fetchDue = true;
        if (fetchDue) {
            fetchDue = false;
            // The time before the fetch, kept even if it fails, so a failing server is asked again
            // after the interval and not in a tight loop.
            lastFetch = now;
            // A notice's cursor is only logged; the loop fetches without one.
            co_await fetch_and_ingest_jobs(std::nullopt);
            continue;
        }
        // Above zero here, or fetchDue would have been set: 12 s into a 30 s interval leaves 18000
        // ms. The cast cuts a remainder below 1 ms to 0, which the max() raises to 1 so the loop
        // does not spin.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(lastFetch + interval - now);
        co_await m_wake->wait(std::max(left, std::chrono::milliseconds(1)));
    }
}

} // namespace qiro::agent
