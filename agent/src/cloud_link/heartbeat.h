#pragma once

// The fleet heartbeat: the agent's state as the cloud sees it, sent on a
// schedule and whenever woken, and the printer roles the cloud suggests back.

#include "auth/auth_manager.h"
#include "cloud_link/cloud_link_settings.h"
#include "cloud_link/ws_supervisor.h"
#include "common/async/cancellation_token.h"
#include "common/async/notifier.h"
#include "common/json/json.h"
#include "db/db_pool.h"
#include "printers/printer_backend_registry.h"
#include "server/client/server_client.h"

#include <QCoro/QCoroTask>

#include <chrono>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qiro::agent {

// One configured printer as the heartbeat reports it.
using PrinterStatusEntry = PrinterSummary;

struct HeartbeatPayload {
    QString app_version;
    QString os_name;
    QString os_version;
    bool ws_connected = false;
    quint64 active_jobs_count = 0;
    qint64 pending_jobs_count = 0;
    std::vector<PrinterStatusEntry> printers;
    QString local_ip;
    quint16 local_port = 0;
    QString mdns_name;
    QString local_pairing_key;

    common::json::Json toJson() const; // members in this order
};

// "Qiro-Agent-<first 8 of the installation id>.local"
QString heartbeatMdnsName(const QString &installationIdText);

// One entry per configured printer. "reachable" is what the agent knows
// without probing: enabled with an endpoint it can address.
std::vector<PrinterStatusEntry> collect_printer_statuses(const PrinterBackendRegistry &registry);
// The same entries with "reachable" from a probe of each enabled printer
// (all probed side by side); what the heartbeat reports. Never fails.
// Each printer's probe counts only within this limit of the heartbeat's own.
inline constexpr std::chrono::milliseconds kHeartbeatProbeLimit{300};
QCoro::Task<std::vector<PrinterStatusEntry>> probe_printer_statuses(std::shared_ptr<PrinterBackendRegistry> registry);

// Trims, drops empties, merges into the registry's roles; ascending order.
void merge_suggested_roles(PrinterBackendRegistry &registry, const std::vector<QString> &roles);
// The string elements of a heartbeat reply's "suggested_roles".
std::vector<QString> suggestedRolesOf(const common::json::Json &reply);

struct HeartbeatSources {
    QString appVersion;
    QString installationId;
    std::function<quint16()> lanPort;
    std::function<QString()> lanAddress;
    std::function<quint64()> activeJobs; // jobs the worker is executing now
    DbPool pool;
    std::shared_ptr<AuthManager> auth;
    std::shared_ptr<ServerClient> client;
    std::shared_ptr<WsSupervisor> ws;
    std::shared_ptr<PrinterBackendRegistry> registry;
    // Told the text elements of a reply's "suggested_roles" when it names any.
    std::function<void(const std::vector<QString> &)> suggestedRolesChanged;
};

class HeartbeatService : public std::enable_shared_from_this<HeartbeatService> {
public:
    static std::shared_ptr<HeartbeatService> create(HeartbeatSources sources, common::Notifier *wakeup,
                                                    common::CancellationToken shutdown,
                                                    CloudLinkSettings settings = {});

    HeartbeatPayload buildPayload() const;
    // One heartbeat; false when it did not reach the cloud (logged).
    QCoro::Task<bool> sendOnce();
    QCoro::Task<void> run();
    ~HeartbeatService();

private:
    HeartbeatService() = default;
    HeartbeatSources m_sources;
    common::Notifier *m_wakeup = nullptr;
    common::Notifier m_ownWakeup;
    // Unpaired the loop sleeps on this one: an auth event (a pairing) or the
    // shutdown ends that sleep, never a timer.
    common::Notifier m_authWake;
    QMetaObject::Connection m_authConnection;
    common::CancellationToken m_shutdown;
    CloudLinkSettings m_settings;
};

} // namespace qiro::agent
