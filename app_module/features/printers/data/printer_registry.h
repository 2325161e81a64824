#pragma once

// Per vendor and branch: the agents and printers the cloud confirmed, and the
// agents the user removed, is removing or may still restore. Kept in the
// preferences; each agent's local pairing key only in secure storage.

#include "common/async/notifier.h"
#include "common/async/shared_task.h"
#include "features/printers/data/print_models.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace qiro::common {
class Clock;
}

namespace qiro::app {
class SharedPreferences;
class SecureStorage;
} // namespace qiro::app

namespace qiro::app::printers {

// What the registry asks of the cloud (the print-agent API).
struct PrinterRegistryCloud {
    std::function<QCoro::Task<std::vector<PrintAgentDeviceModel>>(QString branchId)> listDevices;
    std::function<QCoro::Task<std::vector<PrintAgentPrinterModel>>(QString branchId)> fetchPrinters;
    std::function<QCoro::Task<void>(QString deviceId)> deleteDevice;
    QString diagnosticOrigin;
};

// Both parallel loads of a refresh ended and at least one failed.
class RegistryRefreshError : public std::runtime_error {
public:
    RegistryRefreshError(std::exception_ptr agents, std::exception_ptr printers);
    std::exception_ptr agentError;
    std::exception_ptr printerError;
};

class PrinterRegistry : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kKeyPrefix = "printer_registry_v1/";
    static constexpr qint64 kRefreshSpacingMs = 20000;
    // Each cloud load of a refresh waits this long at most: routing must not stall on a slow cloud.
    static constexpr std::chrono::milliseconds kLoadTimeout{4000};

    PrinterRegistry(PrinterRegistryCloud cloud, SharedPreferences &preferences, SecureStorage &secureStorage,
                    common::Clock *clock = nullptr, QObject *parent = nullptr);
    ~PrinterRegistry() override;

    static QString recordKey(const QString &vendorId, const QString &branchId);

    std::vector<PrintAgentDeviceModel> agents(const QString &vendorId, const QString &branchId);
    std::vector<PrintAgentPrinterModel> printers(const QString &vendorId, const QString &branchId);
    bool confirmed(const QString &vendorId, const QString &branchId);
    bool visible(const QString &vendorId, const QString &branchId, const QString &deviceId);
    QStringList pending(const QString &vendorId, const QString &branchId);
    QStringList savedBranches(const QString &vendorId) const;
    // Removals still waiting for the cloud: of one branch, or of every saved
    // branch of the vendor when the filter is empty or "all".
    int pendingCount(const QString &vendorId, const std::optional<QString> &branchFilter);
    std::vector<PrintAgentDeviceModel> vendorAgents(const QString &vendorId);
    bool permits(const QString &vendorId, const QString &branchId, const QString &deviceId, const QString &printerId);
    // Excluded state of a device: "undo", "pending", "revoked" or none.
    std::optional<QString> exclusion(const QString &vendorId, const QString &branchId, const QString &deviceId);

    QCoro::Task<std::optional<QString>> credential(QString vendorId, QString branchId, QString deviceId);
    QCoro::Task<bool> refresh(QString vendorId, QString branchId, bool force = false);
    QCoro::Task<void> pair(PrintAgentDeviceModel agent);
    void suppress(const QString &vendorId, const QString &branchId, const QString &deviceId);
    void undo(const QString &vendorId, const QString &branchId, const QString &deviceId);
    QCoro::Task<void> revoke(QString vendorId, QString branchId, QString deviceId);
    QCoro::Task<void> markRevoked(QString vendorId, QString branchId, QString deviceId);
    void invalidateBranch(const QString &vendorId, const QString &branchId);

    void dispose();
    bool isDisposed() const { return disposed_; }
    QCoro::Task<void> clearAccountData();

signals:
    void changes();

private:
    struct Inventory {
        std::map<QString, PrintAgentDeviceModel> agents;
        std::vector<QString> agentOrder;
        std::map<QString, QString> excluded;
        QSet<QString> removing;
        std::vector<PrintAgentPrinterModel> printers;
        bool confirmed = false;
        quint64 generation = 0;
        std::optional<QDateTime> refreshedAt;
        std::shared_ptr<common::SharedTask<bool>> inFlight;
        std::vector<QString> secretKeys; // written this session, for the account reset
    };

    Inventory &load(const QString &vendorId, const QString &branchId);
    void save(const QString &vendorId, const QString &branchId);
    QCoro::Task<bool> fetch(QString vendorId, QString branchId, quint64 generation);
    // A key written to secure storage, counted while it runs so that the account
    // reset can wait for it rather than have it land after the reset.
    QCoro::Task<void> writeSecret(QString name, QString value);
    void putAgent(Inventory &inv, const PrintAgentDeviceModel &agent);
    void dropAgent(Inventory &inv, const QString &deviceId);

    PrinterRegistryCloud cloud_;
    SharedPreferences &preferences_;
    SecureStorage &secure_;
    common::Clock &clock_;
    std::map<std::pair<QString, QString>, Inventory> inventories_;
    bool disposed_ = false;
    QStringList writing_; // names of the secure writes still running
    common::Notifier writesSettled_;
};

} // namespace qiro::app::printers
