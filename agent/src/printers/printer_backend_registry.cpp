/*
 * Builds the three backends once, files them under string keys and picks one by the type of a
 * printer's endpoint. Printer configurations are read from the database pool at each call and are
 * not cached here. Probing a stored printer bypasses the key map and uses the built-in backends or
 * their probe functions. Backends and role labels have separate locks, so updating labels does not
 * hold up a backend look-up.
 */
#include "printers/printer_backend_registry.h"

#include "db/printer_configs.h"
#include "printers/system/cups_print_queue.h"

#include <set>

namespace qiro::agent {

// Uses plain new because the constructor is private and std::make_shared could not reach it.
std::shared_ptr<PrinterBackendRegistry> PrinterBackendRegistry::create(DbPool pool,
                                                                       PrinterBackendRegistryOptions options) {
    std::shared_ptr<PrinterBackendRegistry> r(new PrinterBackendRegistry);
    r->m_pool = std::move(pool);
    r->m_ippOptions = options.ipp;
    r->m_escpos = std::make_shared<EscPosTcpBackend>(options.tcpConnectTimeout, options.tcpWriteTimeout);
    auto queues = options.systemQueue ? options.systemQueue : std::make_shared<CupsPrintQueue>();
    // The fonts are loaded with the first ticket, not at start-up.
    r->m_system = std::make_shared<SystemPrinterBackend>(nullptr, queues);
    r->m_ipp = std::make_shared<IppPrinterBackend>(nullptr, options.ipp);
    // These keys must match what backendKey returns, since backend_for looks them up with at(),
    // which throws on a missing key.
    r->m_backends[QStringLiteral("escpos_tcp")] = r->m_escpos;
    r->m_backends[QStringLiteral("system_queue")] = r->m_system;
    r->m_backends[QStringLiteral("ipp")] = r->m_ipp;
    // Overrides change only the map. The typed members keep the built-in backends, so
    // probe_printer and accessors such as ippBackend() do not see the replacement. Of two
    // overrides with one name, the later wins.
    for (const auto &b : options.overrides)
        r->m_backends[b->name()] = b;
    r->m_roles = default_role_labels();
    return r;
}

QString PrinterBackendRegistry::backendKey(const PrinterEndpoint &endpoint) {
    switch (endpoint.type) {
    case PrinterEndpoint::Type::EscPosTcp: return QStringLiteral("escpos_tcp");
    case PrinterEndpoint::Type::SystemQueue: return QStringLiteral("system_queue");
    // Leaves the switch for the final return, which also gives every path a value.
    case PrinterEndpoint::Type::Ipp: break;
    }
    return QStringLiteral("ipp");
}

std::shared_ptr<PrinterBackend> PrinterBackendRegistry::backend_for(const PrinterEndpoint &endpoint) const {
    std::shared_lock lock(m_backendsLock);
    // The shared pointer is copied under the lock, so the caller's backend stays alive after the
    // lock is released.
    return m_backends.at(backendKey(endpoint));
}

std::optional<PrinterConfig> PrinterBackendRegistry::get_printer_config(const QUuid &id) const {
    return getPrinterConfig(m_pool, id);
}

std::optional<PrinterConfig> PrinterBackendRegistry::get_enabled_printer_config(const QUuid &id) const {
    return getEnabledPrinterConfig(m_pool, id);
}

std::vector<PrinterConfig> PrinterBackendRegistry::select_printer_configs() const {
    return selectPrinterConfigs(m_pool);
}

// Throws only when the id has no configuration or a called function throws; an unreachable printer
// is reported in the result.
QCoro::Task<PrinterProbeResult> PrinterBackendRegistry::probe_printer(QUuid id) {
    const std::optional<PrinterConfig> config = get_printer_config(id);
    if (!config) throw AgentError::internal(QStringLiteral("Printer configuration not found"));
    PrinterProbeResult result;
    switch (config->endpoint.type) {
    case PrinterEndpoint::Type::EscPosTcp:
        result = co_await probeTcpPrinter(config->endpoint.host, config->endpoint.port, m_escpos->connectTimeout());
        break;
    case PrinterEndpoint::Type::SystemQueue: {
        const PrinterStatus status = co_await m_system->probe(*config);
        if (status == PrinterStatus::Online) {
            result.is_reachable = true;
            // A fixed figure, not a measurement: the queue probe returns a status without a time.
            result.latency_ms = 1;
        } else {
            result.error =
                QStringLiteral("System print queue '%1' unavailable or not found").arg(config->endpoint.queue_name);
        }
        break;
    }
    case PrinterEndpoint::Type::Ipp: {
        // Asks the client directly because IppPrinterBackend::probe would lose the latency and the
        // error text.
        const IppProbeResult ipp = co_await probe_ipp_uri(config->endpoint.uri, m_ippOptions);
        result.is_reachable = ipp.is_reachable;
        result.latency_ms = ipp.latency_ms;
        result.error = ipp.error;
        break;
    }
    }
    co_return result;
}

std::vector<QString> PrinterBackendRegistry::default_role_labels() {
    return {QStringLiteral("صندوق"), QStringLiteral("آشپزخانه"), QStringLiteral("بار"),  QStringLiteral("فاکتور"),
            QStringLiteral("مشتری"), QStringLiteral("پیک"),      QStringLiteral("سفارش")};
}

std::vector<QString> PrinterBackendRegistry::suggested_roles() const {
    std::shared_lock lock(m_rolesLock);
    return m_roles;
}

// Only adds labels, never removes any. New ones are trimmed and blank ones dropped, then exact
// duplicates fall together: " Bar " and "Bar" give one entry, "Bar" and "bar" two. The exclusive
// lock spans reading and replacing, so concurrent updates do not lose each other's labels.
void PrinterBackendRegistry::update_suggested_roles(const std::vector<QString> &labels) {
    std::unique_lock lock(m_rolesLock);
    // The set sorts by UTF-8 bytes, so after the first update the labels no longer stand in the
    // order of default_role_labels.
    std::set<QByteArray> merged;
    for (const QString &r : m_roles)
        merged.insert(r.toUtf8());
    for (const QString &l : labels) {
        const QString t = l.trimmed();
        if (!t.isEmpty()) merged.insert(t.toUtf8());
    }
    std::vector<QString> out;
    for (const QByteArray &b : merged)
        out.push_back(QString::fromUtf8(b));
    m_roles = std::move(out);
}

} // namespace qiro::agent
