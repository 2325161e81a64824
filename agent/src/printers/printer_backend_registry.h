#pragma once
// The agent's printer backends under their keys, the configured printers'
// look-ups, the printer probe of a stored configuration and the suggested
// role labels.

#include "db/db_pool.h"
#include "printers/escpos_tcp_backend.h"
#include "printers/ipp/ipp_client.h"
#include "printers/ipp/ipp_printer_backend.h"
#include "printers/printer_backend.h"
#include "printers/system/system_print_queue.h"
#include "printers/system/system_printer_backend.h"

#include <QCoro/QCoroTask>

#include <map>
#include <memory>
#include <shared_mutex>
#include <vector>

namespace qiro::agent {

struct PrinterBackendRegistryOptions {
    std::chrono::milliseconds tcpConnectTimeout{3000};
    std::chrono::milliseconds tcpWriteTimeout{5000};
    IppOptions ipp;
    // Null: the system's CUPS scheduler.
    std::shared_ptr<SystemPrintQueue> systemQueue;
    // Replaces the backend of the same key (tests wrap backends this way).
    std::vector<std::shared_ptr<PrinterBackend>> overrides;
};

class PrinterBackendRegistry {
public:
    static std::shared_ptr<PrinterBackendRegistry> create(DbPool pool, PrinterBackendRegistryOptions options = {});

    // "escpos_tcp", "system_queue" or "ipp" by the endpoint's type.
    static QString backendKey(const PrinterEndpoint &endpoint);
    std::shared_ptr<PrinterBackend> backend_for(const PrinterEndpoint &endpoint) const;

    QCoro::Task<PrinterProbeResult> probe_printer(QUuid id);

    std::optional<PrinterConfig> get_printer_config(const QUuid &id) const;
    std::optional<PrinterConfig> get_enabled_printer_config(const QUuid &id) const;
    std::vector<PrinterConfig> select_printer_configs() const;

    std::vector<QString> suggested_roles() const;
    void update_suggested_roles(const std::vector<QString> &labels);
    static std::vector<QString> default_role_labels();

    const DbPool &pool() const { return m_pool; }
    const std::shared_ptr<EscPosTcpBackend> &escPosBackend() const { return m_escpos; }
    const std::shared_ptr<SystemPrinterBackend> &systemBackend() const { return m_system; }
    const std::shared_ptr<IppPrinterBackend> &ippBackend() const { return m_ipp; }

private:
    PrinterBackendRegistry() = default;

    DbPool m_pool;
    std::shared_ptr<EscPosTcpBackend> m_escpos;
    std::shared_ptr<SystemPrinterBackend> m_system;
    std::shared_ptr<IppPrinterBackend> m_ipp;
    IppOptions m_ippOptions;
    mutable std::shared_mutex m_backendsLock;
    std::map<QString, std::shared_ptr<PrinterBackend>> m_backends;
    mutable std::shared_mutex m_rolesLock;
    std::vector<QString> m_roles;
};

} // namespace qiro::agent
