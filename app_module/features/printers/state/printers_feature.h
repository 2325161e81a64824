#pragma once

// The printer screens' shared state: permissions, the branch the rules
// section shows, the agent list of the selected branch, each branch's rules
// and printers, and the changes the screens make through the repository.

#include "core/state/async_state.h"
#include "core/state/state_base.h"
#include "features/lan/models/lan_records.h"
#include "features/printers/data/print_agent_api.h"
#include "features/printers/data/print_agent_repository.h"
#include "features/printers/domain/print_preset.h"
#include "features/printers/runtime/printer_registry_lifecycle.h"
#include "features/printers/state/local_agent_state.h"

#include <QPointer>
#include <QSet>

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
class ApiClient;
class AppDatabase;
class BranchesLookup;
class CacheInvalidationRegistry;
class InteractionTracker;
class PreferencesStorage;
class SecureStorage;
class SharedPreferences;
class ToastService;
class UndoDeleteManager;
class VendorContextController;
} // namespace qiro::app

namespace qiro::app::printers {

QString printPresetName(PrintPresetType type);

class PrintersFeature : public StateBase {
    Q_OBJECT
public:
    struct Deps {
        ApiClient &client;
        AppDatabase *database = nullptr;
        SharedPreferences &prefs;
        PreferencesStorage *storage = nullptr;
        SecureStorage &secure;
        VendorContextController &vendorContext;
        BranchesLookup *branches = nullptr;
        UndoDeleteManager *undo = nullptr;
        // The signed-in vendor, whose printer registry the repository reads.
        std::function<std::optional<QString>()> signedInVendor;
        common::Clock *clock = nullptr;
        // The app's cache hub (the printers of a branch) and the usage tracker.
        CacheInvalidationRegistry *invalidation = nullptr;
        InteractionTracker *tracker = nullptr;
        // Where the removal's own failures (its hide or its undo) are told.
        ToastService *toasts = nullptr;
    };

    explicit PrintersFeature(Deps deps, QObject *parent = nullptr);
    ~PrintersFeature() override;

    PrintAgentApi &api() { return *api_; }
    PrintAgentRepository &repository() { return *repository_; }
    // The saved local agent address and key of the branch the rules section shows.
    LocalAgentIpNotifier &localAgentIp() { return *localIp_; }
    LocalAgentKeyNotifier &localAgentKey() { return *localKey_; }

    // ---- permissions ----
    bool canManagePrinters() const;
    bool canManagePrintAgents() const;

    // ---- branches ----
    // The selected branch of the vendor context ("" for every branch).
    QString branchFilter() const;
    QString vendorId() const;
    // The branch whose rules the rules section shows.
    std::optional<QString> rulesSelectedBranchId() const;
    void setRulesBranchOverride(std::optional<QString> branchId);
    struct BranchChoice {
        QString id;
        QString name;
    };
    // The branches the user may pick (only the fixed one for a user fixed to a
    // branch); none while the branch list has not loaded.
    std::optional<std::vector<BranchChoice>> branchChoices() const;
    bool isBranchBound() const;
    // The vendor's branches asked of the cloud again through the branch
    // recovery (for a pairing the cloud refused for `rejected`), waited for 7 s
    // at most; none when that failed, timed out or the account changed.
    QCoro::Task<std::optional<std::vector<BranchChoice>>> recheckBranches(std::optional<QString> rejected = {});
    static constexpr std::chrono::milliseconds kBranchCheckLimit{7000};
    // A list of `branchId` failed because the cloud no longer knows the branch:
    // the branch recovery asks for the vendor's branches and clears what this
    // device still keeps of a branch that is gone. Failures are only logged.
    QCoro::Task<void> checkUnavailableBranch(QString branchId);
    // The account the printer state belongs to (user, vendor, fixed branch, generation).
    PrinterRecoveryScope accountScope() const;
    void setBranchRecovery(PrinterBranchRecovery *recovery) { recovery_ = recovery; }
    // The printer caches of a branch ("" for all) and the lists that show them.
    void invalidatePrintersOf(const QString &branchId);
    // The branch list could not be loaded and nothing is known of it.
    bool branchChoicesFailed() const;
    bool branchChoicesLoading() const;
    void reloadBranchChoices();
    // Every branch of the vendor's branch list (a fixed user's too, for the
    // rules section's disabled choice); none while the list holds none.
    std::optional<std::vector<BranchChoice>> rulesBranches() const;
    // The branch list's failure while it holds no list; null otherwise.
    std::exception_ptr branchesError() const;

    // The rules whose local changes are not yet synced (the card marks them);
    // none while the local queue could not be read.
    const std::optional<QSet<QString>> &pendingRuleIds() const { return pendingRuleIds_; }

    // ---- lists ----
    // The agents of the selected branch; follows the branch filter.
    AsyncState<PrintAgentDevices> &agentsList();
    QCoro::Task<void> refreshAgents();
    AsyncState<PrintRules> &branchRules(const QString &branchId);
    // Reloads the branch's whole print configuration from the cloud.
    QCoro::Task<void> refreshBranchRules(QString branchId);
    AsyncState<PrintAgentPrinters> &branchPrinters(const QString &branchId);
    // Asks the cloud for the branch's printers again, past every cache, and
    // reloads the branch's printer list.
    QCoro::Task<void> refreshBranchPrinters(QString branchId);
    // Records a rule created or changed ("create", "update") for usage figures.
    void trackRuleAction(const QString &action, const QString &ruleId, const QString &branchId,
                         const QString &printerId);

    // ---- changes ----
    QCoro::Task<PrintAgentDeviceModel> pairDevice(QString branchId, std::optional<QString> deviceName, QString code);
    QCoro::Task<PrintRoutingRuleModel> createRule(Json payload);
    // Optimistic: the lists holding the rule show the patch's routing fields
    // at once and go back if the change is refused.
    QCoro::Task<PrintRoutingRuleModel> updateRule(QString ruleId, Json patch, bool optimistic = false);
    QCoro::Task<PrintRules> applyPreset(Json payload);
    // The item leaves the list at once; the delete reaches the cloud after the undo window.
    // A rule that names no branch belongs to `sectionBranch`, the branch whose list shows it.
    void deleteRuleWithUndo(QWidget *context, const PrintRoutingRuleModel &rule, const QString &displayName,
                            const QString &sectionBranch = QString());
    void deleteDeviceWithUndo(QWidget *context, const PrintAgentDeviceModel &device);
    // An existing rule of the branch that routes like `candidate`, if any.
    std::optional<PrintRoutingRuleModel> conflictingRule(const PrintRoutingRuleModel &candidate) const;

    // Account reset: the repository forgets everything it stored and serves the next account.
    // Fails when a saved key or registry record could not be removed.
    QCoro::Task<void> resetAccount();

    InteractionTracker *tracker() const { return deps_.tracker; }
    // Looks for print agents on the LAN (the direct-print sheet's list); empty: no scanning.
    using LanAgentScan = std::function<QCoro::Task<std::vector<lan::LanDeviceInfo>>()>;
    void setLanAgentScan(LanAgentScan scan) { lanAgentScan_ = std::move(scan); }
    const LanAgentScan &lanAgentScan() const { return lanAgentScan_; }

signals:
    void repositoryReplaced();
    // A branch's rule list changed ("" : the list of every branch).
    void branchRulesChanged(const QString &branchId);

private:
    static constexpr const char *kInvalidatedProviders[] = {"printAgentsListProvider", "branchPrintRulesProvider",
                                                            "branchPrintersLookupProvider"};
    void registerWithInvalidation();
    void createRepository();
    void invalidateBranch(const QString &branchId);
    void readPendingRules();
    template <class T>
    T withoutPending(T items, const char *entityType) const;
    static QString hiddenKey(const char *entityType, const QString &id);

    Deps deps_;
    PrinterBranchRecovery *recovery_ = nullptr;
    LanAgentScan lanAgentScan_;
    std::unique_ptr<PrintAgentApi> api_;
    std::unique_ptr<PrintAgentRepository> repository_;
    std::unique_ptr<LocalAgentIpNotifier> localIp_;
    std::unique_ptr<LocalAgentKeyNotifier> localKey_;
    std::optional<QString> rulesOverride_;
    QString overrideVendor_;
    std::unique_ptr<AsyncState<PrintAgentDevices>> agents_;
    QString agentsBranch_;
    bool forceAgents_ = false;
    std::map<QString, std::unique_ptr<AsyncState<PrintRules>>> rules_;
    std::map<QString, std::unique_ptr<AsyncState<PrintAgentPrinters>>> printers_;
    // Items a delete with undo took out: kept out of every reload until its
    // commit went through or it was restored.
    QSet<QString> hidden_;
    std::optional<QSet<QString>> pendingRuleIds_;
};

} // namespace qiro::app::printers
