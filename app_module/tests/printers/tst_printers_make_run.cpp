// The printers page as `make run` brings it up: the stand-in cloud, the real
// print agent announcing itself on loopback only, and the real root view.

#include "harness/app_window_harness.h"

#include "common/async/spawn.h"
#include "common/desktop/local_single_instance.h"
#include "core/platform/supervisor/desktop_print_agent_supervisor.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/printers/presentation/printer_sheets.h"
#include "features/printers/runtime/agent_discovery.h"
#include "features/printers/state/printers_feature.h"
#include "paired_agent_fixture.h"
#include "shared/components/app_text_field.h"
#include "shared/components/navigation/speed_dial.h"
#include "shared/components/qiro_toast.h"
#include "testkit/printer/printer_simulator.h"
#include "testkit/stand_in_cloud/printer_routes.h"
#include "testkit/stand_in_print_agent/print_agent_pairing_routes.h"

#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>

using namespace apptest;
using namespace qiro::app::printers;
using qiro::common::json::Json;
namespace e2e = qiro::agent::e2e;
namespace tk = qiro::testkit;

namespace {

constexpr int kWait = 30000;

} // namespace

class PrintersMakeRunTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pairedAgentAndItsPrinterShowOnThePrintersPage();
    void newOwnerPairsThisComputersAgentAndPrintsATest();
};

void PrintersMakeRunTest::initTestCase() {
    // As scripts/run-with-stand-in.sh sets it for the app and the agent.
    qputenv("QIRO_AGENT_PRESENCE", "loopback");
}

void PrintersMakeRunTest::pairedAgentAndItsPrinterShowOnThePrintersPage() {
    Harness h;
    h.clock.setNow(QDateTime::currentDateTime());
    WindowRun run(h);
    h.signInWithCode();
    run.root().vendorContext().setBranchFilter(standin::kBranchCenterId, standin::kVenueId);
    QWidget *window = &h.window;
    tk::PrinterSimulator printer;

    e2e::AgentProcess agent;
    agent.pointAt(h.cloud->fake());
    agent.setting(QStringLiteral("QIRO_AGENT_PRESENCE"), QStringLiteral("loopback"));
    agent.setting(QStringLiteral("QIRO_LOCAL_SERVER_ADDRESS"), QStringLiteral("127.0.0.1"));
    agent.setting(QStringLiteral("QIRO_HEARTBEAT_INTERVAL_MS"), QStringLiteral("300"));
    agent.addPrinter(printer.port());
    QVERIFY2(agent.start(), agent.output.constData());

    // The app's own probe finds the agent on loopback. (DNS-SD needs a multicast
    // interface; a machine's loopback usually has none, so the probe is what works here.)
    LanProbeDiscovery probe(true);
    QVERIFY(QTest::qWaitFor(
        [&] {
            const auto probed = waitFor(probe.probe(std::chrono::milliseconds(1500)));
            return std::any_of(probed.begin(), probed.end(), [&](const LanDeviceInfo &d) {
                return d.port == agent.port && d.ipAddress == QLatin1String("127.0.0.1");
            });
        },
        kWait));

    // The agent's window opens a pairing session and shows its code.
    const QUrl cloudUrl = h.cloud->baseUrl();
    const Json session =
        agentHttpJson(QStringLiteral("POST"), cloudUrl.resolved(QUrl(QStringLiteral("/v1/print-agent/register"))),
                      Json::object({{"installation_id", "inst-make-run"},
                                    {"device_name", "Counter PC"},
                                    {"local_ip", "127.0.0.1"},
                                    {"local_port", agent.port},
                                    {"local_pairing_key", e2e::kLanKey.toStdString()}}));
    const QString code = QString::fromStdString(session["data"]["pairing_identifier"].get<std::string>());

    // The user types it into the pair sheet on "/printers".
    run.router().go(QStringLiteral("/printers"));
    QVERIFY(waitForPath(run.router(), QStringLiteral("/printers")));
    QVERIFY(tapDialOption(run.root(), QStringLiteral("اتصال سرویس ابری جدید")));
    QVERIFY(QTest::qWaitFor(
        [&] { return findShown(*window, QStringLiteral("pairCodeField"), Which::topmost) != nullptr; }, kWait));
    auto *field = static_cast<AppTextField *>(findShown(*window, QStringLiteral("pairCodeField"), Which::topmost));
    QTest::keyClicks(static_cast<QWidget *>(field->lineEdit()), code);
    tap(findShown(*window, QStringLiteral("pairSubmitButton"), Which::topmost));
    QVERIFY(QTest::qWaitFor([&] { return !findShown(*window, QStringLiteral("pairPrintAgentSheet"), Which::topmost); },
                            kWait));

    // The agent's poll takes its credentials; it comes back paired and reports its printer.
    const Json token = agentHttpJson(
        QStringLiteral("GET"),
        cloudUrl.resolved(QUrl(QStringLiteral("/v1/print-agent/token?pairing_identifier=") + code)))["data"];
    const QString deviceId = QString::fromStdString(token.value("device_id", std::string()));
    QVERIFY(!deviceId.isEmpty());
    QVERIFY(agent.terminate() >= 0);
    commitAgentPairing(agent, h.cloud->fake(), token);
    agent.output.clear();
    QVERIFY2(agent.start(), agent.output.constData());

    // On the printers page: the agent's card with its printer.
    int passes = 0;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     auto *card = findShown(*window, QStringLiteral("printAgentCard_") + deviceId, Which::topmost);
                     if (card && card->findChildren<QWidget *>(QStringLiteral("printerTile")).size() == 1) return true;
                     // As the user would pull to refresh.
                     if (++passes % 20 == 0)
                         qiro::common::spawn(run.root().printers().refreshAgents(), QStringLiteral("refresh"));
                     return false;
                 },
                 kWait),
             agent.output.right(2000).constData());
    shoot(window->findChild<QWidget *>(QStringLiteral("printersPage")), QStringLiteral("make_run_agent"), false, 1280,
          QStringLiteral("printers"));
    QVERIFY(agent.terminate() >= 0);
}

// A new owner on the PC where Qiro runs its own agent: no agent yet, the
// page offers this computer's agent first, its code comes from the agent
// itself, the pairing is confirmed in the pair sheet, the agent's printer
// shows up, and its test ticket prints once.
void PrintersMakeRunTest::newOwnerPairsThisComputersAgentAndPrintsATest() {
    tk::PrinterSimulator printer;
    e2e::AgentProcess agent;
    // The agent's data folder, and so its socket, follow XDG_DATA_HOME: the
    // app looks for its agent where this one lives.
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", agent.home.filePath(QStringLiteral("data")).toUtf8());
    const auto restore = qScopeGuard([&dataHome] {
        if (dataHome.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", dataHome);
    });
    // The supervisor as the program makes it: the agent counts when its socket answers.
    Harness h([](CompositionRootOptions &o) {
        o.desktop.supervisor.isAgentAlive = {};
        o.desktop.supervisor.isProcessRunning = {};
    });
    h.clock.setNow(QDateTime::currentDateTime());
    WindowRun run(h);
    h.signInWithCode();
    run.root().vendorContext().setBranchFilter(standin::kBranchCenterId, standin::kVenueId);
    QWidget *window = &h.window;

    agent.pointAt(h.cloud->fake());
    agent.setting(QStringLiteral("QIRO_AGENT_PRESENCE"), QStringLiteral("loopback"));
    agent.setting(QStringLiteral("QIRO_HEARTBEAT_INTERVAL_MS"), QStringLiteral("300"));
    agent.addPrinter(printer.port());
    QVERIFY2(agent.start(), agent.output.constData());
    QVERIFY(QTest::qWaitFor(
        [] { return qiro::common::LocalSingleInstance::isAnswering(DesktopPrintAgentSupervisor::agentSocketName()); },
        kWait));

    // No agent yet: this computer's own comes first, above the empty list.
    run.router().go(QStringLiteral("/printers"));
    QVERIFY(waitForPath(run.router(), QStringLiteral("/printers")));
    QVERIFY(QTest::qWaitFor(
        [&] { return findShown(*window, QStringLiteral("printAgentsEmpty"), Which::topmost) != nullptr; }, kWait));
    auto *page = window->findChild<QWidget *>(QStringLiteral("printersPage"));
    auto *offer = findShown(*window, QStringLiteral("localAgentOffer"), Which::topmost);
    QVERIFY(offer);
    QVERIFY(offer->mapTo(page, QPoint()).y() <
            findShown(*window, QStringLiteral("printAgentsEmpty"), Which::topmost)->mapTo(page, QPoint()).y());
    shootAll(page, QStringLiteral("local_agent_offer"), QStringLiteral("printers"));

    // Its code comes from the agent, over its socket, into the pair sheet.
    tap(findShown(*window, QStringLiteral("pairLocalAgentButton"), Which::topmost));
    AppTextField *field = nullptr;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     field = static_cast<AppTextField *>(
                         findShown(*window, QStringLiteral("pairCodeField"), Which::topmost));
                     return field && !field->text().isEmpty();
                 },
                 kWait),
             agent.output.right(2000).constData());
    QVERIFY(agent.output.contains("the app asked for a pairing code"));
    // The code of the session the agent itself opened with the cloud.
    const auto session = tk::standInPairingStore(*h.cloud)->session(field->text());
    QVERIFY2(session && session->status == tk::PrintAgentPairingStore::Status::Pending, qPrintable(field->text()));
    shootAll(findShown(*window, QStringLiteral("pairPrintAgentSheet"), Which::topmost),
             QStringLiteral("local_agent_pair_sheet"), QStringLiteral("printers"));
    tap(findShown(*window, QStringLiteral("pairSubmitButton"), Which::topmost));
    QVERIFY(QTest::qWaitFor([&] { return !findShown(*window, QStringLiteral("pairPrintAgentSheet"), Which::topmost); },
                            kWait));

    // The agent takes its credentials by its own poll and reports its printer.
    QVERIFY(QTest::qWaitFor([&] { return !tk::standInPairingStore(*h.cloud)->devices().empty(); }, kWait));
    const QString deviceId = tk::standInPairingStore(*h.cloud)->devices().front().deviceId;
    QWidget *test = nullptr;
    int passes = 0;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     auto *card = findShown(*window, QStringLiteral("printAgentCard_") + deviceId, Which::topmost);
                     if (card)
                         for (auto *b : card->findChildren<QWidget *>(QStringLiteral("printerTestPrint")))
                             if (b->isVisible()) test = b;
                     if (test) return true;
                     // As the user would pull to refresh.
                     if (++passes % 20 == 0)
                         qiro::common::spawn(run.root().printers().refreshAgents(), QStringLiteral("refresh"));
                     return false;
                 },
                 kWait),
             agent.output.right(2000).constData());
    shootAll(page, QStringLiteral("local_agent_paired"), QStringLiteral("printers"));

    // A second press while the first is on its way sends nothing more.
    const auto testButton = [&]() -> QWidget * {
        auto *card = findShown(*window, QStringLiteral("printAgentCard_") + deviceId, Which::topmost);
        if (!card) return nullptr;
        for (auto *b : card->findChildren<QWidget *>(QStringLiteral("printerTestPrint")))
            if (b->isVisible()) return b;
        return nullptr;
    };
    // The page draws itself again on a resize and on changes: the button as it is now.
    tap(testButton());
    tap(testButton());
    QVERIFY(QTest::qWaitFor(
        [&] {
            // A toast paints its text and names it for screen readers.
            for (auto *toast : window->findChildren<QiroToastItem *>())
                if (toast->accessibleName().contains(QStringLiteral("فرستاده شد"))) return true;
            return false;
        },
        kWait));
    QVERIFY2(printer.waitForCut(1, kWait), agent.output.right(2000).constData());
    QCOMPARE(printer.cutCount(), 1);
    QVERIFY(agent.terminate() >= 0);
}

QTEST_MAIN(PrintersMakeRunTest)
#include "tst_printers_make_run.moc"
