#pragma once

#include "features/auth/domain/lookup_items.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

namespace qiro::app {

class CachedApiClient;
class NetworkService;
class PreferencesStorage;

// What the lookups need of the LAN worker (this device connected to a hub
// in the store). Absent until the LAN feature provides one.
class LanWorkerLookupSource {
public:
    virtual ~LanWorkerLookupSource() = default;
    virtual bool isConnected() const = 0;
    // The hub's own branch and device name, when the hub reported them.
    virtual std::optional<QString> hubBranchId() const = 0;
    virtual QString hubDeviceName() const = 0;
    // The hub's tables of a branch, or nothing.
    virtual QCoro::Task<std::optional<Json>> fetchTables(QString branchId) = 0;
};

// The short pick-lists of the back office, cloud first, then the hub, then
// the copy kept in the preferences.
class LookupsRepository {
public:
    LookupsRepository(CachedApiClient &client, NetworkService &network, PreferencesStorage &prefs,
                      LanWorkerLookupSource *lanWorker = nullptr);

    QCoro::Task<std::vector<BranchLookupItem>> fetchBranches();
    QCoro::Task<std::vector<BranchLookupItem>> fetchBranchesFromServer();
    QCoro::Task<std::vector<TableLookupItem>> fetchTables(std::optional<QString> branchId = std::nullopt);
    QCoro::Task<std::vector<BranchMenuLookupItem>> fetchBranchMenus(QString branchId);
    // The same read for a screen that says when it failed: the failure is thrown.
    QCoro::Task<std::vector<BranchMenuLookupItem>> loadBranchMenus(QString branchId);
    QCoro::Task<std::vector<DeliveryZoneLookupItem>> fetchDeliveryZones(QString branchId);
    QCoro::Task<std::vector<ReceiptTemplateLookupItem>> fetchReceiptTemplates();
    // The same, but a list that could not be read (offline, a failed call) throws.
    QCoro::Task<std::vector<ReceiptTemplateLookupItem>> readReceiptTemplates();

    void setLanWorker(LanWorkerLookupSource *worker) { lanWorker_ = worker; }

private:
    std::optional<std::vector<BranchLookupItem>> keptBranches() const;

    CachedApiClient &client_;
    NetworkService &network_;
    PreferencesStorage &prefs_;
    LanWorkerLookupSource *lanWorker_;
};

} // namespace qiro::app
