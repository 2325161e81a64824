// The idle agent sleeps: its set-up and window joined as the program joins
// them, on a clock that only the test moves. The status watch reads only
// while the window is in sight; the tray follows the queue's own changes,
// with no timer firing.

#include "../commands/agent_fixture.h"

#include "common/async/clock.h"
#include "common/fonts/fonts.h"
#include "shell/window_link.h"
#include "ui/agent_status_model.h"
#include "ui/agent_tray.h"
#include "ui/agent_window.h"
#include "ui/agent_window_shell.h"

#include <QTcpServer>
#include <QTest>

#include <memory>

using namespace qiro::agent;
using namespace qiro::agent::ui;
using qiro::agent::test::AgentFixture;
using qiro::agent::test::Json;

namespace {

constexpr int kIdleWait = 30000;

} // namespace

class WindowIdleTest : public QObject {
    Q_OBJECT

    std::unique_ptr<qiro::common::FakeClock> m_clock;
    std::unique_ptr<AgentFixture> m_agent;
    std::unique_ptr<AgentWindowShell> m_window;

    // The agent started in the tray, its window not built yet.
    void start() {
        m_clock = std::make_unique<qiro::common::FakeClock>(QDateTime::currentDateTimeUtc());
        m_agent = std::make_unique<AgentFixture>();
        QVERIFY(m_agent->home.isValid());
        m_agent->clock = m_clock.get();
        m_agent->start();
        AgentWindowShellOptions options;
        options.minimized = true;
        options.trayAvailable = [] { return true; };
        options.settingsFile = m_agent->home.filePath(QStringLiteral("window.ini"));
        m_window = std::make_unique<AgentWindowShell>(m_agent->registry(), options);
        linkShellAndWindow(*m_agent->shell, *m_window);
        QTRY_VERIFY_WITH_TIMEOUT(m_window->status()->hasStatus(), kIdleWait);
    }

    AgentShell &shell() { return *m_agent->shell; }

    // Moves the agent's clock by a few watch periods and lets what fired finish.
    void passWatchPeriods() {
        m_clock->advance(std::chrono::milliseconds(1500 * 3));
        QTest::qWait(20);
    }

private slots:
    void initTestCase() { qiro::common::fonts::registerFonts(); }

    void cleanup() {
        m_window.reset();
        if (m_agent) m_agent->stop();
        m_agent.reset();
        m_clock.reset();
    }

    // Hidden in the tray nothing reads on a timer; shown, the watch reads at
    // once and then every period; hidden or minimised again it stops.
    void statusWatchRunsOnlyInSight() {
        start();
        QVERIFY(!m_window->windowBuilt());
        QVERIFY(!shell().statusWatchRunning());
        passWatchPeriods();
        QCOMPARE(shell().watchReads(), quint64(0));

        m_window->showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(m_window->window()));
        QVERIFY(shell().statusWatchRunning());
        QCOMPARE(shell().watchReads(), quint64(1));
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                passWatchPeriods();
                return shell().watchReads() > 1;
            }(),
            kIdleWait);

        m_window->window()->close(); // to the tray
        QVERIFY(!m_window->window()->isVisible());
        QVERIFY(!shell().statusWatchRunning());
        const quint64 hidden = shell().watchReads();
        passWatchPeriods();
        QCOMPARE(shell().watchReads(), hidden);

        m_window->showWindow();
        QVERIFY(shell().statusWatchRunning());
        QCOMPARE(shell().watchReads(), hidden + 1);
        m_window->window()->showMinimized();
        QVERIFY(!shell().statusWatchRunning());
    }

    // A job for a printer nobody answers on: the tray names the printer in
    // trouble and the waiting job once the queue has stored its wait, with
    // the window never shown and the agent's clock never moved.
    void trayFollowsTheQueueWithoutATimer() {
        start();
        const QString before = m_window->tray()->toolTip();
        QVERIFY(!before.contains(QStringLiteral("Kitchen")));

        QTcpServer gone;
        QVERIFY(gone.listen(QHostAddress::LocalHost));
        const quint16 port = gone.serverPort();
        gone.close();
        Json in = Json::object({{"name", "Kitchen"},
                                {"endpoint_type", "escpos_tcp"},
                                {"host", "127.0.0.1"},
                                {"port", port},
                                {"paper_profile", "thermal_80mm"},
                                {"enabled", true}});
        const Json saved = m_agent->call(QStringLiteral("save_printer_config"), Json::object({{"input", in}}));
        QVERIFY(saved.is_object());
        m_agent->call(QStringLiteral("test_print"), Json::object({{"printerId", saved["id"]}}));

        QTRY_VERIFY_WITH_TIMEOUT(m_window->tray()->toolTip().contains(QStringLiteral("Kitchen")), kIdleWait);
        QVERIFY(m_window->tray()->toolTip().contains(QStringLiteral("کار در صف")));
        QCOMPARE(m_clock->elapsed(), std::chrono::milliseconds(0));
        QCOMPARE(shell().watchReads(), quint64(0));
        QVERIFY(!m_window->windowBuilt());
    }
};

QTEST_MAIN(WindowIdleTest)
#include "tst_window_idle.moc"
