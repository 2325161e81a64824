/*
 * Builds the agent's status report, posts it to the cloud and passes on the printer roles named in
 * the reply. run() loops until shutdown: unpaired it sleeps on the auth notifier, paired it calls
 * sendOnce() and then waits for the interval or a wakeup. sendOnce() takes the snapshot from
 * buildPayload(), swaps its printer list for probed results, posts it and records the outcome on
 * the client. The service must be owned by a shared_ptr, because its coroutines keep it alive
 * through shared_from_this().
 */
#include "cloud_link/heartbeat.h"

#include "common/async/within.h"
#include "common/json/lenient_lists.h"
#include "db/jobs.h"
#include "domain/uuid_text.h"
#include "server/client/describe_server_error.h"

#include <QLoggingCategory>
#include <QSettings>
#include <QSysInfo>

Q_LOGGING_CATEGORY(lcHeartbeat, "qiro_print_agent_lib::server::heartbeat")

namespace qiro::agent {

using common::json::Json;

// Each key is written even when its value is empty or zero, so an unset source shows up as 0 or ""
// and not as a missing key.
Json HeartbeatPayload::toJson() const {
    Json body = Json::object();
    body["app_version"] = app_version.toStdString();
    body["os_name"] = os_name.toStdString();
    body["os_version"] = os_version.toStdString();
    body["ws_connected"] = ws_connected;
    body["active_jobs_count"] = active_jobs_count;
    body["pending_jobs_count"] = pending_jobs_count;
    Json list = Json::array();
    for (const auto &p : printers)
        list.push_back(p.toJson());
    body["printers"] = std::move(list);
    body["local_ip"] = local_ip.toStdString();
    body["local_port"] = local_port;
    body["mdns_name"] = mdns_name.toStdString();
    body["local_pairing_key"] = local_pairing_key.toStdString();
    return body;
}

// left(8) gives the whole text when it is shorter: "3f2a9c10-77b1" becomes
// "Qiro-Agent-3f2a9c10.local", an empty id "Qiro-Agent-.local".
QString heartbeatMdnsName(const QString &installationIdText) {
    return QStringLiteral("Qiro-Agent-") + installationIdText.left(8) + QStringLiteral(".local");
}

std::vector<PrinterStatusEntry> collect_printer_statuses(const PrinterBackendRegistry &registry) {
    std::vector<PrinterStatusEntry> out;
    for (const auto &config : registry.select_printer_configs()) {
        PrinterStatusEntry entry;
        entry.id = uuidText(config.id);
        entry.name = config.name;
        entry.system_name = config.system_name;
        entry.endpoint_type = config.endpoint.endpointType();
        entry.enabled = config.enabled;
        // The && stops at a disabled printer, so its backend is not looked up.
        entry.reachable = config.enabled && registry.backend_for(config.endpoint) != nullptr;
        out.push_back(std::move(entry));
    }
    return out;
}

// The registry is taken by value so that the coroutine's frame holds a share of it across the
// waits.
QCoro::Task<std::vector<PrinterStatusEntry>> probe_printer_statuses(std::shared_ptr<PrinterBackendRegistry> registry) {
    std::vector<PrinterStatusEntry> entries;
    try {
        entries = collect_printer_statuses(*registry);
    } catch (const std::exception &) {
        // The listing failed, so the list is still empty: the heartbeat goes out without printers
        // instead of not at all.
        co_return entries;
    }
    // Every printer, enabled or not, started together (a task runs until its
    // first wait) and awaited in order; a probe still running at the
    // heartbeat's own limit counts as unreachable and is left to finish.
    std::vector<QCoro::Task<std::optional<PrinterProbeResult>>> probes;
    // probes[i] must belong to entries[i], as the second loop pairs them by index. The limits run
    // side by side, so five silent printers hold the heartbeat for about 300 ms, not 1500.
    for (const auto &entry : entries)
        probes.push_back(
            common::within(registry->probe_printer(QUuid(entry.id)), kHeartbeatProbeLimit, common::systemClock()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Caught per printer: a probe that throws marks only its own entry, and the remaining ones
        // are still awaited.
        try {
            const std::optional<PrinterProbeResult> result = co_await std::move(probes[i]);
            entries[i].reachable = result && result->is_reachable;
        } catch (const std::exception &) {
            entries[i].reachable = false;
        }
    }
    co_return entries;
}

void merge_suggested_roles(PrinterBackendRegistry &registry, const std::vector<QString> &roles) {
    // The registry's update is the merge: trimmed, empties dropped, byte order.
    registry.update_suggested_roles(roles);
}

std::vector<QString> suggestedRolesOf(const Json &reply) {
    const QStringList roles = common::json::lenient::textList(reply, "suggested_roles");
    return {roles.begin(), roles.end()};
}

std::shared_ptr<HeartbeatService> HeartbeatService::create(HeartbeatSources sources, common::Notifier *wakeup,
                                                           common::CancellationToken shutdown,
                                                           CloudLinkSettings settings) {
    std::shared_ptr<HeartbeatService> service(new HeartbeatService);
    service->m_sources = std::move(sources);
    // A notifier passed in is kept as a plain pointer and must outlive the service; with none, the
    // service's own one serves.
    service->m_wakeup = wakeup ? wakeup : &service->m_ownWakeup;
    service->m_shutdown = std::move(shutdown);
    service->m_settings = settings;
    common::Notifier *notifier = service->m_wakeup;
    std::weak_ptr<HeartbeatService> weak = service;
    // The loop may be asleep on either notifier, so both are signalled. The capture is weak
    // because the service holds the token, and a strong one could keep the service alive through
    // its own callback.
    service->m_shutdown.onCancel([weak, notifier] {
        if (auto self = weak.lock()) {
            notifier->notifyAll();
            self->m_authWake.notifyAll();
        }
    });
    if (service->m_sources.auth)
        service->m_authConnection =
            QObject::connect(service->m_sources.auth.get(), &AuthManager::authEventSent, [weak](AuthEvent) {
                if (auto self = weak.lock()) self->m_authWake.notify();
            });
    return service;
}

// The connection was made without a context object, so Qt does not drop it with this service.
// Without an auth manager the handle is still empty and disconnect() does nothing.
HeartbeatService::~HeartbeatService() { QObject::disconnect(m_authConnection); }

// Awaits nothing. A queue count or printer list that cannot be read costs only its own field,
// never the whole payload.
HeartbeatPayload HeartbeatService::buildPayload() const {
    HeartbeatPayload p;
    p.app_version = m_sources.appVersion;
#ifdef Q_OS_WIN
    // The cloud reads the Windows release as "<major> (<build>)", e.g. "10 (19045)".
    const QSettings current(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"),
                            QSettings::NativeFormat);
    p.os_name = QStringLiteral("Windows");
    p.os_version = current.value(QStringLiteral("CurrentMajorVersionNumber")).toString() + QStringLiteral(" (") +
                   current.value(QStringLiteral("CurrentBuildNumber")).toString() + QStringLiteral(")");
#else
    p.os_name = QSysInfo::kernelType() == QLatin1String("linux") ? QStringLiteral("Linux") : QSysInfo::kernelType();
    p.os_version = QSysInfo::productVersion() + QStringLiteral(" (") + QSysInfo::kernelVersion() + QStringLiteral(")");
#endif
    p.ws_connected = m_sources.ws && m_sources.ws->connection_state() == WsConnectionState::Connected;
    p.active_jobs_count = m_sources.activeJobs ? m_sources.activeJobs() : 0;
    try {
        p.pending_jobs_count = jobQueueCounts(m_sources.pool).queued;
    } catch (const std::exception &) {
        // A failed count is sent as 0, so a reported 0 does not prove that the queue is empty.
        p.pending_jobs_count = 0;
    }
    if (m_sources.registry) {
        try {
            p.printers = collect_printer_statuses(*m_sources.registry);
        } catch (const std::exception &error) {
            qCWarning(lcHeartbeat).noquote()
                << QStringLiteral("Failed to list printers for the heartbeat: %1").arg(QString::fromUtf8(error.what()));
        }
    }
    p.local_ip = m_sources.lanAddress ? m_sources.lanAddress() : QStringLiteral("127.0.0.1");
    p.local_port = m_sources.lanPort ? m_sources.lanPort() : 9500;
    p.mdns_name = heartbeatMdnsName(m_sources.installationId);
    p.local_pairing_key = m_sources.auth ? m_sources.auth->localPairingKey() : QString();
    return p;
}

QCoro::Task<bool> HeartbeatService::sendOnce() {
    auto self = shared_from_this();
    // Unlike auth, ws and registry, the client has no fallback here and must be set. The reference
    // stays valid across the waits because self keeps m_sources alive.
    auto &client = *m_sources.client;
    HeartbeatPayload payload = buildPayload();
    // The printers' state as their probes find it, not only whether they are enabled.
    if (m_sources.registry) payload.printers = co_await probe_printer_statuses(m_sources.registry);
    // Serialised once, so the retry after a 401 sends the same bytes.
    const QByteArray body = QByteArray::fromStdString(common::json::dumpOrdered(payload.toJson()));
    const QString target = client.url(QStringLiteral("/v1/print-agent/heartbeat"));
    QString failure;
    CloudReply reply;
    try {
        QString token = co_await client.validAccessToken();
        reply = co_await client.send("POST", target, body, token);
        // One retry with a refreshed token; a second 401 ends in the failure branch below like any
        // other bad status.
        if (reply.answered && reply.status == 401) {
            token = co_await client.refreshAfterUnauthorized(token);
            reply = co_await client.send("POST", target, body, token);
        }
        if (!reply.answered)
            failure = QStringLiteral("Heartbeat failed: ") + reply.error;
        else if (!reply.isSuccess())
            failure = describeServerError(QStringLiteral("Heartbeat failed"), reply.status, reply.body);
    } catch (const std::exception &error) {
        failure = QStringLiteral("Heartbeat failed: ") + QString::fromUtf8(error.what());
    }
    // The empty text stands for success, so every failing path above has to set a message.
    if (!failure.isEmpty()) {
        client.recordFailure(failure);
        qCWarning(lcHeartbeat).noquote() << failure;
        co_return false;
    }
    client.recordSuccess();
    // Empty role lists are not passed on, so a reply that names none changes nothing. The catch
    // below also covers the callback: an exception from it does not turn a delivered heartbeat
    // into a failed one.
    if ((m_sources.registry || m_sources.suggestedRolesChanged) && !reply.body.trimmed().isEmpty()) {
        try {
            const auto roles = suggestedRolesOf(common::json::parseStrict(reply.body));
            if (!roles.empty() && m_sources.registry) merge_suggested_roles(*m_sources.registry, roles);
            if (!roles.empty() && m_sources.suggestedRolesChanged) m_sources.suggestedRolesChanged(roles);
        } catch (const std::exception &) {
            // A reply we cannot read still counts as delivered.
        }
    }
    co_return true;
}

QCoro::Task<void> HeartbeatService::run() {
    auto self = shared_from_this();
    while (!m_shutdown.isCancelled()) {
        const bool paired = m_sources.auth && m_sources.auth->pairingState() == PairingState::Paired;
        if (!paired && m_sources.auth) {
            // Not every auth event is a pairing, so the state is tested again after each wake.
            co_await m_authWake.wait();
            continue;
        }
        // The result is dropped: a failed heartbeat gets no earlier retry, the next one follows
        // the usual wait. Without an auth manager nothing is sent and the loop only waits.
        if (paired) co_await sendOnce();
        // The shutdown can arrive while sendOnce() is suspended and nobody waits on the notifier;
        // testing here avoids starting another full interval of sleep.
        if (m_shutdown.isCancelled()) break;
        co_await m_wakeup->wait(m_settings.heartbeatInterval);
    }
}

} // namespace qiro::agent
