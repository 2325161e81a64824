#pragma once

// The printers feature's one data access point: where a branch's agents,
// printers and routing rules come from (local database, preference caches,
// cloud), what is written back, and the branch's local agent address and key.
// The key lives in secure storage only. While a vendor is signed in, agents
// and printers come from its printer registry. The printing runtime reads
// through the same object, so pages and runtime share one cache.

#include "common/async/shared_task.h"
#include "features/printers/data/print_agent_api.h"
#include "features/printers/data/print_agent_source.h"
#include "features/printers/data/print_hub_link.h"
#include "features/printers/data/print_models.h"
#include "features/printers/data/printer_registry.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace qiro::common {
class Clock;
}

namespace qiro::app {
class AppDatabase;
class AppError;
class PreferencesStorage;
class SecureStorage;
class SharedPreferences;
class SyncEngine;
} // namespace qiro::app

namespace qiro::app::printers {

// A cloud answer that the agent is already gone, which a removal counts as done.
bool isPrintAgentNotFound(const AppError &error);

using PrintAgentDevices = std::vector<PrintAgentDeviceModel>;
using PrintAgentPrinters = std::vector<PrintAgentPrinterModel>;
using PrintRules = std::vector<PrintRoutingRuleModel>;

namespace printkeys {
inline const QString localKeyPrefix = QStringLiteral("print_agent_local_key_");
inline const QString lanIpPrefix = QStringLiteral("print_agent_lan_ip_");
inline const QString pendingRulePrefix = QStringLiteral("print_agent_pending_rule_init_");
// The names of the keys held in secure storage (names only, no secrets):
// secure storage cannot list its entries.
inline const QString localKeyIndex = QStringLiteral("printer_agent_key_names");
} // namespace printkeys

class PrintAgentRepository : public QObject, public PrintAgentSource {
    Q_OBJECT
public:
    struct Deps {
        PrintAgentApi &api;
        AppDatabase *database = nullptr;
        SharedPreferences &prefs;
        PreferencesStorage *storage = nullptr;
        SecureStorage &secure;
        // Milliseconds since the epoch; the agent cache ages by it.
        std::function<qint64()> nowMs;
        // The signed-in vendor: while there is one, the registry decides which agents may be used.
        std::function<std::optional<QString>()> registryVendor;
        common::Clock *clock = nullptr;
    };

    explicit PrintAgentRepository(Deps deps, QObject *parent = nullptr);
    ~PrintAgentRepository() override;

    PrintAgentApi &api() { return api_; }
    // A worker station's hub: printers and rules go through it while it is connected.
    void setHubLink(PrintHubLink *link) { hub_ = link; }
    // This station's own hub: while it serves, rule changes its workers made
    // wait in the station's sync queue until that queue is pushed.
    struct HubSync {
        std::function<bool()> serving;
        SyncEngine *engine = nullptr;
    };
    void setHubSync(HubSync sync) { hubSync_ = std::move(sync); }
    bool isCleared() const { return cleared_; }
    // Completes when the start-up work (key load, cache move) is done.
    QCoro::Task<void> ready();

    // ---- local agent address (plain preferences) ----
    void setLocalAgentIp(const QString &address, const QString &branchId, bool updateDefault);
    void setLocalAgentIp(QString address, QString branchId) override;
    std::optional<QString> getLocalAgentIp(QString branchId) override;
    void clearLocalAgentIp(QString branchId) override;

    // ---- local agent key (secure storage) ----
    void setLocalAgentKey(const QString &key, const QString &branchId, bool updateDefault = false,
                          const QString &vendorId = {});
    std::optional<QString> getLocalAgentKey(const QString &branchId, const QString &vendorId = {},
                                            bool fallbackToDefault = true);
    QCoro::Task<std::optional<QString>> getLocalAgentKey(QString branchId, std::optional<QString> vendorId,
                                                         bool fallbackToDefault = true) override;
    void clearLocalAgentKey(const QString &vendorId, const QString &branchId, bool clearDefault = false);
    // Moves the default key that older releases kept without a vendor to the
    // vendor's default entry; false when there was none. Readers find the key
    // under the vendor's name as soon as this returns.
    bool migrateLegacyDefaultKeyToVendor(const QString &vendorId);
    void syncDevicesCredentials(const PrintAgentDevices &agents);
    void reconcileLocalAgentState(const QString &scope, const PrintAgentDevices &agents);

    // ---- agents ----
    QCoro::Task<PrintAgentDevices> listDevices(std::optional<QString> branchId = std::nullopt,
                                               bool forceRefresh = false);
    QCoro::Task<PrintAgentDevices> listDevices(QString branchId, bool forceRefresh = false) override;
    // The last agent list of the branch, however old (the registry's while a vendor is signed in).
    std::optional<PrintAgentDevices> getCachedDevices(QString branchId) override;
    PrintAgentDevices lastKnownDevices(QString branchId) override;
    void clearDeviceCache(const QString &branchId = {});
    QCoro::Task<void> deleteDevice(QString deviceId, QString branchId);
    // Confirms the code an agent shows; the branch then waits for its first rules.
    QCoro::Task<PrintAgentDeviceModel> pairDevice(QString branchId, std::optional<QString> deviceName,
                                                  QString pairingCode);

    // ---- printers ----
    QCoro::Task<PrintAgentPrinters> fetchPrinters(QString branchId, bool forceRefresh = false) override;
    void clearPrinterCache(const QString &branchId);

    // ---- rules ----
    QCoro::Task<PrintRules> fetchPrintRules(std::optional<QString> branchId, bool forceRefresh = false);
    QCoro::Task<PrintRules> fetchPrintRules(QString branchId) override;
    QCoro::Task<PrintRules> reconcileBranchPrintRules(QString branchId);
    QCoro::Task<PrintRules> reconcileBranchPrintConfiguration(QString branchId);
    QCoro::Task<PrintRoutingRuleModel> createPrintRule(Json payload);
    QCoro::Task<PrintRoutingRuleModel> updatePrintRule(QString ruleId, Json payload);
    QCoro::Task<void> deletePrintRule(QString ruleId, QString branchId);
    // Replaces the branch's rules by a preset's. The new rules are created
    // first; the old ones are removed only after all of them exist, and a
    // failed creation removes what it created, so the branch never ends up
    // without its rules.
    QCoro::Task<PrintRules> applyPrintPreset(Json payload);
    QCoro::Task<Json> triggerCloudPrint(QString orderId, std::optional<QString> attemptId,
                                        std::optional<QStringList> eligiblePrinterIds, bool force) override;
    // On the hub, pushes the station's waiting changes first, so the cloud routes a print by the rules
    // its workers set; elsewhere nothing.
    QCoro::Task<void> flushPendingPrintRuleSync() override;
    void clearPrintRulesCache(const QString &branchId);

    // ---- post-pair prompt flags ----
    void markPendingPostPairRulePrompt(const QString &branchId, const QString &vendorId);
    bool hasPendingPostPairRulePrompt(const QString &branchId, const QString &vendorId) const;
    bool consumePendingPostPairRulePrompt(const QString &branchId, const QString &vendorId);
    void clearPendingPostPairRulePrompt(const QString &branchId, const QString &vendorId);

    // ---- printer registry ----
    std::optional<QString> registryVendor() const override;
    PrinterRegistry *registry() override { return registry_.get(); }
    // Refreshes the branch's registry and writes its printers to the local stores.
    QCoro::Task<void> refreshRegistry(QString vendorId, QString branchId, bool force = true);
    void projectRegistry(const QString &vendorId, const QString &branchId);
    QCoro::Task<void> retryPendingRemovals(QString vendorId, QString branchId);
    // A branch the vendor no longer has: its registry reset, its printer and
    // rule caches and its saved agent address dropped (the default address
    // too when no other branch shares it).
    void invalidateUnavailableBranch(const QString &vendorId, const QString &branchId);

    // Sign-out and local reset: nothing is stored afterwards.
    QCoro::Task<void> clearAccountData();
    // The same, after which the repository serves the next account.
    QCoro::Task<void> resetAccount();

    int branchGeneration(const QString &branchId) const;

signals:
    // A rule of the branch was created, changed or removed here.
    void rulesChanged(const QString &branchId);
    // The agent list of a branch may have changed (pairing, removal).
    void devicesChanged(const QString &branchId);
    // An agent was removed here: the hub's copy of its printers goes too.
    void deviceRemoved(const QString &deviceId);
    // The branch's printers were replaced here (the registry's or the
    // cloud's list, or none once cleared): the running hub takes the same.
    void printersStored(const QString &branchId, const PrintAgentPrinters &printers);
    // Printers or rules answered from this station's own stores: a running
    // hub that holds none of the branch's is filled from them.
    void printersRead(const QString &branchId, const PrintAgentPrinters &printers);
    void rulesRead(const QString &branchId, const PrintRules &rules);
    // The registry of confirmed agents and printers saved a change (a refresh, a pairing, a removal).
    void inventoryChanged();
    void keyWritesIdle();
    void startUpFinished();

private:
    struct CachedAgents {
        PrintAgentDevices agents;
        qint64 fetchedAtMs = 0;
    };

    std::unique_ptr<PrinterRegistry> makeRegistry();
    QCoro::Task<void> startUp();
    QCoro::Task<void> loadLocalKeys();
    void migrateLegacyPreferencesCacheToSql();
    std::optional<PrintAgentDevices> freshCachedDevices(const QString &branchId) const;
    QCoro::Task<PrintAgentDevices> vendorWideDevices(QString vendorId);
    QCoro::Task<PrintAgentDevices> fetchDevicesFromCloud(std::optional<QString> branchId, QString cacheKey);
    void storeKey(const QString &name, const QString &value);
    void removeKey(const QString &name);
    void rememberKeyName(const QString &name, bool present);
    QCoro::Task<void> waitForKeyWrites();
    void bumpGeneration(const QString &branchId);
    Json enrichRulePayload(const Json &payload);
    void storeRuleLocally(const PrintRoutingRuleModel &rule, const QString &branchId);
    void removeRuleLocally(const QString &ruleId, const QString &branchId);
    PrintRules rulesFromDatabase(const QString &branchId);
    std::optional<PrintRules> rulesFromCache(const QString &branchId, bool acceptEmpty);
    PrintAgentPrinters printersFromDatabase(const QString &branchId);
    std::optional<PrintAgentPrinters> printersFromCache(const QString &branchId, bool acceptEmpty);
    void writePrinters(const QString &branchId, const PrintAgentPrinters &printers);
    void writeRules(const QString &branchId, const PrintRules &rules);
    PrintRules overlayOfflineChanges(PrintRules rules, const QString &branchId);
    qint64 nowMs() const;

    bool workerOfHub() const { return hub_ && hub_->connected(); }

    PrintAgentApi &api_;
    PrintHubLink *hub_ = nullptr;
    HubSync hubSync_;
    AppDatabase *db_;
    SharedPreferences &prefs_;
    PreferencesStorage *storage_;
    SecureStorage &secure_;
    std::function<qint64()> nowMs_;
    std::function<std::optional<QString>()> registryVendor_;
    common::Clock *clock_ = nullptr;
    std::unique_ptr<PrinterRegistry> registry_;
    std::vector<std::unique_ptr<PrinterRegistry>> retiredRegistries_;

    bool cleared_ = false;
    bool startedUp_ = false;
    int pendingKeyWrites_ = 0;
    std::map<QString, int> generations_;
    std::map<QString, CachedAgents> agentCache_;
    std::map<QString, std::unique_ptr<common::SharedTask<PrintAgentDevices>>> agentFetches_;
    std::map<QString, QString> localKeys_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app::printers
