#pragma once

// The form that adds or edits a branch's print routing rule.

#include "features/printers/data/print_models.h"
#include "features/printers/state/printers_feature.h"
#include "shared/components/qiro_bottom_sheet.h"

#include <QCoro/QCoroTask>
#include <QSet>

#include <optional>

namespace qiro::app {
class AppButton;
} // namespace qiro::app

namespace qiro::app::printers {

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

} // namespace qiro::app::printers
