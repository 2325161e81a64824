#pragma once

// The hub station's card of its state and the devices connected to it.

#include "features/lan/presentation/lan_devices_page.h"
#include <QWidget>

class QVBoxLayout;

namespace qiro::app::lan {

class DesktopHubDevicesCard : public QWidget {
    Q_OBJECT
public:
    DesktopHubDevicesCard(LanDevicesPageDeps deps, QWidget *parent = nullptr);
    void rebuild();

private:
    LanDevicesPageDeps deps_;
    QVBoxLayout *layout_ = nullptr;
};

} // namespace qiro::app::lan
