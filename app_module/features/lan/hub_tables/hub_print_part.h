#pragma once

// The hub's copy of the branch's print routing rules and of the printers of
// its paired agents. Workers read them from here and change rules through
// here; each rule change is written to the database and the branch's
// preference cache, queued for the cloud as a "print_routing_rule" change
// and announced as "print_rules_updated". An agent's local pairing key never
// leaves memory: not to the database, not to the preferences, not to workers.

#include "features/lan/contract/hub_contract.h"
#include "features/lan/hub_tables/hub_part_support.h"
#include "features/printers/data/print_models.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace qiro::common {
class Clock;
}

namespace qiro::app {
class AppDatabase;
class PreferencesStorage;
class SyncEngine;
} // namespace qiro::app

namespace qiro::app::lan {

using printers::PrintAgentPrinterModel;
using printers::PrintRoutingRuleModel;

enum class HubRuleDeletion { deleted, notFound, failed };

class HubPrintPart : public HubPart {
public:
    // `sync` and `preferences` may be null. The routes are added here; the
    // part must outlive the server that calls them.
    HubPrintPart(HubRoutes &routes, HubEvents &events, std::function<HubScope()> scope, AppDatabase &database,
                 SyncEngine *sync, PreferencesStorage *preferences, common::Clock *clock = nullptr);

    QCoro::Task<> load() override;
    void clearAccountData() override;

    // Empty: the hub's branch; "all": every branch. A rule or printer without
    // a branch belongs to every branch.
    std::vector<PrintRoutingRuleModel> getPrintRules(const QString &branchId = {}) const;
    std::vector<PrintAgentPrinterModel> getPrinters(const QString &branchId = {}) const;

    // Rules always take the hub's vendor, venue and branch. An update needs
    // an id (HubRequestError 400 without one); one of another branch's rule
    // is 404, an unknown one is stored from the body alone; a body the rule
    // cannot be read from is 400.
    QCoro::Task<PrintRoutingRuleModel> addOrUpdatePrintRule(Json body, bool isCreate, HubCaller caller,
                                                            bool broadcast = true, bool syncImmediately = true);
    QCoro::Task<HubRuleDeletion> deletePrintRule(QString ruleId, HubCaller caller, bool broadcast = true,
                                                 bool syncImmediately = true);
    // Checks the preset first (400 for an unknown type), creates the new
    // rules, and only then removes the branch's old ones.
    QCoro::Task<std::vector<PrintRoutingRuleModel>> applyPrintPreset(Json body, HubCaller caller);
    // The cloud's rules of a branch; changes still waiting for the cloud win.
    QCoro::Task<void> replacePrintRulesForBranch(QString branchId, std::vector<PrintRoutingRuleModel> rules,
                                                 bool broadcast = true);
    void seedPrintRules(const std::vector<PrintRoutingRuleModel> &rules);

    QCoro::Task<void> replacePrintersForBranch(QString branchId, std::vector<PrintAgentPrinterModel> printers);
    void seedPrinters(const std::vector<PrintAgentPrinterModel> &printers);
    void removePrintersForDevice(const QString &deviceId);

    // A printer as it may be stored or sent: without the agent's pairing key.
    static Json printerJson(const PrintAgentPrinterModel &printer);

private:
    void addRoutes(HubRoutes &routes);
    HubScope scope() const { return scope_ ? scope_() : HubScope{}; }
    PrintRoutingRuleModel *ruleById(const QString &id);
    void storeRule(const PrintRoutingRuleModel &rule);
    void storePrinter(const PrintAgentPrinterModel &printer);
    std::optional<PrintRoutingRuleModel> findRuleOfBranch(const QString &ruleId, const QString &branchId);
    bool ruleOfAnotherBranch(const QString &ruleId, const QString &branchId);
    void persistPrintRules(const QString &branchId, bool persistDb);
    void persistPrinters(const QString &branchId);
    void writeRulesCache(const QString &branchId, const std::vector<PrintRoutingRuleModel> &rules);
    void writePrintersCache(const QString &branchId, const std::vector<PrintAgentPrinterModel> &printers);
    void announceRules(const QString &branchId, Json data);
    std::vector<Json> loadRulesJson(const QString &branchId) const;
    std::vector<Json> loadPrintersJson(const QString &branchId) const;

    HubEvents &events_;
    std::function<HubScope()> scope_;
    AppDatabase &database_;
    PreferencesStorage *preferences_;
    common::Clock *clock_;
    HubMutationQueue queue_;
    std::vector<PrintRoutingRuleModel> rules_; // in the order first stored
    std::vector<PrintAgentPrinterModel> printers_;
};

} // namespace qiro::app::lan
