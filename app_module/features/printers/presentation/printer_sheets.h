#pragma once

// The sheets of the printers page: pairing an agent, an agent's details, the
// rule form, the setup guide, the direct LAN print set-up and the one-tap
// route presets.

#include "features/lan/models/lan_records.h"
#include "features/orders/data/orders_models.h"
#include "features/printers/data/print_models.h"
#include "features/printers/domain/print_readiness.h"
#include "features/printers/state/printers_feature.h"
#include "shared/components/qiro_bottom_sheet.h"

#include <QCoro/QCoroTask>
#include <QLabel>
#include <QPointer>
#include <QSet>

#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace qiro::app {
class AppButton;
class AppSelectableChip;
class AppSwitch;
class AppTextController;
class AppTextField;
class ThemedLabel;
} // namespace qiro::app

class QVBoxLayout;

namespace qiro::app::printers {

class OrderPrinting;
class PrintersFeature;

// Confirms the code a print agent shows, for a branch of the vendor.
class PairPrintAgentSheet : public QiroBottomSheet {
    Q_OBJECT
public:
    // `code`: a pairing code known already (this computer's agent told it).
    PairPrintAgentSheet(PrintersFeature &feature, const QString &code = {}, QWidget *parent = nullptr);
    ~PairPrintAgentSheet() override;
    static QCoro::Task<void> show(QWidget *context, PrintersFeature &feature, QString code = {});

    QCoro::Task<void> submit();
    QString selectedBranch() const;
    // A scanned text: the "code" query value of a link, else the text; upper case.
    static QString codeFromScan(const QString &scanned);

    QCoro::Task<void> openScanner();

private:
    void rebuild();
    std::optional<std::vector<PrintersFeature::BranchChoice>> currentChoices() const;
    QCoro::Task<bool> resolveBranch(QString rejected);

    PrintersFeature &feature_;
    QWidget *body_;
    QWidget *footer_;
    AppButton *scan_ = nullptr;
    std::optional<std::vector<PrintersFeature::BranchChoice>> freshChoices_;
    std::optional<QString> rejectedBranch_;
    bool resolving_ = false;
    AppTextController *code_;
    AppTextController *name_;
    AppTextField *codeField_ = nullptr;
    AppTextField *nameField_ = nullptr;
    AppButton *submit_ = nullptr;
    ThemedLabel *error_ = nullptr;
    std::optional<QString> selectedBranch_;
    std::optional<QString> errorText_;
    PrinterRecoveryScope scopeAtOpen_; // the account the sheet opened for
    bool submitting_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// An agent's state, its printers and network details; answers true when the
// user asked to disconnect it.
class PrintAgentDetailsSheet : public QiroBottomSheet {
    Q_OBJECT
public:
    PrintAgentDetailsSheet(PrintersFeature &feature, PrintAgentDeviceModel device, QWidget *parent = nullptr);
    // Answers true when the device was disconnected (the sheet asked first).
    static QCoro::Task<bool> show(QWidget *context, PrintersFeature &feature, PrintAgentDeviceModel device);

private:
    QCoro::Task<void> confirmDelete(QPointer<PrintersFeature> feature, PrintAgentDeviceModel device);
};

// Adds or edits one routing rule of a branch.
class PrintRuleFormSheet : public QiroBottomSheet {
    Q_OBJECT
public:
    PrintRuleFormSheet(PrintersFeature &feature, QString branchId, std::optional<PrintRoutingRuleModel> rule,
                       QWidget *parent = nullptr);
    ~PrintRuleFormSheet() override;
    static QCoro::Task<void> show(QWidget *context, PrintersFeature &feature, QString branchId,
                                  std::optional<PrintRoutingRuleModel> rule);

    // The form's values as a rule (id of the edited rule); sources as shown.
    PrintRoutingRuleModel candidate() const;
    bool isDirty() const;
    QCoro::Task<void> save();
    void choosePrinter(const QString &printerId);
    void chooseBranch(const QString &branchId);
    QString branchId() const { return branchId_; }
    bool isBranchLocked() const;
    // The order sources the save sends: each chosen one in the order of
    // choice, the online and the till choices with their twins; none when
    // nothing is chosen (the rule then covers every source).
    std::optional<QStringList> sourcesToSave() const;
    // A rule's stored sources as the form shows them.
    static QStringList shownSources(const QStringList &stored);
    // Asks first, then deletes with undo and closes.
    QCoro::Task<void> remove();
    QCoro::Task<void> refreshPrinters();

private:
    void rebuild();
    void updateSaveState();
    void takeFirstPrinterLater();

    PrintersFeature &feature_;
    QString branchId_;
    std::optional<PrintRoutingRuleModel> rule_;
    std::optional<QString> printerId_;
    QString templateKind_ = QStringLiteral("kitchen_ticket");
    QStringList fulfillment_;
    QStringList sources_;
    int copies_ = 1;
    bool active_ = true;
    bool printOnPaid_ = false;
    QString paidBehavior_ = QStringLiteral("both");
    // The start values the dirty test compares with.
    QString initialBranchId_;
    std::optional<QString> initialPrinterId_;
    QString initialTemplateKind_;
    QStringList initialFulfillment_;
    QStringList initialSources_;
    int initialCopies_ = 1;
    bool initialActive_ = true;
    bool initialPrintOnPaid_ = false;
    QString initialPaidBehavior_;
    QWidget *body_;
    QWidget *footer_;
    AppButton *save_ = nullptr;
    bool saving_ = false;
    bool refreshing_ = false;
    bool firstPrinterPending_ = false;
    QSet<QString> watchedBranches_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The four set-up steps; answers true when the user asked for the direct LAN set-up.
class PrintSetupGuideSheet {
public:
    static QiroBottomSheet *build();
    static QCoro::Task<bool> show(QWidget *context);
};

// The branch's local agent address and key, with a connection test.
class DirectPrintConfigSheet : public QiroBottomSheet {
    Q_OBJECT
public:
    DirectPrintConfigSheet(PrintersFeature &feature, QWidget *parent = nullptr);
    ~DirectPrintConfigSheet() override;
    static QCoro::Task<void> show(QWidget *context, PrintersFeature &feature);

    QCoro::Task<bool> testConnection();
    void saveAddress();
    // Looks for print agents on the LAN again and lists them.
    QCoro::Task<void> scan();
    // An agent's address as the field takes it; a port below 1 is the default 9500.
    static QString endpointOf(const lan::LanDeviceInfo &agent);

private:
    void renderDiscovered();

    PrintersFeature &feature_;
    QString branchId_;
    AppTextController *ip_;
    AppTextController *key_;
    QWidget *discovered_ = nullptr;
    std::vector<lan::LanDeviceInfo> agents_;
    ThemedLabel *result_ = nullptr;
    QWidget *resultBox_ = nullptr;
    QLabel *resultIcon_ = nullptr;
    AppButton *test_ = nullptr;
    bool testing_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The order a route setup sheet was opened for (an order that cannot print
// yet), and how to check and print it.
struct PrintRouteOrder {
    orders::Order order;
    OrderPrinting *printing = nullptr;
    // Forgets the branch's verified agent addresses before a re-check.
    std::function<void(const QString &branchId)> forgetEndpoints;
    // Opens the printers page.
    std::function<void()> openPrinters;
};

// One-tap routing presets for a branch: pick a layout and its printers. Opened
// for an order, it first checks why the order cannot print, then saves the
// preset and prints the order.
class PrintRouteSetupSheet : public QiroBottomSheet {
    Q_OBJECT
public:
    PrintRouteSetupSheet(PrintersFeature &feature, QString branchId, QWidget *parent = nullptr);
    PrintRouteSetupSheet(PrintersFeature &feature, QString branchId, PrintRouteOrder order, QWidget *parent = nullptr);
    ~PrintRouteSetupSheet() override;
    // Answers true when a preset was applied.
    static QCoro::Task<bool> show(QWidget *context, PrintersFeature &feature, QString branchId);
    static QCoro::Task<bool> show(QWidget *context, PrintersFeature &feature, QString branchId, PrintRouteOrder order);

    QCoro::Task<void> apply();
    // Reloads the branch's configuration and checks the order again.
    QCoro::Task<void> recheck();
    void choosePreset(const QString &preset);
    const std::optional<PrintReadinessEvaluation> &evaluation() const { return evaluation_; }

private:
    void setUpFooter();
    void rebuild();
    void rebuildForOrder();
    void addPresetsContent(QVBoxLayout *layout, const std::vector<PrintAgentPrinterModel> &printers);
    void initializePrinters(const std::vector<PrintAgentPrinterModel> &printers);
    void setTitle(const QString &title);
    QCoro::Task<void> evaluate();

    PrintersFeature &feature_;
    QString branchId_;
    std::optional<PrintRouteOrder> order_;
    std::optional<PrintReadinessEvaluation> evaluation_;
    std::optional<QString> evaluationError_;
    bool evaluating_ = false;
    bool refreshing_ = false;
    QString preset_ = QStringLiteral("allInOneShared");
    QString shownPreset_; // the preset highlighted by the last build
    bool presetPicked_ = false;
    bool printersInitialized_ = false;
    QString cashier_;
    QString kitchen_;
    QWidget *body_;
    QWidget *footer_;
    AppButton *apply_ = nullptr;
    AppButton *cancel_ = nullptr;
    AppButton *recheck_ = nullptr;
    int footerKind_ = -1;
    bool applying_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app::printers
