// Workers and the hub as separate processes on a branch LAN made of network
// namespaces: the hub (this program, the app's composition root, beacons on
// the namespace's own interfaces) and two workers (this program again, the
// real discovery and worker client, each in its own namespace). Beside the
// hub runs the real print agent, paired and with a simulated kitchen
// printer, on 9500 of the hub's address; it logs whether each request
// carried credentials (never their values). Worker A's
// namespace also holds an endpoint on the print agent's port 9500 that
// claims to be a hub of the vendor, and one on 9605 of another vendor; both
// log what they get. No token may ever reach any of them.
//
// Where namespaces cannot be made the test skips: beacons would otherwise
// go to the machine's real networks.

#include "lan_netns.h"
#include "lan_worker_fixture.h"

#include "../printers/paired_agent_fixture.h"

#include "app/lan_hub_parts.h"
#include "common/async/spawn.h"
#include "core/networking/api_client.h"
#include "core/sync/sync_engine.h"
#include "features/lan/coordinator/lan_services_module.h"
#include "features/lan/hub/hub_station_proof.h"
#include "features/lan/hub_orders/hub_orders.h"
#include "features/lan/presentation/lan_devices_page.h"
#include "features/lan/presentation/manual_hub_connect_sheet.h"
#include "features/orders/data/orders_repository.h"
#include "features/orders/state/orders_providers.h"
#include "features/printers/data/print_agent_repository.h"
#include "features/printers/data/printer_registry.h"
#include "features/printers/state/printers_feature.h"
#include "shared/components/app_text_field.h"
#include "shared/widgets/app_status_chip.h"
#include "testkit/printer/printer_simulator.h"

#include <QCoro/QCoroNetworkReply>
#include <QElapsedTimer>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSocketNotifier>

#include <cstdio>

using namespace qiro;
using namespace qiro::lantest;
using qiro::app::lan::HubWorkerClient;
using qiro::app::lan::LanConnectionState;
using qiro::app::lan::LanDeviceInfo;
namespace orders = qiro::app::orders;

namespace {

void say(const QString &line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Child: endpoints that log every request (one line each: "<port> <method> <path> [token]").
int runImpostors(const QByteArray &scriptText) {
    const Json script = common::json::parseStrict(scriptText);
    const QString vendor = QString::fromStdString(script["vendor"].get<std::string>());
    const QString other = QString::fromStdString(script["other"].get<std::string>());
    const QString branch = QString::fromStdString(script["branch"].get<std::string>());
    std::vector<std::unique_ptr<common::http::HttpServer>> servers;
    const std::vector<std::pair<quint16, QString>> endpoints{{9500, vendor}, {9605, other}};
    for (const auto &[port, v] : endpoints) {
        auto server = std::make_unique<common::http::HttpServer>();
        const quint16 p = port;
        server->setRequestObserver([p](const common::http::HttpRequest &r) {
            const bool token = !r.header("Authorization").isEmpty() || r.hasQuery(u"token");
            say(QString::number(p) + u' ' + r.method + u' ' + QString::fromUtf8(r.rawPath) +
                (token ? QStringLiteral(" token") : QString()));
        });
        const QByteArray body = QByteArray::fromStdString(hubHealth(v, branch).dump());
        for (const char *path : {"/api/lan/health", "/v1/health"})
            server->route(QStringLiteral("GET"), QString::fromLatin1(path),
                          [body](common::http::HttpRequest) -> QCoro::Task<common::http::HttpResponse> {
                              co_return common::http::HttpResponse::json(200, body);
                          });
        server->webSocket(QStringLiteral("/api/lan/ws"), [](QWebSocket *, const common::http::HttpRequest &) {});
        if (!server->listen(QHostAddress(QHostAddress::AnyIPv4), {port})) return 2;
        servers.push_back(std::move(server));
    }
    say(QStringLiteral("LISTENING"));
    QSocketNotifier in(0, QSocketNotifier::Read);
    QObject::connect(&in, &QSocketNotifier::activated, QCoreApplication::instance(), [] { QCoreApplication::quit(); });
    return QCoreApplication::exec();
}

// Child: a copy of the hub on another address, with the real hub's health
// reply word for word. On 9600 it hands each proof challenge on to the real
// hub and answers with what came back; on 9605 it signs the challenge with a
// key of its own. Each request is logged: "<port> <method> <path> [token]".
int runHubCopy(const QByteArray &scriptText) {
    const Json script = common::json::parseStrict(scriptText);
    const QByteArray health = QByteArray::fromStdString(script["health"].dump());
    const QString real = QString::fromStdString(script["real"].get<std::string>());
    const std::shared_ptr<app::lan::HubStationKey> ownKey = app::lan::HubStationKey::generate();
    auto net = std::make_shared<QNetworkAccessManager>();
    net->setProxy(QNetworkProxy::NoProxy);
    std::vector<std::unique_ptr<common::http::HttpServer>> servers;
    for (const quint16 port : {quint16(9600), quint16(9605)}) {
        auto server = std::make_unique<common::http::HttpServer>();
        server->setRequestObserver([port](const common::http::HttpRequest &r) {
            const bool token = !r.header("Authorization").isEmpty() || r.hasQuery(u"token");
            say(QString::number(port) + u' ' + r.method + u' ' + QString::fromUtf8(r.rawPath) +
                (token ? QStringLiteral(" token") : QString()));
        });
        server->route(QStringLiteral("GET"), QStringLiteral("/api/lan/health"),
                      [health](common::http::HttpRequest) -> QCoro::Task<common::http::HttpResponse> {
                          co_return common::http::HttpResponse::json(200, health);
                      });
        const Json copied = script["health"];
        server->route(
            QStringLiteral("POST"), app::lan::hub_proof::kRoute,
            [port, real, net, ownKey, copied](common::http::HttpRequest r) -> QCoro::Task<common::http::HttpResponse> {
                if (port == 9600) {
                    QNetworkRequest ask(QUrl(real + app::lan::hub_proof::kRoute));
                    ask.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
                    QNetworkReply *reply = net->post(ask, r.body);
                    co_await qCoro(reply).waitForFinished();
                    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                    const QByteArray body = reply->readAll();
                    reply->deleteLater();
                    co_return common::http::HttpResponse::json(status == 0 ? 502 : status, body);
                }
                const Json asked = common::json::parseStrict(r.body);
                const QString host = QString::fromStdString(asked.value("host", std::string()));
                const QByteArray challenge =
                    QByteArray::fromBase64(QByteArray::fromStdString(asked.value("challenge", std::string())));
                const auto field = [&copied](const char *key) {
                    return copied.contains(key) && copied[key].is_string()
                               ? QString::fromStdString(copied[key].get<std::string>())
                               : QString();
                };
                const QByteArray message = app::lan::hub_proof::message(field("vendor_id"), field("branch_id"),
                                                                        field("device_id"), host, challenge);
                Json answer = Json::object({{"device_id", copied["device_id"]},
                                            {"vendor_id", copied["vendor_id"]},
                                            {"branch_id", copied["branch_id"]},
                                            {"host", host.toStdString()},
                                            {"public_key", ownKey->publicKeyText().toStdString()},
                                            {"signature", ownKey->sign(message).toStdString()}});
                co_return common::http::HttpResponse::json(200, QByteArray::fromStdString(answer.dump()));
            });
        server->webSocket(QStringLiteral("/api/lan/ws"), [](QWebSocket *, const common::http::HttpRequest &) {});
        if (!server->listen(QHostAddress(QHostAddress::AnyIPv4), {port})) return 2;
        servers.push_back(std::move(server));
    }
    say(QStringLiteral("LISTENING"));
    QSocketNotifier in(0, QSocketNotifier::Read);
    QObject::connect(&in, &QSocketNotifier::activated, QCoreApplication::instance(), [] { QCoreApplication::quit(); });
    return QCoreApplication::exec();
}

// Child: a worker device. Finds the hub (beacons and the probe), connects,
// then follows stdin: "order <client id> [status]" places an order
// (pending unless told); "quit" ends.
int runWorkerClient(const QByteArray &scriptText) {
    const Json script = common::json::parseStrict(scriptText);
    const auto text = [&script](const char *key) { return QString::fromStdString(script[key].get<std::string>()); };
    app::lan::LanDiscoveryOptions discoveryOptions;
    // Beacons on this namespace's own interfaces; without them only the
    // health probe of the hosts given (as a user types one) finds the hub.
    discoveryOptions.beaconEnabled = script.value("beacon", true);
    QStringList hosts;
    for (const Json &h : script.value("hosts", Json::array()))
        hosts << QString::fromStdString(h.get<std::string>());
    if (!hosts.isEmpty()) discoveryOptions.extraHosts = [hosts] { return hosts; };
    discoveryOptions.ports = app::lan::LanDiscoveryOptions::kScanPorts;
    WorkerTablet w(text("vendor"), text("branch"), text("token"), text("device"), discoveryOptions, true);
    w.cloudBase = QString::fromStdString(script.value("cloud", std::string()));
    QElapsedTimer watch;
    watch.start();
    QObject::connect(w.client.get(), &HubWorkerClient::stateChanged, QCoreApplication::instance(),
                     [&](LanConnectionState s) {
                         if (s == LanConnectionState::connected)
                             say(QStringLiteral("CONNECTED %1 %2:%3")
                                     .arg(watch.elapsed())
                                     .arg(w.client->connectedHub()->ipAddress)
                                     .arg(w.client->connectedHub()->port));
                     });
    QObject::connect(w.client.get(), &HubWorkerClient::hubEvent, QCoreApplication::instance(),
                     [](const app::lan::LanEventPayload &e) {
                         say(QStringLiteral("EVENT ") + e.event + u' ' +
                             QString::fromStdString(e.data.value("client_order_id", std::string())));
                     });
    // The user picks the station's hub in the finder once it is listed (a
    // worker connects by itself only to a hub it was given before).
    const QString pick = QString::fromStdString(script.value("pick", std::string("10.77.0.1")));
    auto picked = std::make_shared<bool>(false);
    QObject::connect(w.discovery.get(), &app::lan::LanDiscoveryService::devicesChanged, QCoreApplication::instance(),
                     [&w, pick, picked](const std::vector<LanDeviceInfo> &devices) {
                         if (*picked) return;
                         for (const LanDeviceInfo &d : devices)
                             if (d.role == app::lan::LanDeviceRole::hub && d.ipAddress == pick && d.isConnectable()) {
                                 *picked = true;
                                 common::spawn(w.client->connectToHub(d), QStringLiteral("picked hub"));
                                 return;
                             }
                     });
    w.client->prepareForAutoConnect();
    common::spawn(w.discovery->startScanning(), QStringLiteral("scan"));
    QSocketNotifier in(0, QSocketNotifier::Read);
    QObject::connect(&in, &QSocketNotifier::activated, QCoreApplication::instance(), [&] {
        char line[256] = {};
        if (!std::fgets(line, sizeof line, stdin)) {
            QCoreApplication::quit();
            return;
        }
        const QString command = QString::fromUtf8(line).trimmed();
        if (command == QLatin1String("quit")) QCoreApplication::quit();
        // "STATE <connected|not>|<the refusal the finder shows>".
        if (command == QLatin1String("state"))
            say(QStringLiteral("STATE ") +
                (w.client->isConnected() ? QStringLiteral("connected") : QStringLiteral("not")) + u'|' +
                w.client->refusalText());
        // The LAN devices page as this worker shows it: "PAGE <title>|<latency chip>".
        if (command == QLatin1String("page")) {
            app::lan::LanDevicesPage page(
                app::lan::LanDevicesPageDeps{app::lan::LanRole::worker, *w.discovery, *w.client, nullptr, nullptr});
            const auto *title = page.findChild<QLabel *>(QStringLiteral("lanConnectionTitle"));
            const auto *chip = page.findChild<app::AppStatusChip *>(QStringLiteral("lanLatencyChip"));
            say(QStringLiteral("PAGE ") + (title ? title->text() : QString()) + u'|' +
                (chip ? chip->label() : QString()));
        }
        // "manual <host> <port>": typed into the manual connection, "MANUAL <host>:<port> <error or ok>".
        if (command.startsWith(QLatin1String("manual "))) {
            const QString host = command.section(u' ', 1, 1), port = command.section(u' ', 2, 2);
            common::spawn(
                [&w, host, port]() -> QCoro::Task<void> {
                    auto sheet = std::make_unique<app::lan::ManualHubConnectSheet>(*w.discovery, *w.client, nullptr);
                    sheet->address().setText(host);
                    sheet->port().setText(port);
                    co_await sheet->handleConnect();
                    say(QStringLiteral("MANUAL ") + host + u':' + port + u' ' +
                        sheet->errorText().value_or(QStringLiteral("ok")));
                },
                QStringLiteral("manual"));
        }
        if (command.startsWith(QLatin1String("order "))) {
            const QString id = command.section(u' ', 1, 1);
            const QString status =
                command.section(u' ', 2, 2).isEmpty() ? QStringLiteral("pending") : command.section(u' ', 2, 2);
            common::spawn(
                [&w, id, status]() -> QCoro::Task<void> {
                    orders::PlaceOrderRequest r;
                    r.clientOrderId = id;
                    r.branchId = w.branch;
                    r.status = status;
                    orders::PlaceOrderItemRequest item;
                    item.foodId = QStringLiteral("food-latte");
                    item.foodName = QStringLiteral("لاته");
                    item.quantity = 1;
                    item.unitPrice = item.subtotal = item.totalPrice = 95000;
                    r.items = {item};
                    r.subtotal = r.total = 95000;
                    try {
                        const orders::Order o = co_await w.client->createOrder(r);
                        say(QStringLiteral("ORDER %1 %2")
                                .arg(o.clientOrderId.value_or(QString()))
                                .arg(o.orderNumber.value_or(-1)));
                    } catch (const std::exception &e) {
                        say(QStringLiteral("ORDER-FAILED ") + QString::fromUtf8(e.what()));
                    }
                },
                QStringLiteral("order"));
        }
    });
    return QCoreApplication::exec();
}

// Child: a station in the worker role (the app's composition root) on the
// cloud at script "cloud", connected to the hub at "hub":"port". "order <client id>"
// places a pending latte through the app's orders: "PLACED <client id> <offline 0|1>".
int runWorkerStation(const QByteArray &scriptText) {
    const Json script = common::json::parseStrict(scriptText);
    const auto text = [&script](const char *key) { return QString::fromStdString(script[key].get<std::string>()); };
    lantest::WorkerStation station(QUrl(text("cloud")), standin::kWaiterPhone, standin::kWaiterPassword);
    app::lan::LanDeviceInfo hub = WorkerTablet::endpoint(quint16(script["port"].get<int>()));
    hub.ipAddress = text("hub");
    app::lan::HubWorkerClient &client = station.root->lanServices().worker();
    common::waitFor(client.connectToHub(hub));
    say(client.isConnected() ? QStringLiteral("CONNECTED") : QStringLiteral("NOT-CONNECTED"));
    QSocketNotifier in(0, QSocketNotifier::Read);
    QObject::connect(&in, &QSocketNotifier::activated, QCoreApplication::instance(), [&station] {
        char line[256] = {};
        const QString command = std::fgets(line, sizeof line, stdin) ? QString::fromUtf8(line).trimmed() : QString();
        if (!command.startsWith(QLatin1String("order "))) {
            QCoreApplication::quit();
            return;
        }
        const QString id = command.section(u' ', 1, 1);
        common::spawn(
            [&station, id]() -> QCoro::Task<void> {
                orders::PlaceOrderRequest r;
                r.clientOrderId = id;
                r.branchId = standin::kBranchCenterId;
                r.status = QStringLiteral("pending");
                orders::PlaceOrderItemRequest item;
                item.foodId = QStringLiteral("food-latte");
                item.foodName = QStringLiteral("لاته");
                item.quantity = 1;
                item.unitPrice = item.subtotal = item.totalPrice = 95000;
                r.items = {item};
                r.subtotal = r.total = 95000;
                try {
                    const auto placed = co_await station.root->ordersRepository().createOrder(r);
                    say(QStringLiteral("PLACED %1 %2")
                            .arg(placed.data.clientOrderId.value_or(QString()))
                            .arg(placed.isOffline ? 1 : 0));
                } catch (const std::exception &e) {
                    say(QStringLiteral("ORDER-FAILED ") + QString::fromUtf8(e.what()));
                }
            },
            QStringLiteral("station order"));
    });
    return QCoreApplication::exec();
}

// Reads a child's lines as they come.
struct ChildLines {
    std::unique_ptr<QProcess> process;
    QStringList lines;
    void pump() {
        while (process && process->canReadLine())
            lines << QString::fromUtf8(process->readLine()).trimmed();
    }
    bool waitFor(const QString &prefix, int ms = 30000) {
        return QTest::qWaitFor(
            [&] {
                pump();
                for (const QString &l : lines)
                    if (l.startsWith(prefix)) return true;
                return false;
            },
            ms);
    }
    QString line(const QString &prefix) const {
        for (const QString &l : lines)
            if (l.startsWith(prefix)) return l;
        return {};
    }
};

// Cuts stay at `count` for a while (a second print would have arrived by then).
bool cutsStayAt(testkit::PrinterSimulator &printer, int count) {
    QTest::qWait(1500);
    return printer.cutCount() == count;
}

// The agent's request log: "Local request: <method> <path> from=<ip> authorization=.. agent_key=.. token_query=..".
QStringList agentRequests(const QByteArray &output) {
    QStringList out;
    for (const QString &line : QString::fromUtf8(output).split(u'\n'))
        if (const qsizetype at = line.indexOf(QLatin1String("Local request: ")); at >= 0) out << line.mid(at).trimmed();
    return out;
}

} // namespace

class LanWorkerE2eTest : public QObject {
    Q_OBJECT

    std::unique_ptr<NetnsLan> lan_;
    std::unique_ptr<HubStation> station_;
    std::unique_ptr<testkit::PrinterSimulator> kitchen_;
    std::unique_ptr<agent::e2e::AgentProcess> agent_;
    // The cloud beyond the LAN, reached by the worker devices (their station keys).
    std::unique_ptr<LanRelay> cloudLink_;
    QString cloudUrl_;

    // The station's print agent, as on a counter PC: paired with the cloud,
    // the kitchen printer on its list, listening on the LAN on 9500, and a
    // kitchen-ticket route for the branch.
    void startStationAgent() {
        namespace e2e = agent::e2e;
        kitchen_ = std::make_unique<testkit::PrinterSimulator>();
        agent_ = std::make_unique<e2e::AgentProcess>();
        e2e::AgentProcess &agent = *agent_;
        testkit::StandInCloud &cloud = *station_->cloud;
        app::CompositionRoot &root = *station_->root;
        agent.pointAt(cloud.fake());
        agent.setting(QStringLiteral("QIRO_LOCAL_SERVER_ADDRESS"), QStringLiteral("0.0.0.0"));
        agent.setting(QStringLiteral("QIRO_LOCAL_SERVER_PORTS"), QStringLiteral("9500"));
        agent.setting(QStringLiteral("QIRO_LOCAL_REQUEST_LOG"), QStringLiteral("1"));
        agent.setting(QStringLiteral("QIRO_HEARTBEAT_INTERVAL_MS"), QStringLiteral("300"));
        const QUuid kitchenPrinter = agent.addPrinter(kitchen_->port());
        QVERIFY2(agent.start(), agent.output.constData());
        QCOMPARE(agent.port, quint16(9500));

        const QUrl cloudUrl = cloud.baseUrl();
        const Json session = apptest::agentHttpJson(QStringLiteral("POST"),
                                                    cloudUrl.resolved(QUrl(QStringLiteral("/v1/print-agent/register"))),
                                                    Json::object({{"installation_id", "inst-lan-station"},
                                                                  {"device_name", "Counter PC"},
                                                                  {"local_ip", "127.0.0.1"},
                                                                  {"local_port", agent.port},
                                                                  {"local_pairing_key", e2e::kLanKey.toStdString()}}));
        const QString code = QString::fromStdString(session["data"]["pairing_identifier"].get<std::string>());
        const QString vendor = standin::kVendorId, branch = standin::kBranchCenterId;
        common::waitFor(root.printers().pairDevice(branch, QStringLiteral("Counter PC"), code));
        const Json token = apptest::agentHttpJson(
            QStringLiteral("GET"),
            cloudUrl.resolved(QUrl(QStringLiteral("/v1/print-agent/token?pairing_identifier=") + code)))["data"];
        QVERIFY(!token.value("device_id", std::string()).empty());
        QVERIFY(agent.terminate() >= 0);
        apptest::commitAgentPairing(agent, cloud.fake(), token);
        agent.output.clear();
        QVERIFY2(agent.start(), agent.output.constData());

        app::printers::PrintAgentRepository &source = root.printAgentSource();
        app::printers::PrinterRegistry &registry = *source.registry();
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         try {
                             common::waitFor(source.refreshRegistry(vendor, branch));
                         } catch (const std::exception &) {
                         }
                         return registry.printers(vendor, branch).size() == 1;
                     },
                     30000),
                 agent.output.right(2000).constData());
        QCOMPARE(registry.printers(vendor, branch).front().agentPrinterId,
                 std::optional<QString>(kitchenPrinter.toString(QUuid::WithoutBraces)));
        common::waitFor(root.apiClient().post(
            QStringLiteral("/v1/vendor/print-routing-rules"),
            Json::object({{"branch_id", branch.toStdString()},
                          {"printer_id", registry.printers(vendor, branch).front().id.toStdString()},
                          {"printer_name", "آشپزخانه"},
                          {"template_kind", "kitchen_ticket"},
                          {"copies", 1},
                          {"is_active", true}})));
    }

    std::unique_ptr<QProcess> start(const WorkerDevice &w, const char *mode, const Json &script) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::MergedChannels); // its log shows with a failure
        p->start(QStringLiteral("nsenter"),
                 {"-t", QString::number(w.pid()), "-n", QCoreApplication::applicationFilePath(),
                  QString::fromLatin1(mode), QString::fromStdString(script.dump())});
        return p;
    }

private slots:
    void initTestCase() {
        if (!inHubNamespace()) QSKIP("network namespaces are not available here");
        // As the run script sets it for the app and the agent.
        qputenv("QIRO_AGENT_PRESENCE", "loopback");
        lan_ = std::make_unique<NetnsLan>();
        QString why;
        QVERIFY2(lan_->setUpHub(&why), qPrintable(why));
        app::lan::LanServicesOptions services;
        services.discovery.beaconEnabled = true; // inside this namespace only
        app::lan::LanHubOptions hub;
        hub.bindAddress = QHostAddress(QHostAddress::AnyIPv4);
        station_ = std::make_unique<HubStation>(hub, true, services);
        QVERIFY(station_->waitRunning());
        lantest::WorkerDevice *cloudSide = lan_->addWorker("cld", "10.77.0.250/24", {}, {}, {}, &why);
        QVERIFY2(cloudSide, qPrintable(why));
        const int listening = NetnsLan::listenIn(*cloudSide, QStringLiteral("10.77.0.250"));
        QVERIFY(listening >= 0);
        cloudLink_ = std::make_unique<LanRelay>(station_->cloud->port(), qintptr(listening));
        QVERIFY(cloudLink_->port() > 0);
        cloudUrl_ = QStringLiteral("http://10.77.0.250:%1").arg(cloudLink_->port());
        QVERIFY(QTest::qWaitFor([&] { return station_->root->lanServices().coordinator().advertised().has_value(); }));
        startStationAgent();
    }
    void cleanupTestCase() {
        cloudLink_.reset();
        agent_.reset();
        station_.reset();
        kitchen_.reset();
        lan_.reset();
    }

    // Both workers' LAN devices pages, each in its own namespace: the hub's
    // card lists them, each shows its hub with the latency, and the manual
    // connection refuses the print agent's port and another vendor's hub
    // (both claim to be hubs; neither ever gets a token).
    void devicesPageListsTheWorkersAndRefusesOtherHubs() {
        QString why;
        lantest::WorkerDevice *a = lan_->addWorker("wpa", "10.77.0.21/24", {}, {}, {}, &why);
        QVERIFY2(a, qPrintable(why));
        lantest::WorkerDevice *b = lan_->addWorker("wpb", "10.77.0.22/24", {}, {}, {}, &why);
        QVERIFY2(b, qPrintable(why));
        ChildLines impostors{start(*a, "--lan-impostors",
                                   Json::object({{"vendor", standin::kVendorId.toStdString()},
                                                 {"other", standin::kOtherVendorId.toStdString()},
                                                 {"branch", standin::kBranchCenterId.toStdString()}}))};
        QVERIFY(impostors.waitFor(QStringLiteral("LISTENING")));
        std::vector<ChildLines> workers;
        for (const auto &[where, device] : {std::pair{a, "tablet-pa"}, std::pair{b, "tablet-pb"}}) {
            const QString token = station_->token(standin::kWaiterPhone, standin::kWaiterPassword);
            workers.push_back(ChildLines{start(*where, "--lan-worker-client",
                                               Json::object({{"vendor", standin::kVendorId.toStdString()},
                                                             {"branch", standin::kBranchCenterId.toStdString()},
                                                             {"token", token.toStdString()},
                                                             {"device", device},
                                                             {"cloud", cloudUrl_.toStdString()},
                                                             {"page", true}}))});
        }
        for (ChildLines &w : workers)
            QVERIFY2(w.waitFor(QStringLiteral("CONNECTED")), qPrintable(w.lines.join(u'\n')));
        QVERIFY(QTest::qWaitFor([&] { return station_->hub().sockets().connectedCount() == 2; }));

        // The hub's page: both workers with their addresses.
        app::lan::LanServicesModule &lan = station_->root->lanServices();
        app::lan::LanDevicesPage hubPage(
            app::lan::LanDevicesPageDeps{app::lan::LanRole::hub, lan.discovery(), lan.worker(), &station_->hub()});
        QCOMPARE(hubPage.findChildren<QWidget *>(QStringLiteral("lanWorkerCard")).size(), 2);
        QStringList shown;
        for (const QLabel *l : hubPage.findChildren<QLabel *>())
            shown << l->text();
        for (const char *address : {"IP: 10.77.0.21", "IP: 10.77.0.22"})
            QVERIFY2(!shown.filter(QLatin1String(address)).isEmpty(), qPrintable(shown.join(u'\n')));

        // Each worker's page: connected to the hub, with the latency it measured.
        for (ChildLines &w : workers) {
            w.process->write("page\n");
            QVERIFY2(w.waitFor(QStringLiteral("PAGE ")), qPrintable(w.lines.join(u'\n')));
            const QString page = w.line(QStringLiteral("PAGE ")).mid(5);
            QVERIFY2(page.section(u'|', 0, 0).startsWith(QStringLiteral("متصل به ")), qPrintable(page));
            // The latency is shown in Persian digits.
            QVERIFY2(page.section(u'|', 1).contains(QRegularExpression(QStringLiteral("^[۰-۹]+ms "))),
                     qPrintable(page));
        }

        // By address, from B across the LAN: the endpoints in A's namespace are refused, the hub is taken.
        const QString otherVendor = QStringLiteral(
            "کسب‌وکار این هاب با حساب کاربری شما همخوانی ندارد.");
        ChildLines &typist = workers[1];
        const QString hubPort = QString::number(station_->hub().port());
        for (const QString &endpoint : {QStringLiteral("10.77.0.21 9605"), QStringLiteral("10.77.0.21 9500"),
                                        QStringLiteral("10.77.0.1 ") + hubPort}) {
            typist.process->write(("manual " + endpoint + u'\n').toUtf8());
            const QString said = QStringLiteral("MANUAL ") + QString(endpoint).replace(u' ', u':') + u' ';
            QVERIFY2(typist.waitFor(said), qPrintable(typist.lines.join(u'\n')));
            const QString answer = typist.line(said).mid(said.size());
            QCOMPARE(answer, endpoint.startsWith(QLatin1String("10.77.0.1 ")) ? QStringLiteral("ok") : otherVendor);
        }

        for (ChildLines &w : workers) {
            w.process->write("quit\n");
            w.process->waitForFinished(10000);
        }
        impostors.process->closeWriteChannel();
        impostors.process->waitForFinished(10000);
        impostors.pump();
        impostors.lines << QString::fromUtf8(impostors.process->readAll()).split(u'\n', Qt::SkipEmptyParts);
        QVERIFY2(!impostors.lines.filter(QStringLiteral("9605 GET /api/lan/health")).isEmpty(),
                 qPrintable(impostors.lines.join(u'\n')));
        for (const QString &l : impostors.lines)
            QVERIFY2(!l.endsWith(QLatin1String(" token")), qPrintable(impostors.lines.join(u'\n')));
        QVERIFY(QTest::qWaitFor([&] { return station_->hub().sockets().connectedCount() == 0; }));
    }

    // A copy of the hub on another address repeats its health reply word for
    // word, so its card in the finder looks like the hub's. A tap on it sends
    // no token: the copy cannot sign the worker's challenge with a station key
    // the cloud lists (9605), nor pass on the real hub's signature, which
    // names the hub's own address (9600). The real hub then proves itself and
    // gets the token.
    void aCopyOfTheHubGetsNoToken() {
        QString why;
        lantest::WorkerDevice *copySide = lan_->addWorker("wcp", "10.77.0.31/24", {}, {}, {}, &why);
        QVERIFY2(copySide, qPrintable(why));
        lantest::WorkerDevice *tabletSide = lan_->addWorker("wcw", "10.77.0.32/24", {}, {}, {}, &why);
        QVERIFY2(tabletSide, qPrintable(why));
        const QString hubPort = QString::number(station_->hub().port());
        const HubReply health = hubRequest(station_->hubUrl(), "GET", QStringLiteral("/api/lan/health"), {});
        QCOMPARE(health.status, 200);
        ChildLines copy{
            start(*copySide, "--lan-hub-copy",
                  Json::object({{"health", health.json()}, {"real", ("http://10.77.0.1:" + hubPort).toStdString()}}))};
        QVERIFY2(copy.waitFor(QStringLiteral("LISTENING")), qPrintable(copy.lines.join(u'\n')));

        // The finder hears the copy (the probe of the address it was given) and the user taps it.
        const QString token = station_->token(standin::kWaiterPhone, standin::kWaiterPassword);
        ChildLines tablet{start(*tabletSide, "--lan-worker-client",
                                Json::object({{"vendor", standin::kVendorId.toStdString()},
                                              {"branch", standin::kBranchCenterId.toStdString()},
                                              {"token", token.toStdString()},
                                              {"device", "tablet-cw"},
                                              {"cloud", cloudUrl_.toStdString()},
                                              {"beacon", false},
                                              {"hosts", Json::array({"10.77.0.31"})},
                                              {"pick", "10.77.0.31"},
                                              {"page", true}}))};
        const QString failed = QStringLiteral("[LanWorkerClient] Failed to connect to Hub");
        QVERIFY2(tablet.waitFor(failed), qPrintable(tablet.lines.join(u'\n')));
        // Typed in by hand, the copy's other port fares no better.
        tablet.process->write("manual 10.77.0.31 9605\n");
        QVERIFY2(tablet.waitFor(QStringLiteral("MANUAL 10.77.0.31:9605")), qPrintable(tablet.lines.join(u'\n')));
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         tablet.pump();
                         return tablet.lines.filter(failed).size() >= 2;
                     },
                     30000),
                 qPrintable(tablet.lines.join(u'\n')));
        tablet.process->write("state\n");
        QVERIFY2(tablet.waitFor(QStringLiteral("STATE ")), qPrintable(tablet.lines.join(u'\n')));
        QCOMPARE(tablet.line(QStringLiteral("STATE ")),
                 QStringLiteral("STATE not|") + app::lan::HubWorkerClient::kUnprovenText);
        QCOMPARE(tablet.lines.filter(QStringLiteral("CONNECTED")).size(), 0);

        // The real hub, typed in by the user: it proves itself and is joined.
        tablet.process->write(("manual 10.77.0.1 " + hubPort + u'\n').toUtf8());
        QVERIFY2(tablet.waitFor(QStringLiteral("CONNECTED")), qPrintable(tablet.lines.join(u'\n')));
        QVERIFY(tablet.line(QStringLiteral("CONNECTED")).endsWith(QStringLiteral("10.77.0.1:") + hubPort));

        tablet.process->write("quit\n");
        tablet.process->waitForFinished(10000);
        copy.process->closeWriteChannel();
        copy.process->waitForFinished(10000);
        copy.pump();
        copy.lines << QString::fromUtf8(copy.process->readAll()).split(u'\n', Qt::SkipEmptyParts);
        // Both copies were asked to prove themselves; neither was ever sent a token.
        for (const char *asked : {"9600 POST /api/lan/hub-proof", "9605 POST /api/lan/hub-proof"})
            QVERIFY2(!copy.lines.filter(QLatin1String(asked)).isEmpty(), qPrintable(copy.lines.join(u'\n')));
        for (const QString &l : copy.lines)
            QVERIFY2(!l.endsWith(QLatin1String(" token")), qPrintable(copy.lines.join(u'\n')));
        QVERIFY(QTest::qWaitFor([&] { return station_->hub().sockets().connectedCount() == 0; }));
    }

    // A worker station (the app in the worker role, its own namespace) whose
    // hub took an order and went away before it answered: with the cloud up
    // (its own namespace on the LAN) the order goes there under the same
    // client order id, and the cloud holds it once after the hub's own push.
    void hubGoneWithTheReplyCloudGetsTheOrderOnce() {
        QString why;
        LanRelay &cloudLink = *cloudLink_;
        cloudLink.heads.clear();
        LanRelay relay(station_->hub().port(), QHostAddress(NetnsLan::kHubAddress));
        QVERIFY(relay.port() > 0);
        relay.loseOrderReplies = 1;
        relay.vanishWithLostReply = true;
        lantest::WorkerDevice *till = lan_->addWorker("wst", "10.77.0.23/24", {}, {}, {}, &why);
        QVERIFY2(till, qPrintable(why));
        ChildLines tablet{start(*till, "--lan-worker-station",
                                Json::object({{"cloud", cloudUrl_.toStdString()},
                                              {"hub", NetnsLan::kHubAddress.toStdString()},
                                              {"port", relay.port()}}))};
        QVERIFY2(tablet.waitFor(QStringLiteral("CONNECTED"), 60000), qPrintable(tablet.lines.join(u'\n')));
        QCOMPARE(tablet.line(QStringLiteral("CONNECTED")), QStringLiteral("CONNECTED"));
        testkit::FakeCloud &cloud = station_->cloud->fake();
        cloud.clearRequests();

        const QString id = QStringLiteral("order_tablet-w_ns_gone_1");
        tablet.process->write(("order " + id + u'\n').toUtf8());
        QVERIFY2(tablet.waitFor(QStringLiteral("PLACED ")), qPrintable(tablet.lines.join(u'\n')));
        QCOMPARE(tablet.line(QStringLiteral("PLACED ")), QStringLiteral("PLACED ") + id + QStringLiteral(" 0"));
        QCOMPARE(relay.heads.filter(QStringLiteral("POST /api/lan/orders ")).size(), 1);
        QVERIFY(station_->root->lanHubParts().orders().store().getOrder(id)); // the hub did take it
        common::waitFor(station_->root->syncEngine().triggerSync());

        int creates = 0;
        for (const auto &r : cloud.requestsTo(QStringLiteral("/v1/vendor/orders"), QStringLiteral("POST")))
            if (r.json().value("client_order_id", std::string()) == id.toStdString()) ++creates;
        QCOMPARE(creates, 1);
        QCOMPARE(cloudLink.heads.filter(QStringLiteral("POST /v1/vendor/orders ")).size(), 1); // from the tablet
        int held = 0;
        for (const Json &o : testkit::standInOrders(*station_->cloud))
            if (o.value("client_order_id", std::string()) == id.toStdString()) ++held;
        QCOMPARE(held, 1);
        tablet.process->write("quit\n");
        tablet.process->waitForFinished(10000);
    }

    void workersFindTheHubAndShareOrders() {
        QString why;
        lantest::WorkerDevice *a = lan_->addWorker("wka", "10.77.0.11/24", {}, {}, {}, &why);
        QVERIFY2(a, qPrintable(why));
        lantest::WorkerDevice *b = lan_->addWorker("wkb", "10.77.0.12/24", {}, {}, {}, &why);
        QVERIFY2(b, qPrintable(why));
        const QString token = station_->token(standin::kWaiterPhone, standin::kWaiterPassword);
        // Two tablets of one user are two devices.
        const QString token2 = station_->token(standin::kWaiterPhone, standin::kWaiterPassword);

        ChildLines impostors{start(*a, "--lan-impostors",
                                   Json::object({{"vendor", standin::kVendorId.toStdString()},
                                                 {"other", standin::kOtherVendorId.toStdString()},
                                                 {"branch", standin::kBranchCenterId.toStdString()}}))};
        QVERIFY(impostors.waitFor(QStringLiteral("LISTENING")));
        const auto worker = [&](lantest::WorkerDevice &where, const QString &device, const QString &t,
                                Json extra = Json::object()) {
            Json script = Json::object({{"vendor", standin::kVendorId.toStdString()},
                                        {"branch", standin::kBranchCenterId.toStdString()},
                                        {"token", t.toStdString()},
                                        {"device", device.toStdString()},
                                        {"cloud", cloudUrl_.toStdString()}});
            script.update(extra);
            return ChildLines{start(where, "--lan-worker-client", script)};
        };
        // A finds the hub by its beacon; B sends none and hears none, and
        // finds it by probing the address it was given.
        ChildLines first = worker(*a, QStringLiteral("tablet-a"), token);
        ChildLines second = worker(*b, QStringLiteral("tablet-b"), token2,
                                   Json::object({{"beacon", false}, {"hosts", Json::array({"10.77.0.1"})}}));
        QVERIFY2(first.waitFor(QStringLiteral("CONNECTED")), qPrintable(first.lines.join(u'\n')));
        QVERIFY2(second.waitFor(QStringLiteral("CONNECTED")), qPrintable(second.lines.join(u'\n')));
        for (ChildLines *c : {&first, &second})
            QVERIFY(c->line(QStringLiteral("CONNECTED"))
                        .endsWith(QStringLiteral("10.77.0.1:") + QString::number(station_->hub().port())));
        qInfo().noquote() << "found the hub after (ms):" << first.line(QStringLiteral("CONNECTED")).section(u' ', 1, 1)
                          << second.line(QStringLiteral("CONNECTED")).section(u' ', 1, 1);
        QVERIFY(QTest::qWaitFor([&] { return station_->hub().sockets().connectedCount() == 2; }));

        // A's order is numbered by the hub and reaches B as the hub's event.
        first.process->write("order order_tablet-a_e2e_1\n");
        QVERIFY2(first.waitFor(QStringLiteral("ORDER ")), qPrintable(first.lines.join(u'\n')));
        QVERIFY(first.line(QStringLiteral("ORDER ")).section(u' ', 2).toInt() > 0);
        QVERIFY2(second.waitFor(QStringLiteral("EVENT new_order order_tablet-a_e2e_1")),
                 qPrintable(second.lines.join(u'\n')));
        QVERIFY(cutsStayAt(*kitchen_, 0)); // pending: nothing prints

        // A's next order is numbered by the hub (a waiter's order is filed
        // pending), reaches B, and once the station confirms it is printed
        // once by the station's agent.
        first.process->write("order order_tablet-a_e2e_2\n");
        QVERIFY2(first.waitFor(QStringLiteral("ORDER order_tablet-a_e2e_2")), qPrintable(first.lines.join(u'\n')));
        QVERIFY(first.line(QStringLiteral("ORDER order_tablet-a_e2e_2")).section(u' ', 2).toInt() >= 100);
        common::waitFor(station_->root->ordersList().changeStatus(QStringLiteral("order_tablet-a_e2e_2"),
                                                                  QStringLiteral("confirmed"), {}));
        QVERIFY2(kitchen_->waitForCut(1, 30000), agent_->output.right(3000).constData());
        QVERIFY2(second.waitFor(QStringLiteral("EVENT new_order order_tablet-a_e2e_2")),
                 qPrintable(second.lines.join(u'\n')));
        QVERIFY(cutsStayAt(*kitchen_, 1));

        // The page of the hub lists both workers.
        const auto devices = station_->hub().sockets().connectedDevices();
        QCOMPARE(devices.size(), std::size_t(2));

        // The hub restarts while the cloud is away: the workers it knew come
        // back on their own; a token it never saw is refused.
        const QString unseen = station_->token(standin::kWaiterPhone, standin::kWaiterPassword);
        station_->cutCloud();
        station_->hub().stop();
        common::waitFor(station_->hub().start());
        QVERIFY(station_->hub().isRunning());
        const auto reconnected = [](ChildLines &c) {
            return QTest::qWaitFor(
                [&c] {
                    c.pump();
                    return c.lines.filter(QStringLiteral("CONNECTED")).size() >= 2;
                },
                60000);
        };
        QVERIFY2(reconnected(first), qPrintable(first.lines.join(u'\n')));
        QVERIFY2(reconnected(second), qPrintable(second.lines.join(u'\n')));
        lantest::WorkerDevice *c = lan_->addWorker("wkc", "10.77.0.13/24", {}, {}, {}, &why);
        QVERIFY2(c, qPrintable(why));
        ChildLines third = worker(*c, QStringLiteral("tablet-c"), unseen);
        QVERIFY2(third.waitFor(QStringLiteral("[LanWorkerClient] Failed to connect to Hub")),
                 qPrintable(third.lines.join(u'\n')));
        QCOMPARE(third.lines.filter(QStringLiteral("CONNECTED")).size(), 0);
        third.process->write("quit\n");
        third.process->waitForFinished(10000);

        // Nothing with a token ever reached the print agent's port or the other vendor's endpoint.
        for (ChildLines *c : {&first, &second}) {
            c->process->write("quit\n");
            c->process->waitForFinished(10000);
        }
        impostors.process->closeWriteChannel();
        impostors.process->waitForFinished(10000);
        impostors.pump();
        impostors.lines << QString::fromUtf8(impostors.process->readAll()).split(u'\n', Qt::SkipEmptyParts);
        QVERIFY2(impostors.lines.size() > 1, "the impostors were never asked");
        for (const QString &l : impostors.lines)
            QVERIFY2(!l.endsWith(QLatin1String(" token")), qPrintable(impostors.lines.join(u'\n')));
        // The real agent was asked by the station, with its own key; no
        // request to it ever carried a token.
        agent_->output += agent_->process.readAll();
        const QStringList asked = agentRequests(agent_->output);
        QVERIFY2(!asked.filter(QStringLiteral("agent_key=yes")).isEmpty(), qPrintable(asked.join(u'\n')));
        for (const QString &l : asked)
            QVERIFY2(l.contains(QLatin1String("authorization=no")) && l.contains(QLatin1String("token_query=no")),
                     qPrintable(asked.join(u'\n')));
    }
};

int main(int argc, char **argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--lan-worker-client") == 0) {
            const QByteArray script(argv[i + 1]);
            // A worker that shows its LAN devices page runs the widgets.
            if (common::json::parseStrict(script).value("page", false)) {
                QApplication app(argc, argv);
                return runWorkerClient(script);
            }
            QCoreApplication app(argc, argv);
            return runWorkerClient(script);
        }
        if (qstrcmp(argv[i], "--lan-worker-station") == 0) {
            QApplication app(argc, argv);
            return runWorkerStation(QByteArray(argv[i + 1]));
        }
        if (qstrcmp(argv[i], "--lan-hub-copy") == 0) {
            QCoreApplication app(argc, argv);
            return runHubCopy(QByteArray(argv[i + 1]));
        }
        if (qstrcmp(argv[i], "--lan-impostors") == 0) {
            QCoreApplication app(argc, argv);
            return runImpostors(QByteArray(argv[i + 1]));
        }
    }
    qiro::lantest::enterHubNamespace(argc, argv);
    QApplication app(argc, argv);
    LanWorkerE2eTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_lan_worker_e2e.moc"
