#pragma once

// A worker's card of its hub connection and of the hubs and print agents found on the network.

#include "features/lan/presentation/lan_devices_page.h"
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QVBoxLayout;
class QVariantAnimation;

namespace qiro::app::lan {

class WorkerHubFinderCard : public QWidget {
    Q_OBJECT
public:
    WorkerHubFinderCard(LanDevicesPageDeps deps, QWidget *parent = nullptr);
    ~WorkerHubFinderCard() override;
    void rebuild();
    QCoro::Task<void> triggerScan();
    void openManualConnect();

private:
    QWidget *connectionCard(QWidget *parent);
    QWidget *hubCard(const LanDeviceInfo &device, bool connected, QWidget *parent);
    QWidget *printerCard(const LanDeviceInfo &device, QWidget *parent);
    QWidget *emptyCard(QWidget *parent);
    void followScanning();

    LanDevicesPageDeps deps_;
    QVBoxLayout *layout_ = nullptr;
    std::vector<LanDeviceInfo> devices_;
    // Turns the refresh icon once a second while a scan runs.
    QVariantAnimation *scanTurn_ = nullptr;
    QPointer<class AppIconButton> scanButton_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app::lan
