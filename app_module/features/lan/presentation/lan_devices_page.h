#pragma once

// The LAN devices page ("/settings/lan-devices"): on the hub station the
// hub's state, the address staff devices join and the devices connected to
// it; on a worker the connection to its hub, the hubs and print agents found
// on the network, and connection by address.

#include "core/theme/app_theme.h"
#include "shared/widgets/app_icons.h"

#include "features/lan/coordinator/lan_coordinator.h"
#include "features/lan/discovery/lan_discovery_service.h"
#include "features/lan/worker/hub_worker_client.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qiro::app {
class InteractionTracker;
struct AppPageHeaderServices;
} // namespace qiro::app

namespace qiro::app::lan {

class LanHubServer;

struct LanDevicesPageDeps {
    LanRole role = LanRole::hub;
    LanDiscoveryService &discovery;
    HubWorkerClient &worker;
    LanHubServer *hub = nullptr; // the hub station's server
    InteractionTracker *tracker = nullptr;
    // Makes an agent's address ("ip:port") the branch's local print agent;
    // false when it was not kept. Empty: the found agents offer no such button.
    std::function<bool(const QString &address)> setLocalPrintAgent;
    // The header's router and the shell's back step; none in previews.
    const AppPageHeaderServices *header = nullptr;
};

// "35ms عالی": up to 35 excellent, 90 good, 180 medium, then slow.
QString lanLatencyText(int ms);
// The latency chip's colour for the figure: green, teal, amber, red.
QColor lanLatencyColor(int ms, const ThemeData &theme);
// The found devices with the worker's connected hub merged in (first when
// discovery has not listed it), then one per endpoint.
std::vector<LanDeviceInfo> mergeWithActiveHub(const std::vector<LanDeviceInfo> &devices,
                                              const std::optional<LanDeviceInfo> &activeHub, bool connected,
                                              std::optional<int> latencyMs);
// The finder's order: the active hub first, hubs before print agents, then by name; one per endpoint.
std::vector<LanDeviceInfo> orderHubFinderDevices(const std::vector<LanDeviceInfo> &devices,
                                                 const std::optional<QString> &activeHubId);
// A typed port: Persian or Latin digits, group separators ignored; 9600 when empty or no number.
int parseLanPort(const QString &text);
// A connected worker's glyph by its platform, any letter case: a phone for
// "android" and "ios", a screen for "windows" and "macos", else the generic device.
AppIcon lanPlatformIcon(const QString &platform);
class LanDevicesPage : public QWidget {
    Q_OBJECT
public:
    explicit LanDevicesPage(LanDevicesPageDeps deps, QWidget *parent = nullptr);
    ~LanDevicesPage() override;
    // Pull-to-refresh: one scan, awaited.
    QCoro::Task<void> refresh();

protected:
    void showEvent(QShowEvent *event) override;

private:
    LanDevicesPageDeps deps_;
    bool shown_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app::lan
