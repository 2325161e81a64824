// The printers page as `make run` brings it up: the stand-in cloud, the real
// print agent announcing itself on loopback only, and the real root view.

#include "../auth/app_window_harness.h"

#include "common/async/spawn.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/printers/presentation/printer_sheets.h"
#include "features/printers/runtime/agent_discovery.h"
#include "features/printers/state/printers_feature.h"
#include "paired_agent_fixture.h"
#include "shared/components/app_text_field.h"
#include "testkit/printer/printer_simulator.h"
#include "testkit/stand_in_cloud/printer_routes.h"
#include "testkit/stand_in_print_agent/print_agent_pairing_routes.h"

#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace apptest;
using namespace qiro::app::printers;
using qiro::common::json::Json;
namespace e2e = qiro::agent::e2e;
namespace tk = qiro::testkit;

namespace {

constexpr int kWait = 30000;

QWidget *named(QWidget *window, const QString &name) {
    const auto all = window->findChildren<QWidget *>(name);
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if ((*it)->isVisible()) return *it;
    return nullptr;
}

void click(QWidget *w) {
    QVERIFY(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

} // namespace

class PrintersMakeRunTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pairedAgentAndItsPrinterShowOnThePrintersPage();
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
    QVERIFY(QTest::qWaitFor([&] { return named(window, QStringLiteral("pairAgentButton")) != nullptr; }, kWait));
    click(named(window, QStringLiteral("pairAgentButton")));
    QVERIFY(QTest::qWaitFor([&] { return named(window, QStringLiteral("pairCodeField")) != nullptr; }, kWait));
    auto *field = static_cast<AppTextField *>(named(window, QStringLiteral("pairCodeField")));
    QTest::keyClicks(static_cast<QWidget *>(field->lineEdit()), code);
    click(named(window, QStringLiteral("pairSubmitButton")));
    QVERIFY(QTest::qWaitFor([&] { return !named(window, QStringLiteral("pairPrintAgentSheet")); }, kWait));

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
                     auto *card = named(window, QStringLiteral("printAgentCard_") + deviceId);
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

QTEST_MAIN(PrintersMakeRunTest)
#include "tst_printers_make_run.moc"
