#pragma once

// The printers page ("/printers"): the branch's print agents and, on a second
// tab, its print routing rules; and the sheets it opens.

#include "core/theme/app_theme.h"
#include "features/printers/data/print_models.h"
#include "features/printers/domain/local_print_agent.h"
#include "features/printers/presentation/printer_cards.h"
#include "features/printers/runtime/printer_registry_lifecycle.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QBoxLayout;
class QVBoxLayout;

namespace qiro::app {
class AppButton;
class AppSlidingTabBar;
class AppTextController;
class FabVisibilityNotifier;
class InteractionTracker;
class Router;
class SpeedDialOptionsNotifier;
class SpeedDialRegistrar;
} // namespace qiro::app

namespace qiro::app::printers {

class PrintersFeature;
class PrintOutcomeBook;

struct PrintersPageContext {
    PrintersFeature &feature;
    InteractionTracker *tracker = nullptr;
    std::function<Router *()> router;
    // This computer's own print agent; empty members: no such offer.
    LocalPrintAgent localAgent;
    // The problems the agents reported on their printers' jobs; may be null.
    PrintOutcomeBook *outcomes = nullptr;
    // The shell's action button; may be null (no speed dial).
    SpeedDialOptionsNotifier *speedDial = nullptr;
    // Sends a test ticket to an agent's printer; empty: no such button.
    TestPrintSender testPrint;
    // The shell's action button, hidden while a card's options are open; may be null.
    FabVisibilityNotifier *fab = nullptr;
};

enum class PrinterTab { agents, rules };

class PrintersPage : public QWidget {
    Q_OBJECT
public:
    explicit PrintersPage(PrintersPageContext ctx, QWidget *parent = nullptr);
    ~PrintersPage() override;

    PrinterTab tab() const { return tab_; }
    void selectTab(PrinterTab tab);
    QCoro::Task<void> refresh();
    QCoro::Task<void> openPairSheet();
    // This computer's own agent: its pairing code asked of it and confirmed in the pair sheet.
    QCoro::Task<void> pairLocalAgent();
    QCoro::Task<void> sendTestPrint(QString deviceId, AgentPrinterInfo printer);
    QCoro::Task<void> openNewRuleSheet();
    QCoro::Task<void> openRuleSheet(std::optional<PrintRoutingRuleModel> rule);
    QCoro::Task<void> openAgentDetails(QString deviceId);
    QCoro::Task<void> openSetupGuide();
    QCoro::Task<void> openRouteSetup();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    void renderAgents();
    void renderRules();
    void renderLocalAgent(bool noAgents);
    void watchRegistry();
    void watchRules();
    void syncSpeedDial();
    bool hasPendingRemoval() const;
    // A list that failed because its branch is gone runs the branch check once.
    void checkBranchOf(std::exception_ptr error, const QString &branchId);
    QCoro::Task<void> agentOptions(QString deviceId);
    QCoro::Task<void> ruleOptions(QString ruleId);
    QCoro::Task<void> confirmDeleteAgent(PrintAgentDeviceModel device);
    QCoro::Task<void> toggleRule(PrintRoutingRuleModel rule);
    QCoro::Task<void> confirmDeleteRule(PrintRoutingRuleModel rule);
    const PrintAgentDeviceModel *findDevice(const QString &id) const;
    const PrintRoutingRuleModel *findRule(const QString &id) const;

    PrintersPageContext ctx_;
    PrinterTab tab_ = PrinterTab::agents;
    AppSlidingTabBar *tabs_ = nullptr;
    SpeedDialRegistrar *dial_ = nullptr;
    QWidget *body_ = nullptr;
    QVBoxLayout *bodyLayout_ = nullptr;
    QMetaObject::Connection rulesConn_;
    QString watchedRulesBranch_;
    QSet<QString> togglingRules_;
    QSet<QString> testPrinting_;
    QMetaObject::Connection registryConn_;
    bool pairingLocal_ = false;
    bool renderQueued_ = false;
    bool wide_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // The account the page opened for; a branch check that ends for another changes nothing here.
    PrinterRecoveryScope scopeAtOpen_;
    // Branches whose unavailability this page already had checked (until they load again).
    QSet<QString> branchesChecked_;
};

} // namespace qiro::app::printers
