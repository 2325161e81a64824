#pragma once

// The direct LAN print set-up: the branch's local agent address and key.

#include "features/lan/models/lan_records.h"
#include "features/printers/state/printers_feature.h"
#include "shared/components/qiro_bottom_sheet.h"

#include <QCoro/QCoroTask>
#include <QLabel>

#include <vector>

namespace qiro::app {
class AppButton;
class AppTextController;
class ThemedLabel;
} // namespace qiro::app

namespace qiro::app::printers {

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

} // namespace qiro::app::printers
