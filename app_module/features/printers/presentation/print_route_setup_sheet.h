#pragma once

// One-tap print routing presets for a branch, and for an order that cannot print yet.

#include "features/orders/data/orders_models.h"
#include "features/printers/data/print_models.h"
#include "features/printers/domain/print_readiness.h"
#include "features/printers/state/printers_feature.h"
#include "shared/components/qiro_bottom_sheet.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace qiro::app {
class AppButton;
} // namespace qiro::app

class QVBoxLayout;

namespace qiro::app::printers {

class OrderPrinting;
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
