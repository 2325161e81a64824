// Cloud job intake (notice, poll, servicing refusal) and the heartbeat.
#include "cloud_link_fixture.h"

#include "cloud_link/heartbeat.h"
#include "cloud_link/sync_coordinator.h"
#include "common/async/spawn.h"
#include "db/jobs.h"
#include "db/printer_configs.h"
#include "db/template_store.h"
#include "printers/system/system_print_queue.h"

#include <QScopeGuard>
#include <QTcpServer>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <future>

using namespace qiro::agent;
using namespace qiro::agent::test;
using qiro::common::waitFor;
using qiro::common::json::Json;

namespace {

const QString kJobsRoute = QStringLiteral("/v1/print-agent/jobs");
const QString kTemplatesRoute = QStringLiteral("/v1/print-agent/templates");

// A list of one template whose id never changes, so a later list with another title updates the
// stored row instead of adding one. The title goes into the JSON unescaped and must not contain
// quotes or backslashes.
QByteArray templateList(const QString &title) {
    return QStringLiteral("{\"data\":[{\"id\":\"2f9a6a47-8d8c-4b4e-9a53-0c1f5d2e7a10\",\"vendor_id\":null,"
                          "\"name\":\"Kitchen\",\"kind\":\"kitchen_ticket\",\"is_default\":true,"
                          "\"schema_version\":1,\"template_json\":\"%1\",\"updated_at\":\"2024-01-01T00:00:00Z\"}]}")
        .arg(title)
        .toUtf8();
}

// Gives an empty string both when no kitchen ticket template is stored and when its JSON is not a
// string, so a test can poll it before the first store.
QString storedTemplate(const CloudLinkFixture &f) {
    const auto found = findReceiptTemplate(f.pool, QStringLiteral("kitchen_ticket"));
    return found && found->template_json.is_string() ? QString::fromStdString(found->template_json.get<std::string>())
                                                     : QString();
}

// The id ends up in the server_job_id column of print_jobs, which is what the tests look jobs up
// by.
QByteArray job(const QString &id, int schema = 1) {
    return QStringLiteral(
               "{\"id\":\"%1\",\"schema_version\":%2,\"location_id\":\"loc-dev-1\",\"kind\":\"kitchen_ticket\","
               "\"created_at\":\"2024-01-01T00:00:00Z\",\"payload\":{}}")
        .arg(id)
        .arg(schema)
        .toUtf8();
}

// Joins the jobs with commas in the given order, which is the order of ingestion; an empty list
// gives a valid empty array.
QByteArray jobList(const QList<QByteArray> &jobs) {
    QByteArray out = "{\"jobs\":[";
    for (int i = 0; i < jobs.size(); ++i)
        out += (i ? "," : "") + jobs[i];
    return out + "]}";
}

// A registry and an orchestrator on the fixture's database, for the device dev-1. Nothing runs
// until a test starts run(). Tests that spawn a loop pass in their own token, so that one cancel
// reaches the queue and the sync together.
struct Queue {
    std::shared_ptr<PrinterBackendRegistry> registry;
    std::shared_ptr<QueueOrchestrator> orchestrator;
    explicit Queue(const CloudLinkFixture &f, qiro::common::CancellationToken token = {}) {
        registry = PrinterBackendRegistry::create(f.pool);
        orchestrator = QueueOrchestrator::create(
            f.pool, f.pool, f.pool, registry, QStringLiteral("dev-1"),
            [] { return std::optional<QString>(QStringLiteral("dev-1")); }, token, f.path(QStringLiteral("pdf")));
    }
};

// A print system that answers only once the test lets it.
class GatedPrintQueue final : public SystemPrintQueue {
public:
    std::promise<void> open;
    // Initialized from open, so it has to be declared after it. A future can be taken from a
    // promise only once, and the shared form can be waited on repeatedly.
    std::shared_future<void> gate = open.get_future().share();
    // Atomic because a probe raises it on another thread while the test reads it.
    std::atomic<int> asked{0};
    std::vector<SystemQueueInfo> enumerate() override { return {answer()}; }
    std::optional<SystemQueueInfo> lookup(const QString &) override { return answer(); }
    std::optional<QString> defaultPrinter() override { return std::nullopt; }
    qint64 printRaw(const QString &, const QByteArray &) override { return 1; }
    void printPdf(const QString &, const QString &) override {}

private:
    SystemQueueInfo answer() {
        // Counted before the wait, so the test can see a call that is still blocked.
        ++asked;
        // Blocks until the test sets open; from then on it returns at once.
        gate.wait();
        SystemQueueInfo info;
        info.name = QStringLiteral("Q");
        info.state = SystemQueueInfo::State::Ready;
        return info;
    }
};

qint64 storedJobs(const CloudLinkFixture &f) {
    auto lease = f.pool.reader();
    auto st = lease->prepare("SELECT COUNT(*) FROM print_jobs");
    // A COUNT query gives one row even for an empty table, so the result of step() needs no check.
    st.step();
    return st.get<qint64>(0);
}

} // namespace

class SyncAndHeartbeatTest : public QObject {
    Q_OBJECT
private slots:
    void fetchStoresNewJobsOnce() {
        CloudLinkFixture f;
        Queue q(f);
        auto ws = WsSupervisor::create(f.auth, f.client, {});
        auto sync = SyncCoordinator::create(f.auth, f.client, f.pool, ws, q.orchestrator, {});
        // The answer stands for later requests too, so the second fetch below gets the same two
        // jobs. j2 carries schema version 2 and is stored all the same.
        f.cloud.answerJson(QStringLiteral("GET"), kJobsRoute, 200,
                           jobList({job(QStringLiteral("j1")), job(QStringLiteral("j2"), 2)}));
        LogCapture log;
        waitFor(sync->fetch_and_ingest_jobs(std::nullopt));
        QCOMPARE(storedJobs(f), 2);
        QVERIFY(log.contains(QStringLiteral("Fetched 2 jobs from server. Ingesting...")));
        // The same delivery again stores nothing new.
        waitFor(sync->fetch_and_ingest_jobs(std::nullopt));
        // Still 2: both ids are already known, so a repeated delivery adds no second print.
        QCOMPARE(storedJobs(f), 2);
    }

    // A job of the list that cannot be stored ends the pass there, and the
    // queue is still woken for the jobs stored before it.
    void failedJobStopsTheListButWakesTheQueue() {
        CloudLinkFixture f;
        qiro::common::CancellationToken token;
        Queue q(f, token);
        // Written by the spawned coroutine through a reference, so the test must not return before
        // it has turned false.
        bool running = true;
        qiro::common::spawn(
            [o = q.orchestrator, &running]() -> QCoro::Task<void> {
                co_await o->run();
                running = false;
            },
            QStringLiteral("queue"));
        // Waits for the first sweep before any job exists. Otherwise that sweep could pick up j1,
        // and the test would pass without a wake-up.
        QTRY_VERIFY(q.orchestrator->sweep_count() >= 1); // idle, on a clock nobody moves
        // Makes SQLite refuse only the job named bad, in the middle of the list, while j1 before
        // it is inserted normally.
        f.exec("CREATE TRIGGER refuse_bad BEFORE INSERT ON print_jobs WHEN NEW.server_job_id = 'bad' "
               "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
        auto ws = WsSupervisor::create(f.auth, f.client, token);
        auto sync = SyncCoordinator::create(f.auth, f.client, f.pool, ws, q.orchestrator, token, {});
        f.cloud.answerJson(QStringLiteral("GET"), kJobsRoute, 200,
                           jobList({job(QStringLiteral("j1")), job(QStringLiteral("bad")), job(QStringLiteral("j3"))}));
        LogCapture log;
        waitFor(sync->fetch_and_ingest_jobs(std::nullopt));
        // Only j1: bad was refused, and j3 comes after it and was not tried.
        QCOMPARE(storedJobs(f), 1);
        QVERIFY(log.contains(QStringLiteral("Error ingesting fetched jobs: ")));
        QVERIFY(log.contains(QStringLiteral("refused by the test")));
        // Woken, the queue takes j1 at once (no printer: it waits for one).
        QTRY_VERIFY(findJobByServerJobId(f.pool, QStringLiteral("j1"))->state != JobState::RECEIVED);
        // The cancel ends run(); waiting for it keeps the coroutine from writing to a local that
        // is gone.
        token.cancel();
        QTRY_VERIFY(!running);
    }

    void servicingRefusesTheBatch() {
        CloudLinkFixture f;
        Queue q(f);
        auto ws = WsSupervisor::create(f.auth, f.client, {});
        auto sync = SyncCoordinator::create(f.auth, f.client, f.pool, ws, q.orchestrator, {});
        f.cloud.answerJson(QStringLiteral("GET"), kJobsRoute, 200, jobList({job(QStringLiteral("j1"))}));
        // Set before the fetch. The list is still fetched, and it is the orchestrator that turns
        // the jobs away, hence the ingest error in the log rather than a fetch error.
        q.orchestrator->set_servicing(true);
        LogCapture log;
        waitFor(sync->fetch_and_ingest_jobs(std::nullopt));
        QCOMPARE(storedJobs(f), 0);
        QVERIFY(log.contains(
            QStringLiteral("Error ingesting fetched jobs: Internal error: Print Agent servicing in progress")));
    }

    void failedFetchIsLogged() {
        CloudLinkFixture f;
        Queue q(f);
        auto ws = WsSupervisor::create(f.auth, f.client, {});
        auto sync = SyncCoordinator::create(f.auth, f.client, f.pool, ws, q.orchestrator, {});
        // Fails the request itself, so the log line expected below is the one for fetching and not
        // the one for ingesting.
        f.cloud.failNext(kJobsRoute, 500);
        LogCapture log;
        waitFor(sync->fetch_and_ingest_jobs(std::nullopt));
        QVERIFY(log.contains(QStringLiteral("Failed to fetch available jobs from server: ")));
    }

    // With the realtime link down the loop polls; a manual sync fetches at
    // once. The loop's waits run on the fixture's virtual clock.
    void loopPollsWhileDisconnectedAndOnDemand() {
        CloudLinkFixture f;
        qiro::common::CancellationToken token;
        Queue q(f, token);
        auto ws = WsSupervisor::create(f.auth, f.client, token);
        auto settings = CloudLinkFixture::fastSettings();
        settings.pollInterval = std::chrono::milliseconds(200);
        auto sync = SyncCoordinator::create(f.auth, f.client, f.pool, ws, q.orchestrator, token, settings);
        f.cloud.answerJson(QStringLiteral("GET"), kJobsRoute, 200, "{\"jobs\":[]}");
        qiro::common::spawn(sync->run(), QStringLiteral("sync"));
        // Moves the virtual clock in steps of 50 ms and gives the event loop 5 ms of real time
        // after each, so that woken waits and network replies are handled before the next step.
        // One big jump could pass several poll intervals in a single wake-up. advance(200) makes
        // four steps, about 20 ms of real time. It returns true so that it can stand inside a
        // condition.
        const auto advance = [&](int ms) {
            for (int t = 0; t < ms; t += 50) {
                f.clock.advance(std::chrono::milliseconds(50));
                QTest::qWait(5);
            }
            return true;
        };
        // The macro evaluates the condition again on each try, so every try moves the clock by
        // another 200 ms, one poll interval, until three requests have come in.
        QTRY_VERIFY_WITH_TIMEOUT(advance(200) && f.cloud.requestsTo(kJobsRoute).size() >= 3, 10000);

        // Connected: only the slow safety poll, so requests stop...
        ws->set_connection_state(WsConnectionState::Connected);
        // Lets a request already under way arrive before the count is taken.
        QTest::qWait(100);
        const int before = f.cloud.requestsTo(kJobsRoute).size();
        // At the disconnected interval of 200 ms this would bring about three polls; at the
        // connected one of 60000 ms it brings none. The check allows one extra request for a fetch
        // that was still in progress.
        advance(600);
        QTest::qWait(100);
        QVERIFY(f.cloud.requestsTo(kJobsRoute).size() <= before + 1);
        // ...but a notice or a manual sync fetches at once.
        f.cloud.answerJson(QStringLiteral("GET"), kJobsRoute, 200, jobList({job(QStringLiteral("j9"))}));
        // The clock stands still from here on, so the stored job can come only from this call and
        // not from a poll.
        sync->sync_now();
        QTRY_COMPARE_WITH_TIMEOUT(storedJobs(f), 1, 5000);
        // The loop uses the fixture and the locals here. The cancel and the short wait let it
        // finish before they are destroyed.
        token.cancel();
        QTest::qWait(50);
    }

    // Unpaired, the loop has nothing to do and sleeps: no turn of it without
    // work, however long the agent runs. A pairing wakes it for a fetch.
    void unpairedLoopSleepsUntilPaired() {
        CloudLinkFixture f(false);
        qiro::common::CancellationToken token;
        Queue q(f, token);
        auto ws = WsSupervisor::create(f.auth, f.client, token);
        auto sync = SyncCoordinator::create(f.auth, f.client, f.pool, ws, q.orchestrator, token, {});
        f.cloud.answerJson(QStringLiteral("GET"), kJobsRoute, 200, "{\"jobs\":[]}");
        qiro::common::spawn(sync->run(), QStringLiteral("sync"));
        // One-second steps, with the events processed after each, give a loop that wrongly polls
        // on a timer about as many chances to take a turn as there are seconds.
        for (int second = 0; second < 600; ++second) { // ten minutes of virtual time
            f.clock.advance(std::chrono::seconds(1));
            QCoreApplication::processEvents();
        }
        // Two turns leave room for the start and one early wake-up. What matters is that the
        // number does not grow with the 600 seconds that passed.
        QVERIFY2(sync->turnCount() <= 2, QByteArray::number(sync->turnCount()).constData());
        QCOMPARE(f.cloud.requestsTo(kJobsRoute).size(), 0);

        PairingCredentials c = pairingCredentials(QStringLiteral("dev-1"), {}, QStringLiteral("2024-01-01T01:00:00Z"));
        c.ws_url = f.cloud.webSocketUrl().toString();
        c.reverb_app_key = f.cloud.appKey();
        waitFor(f.auth->commitPairing(c, f.cloud.baseUrl().toString()));
        // The supervisor's own loop is not running in this test, so its state change is made by
        // hand; it is what wakes the sync loop.
        ws->set_connection_state(WsConnectionState::Connecting); // what the supervisor does on a pairing
        // Only the wake-up can cause this fetch, as the virtual clock no longer moves.
        QTRY_COMPARE_WITH_TIMEOUT(f.cloud.requestsTo(kJobsRoute).size(), 1, 5000);
        token.cancel();
        QTest::qWait(50);
    }

    // The cloud's templates are stored after a pairing and again on its
    // "config_changed" notice, which the realtime link brings.
    void templatesFollowPairingAndConfigChanges() {
        CloudLinkFixture f(false);
        qiro::common::CancellationToken token;
        Queue q(f, token);
        auto ws = WsSupervisor::create(f.auth, f.client, token, CloudLinkFixture::fastSettings());
        // Subscribed before the loops start and before commitPairing, so the supervisor cannot
        // miss the pairing event.
        ws->setAuthEvents(f.auth->subscribeEvents());
        auto sync = SyncCoordinator::create(f.auth, f.client, f.pool, ws, q.orchestrator, token, {});
        f.cloud.answerJson(QStringLiteral("GET"), kJobsRoute, 200, "{\"jobs\":[]}");
        f.cloud.answerJson(QStringLiteral("GET"), kTemplatesRoute, 200, templateList(QStringLiteral("first")));
        qiro::common::spawn(ws->run(), QStringLiteral("ws"));
        qiro::common::spawn(sync->run(), QStringLiteral("sync"));
        // Gives both loops real time to run, so that the zero below means they chose not to fetch.
        QTest::qWait(50);
        QCOMPARE(f.cloud.requestsTo(kTemplatesRoute).size(), 0); // nothing before a pairing

        PairingCredentials c = pairingCredentials(QStringLiteral("dev-1"), {}, QStringLiteral("2024-01-01T01:00:00Z"));
        c.ws_url = f.cloud.webSocketUrl().toString();
        c.reverb_app_key = f.cloud.appKey();
        waitFor(f.auth->commitPairing(c, f.cloud.baseUrl().toString()));
        QTRY_COMPARE_WITH_TIMEOUT(storedTemplate(f), QStringLiteral("first"), 5000);

        const QString channel = QStringLiteral("private-print-agent.dev-1");
        // An event triggered before the subscription would reach nobody, and the test would then
        // wait for a fetch that never comes.
        QVERIFY(f.cloud.waitForSubscription(channel, 10000));
        // Replaced before the notice goes out, so the fetch it causes cannot still get the first
        // list.
        f.cloud.answerJson(QStringLiteral("GET"), kTemplatesRoute, 200, templateList(QStringLiteral("second")));
        f.cloud.trigger(channel, QStringLiteral("config_changed"), "{}");
        QTRY_COMPARE_WITH_TIMEOUT(storedTemplate(f), QStringLiteral("second"), 5000);
        token.cancel();
        QTest::qWait(50);
    }

    void failedTemplateFetchKeepsTheStoredOnes() {
        CloudLinkFixture f;
        Queue q(f);
        auto ws = WsSupervisor::create(f.auth, f.client, {});
        auto sync = SyncCoordinator::create(f.auth, f.client, f.pool, ws, q.orchestrator, {});
        f.cloud.answerJson(QStringLiteral("GET"), kTemplatesRoute, 200, templateList(QStringLiteral("kept")));
        {
            // In a block of its own, so this capture ends before the next one starts.
            LogCapture fetched;
            waitFor(sync->sync_templates());
            QVERIFY(fetched.contains(QStringLiteral("Fetched 1 receipt templates from server. Caching locally...")));
        }
        f.cloud.failNext(kTemplatesRoute, 500);
        LogCapture log;
        waitFor(sync->sync_templates());
        QVERIFY(log.contains(QStringLiteral("Failed to sync receipt templates: ")));
        // A failed fetch must not clear the cache, since the agent goes on printing with these
        // templates.
        QCOMPARE(storedTemplate(f), QStringLiteral("kept"));
        // A store that refuses the rows is logged, and the stored copy stays.
        f.exec("CREATE TRIGGER refuse_template BEFORE UPDATE ON receipt_templates "
               "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
        f.cloud.answerJson(QStringLiteral("GET"), kTemplatesRoute, 200, templateList(QStringLiteral("new")));
        LogCapture refused;
        waitFor(sync->sync_templates());
        QVERIFY(refused.contains(QStringLiteral("Error caching receipt templates: ")));
        QVERIFY(refused.contains(QStringLiteral("refused by the test")));
        QCOMPARE(storedTemplate(f), QStringLiteral("kept"));
    }

    // The heartbeat reports each printer as its probe finds it, a disabled one included.
    void heartbeatReportsPrintersByTheirProbes() {
        CloudLinkFixture f;
        Queue q(f);
        // The first server only listens and never sends a reply, which is enough for a probe to
        // call the printer reachable.
        QTcpServer answering, gone;
        QVERIFY(answering.listen(QHostAddress::LocalHost));
        QVERIFY(gone.listen(QHostAddress::LocalHost));
        // Read while the server still listens, because serverPort() gives 0 after close(). The
        // port was free a moment ago, so a connection to it is refused.
        const quint16 closedPort = gone.serverPort();
        gone.close();
        auto add = [&f](const QString &name, quint16 port, bool enabled) {
            PrinterConfig c;
            c.id = QUuid::createUuid();
            c.name = name;
            c.endpoint = PrinterEndpoint::escPosTcp(QStringLiteral("127.0.0.1"), port, {});
            c.paper = PaperProfile::thermal80mm();
            c.enabled = enabled;
            c.created_at = c.updated_at = QDateTime::currentDateTimeUtc();
            savePrinterConfig(f.pool, c);
        };
        add(QStringLiteral("Answers"), answering.serverPort(), true);
        add(QStringLiteral("Gone"), closedPort, true);
        // Uses the answering port, so it must be reported as reachable: being disabled changes
        // neither its place in the report nor the probe's result.
        add(QStringLiteral("Off"), answering.serverPort(), false);
        const auto entries = waitFor(probe_printer_statuses(q.registry));
        // Three entries show that the disabled printer was not filtered out; the loop below could
        // not notice a missing one.
        QCOMPARE(entries.size(), std::size_t(3));
        for (const auto &e : entries)
            QCOMPARE(e.reachable, e.name != QLatin1String("Gone"));
    }

    // A probe still running at the heartbeat's own limit counts as unreachable:
    // the report comes while the print system has not answered yet.
    void heartbeatDoesNotWaitForASlowProbe() {
        CloudLinkFixture f;
        auto queue = std::make_shared<GatedPrintQueue>();
        PrinterBackendRegistryOptions options;
        // Puts the gated queue in place of the real print system, so no printer of the machine
        // running the test is asked.
        options.systemQueue = queue;
        auto registry = PrinterBackendRegistry::create(f.pool, options);
        PrinterConfig c;
        c.id = QUuid::createUuid();
        c.name = QStringLiteral("Slow");
        c.endpoint = PrinterEndpoint::systemQueue(QStringLiteral("Q"));
        c.paper = PaperProfile::thermal80mm();
        c.created_at = c.updated_at = QDateTime::currentDateTimeUtc();
        savePrinterConfig(f.pool, c);
        // Opens the gate on every way out, including a failed check, which returns early. Without
        // it the blocked probe would wait forever. Declared after queue and registry, it runs
        // before either of them is released.
        auto release = qScopeGuard([&] { queue->open.set_value(); });
        const auto entries = waitFor(probe_printer_statuses(registry));
        QCOMPARE(entries.size(), std::size_t(1));
        QVERIFY(!entries[0].reachable);
        // Shows that the probe did reach the print system, so the unreachable result comes from
        // the time limit and not from a printer that was never asked.
        QVERIFY(queue->asked.load() >= 1);
        // A wait of zero only reads the state: the gate is still closed, so the report cannot have
        // waited for an answer.
        QVERIFY(queue->gate.wait_for(std::chrono::seconds(0)) != std::future_status::ready);
    }

    void heartbeatPayload() {
        CloudLinkFixture f;
        Queue q(f);
        auto ws = WsSupervisor::create(f.auth, f.client, {});
        // A link that is still connecting must be reported as not connected.
        ws->set_connection_state(WsConnectionState::Connecting);
        HeartbeatSources sources;
        sources.appVersion = QStringLiteral("0.1.0");
        sources.installationId = kTestInstallation.toString(QUuid::WithoutBraces);
        // Port, address and job count are given as functions, so the test can supply fixed values
        // with no LAN server or running jobs behind them.
        sources.lanPort = [] { return quint16(9550); };
        sources.lanAddress = [] { return QStringLiteral("192.168.1.20"); };
        sources.activeJobs = [] { return quint64(2); };
        sources.pool = f.pool;
        sources.auth = f.auth;
        sources.client = f.client;
        sources.ws = ws;
        sources.registry = q.registry;
        auto heartbeat = HeartbeatService::create(sources, nullptr, {});
        const Json body = heartbeat->buildPayload().toJson();
        QStringList keys;
        for (auto it = body.begin(); it != body.end(); ++it)
            keys << QString::fromStdString(it.key());
        // The names are not in alphabetical order, so this comparison fixes the order in which the
        // payload writes them as well as the set.
        QCOMPARE(keys, (QStringList{"app_version", "os_name", "os_version", "ws_connected", "active_jobs_count",
                                    "pending_jobs_count", "printers", "local_ip", "local_port", "mdns_name",
                                    "local_pairing_key"}));
        QCOMPARE(body["ws_connected"].get<bool>(), false);
        QCOMPARE(body["active_jobs_count"].get<quint64>(), 2u);
        QCOMPARE(body["local_port"].get<int>(), 9550);
        // The name ends in the first eight digits of the installation id, 3f2a9c01.
        QCOMPARE(QString::fromStdString(body["mdns_name"].get<std::string>()),
                 QStringLiteral("Qiro-Agent-3f2a9c01.local"));

        // Sent with the token; string roles of the reply are merged.
        std::vector<QString> expected = q.registry->suggested_roles();
        expected.push_back(QStringLiteral("kitchen"));
        expected.push_back(QStringLiteral("expo"));
        // Orders by UTF-8 bytes. QString's own comparison goes by UTF-16 units, which can order
        // characters beyond the basic plane differently.
        std::sort(expected.begin(), expected.end(),
                  [](const QString &a, const QString &b) { return a.toUtf8() < b.toUtf8(); });
        // Drops a role that the registry already suggested; unique removes only neighbours, so it
        // depends on the sort above.
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        // Covers each case of the merge: "  kitchen " is trimmed to kitchen, the empty text and
        // the number 7 are skipped, and expo is taken as it is.
        f.cloud.answerJson(QStringLiteral("POST"), QStringLiteral("/v1/print-agent/heartbeat"), 200,
                           "{\"suggested_roles\":[\"  kitchen \",\"\",\"expo\",7]}");
        QVERIFY(waitFor(heartbeat->sendOnce()));
        const auto sent = f.cloud.requestsTo(QStringLiteral("/v1/print-agent/heartbeat"));
        // A single request, so sendOnce neither repeated the post nor sent one while the payload
        // was being built.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().header("authorization"), QByteArray("Bearer at-dev-1"));
        QCOMPARE(q.registry->suggested_roles(), expected);

        // Only numbers: nothing changes.
        f.cloud.answerJson(QStringLiteral("POST"), QStringLiteral("/v1/print-agent/heartbeat"), 200,
                           "{\"suggested_roles\":[1,2]}");
        // The send still counts as a success, and a list without a usable role leaves the earlier
        // suggestions in place instead of emptying them.
        QVERIFY(waitFor(heartbeat->sendOnce()));
        QCOMPARE(q.registry->suggested_roles(), expected);
    }
};

QTEST_MAIN(SyncAndHeartbeatTest)
#include "test_sync_and_heartbeat.moc"
