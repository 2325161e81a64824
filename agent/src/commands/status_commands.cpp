// Status, reconnection, diagnostics summary, suggested roles, unpairing and
// the local pairing key.

#include "auth/auth_types.h"
#include "commands/agent_commands.h"

#include "db/jobs.h"
#include "domain/uuid_text.h"
#include "network/lan_address.h"
#include "network/lan_beacon.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QSysInfo>
#include <QtConcurrent/QtConcurrent>

#include <chrono>

Q_LOGGING_CATEGORY(lcCommandsAgent, "qiro_print_agent_lib::commands::agent")

namespace qiro::agent {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kCountTimeout{500};

qint64 msSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

QString lanAddressOf(const CommandContext &ctx) { return ctx.lanAddress ? ctx.lanAddress() : primaryLanIpv4(); }

// Stages 2 and 3 and the record, once the counts are known.
Json assembleStatus(const CommandContext &ctx, const JobQueueCounts &counts, Clock::time_point entry) {
    const AppState &s = *ctx.state;
    const auto lanStart = Clock::now();
    const QString lanIp = lanAddressOf(ctx);
    qCInfo(lcCommandsAgent).noquote() << QStringLiteral(
                                             "[TRACE] get_agent_status: stage 2 (primary lan ip) completed in %1ms "
                                             "(ip: %2)")
                                             .arg(msSince(lanStart))
                                             .arg(lanIp);

    const auto memStart = Clock::now();
    const QString pairing = pairingStateText(s.auth->pairingState());
    const WsConnectionState wsState = s.ws ? s.ws->connection_state() : WsConnectionState::Disconnected;
    const QString ws = wsConnectionStateText(wsState);
    const std::optional<QString> wsError = s.ws ? s.ws->last_error() : std::nullopt;
    const QString rest = s.client->restStatus().status;
    qCInfo(lcCommandsAgent).noquote()
        << QStringLiteral(
               "[TRACE] get_agent_status: stage 3 (in-memory state) completed in %1ms (pairing: %2, ws: %3, rest: %4)")
               .arg(msSince(memStart))
               .arg(pairing, ws, rest);

    const QString connection = deriveConnectionState(pairing, wsState, rest, lanIp);
    qCInfo(lcCommandsAgent).noquote() << QStringLiteral(
                                             "[TRACE] get_agent_status: RETURN in %1ms (connection_state: %2)")
                                             .arg(msSince(entry))
                                             .arg(connection);

    Json out = Json::object();
    out["app_version"] = s.version.toStdString();
    out["installation_id"] = uuidText(s.installationId).toStdString();
    out["device_id"] = jsonText(s.auth->deviceId());
    out["location_id"] = jsonText(s.auth->locationId());
    out["device_name"] = s.auth->deviceName().toStdString();
    out["pairing_state"] = pairing.toStdString();
    out["connection_state"] = connection.toStdString();
    out["pending_jobs_count"] = static_cast<qint32>(counts.queued);
    out["active_jobs_count"] = static_cast<quint32>(std::max<std::int64_t>(0, counts.in_flight));
    out["total_jobs_today"] = static_cast<qint32>(counts.completed_today);
    out["server_url"] = s.auth->serverBaseUrl().toStdString();
    out["lan_ip"] = lanIp.toStdString();
    out["local_port"] = s.lanPort;
    out["local_pairing_key"] = s.auth->localPairingKey().toStdString();
    out["rest_status"] = rest.toStdString();
    out["ws_status"] = ws.toStdString();
    out["last_ws_error"] = jsonText(wsError);
    return out;
}

} // namespace

QString deriveConnectionState(const QString &pairing, WsConnectionState ws, const QString &rest, const QString &lanIp) {
    if (pairing != QLatin1String("paired")) return QStringLiteral("disconnected");
    if (ws == WsConnectionState::Connected) return QStringLiteral("connected");
    if (rest == QLatin1String("connected")) return QStringLiteral("degraded");
    if (ws == WsConnectionState::Reconnecting) return QStringLiteral("reconnecting");
    if (ws == WsConnectionState::Connecting) return QStringLiteral("connecting");
    if (!lanIp.isEmpty() && lanIp != QLatin1String("127.0.0.1")) return QStringLiteral("lan_only");
    return QStringLiteral("disconnected");
}

QCoro::Task<Json> build_agent_status_async(CommandContext ctx) {
    const auto entry = Clock::now();
    qCInfo(lcCommandsAgent).noquote() << QStringLiteral("[TRACE] get_agent_status: ENTRY");
    const auto stageStart = Clock::now();
    struct CountOutcome {
        JobQueueCounts counts;
        QString error;
    };
    DbPool pool = ctx.state->pool;
    // Kept in memory and moved by the queue's own stores: no thread, no read.
    if (const auto kept = keptJobQueueCounts(pool)) {
        qCInfo(lcCommandsAgent).noquote()
            << QStringLiteral("[TRACE] get_agent_status: stage 1 (queue counts) completed in %1ms")
                   .arg(msSince(stageStart));
        co_return assembleStatus(ctx, *kept, entry);
    }
    QFuture<CountOutcome> future = QtConcurrent::run([pool]() {
        CountOutcome out;
        try {
            out.counts = jobQueueCounts(pool);
        } catch (const std::exception &e) {
            out.error = QString::fromUtf8(e.what());
            if (out.error.isEmpty()) out.error = QStringLiteral("unknown error");
        }
        return out;
    });
    JobQueueCounts counts;
    auto watcher = std::make_unique<QFutureWatcher<CountOutcome>>();
    watcher->setFuture(future);
    bool finished = future.isFinished();
    if (!finished) {
        auto done = co_await qCoro(watcher.get(), &QFutureWatcherBase::finished, kCountTimeout);
        finished = done.has_value() || future.isFinished();
    }
    if (!finished) {
        qCWarning(lcCommandsAgent).noquote()
            << QStringLiteral("Job queue count query timed out after 500ms; using fallback (0, 0, 0)");
    } else {
        const CountOutcome outcome = future.result();
        if (!outcome.error.isEmpty())
            qCWarning(lcCommandsAgent).noquote()
                << QStringLiteral("Failed to query job queue counts for agent status: %1").arg(outcome.error);
        else
            counts = outcome.counts;
    }
    qCInfo(lcCommandsAgent).noquote() << QStringLiteral(
                                             "[TRACE] get_agent_status: stage 1 (queue counts) completed in %1ms")
                                             .arg(msSince(stageStart));
    co_return assembleStatus(ctx, counts, entry);
}

QCoro::Task<Json> reconnect_server(CommandContext ctx) {
    qCInfo(lcCommandsAgent).noquote() << QStringLiteral("reconnect_server command received");
    if (ctx.state->ws) ctx.state->ws->request_reconnect();
    if (ctx.state->sync) {
        ctx.state->sync->sync_now();
        qCInfo(lcCommandsAgent).noquote() << QStringLiteral("SyncCoordinator notified for manual job sync");
    }
    ctx.state->heartbeatWakeup.notify();
    Json status = co_await build_agent_status_async(ctx);
    co_return status;
}

Json get_diagnostics_summary(const CommandContext &ctx) {
    const AppState &s = *ctx.state;
    qint64 total = 0;
    try {
        total = dbCall([&] {
            auto lease = s.pool.reader();
            auto stmt = lease->prepare("SELECT COUNT(*) FROM print_jobs");
            return stmt.step() ? stmt.int64At(0) : std::int64_t(0);
        });
    } catch (const std::exception &) {
        total = 0;
    }
    const QFileInfo db(s.databasePath);
    const qint64 size = db.exists() ? db.size() : 0;
    const auto uptime = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - s.startInstant).count();

    Json out = Json::object();
    out["app_version"] = s.version.toStdString();
    // The system and processor the agent really runs on.
    out["os"] = beaconPlatform();
    out["arch"] = QSysInfo::currentCpuArchitecture().toStdString();
    out["device_id"] = jsonText(s.auth->deviceId());
    out["installation_id"] = uuidText(s.installationId).toStdString();
    out["db_path"] = s.databasePath.toStdString();
    // Files of 4 GiB or more report the largest 32-bit size.
    out["db_size_bytes"] = static_cast<quint32>(std::clamp<qint64>(size, 0, 0xFFFFFFFFll));
    out["wal_enabled"] = true;
    out["total_jobs_stored"] = static_cast<qint32>(total);
    out["log_dir"] = s.logDir.toStdString();
    out["uptime_seconds"] = static_cast<quint32>(std::clamp<qint64>(uptime, 0, 0xFFFFFFFFll));
    return out;
}

// The registry's list: its own role names, and those each heartbeat reply
// merged into it.
Json get_suggested_roles(const CommandContext &ctx) {
    Json out = Json::array();
    if (!ctx.state->registry) return out;
    for (const QString &role : ctx.state->registry->suggested_roles())
        out.push_back(role.toStdString());
    return out;
}

QCoro::Task<Json> unpair_device(CommandContext ctx) {
    co_await ctx.state->client->deleteDevice();
    co_await ctx.state->auth->unpair();
    ctx.state->announceStateChanged();
    Json status = co_await build_agent_status_async(ctx);
    co_return status;
}

Json get_local_pairing_key(const CommandContext &ctx) { return ctx.state->auth->localPairingKey().toStdString(); }

Json rotate_local_pairing_key(const CommandContext &ctx) {
    // The auth manager writes the key, then the rotated flag, then memory;
    // commands run on the one event thread, so rotations never interleave.
    return ctx.state->auth->rotateLocalPairingKey().toStdString();
}

} // namespace qiro::agent
