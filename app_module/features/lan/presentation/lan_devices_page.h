#pragma once

#include "shared/widgets/app_icons.h"

// The LAN devices page ("/settings/lan-devices"): on the hub station the
// hub's state, the address staff devices join and the devices connected to
// it; on a worker the connection to its hub, the hubs and print agents found
// on the network, and connection by address.

#include "features/lan/coordinator/lan_coordinator.h"
#include "features/lan/discovery/lan_discovery_service.h"
#include "features/lan/worker/hub_worker_client.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/widgets/app_status_chip.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace qiro::app {
class AppButton;
class AppTextController;
class AppTextField;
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

    LanDevicesPageDeps deps_;
    QVBoxLayout *layout_ = nullptr;
    std::vector<LanDeviceInfo> devices_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class DesktopHubDevicesCard : public QWidget {
    Q_OBJECT
public:
    DesktopHubDevicesCard(LanDevicesPageDeps deps, QWidget *parent = nullptr);
    void rebuild();

private:
    LanDevicesPageDeps deps_;
    QVBoxLayout *layout_ = nullptr;
};

// Connects to a hub given by address: it must answer as a hub of this vendor first.
class ManualHubConnectSheet : public QiroBottomSheet {
    Q_OBJECT
public:
    ManualHubConnectSheet(LanDiscoveryService &discovery, HubWorkerClient &worker, InteractionTracker *tracker,
                          QWidget *parent = nullptr);
    ~ManualHubConnectSheet() override;
    static QCoro::Task<void> show(QWidget *context, LanDiscoveryService &discovery, HubWorkerClient &worker,
                                  InteractionTracker *tracker);
    QCoro::Task<void> handleConnect();
    AppTextController &address() const { return *address_; }
    AppTextController &port() const { return *port_; }
    const std::optional<QString> &errorText() const { return error_; }

private:
    void render();

    LanDiscoveryService &discovery_;
    HubWorkerClient &worker_;
    InteractionTracker *tracker_;
    QWidget *body_;
    QWidget *footer_;
    AppTextController *address_;
    AppTextController *port_;
    AppTextField *addressField_;
    AppTextField *portField_;
    QWidget *errorBox_ = nullptr;
    AppButton *submit_;
    bool connecting_ = false;
    std::optional<QString> error_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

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

// The settings list's entry for the LAN devices page, in its management
// group, for a station whose settings page does not exist yet; the full
// settings page, once installed, takes "/settings" over.
class LanSettingsEntryPage : public QWidget {
    Q_OBJECT
public:
    explicit LanSettingsEntryPage(std::function<void(const QString &)> open, QWidget *parent = nullptr);
};

} // namespace qiro::app::lan
