// The station's LAN role through the app's composition root (QIRO_LAN_ROLE),
// and the LAN devices page: the hub station's devices card, the worker's hub
// finder, the manual connection, with screenshots in both themes.

#include "lan_hub_fixture.h"
#include "lan_worker_fixture.h"

#include "features/feature_kit/app_route_table.h"
#include "features/lan/coordinator/lan_services_module.h"
#include "features/lan/presentation/lan_devices_page.h"
#include "features/lan/presentation/lan_settings_entry_page.h"
#include "features/lan/presentation/manual_hub_connect_sheet.h"
#include "features/orders/data/orders_repository.h"
#include "features/orders/module/orders_module.h"
#include "features/orders/module/pending_orders_counter.h"
#include "features/printers/data/print_agent_repository.h"
#include "features/printers/module/printers_module.h"
#include "shared/components/app_text_field.h"
#include "shared/components/qiro_refresh_indicator.h"
#include "shared/components/scaffold/app_scrollable_page_scaffold.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_status_chip.h"
#include "tests/components/screenshot_util.h"

#include <QLabel>
#include <QLineEdit>
#include <QTcpServer>

using namespace qiro;
using namespace qiro::lantest;
using namespace qiro::app::lan;
using qiro::app::AppButton;
using qiro::app::AppIcon;
using qiro::app::AppStatusChip;
using qiro::app::AppStatusChipType;
using qiro::app::AppTextField;
using qiro::app::AppTheme;
using qiro::app::ThemeData;

namespace {

LanDeviceInfo found(const QString &id, const QString &name, const QString &ip, int port, LanDeviceRole role,
                    bool vendor = true, std::optional<int> latency = std::nullopt) {
    LanDeviceInfo d;
    d.deviceId = id;
    d.deviceName = name;
    d.ipAddress = ip;
    d.port = port;
    d.role = role;
    d.isSameVendor = vendor;
    d.isSameBranch = vendor;
    d.vendorId = vendor ? standin::kVendorId : standin::kOtherVendorId;
    d.latencyMs = latency;
    return d;
}

} // namespace

class LanDevicesTest : public QObject {
    Q_OBJECT

private slots:
    // The hub station: the hub runs with the session and is advertised under
    // this installation's id; its health route names it by its vendor.
    void hubStationAdvertisesItsHub() {
        qunsetenv("QIRO_LAN_ROLE");
        HubStation station(LanHubOptions::loopbackOnly());
        QVERIFY(station.waitRunning());
        LanServicesModule &lan = station.root->lanServices();
        QVERIFY(lan.role() == LanRole::hub);
        QVERIFY(QTest::qWaitFor([&] { return lan.coordinator().advertised().has_value(); }));
        const LanDeviceInfo &hub = *lan.coordinator().advertised();
        QCOMPARE(hub.deviceId, lan.deviceId());
        QVERIFY(hub.deviceName.endsWith(QLatin1String(" POS Hub")));
        QCOMPARE(hub.port, int(station.hub().port()));
        QCOMPARE(hub.vendorId, std::optional<QString>(standin::kVendorId));
        const HubReply health = hubRequest(station.hubUrl(), "GET", QStringLiteral("/api/lan/health"), {});
        QCOMPARE(health.json()["device_id"], Json("hub_" + standin::kVendorId.toStdString()));
        QCOMPARE(health.json()["role"], Json("hub"));
    }

    // QIRO_LAN_ROLE=worker: no hub here; discovery looks for one under this
    // installation's id (not the user's), and orders go to the hub first.
    void workerRoleRunsNoHub() {
        qputenv("QIRO_LAN_ROLE", "worker");
        HubStation station(LanHubOptions::loopbackOnly(), false);
        station.signIn(standin::kWaiterPhone, standin::kWaiterPassword);
        qunsetenv("QIRO_LAN_ROLE");
        LanServicesModule &lan = station.root->lanServices();
        QVERIFY(lan.role() == LanRole::worker);
        QVERIFY(QTest::qWaitFor([&] { return lan.coordinator().isStarted(); }));
        QVERIFY(!station.hub().isRunning());
        QCOMPARE(lan.discovery().scope().deviceId, lan.deviceId());
        QVERIFY(lan.deviceId() != standin::kWaiterUserId);
        QCOMPARE(lan.discovery().scope().vendorId, std::optional<QString>(standin::kVendorId));
        QCOMPARE(station.root->ordersRepository().routing().worker, &lan.worker());
        // The page reached through the route is the worker's hub finder.
        LanDevicesPageDeps deps{lan.role(), lan.discovery(), lan.worker(), nullptr, nullptr};
        LanDevicesPage page(deps);
        QVERIFY(page.findChild<QWidget *>(QStringLiteral("workerHubFinderCard")));
    }

    void helpers_data() {
        QTest::addColumn<int>("latency");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tone");
        QTest::newRow("35") << 35 << QStringLiteral("۳۵ms عالی") << QStringLiteral("active");
        QTest::newRow("36") << 36 << QStringLiteral("۳۶ms خوب") << QStringLiteral("teal");
        QTest::newRow("90") << 90 << QStringLiteral("۹۰ms خوب") << QStringLiteral("teal");
        QTest::newRow("180") << 180 << QStringLiteral("۱۸۰ms متوسط") << QStringLiteral("warning");
        QTest::newRow("181") << 181 << QStringLiteral("۱۸۱ms تاخیر") << QStringLiteral("danger");
    }
    void helpers() {
        QFETCH(int, latency);
        QFETCH(QString, tone);
        QTEST(lanLatencyText(latency), "text");
        // Each band takes its tone from the theme it is shown in.
        for (const ThemeData *t : {&AppTheme::light(), &AppTheme::dark()}) {
            const QColor want = tone == QLatin1String("active")    ? t->status.active
                                : tone == QLatin1String("teal")    ? t->hues.teal
                                : tone == QLatin1String("warning") ? t->status.warning
                                                                   : t->status.danger;
            QCOMPARE(lanLatencyColor(latency, *t), want);
        }
        QCOMPARE(parseLanPort(QStringLiteral("۸٬۰۸۰")), 8080);
        QCOMPARE(parseLanPort(QStringLiteral("8080")), 8080);
        QCOMPARE(parseLanPort(QString()), 9600);
        QCOMPARE(parseLanPort(QStringLiteral("port")), 9600);
        // The active hub first (merged in when discovery lacks it), hubs before agents, one per endpoint.
        const LanDeviceInfo active = found("hub-a", "هاب", "10.0.0.5", 9600, LanDeviceRole::hub);
        const std::vector<LanDeviceInfo> list{found("p", "Agent", "10.0.0.9", 9500, LanDeviceRole::printer),
                                              found("x", "B", "127.0.0.1", 9605, LanDeviceRole::hub),
                                              found("y", "A", "10.0.2.2", 9605, LanDeviceRole::hub)};
        const auto merged = mergeWithActiveHub(list, active, true, 12);
        QCOMPARE(merged.front().deviceId, QStringLiteral("hub-a"));
        QCOMPARE(merged.front().latencyMs, std::optional<int>(12));
        QCOMPARE(mergeWithActiveHub(list, active, false, 12).size(), std::size_t(2));
        const auto ordered = orderHubFinderDevices(merged, QStringLiteral("hub-a"));
        QCOMPARE(ordered.size(), std::size_t(3));
        QCOMPARE(ordered[0].deviceId, QStringLiteral("hub-a"));
        QVERIFY(ordered[2].role == LanDeviceRole::printer);
    }

    // The hub station's card lists a connected worker and a print agent;
    // the worker's finder shows its hub, another vendor's hub and an agent.
    void workerPlatformIcons_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<int>("icon");
        QTest::newRow("android, any case") << QStringLiteral("Android") << int(AppIcon::touchApp);
        QTest::newRow("ios") << QStringLiteral("ios") << int(AppIcon::touchApp);
        QTest::newRow("windows") << QStringLiteral("WINDOWS") << int(AppIcon::tv);
        QTest::newRow("macos") << QStringLiteral("macos") << int(AppIcon::tv);
        QTest::newRow("linux") << QStringLiteral("linux") << int(AppIcon::router);
        QTest::newRow("the hub's default") << QStringLiteral("mobile") << int(AppIcon::router);
    }
    void workerPlatformIcons() {
        QFETCH(QString, platform);
        QFETCH(int, icon);
        QCOMPARE(int(lanPlatformIcon(platform)), icon);
    }

    void pagesInBothThemes() {
        HubStation station(LanHubOptions::loopbackOnly());
        QVERIFY(station.waitRunning());
        const QString token = station.token(standin::kWaiterPhone, standin::kWaiterPassword);
        WorkerTablet tablet(standin::kVendorId, standin::kBranchCenterId, token, QStringLiteral("tablet-a"));
        tablet.cloudBase = station.cloud->baseUrl().toString();
        QVERIFY(tablet.connectTo(station.hub().port()));
        QVERIFY(QTest::qWaitFor([&] { return station.hub().sockets().connectedCount() == 1; }));
        LanServicesModule &lan = station.root->lanServices();
        LanDeviceInfo agent = found("agent-1", "Qiro Print Service", "10.77.0.9", 9500, LanDeviceRole::printer);
        agent.version = QStringLiteral("1.4.۲"); // digits as an agent may send them
        agent.latencyMs = 8;
        lan.discovery().record(agent);
        tablet.discovery->record(
            found("agent-1", "Qiro Print Service", "10.77.0.9", 9500, LanDeviceRole::printer, true, 8));
        tablet.discovery->record(found("hub-other", "Other POS Hub", "10.77.0.20", 9600, LanDeviceRole::hub, false));
        for (bool dark : {false, true}) {
            LanDevicesPageDeps hubDeps{LanRole::hub, lan.discovery(), lan.worker(), &station.hub(), nullptr};
            auto *hubPage = new LanDevicesPage(hubDeps);
            QVERIFY(hubPage->findChild<QWidget *>(QStringLiteral("lanWorkerCard")));
            QVERIFY(hubPage->findChild<QWidget *>(QStringLiteral("lanPrinterCard")));
            // The print service's row: its address and version, latency and the sync chip.
            QCOMPARE(hubPage->findChild<QLabel *>(QStringLiteral("lanPrinterAddress"))->text(),
                     QStringLiteral("IP: 10.77.0.9:9500 • v1.4.2"));
            QCOMPARE(hubPage->findChild<QLabel *>(QStringLiteral("lanPrinterLatency"))->text(), QStringLiteral("۸ms"));
            QVERIFY(hubPage->findChild<QWidget *>(QStringLiteral("lanPrinterSynced")));
            const auto *chip = hubPage->findChild<AppStatusChip *>(QStringLiteral("lanHubTotalChip"));
            QVERIFY(chip);
            QVERIFY(
                QFile::exists(shootComponent(QStringLiteral("lan_devices_hub"), dark, 600, galleryOf(hubPage), 900)));

            LanDevicesPageDeps workerDeps{LanRole::worker, *tablet.discovery, *tablet.client, nullptr, nullptr};
            auto *finder = new LanDevicesPage(workerDeps);
            const auto *title = finder->findChild<QLabel *>(QStringLiteral("lanConnectionTitle"));
            QVERIFY(title && title->text().startsWith(QStringLiteral("متصل به ")));
            // The hub in use, not found by a scan, is listed beside the one discovery found.
            QCOMPARE(finder->findChildren<QWidget *>(QStringLiteral("lanHubCard")).size(), 2);
            QVERIFY(
                QFile::exists(shootComponent(QStringLiteral("lan_devices_worker"), dark, 600, galleryOf(finder), 900)));
        }
        // Dropping the worker from the card closes its socket.
        tablet.client->disconnect(true);
        QVERIFY(QTest::qWaitFor([&] { return station.hub().sockets().connectedCount() == 0; }));
        WorkerTablet lonely(standin::kVendorId, standin::kBranchCenterId, token, QStringLiteral("tablet-z"));
        LanDevicesPageDeps emptyDeps{LanRole::worker, *lonely.discovery, *lonely.client, nullptr, nullptr};
        for (bool dark : {false, true}) {
            auto *empty = new LanDevicesPage(emptyDeps);
            QVERIFY(empty->findChild<QWidget *>(QStringLiteral("lanEmptyTitle")));
            QVERIFY(empty->findChild<QWidget *>(QStringLiteral("lanEmptyRouterIcon")));
            QVERIFY(QFile::exists(
                shootComponent(QStringLiteral("lan_devices_worker_empty"), dark, 600, galleryOf(empty), 900)));
        }
    }

    // A worker station's own page (the root's deps): its connection card
    // shows the sync row and a latency chip coloured by the figure, and a
    // print agent found on the LAN becomes the branch's local agent.
    void workerStationPageSetsTheLocalAgent() {
        HubStation station(LanHubOptions::loopbackOnly());
        QVERIFY(station.waitRunning());
        WorkerStation tablet(*station.cloud, standin::kWaiterPhone, standin::kWaiterPassword);
        LanServicesModule &lan = tablet.root->lanServices();
        common::waitFor(lan.worker().connectToHub(WorkerTablet::endpoint(station.hub().port())));
        QVERIFY(lan.worker().isConnected());
        lan.discovery().record(
            found("agent-1", "Qiro Print Service", "10.77.0.9", 9500, LanDeviceRole::printer, true, 8));
        LanDevicesPage page(lan.pageDeps());
        const auto *sync = page.findChild<QLabel *>(QStringLiteral("lanSyncState"));
        QVERIFY(sync);
        QCOMPARE(sync->text(), QStringLiteral("برخط و لحظه‌ای"));
        const auto *chip = page.findChild<AppStatusChip *>(QStringLiteral("lanLatencyChip"));
        QVERIFY(chip && lan.worker().lastLatencyMs());
        QCOMPARE(chip->accent(),
                 std::optional<QColor>(lanLatencyColor(*lan.worker().lastLatencyMs(), AppTheme::of(chip))));
        QVERIFY(chip->icon() == qiro::app::AppIcon::speed);
        const auto *leave = page.findChild<AppButton *>(QStringLiteral("lanDisconnectButton"));
        QVERIFY(leave);
        QCOMPARE(leave->text(), QStringLiteral("قطع اتصال از این هاب"));
        auto *setLocal = page.findChild<AppButton *>(QStringLiteral("lanSetLocalPrinter"));
        QVERIFY(setLocal);
        setLocal->click();
        QCOMPARE(tablet.root->printersModule().agentSource().getLocalAgentIp(standin::kBranchCenterId),
                 std::optional<QString>(QStringLiteral("10.77.0.9:9500")));
        // The pending count the worker asks its hub for is let finish before both go.
        QTRY_VERIFY(!tablet.root->ordersModule().pendingOrders().busy());
    }

    // By address: refused unless a hub of this vendor answers there; a real
    // hub is handed to the worker, which checks it again before its token goes.
    void manualConnection() {
        HubStation station(LanHubOptions::loopbackOnly());
        QVERIFY(station.waitRunning());
        const QString token = station.token(standin::kWaiterPhone, standin::kWaiterPassword);
        WorkerTablet tablet(standin::kVendorId, standin::kBranchCenterId, token);
        tablet.cloudBase = station.cloud->baseUrl().toString();
        LoggingEndpoint other(hubHealth(standin::kOtherVendorId, standin::kBranchCenterId));
        ManualHubConnectSheet sheet(*tablet.discovery, *tablet.client, nullptr);
        // The port is a number field: Persian digits grouped by thousands.
        auto *portField = sheet.findChild<AppTextField *>(QStringLiteral("lanPortField"));
        QVERIFY(portField);
        QTRY_COMPARE(portField->lineEdit()->text(), QStringLiteral("۹٬۶۰۰"));
        common::waitFor(sheet.handleConnect());
        QCOMPARE(sheet.errorText(), std::optional<QString>(QStringLiteral("لطفاً آدرس IP را وارد نمایید")));
        sheet.address().setText(QStringLiteral("  127.0.0.1  "));
        QVERIFY(!sheet.errorText()); // typing clears it
        sheet.port().setText(QString::number(other.server.port()));
        common::waitFor(sheet.handleConnect());
        QCOMPARE(sheet.errorText(),
                 std::optional<QString>(QStringLiteral(
                     "کسب‌وکار این هاب با حساب کاربری شما همخوانی ندارد.")));
        QVERIFY(!other.sawToken());
        QVERIFY(!tablet.client->isConnected());
        for (bool dark : {false, true}) {
            // The refused address as the sheet shows it.
            auto *shown = new ManualHubConnectSheet(*tablet.discovery, *tablet.client, nullptr);
            shown->address().setText(QStringLiteral("127.0.0.1"));
            shown->port().setText(QString::number(other.server.port()));
            common::waitFor(shown->handleConnect());
            QVERIFY(shown->errorText());
            QVERIFY(
                QFile::exists(shootComponent(QStringLiteral("lan_manual_sheet"), dark, 420, galleryOf(shown), 560)));
        }
        sheet.port().setText(QString::number(station.hub().port()));
        common::waitFor(sheet.handleConnect());
        QVERIFY(!sheet.errorText());
        QVERIFY(QTest::qWaitFor([&] { return tablet.client->isConnected(); }));
    }

    // While a scan runs the header's refresh icon turns; at rest it stands
    // still. A host that takes the connection and never answers keeps the
    // scan going until its probe's limit.
    void scanTurnsTheRefreshIcon() {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        LanDiscoveryOptions options;
        options.ports = {int(silent.serverPort())};
        WorkerTablet tablet(standin::kVendorId, standin::kBranchCenterId, QStringLiteral("t"),
                            QStringLiteral("tablet-s"), options);
        LanDevicesPage page(LanDevicesPageDeps{LanRole::worker, *tablet.discovery, *tablet.client, nullptr, nullptr});
        // The newest button: a rebuilt header's old one waits for its deletion.
        const auto scanIcon = [&] {
            return page.findChildren<app::AppIconButton *>(QStringLiteral("lanScanButton")).last();
        };
        QCOMPARE(scanIcon()->turn(), 0.0);
        auto scan = tablet.discovery->triggerScan();
        QVERIFY(tablet.discovery->isScanning());
        QTRY_VERIFY(scanIcon()->turn() > 0);
        QVERIFY(!scanIcon()->isEnabled());
        common::waitFor(std::move(scan));
        QCOMPARE(scanIcon()->turn(), 0.0);
        QVERIFY(scanIcon()->isEnabled());
    }

    // Pulled down, the page scans again and the found hub is listed.
    void pullToRefreshScans() {
        LoggingEndpoint hub(hubHealth(standin::kVendorId, standin::kBranchCenterId));
        LanDiscoveryOptions options;
        options.ports = {int(hub.server.port())};
        WorkerTablet tablet(standin::kVendorId, standin::kBranchCenterId, QStringLiteral("t"),
                            QStringLiteral("tablet-p"), options);
        LanDevicesPage page(LanDevicesPageDeps{LanRole::worker, *tablet.discovery, *tablet.client, nullptr, nullptr});
        auto *scaffold = page.findChild<app::AppScrollablePageScaffold *>(QStringLiteral("lanDevicesScaffold"));
        QVERIFY(scaffold && scaffold->refreshIndicator());
        QVERIFY(hub.log.isEmpty());
        common::waitFor(scaffold->refreshIndicator()->refresh());
        QVERIFY(hub.log.contains(QStringLiteral("GET /api/lan/health")));
        QCOMPARE(tablet.discovery->connectableHubs().size(), std::size_t(1));
        QVERIFY(!hub.sawToken());
    }

    // The settings list leads to the LAN devices page; a settings page
    // installed before keeps its path.
    void settingsEntryOpensTheDevicesPage() {
        HubStation station(LanHubOptions::loopbackOnly(), false);
        app::AppRouteTable routes;
        station.root->lanServices().installRoutes(routes);
        QVERIFY(routes.shellPage(QStringLiteral("/settings/lan-devices")));
        QVERIFY(routes.shellPage(QStringLiteral("/settings")));
        app::AppRouteTable withSettings;
        bool kept = false;
        withSettings.setShellPage(QStringLiteral("/settings"), [&kept](const app::RouteMatch &) -> QWidget * {
            kept = true;
            return nullptr;
        });
        station.root->lanServices().installRoutes(withSettings);
        withSettings.shellPage(QStringLiteral("/settings"))(app::RouteMatch{});
        QVERIFY(kept);

        QStringList opened;
        for (bool dark : {false, true}) {
            auto *page = new LanSettingsEntryPage([&opened](const QString &to) { opened << to; });
            auto *entry = page->findChild<app::AppButton *>(QStringLiteral("settingsLanDevicesEntry"));
            QVERIFY(entry);
            entry->click();
            QVERIFY(
                QFile::exists(shootComponent(QStringLiteral("lan_settings_entry"), dark, 600, galleryOf(page), 900)));
        }
        QCOMPARE(opened,
                 QStringList({QStringLiteral("/settings/lan-devices"), QStringLiteral("/settings/lan-devices")}));
    }
};

QTEST_MAIN(LanDevicesTest)
#include "tst_lan_devices.moc"
