#include "lib/setup_agent.h"

#include "common/async/spawn.h"
#include "db/database.h"
#include "db/maintenance.h"
#include "jobs/pdf_downloader.h"
#include "lib/agent_settings.h"
#include "lib/memory_rest.h"
#include "network/lan_address.h"
#include "network/lan_presence.h"
#include "receipts/image_asset_store.h"
#include "server/local_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <atomic>

Q_LOGGING_CATEGORY(lcSetup, "qiro_print_agent_lib")

namespace qiro::agent {

namespace {

QString pdfArtifactsDir(const QString &dataDir) {
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (!cache.isEmpty()) return QDir(cache).filePath(QStringLiteral("print-artifacts"));
    return QDir(QDir(dataDir).filePath(QStringLiteral("cache"))).filePath(QStringLiteral("print-artifacts"));
}

} // namespace

std::vector<quint16> localServerCandidatePorts(const DbPool *pool) {
    const auto text = lookupSetting(pool, QStringLiteral("local_server_ports"));
    if (text) {
        std::vector<quint16> ports;
        bool valid = true;
        for (const QString &part : text->split(u',', Qt::SkipEmptyParts)) {
            bool ok = false;
            const uint port = part.trimmed().toUInt(&ok);
            if (!ok || port > 65535) {
                valid = false;
                break;
            }
            ports.push_back(static_cast<quint16>(port));
        }
        if (valid && !ports.empty()) return ports;
        qCWarning(lcSetup).noquote() << QStringLiteral("Ignoring setting local_server_ports: '%1'").arg(*text);
    }
    return kLocalServerCandidatePorts;
}

QHostAddress localServerAddress(const DbPool *pool) {
    if (const auto text = lookupSetting(pool, QStringLiteral("local_server_address"))) {
        QHostAddress address;
        if (address.setAddress(*text)) return address;
        qCWarning(lcSetup).noquote() << QStringLiteral("Ignoring setting local_server_address: '%1'").arg(*text);
    }
    return QHostAddress(QHostAddress::AnyIPv4);
}

void start_heartbeat(const std::shared_ptr<AppState> &state) {
    HeartbeatSources sources;
    sources.appVersion = state->version;
    sources.installationId = state->installationId.toString(QUuid::WithoutBraces);
    std::weak_ptr<AppState> weak = state;
    sources.lanPort = [weak]() -> quint16 {
        auto s = weak.lock();
        return s ? s->lanPort : kFallbackLanPort;
    };
    sources.lanAddress = reportedLanIpv4;
    sources.activeJobs = [weak]() -> quint64 {
        auto s = weak.lock();
        return s ? s->activeJobsCount() : 0;
    };
    sources.pool = state->pool;
    sources.auth = state->auth;
    sources.client = state->client;
    sources.ws = state->ws;
    sources.registry = state->registry;
    state->heartbeat =
        HeartbeatService::create(std::move(sources), &state->heartbeatWakeup, state->shutdownToken, state->settings);
    common::spawn(state->heartbeat->run(), QStringLiteral("heartbeat"));
}

std::shared_ptr<AppState> setup_agent(const SetupOptions &options) {
    auto state = std::make_shared<AppState>();

    // 1. Data folder and database.
    state->dataDir = options.dataDir.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
                                               : options.dataDir;
    if (!QDir().mkpath(state->dataDir))
        throw AgentError::io(QStringLiteral("Failed to create the data folder %1").arg(state->dataDir));
    state->databasePath = QDir(state->dataDir).filePath(QString::fromLatin1(kDatabaseFileName));
    state->logDir = options.logDir.isEmpty() ? QDir(state->dataDir).filePath(QStringLiteral("logs")) : options.logDir;
    qCInfo(lcSetup).noquote() << QStringLiteral("Database path: %1").arg(state->databasePath);
    InitializedDatabase db = initDatabase(state->databasePath, options.clock);
    state->pool = db.pool;
    state->pool.setRestListener(giveBackFreeMemory);
    state->installationId = db.installationId;
    state->settings = loadCloudLinkSettings(&state->pool);

    // 2. Credential stores over "tokens.json".
    UserCredentialStores stores =
        openUserCredentialStores(QDir(state->dataDir).filePath(QStringLiteral("tokens.json")));
    state->tokenStore = stores.tokens;

    // 3. Identity and credentials; a failure stops the start.
    AuthManager::Options authOptions;
    authOptions.pool = state->pool;
    authOptions.credentialStore = stores.tokens;
    authOptions.protection = stores.protection;
    authOptions.environment = AuthManager::Environment::fromProcess();
    state->auth = AuthManager::load(std::move(authOptions));

    // 4. Cloud client.
    state->client = ServerClient::create(state->auth, state->installationId, state->version);

    // Print queue.
    state->registry = PrinterBackendRegistry::create(state->pool);
    // Downloads a crash cut short and documents past their keeping time go
    // before the queue can fetch into the same folder.
    const QString artifactsDir = pdfArtifactsDir(state->dataDir);
    purge_orphaned_temp_files(artifactsDir);
    purge_expired_pdf_artifacts(artifactsDir);
    std::weak_ptr<AuthManager> weakAuth = state->auth;
    state->orchestrator = QueueOrchestrator::create(
        state->pool, state->pool, state->pool, state->registry, state->auth->deviceId(),
        [weakAuth]() -> std::optional<QString> {
            auto auth = weakAuth.lock();
            return auth ? auth->deviceId() : std::nullopt;
        },
        state->shutdownToken, artifactsDir);
    common::spawn(state->orchestrator->run(), QStringLiteral("queue orchestrator"));

    // 5. Cloud link.
    state->outbox = OutboxUploader::create(state->pool, state->client, state->shutdownToken, state->settings);
    common::spawn(state->outbox->run(), QStringLiteral("outbox uploader"));
    state->ws = WsSupervisor::create(state->auth, state->client, state->shutdownToken, state->settings);
    state->sync = SyncCoordinator::create(state->auth, state->client, state->pool, state->ws, state->orchestrator,
                                          state->shutdownToken, state->settings);
    state->wsAuthEvents = state->auth->subscribeEvents();
    state->ws->setAuthEvents(state->wsAuthEvents);
    common::spawn(state->ws->run(), QStringLiteral("realtime supervisor"));
    common::spawn(state->sync->run(), QStringLiteral("sync coordinator"));

    // 6. Local HTTP server.
    LocalServerBinding binding =
        bindLocalServer(localServerCandidatePorts(&state->pool), localServerAddress(&state->pool));
    if (binding.ok()) {
        state->lanPort = binding.port;
        qCInfo(lcSetup).noquote() << QStringLiteral("Local LAN HTTP server listening on port %1").arg(binding.port);
        LocalServerState serverState;
        serverState.orchestrator = state->orchestrator;
        serverState.registry = state->registry;
        serverState.auth = state->auth;
        serverState.assets = std::make_shared<const receipts::AssetStore>(state->dataDir);
        serverState.port = binding.port;
        const QString requestLog = settingText(&state->pool, QStringLiteral("local_request_log"), QString()).toLower();
        serverState.requestLog = requestLog == u"1" || requestLog == u"true" || requestLog == u"on";
        common::spawn(runLocalServer(std::move(binding), std::move(serverState), state->shutdownToken),
                      QStringLiteral("local server"));
    } else {
        qCCritical(lcSetup).noquote() << QStringLiteral(
                                             "Local LAN HTTP server failed to bind on any candidate port: ") +
                                             binding.error;
        state->lanPort = kFallbackLanPort;
    }

    // 7. LAN presence.
    // DNS-SD and the UDP beacon; QIRO_AGENT_PRESENCE=off|loopback keeps
    // them off the LAN (tests).
    state->presence = std::make_shared<LanPresence>(
        startLanPresence(state->version, state->installationId.toString(QUuid::WithoutBraces), state->lanPort,
                         state->auth, state->shutdownToken));

    // 8. Heartbeat, then database maintenance.
    start_heartbeat(state);
    startDbMaintenance(state->pool, state->databasePath, state->shutdownToken);

    // 9. What the tray and the window show follows the changes themselves.
    followStateChanges(state);
    return state;
}

void followStateChanges(const std::shared_ptr<AppState> &state) {
    std::weak_ptr<AppState> weak = state;
    // Jobs change on the store's threads: the changes of one turn of the
    // event loop are told once, on the event thread.
    auto posted = std::make_shared<std::atomic<bool>>(false);
    state->pool.setJobsChangedListener([weak, posted] {
        if (posted->exchange(true)) return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak, posted] {
                posted->store(false);
                auto s = weak.lock();
                if (!s) return;
                // A change may have left an event to send.
                if (s->outbox) s->outbox->wake();
                s->announceStateChanged();
            },
            Qt::QueuedConnection);
    });
    auto announce = [weak] {
        if (auto s = weak.lock()) s->announceStateChanged();
    };
    if (state->ws) state->ws->set_state_listener(announce);
    if (state->client) state->client->setStatusListener(announce);
}

} // namespace qiro::agent
