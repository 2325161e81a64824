// The agent as a program: LAN jobs and cloud jobs come out of the printer
// simulator, events reach the fake cloud, polling covers a dead socket, and
// SIGTERM delivers the outbox before the process exits; an update's request
// lets the running ticket finish and leaves the queued ones for the next start.
#include "agent_process.h"

#include "common/desktop/print_agent_instance.h"
#include "common/json/json.h"
#include "testkit/printer/printer_simulator.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

using namespace qiro::agent;
using namespace qiro::agent::e2e;
using qiro::common::json::Json;
using qiro::testkit::FakeCloud;
using qiro::testkit::HttpRequest;
using qiro::testkit::HttpResponse;
using qiro::testkit::PrinterSimulator;

namespace {

const QString kJobsRoute = QStringLiteral("/v1/print-agent/jobs");
// Requests are looked up by this pattern and not by a single job, so a count on this route covers
// the events of all jobs.
const QString kEventsRoute = QStringLiteral("/v1/print-agent/jobs/{id}/events");

// The status must be "approved" for the order to be printed. Tests give each new order its own
// number, because a repeated order is refused as a duplicate.
Json order(int id) {
    Json p = Json::object();
    p["order_id"] = id;
    p["status"] = "approved";
    p["items"] = Json::array({Json{{"name", "Kebab"}, {"quantity", 2}, {"total_price", 250000}}});
    return p;
}

QByteArray cloudJobs(const QString &id, const QUuid &printer) {
    Json job = Json::object();
    // The job gives no number of copies, which reads as 1, so a test expects one cut for it.
    job["id"] = id.toStdString();
    job["schema_version"] = 1;
    job["location_id"] = "loc-e2e";
    job["kind"] = "kitchen_ticket";
    job["target_printer_id"] = printer.toString(QUuid::WithoutBraces).toStdString();
    job["created_at"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
    job["payload"] = order(7);
    Json body = Json::object();
    body["jobs"] = Json::array({job});
    return QByteArray::fromStdString(qiro::common::json::dumpOrdered(body));
}

// A ticket as a thermal printer would cut it: 58 mm wide, some lines of ink.
void checkTicket(const QImage &ticket) {
    // A failed check here returns from this helper only; the test is marked as failed, but the
    // caller goes on with its next line.
    QVERIFY(!ticket.isNull());
    // 384 pixels is the default printable width of the 58 mm paper that addPrinter configures.
    QCOMPARE(ticket.width(), 384);
    // A pixel darker than middle grey counts as ink, and one such pixel makes the row an inked
    // one. At least 21 rows are needed, so a blank or nearly blank ticket does not pass.
    int inkedRows = 0;
    for (int y = 0; y < ticket.height(); ++y) {
        int dark = 0;
        for (int x = 0; x < ticket.width(); ++x)
            if (qGray(ticket.pixel(x, y)) < 128) ++dark;
        if (dark > 0) ++inkedRows;
        // One row with all 384 pixels dark is enough to fail the ticket.
        QVERIFY2(dark < ticket.width(), "a fully black row");
    }
    QVERIFY2(inkedRows > 20, qPrintable(QStringLiteral("only %1 inked rows").arg(inkedRows)));
}

// Narrows the events of all jobs down to one by the concrete path and keeps the order of arrival.
// An event without a state shows up as an empty entry instead of being dropped.
QStringList eventStates(const FakeCloud &cloud, const QString &jobId) {
    QStringList states;
    for (const auto &r : cloud.requestsTo(kEventsRoute, QStringLiteral("POST")))
        if (r.path == QStringLiteral("/v1/print-agent/jobs/%1/events").arg(jobId))
            states << QString::fromStdString(r.json().value("state", std::string()));
    return states;
}

} // namespace

// Each test builds its own simulator, fake cloud and agent process. The agent is declared after
// the others and so destroyed first, which means it is stopped before the servers it talks to
// disappear. Preparation comes before start, and the waits run the event loop that the network
// objects in the test process depend on.
class AgentE2eTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // The agent reaches the fake cloud as "127.1".
        QCOMPARE(QUrl(QStringLiteral("http://127.1:80/")).host(), QStringLiteral("127.0.0.1"));
    }

    void lanJobComesOutAsTicket() {
        // No fake cloud and no pairing here: a LAN job must print on an agent that has never been
        // paired.
        PrinterSimulator sim;
        AgentProcess agent;
        const QUuid printer = agent.addPrinter(sim.port());
        QVERIFY2(agent.start(), agent.output.constData());

        Json envelope = Json::object();
        envelope["kind"] = "kitchen_ticket";
        envelope["target_printer_id"] = printer.toString(QUuid::WithoutBraces).toStdString();
        envelope["payload"] = order(42);
        QNetworkAccessManager network;
        // Returns the HTTP status, or 0 when no answer came within 10 seconds, because a missing
        // attribute converts to 0. An empty key sends no header at all.
        auto post = [&](const QString &key) -> int {
            QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/v1/jobs").arg(agent.port)));
            request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
            if (!key.isEmpty()) request.setRawHeader("X-Printer-Agent-Key", key.toUtf8());
            QNetworkReply *reply =
                network.post(request, QByteArray::fromStdString(qiro::common::json::dumpOrdered(envelope)));
            QElapsedTimer timer;
            timer.start();
            while (!reply->isFinished() && timer.elapsed() < 10000)
                QTest::qWait(10);
            reply->deleteLater();
            return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        };
        // The refused request goes first, so the single ticket counted below also shows that it
        // printed nothing.
        QCOMPARE(post(QStringLiteral("wrong-key")), 401);
        // 202 only means that the job was taken; the ticket comes later, which is why the cut is
        // awaited separately.
        QCOMPARE(post(kLanKey), 202);
        QVERIFY(sim.waitForCut(1, 20000));
        QCOMPARE(sim.tickets().size(), 1);
        checkTicket(sim.tickets().first());
        // terminate gives -1 if the agent does not stop in time, so zero or more is the passing
        // result.
        QVERIFY(agent.terminate() >= 0);
        QCOMPARE(agent.process.exitCode(), 0);
    }

    // The refusals of the job route, on the real program: exact status and
    // code, and nothing stored for any refused job.
    void lanRefusalsStoreNothing() {
        FakeCloud cloud;
        PrinterSimulator sim;
        AgentProcess agent;
        // The pairing gives the agent the location loc-e2e, which the wrong-location case needs to
        // differ from.
        agent.pair(cloud);
        const QUuid printer = agent.addPrinter(sim.port());
        // 600000 ms is ten minutes, far longer than the test, so polling does not repeat while the
        // refusals are checked.
        agent.setting(QStringLiteral("QIRO_JOB_POLL_INTERVAL_MS"), QStringLiteral("600000"));
        agent.setting(QStringLiteral("QIRO_JOB_POLL_CONNECTED_INTERVAL_MS"), QStringLiteral("600000"));
        // The answers are set before start, because the agent asks for jobs as soon as it comes
        // up.
        cloud.answerJson(QStringLiteral("GET"), kJobsRoute, 200, "{\"jobs\":[]}");
        cloud.answerJson(QStringLiteral("POST"), kEventsRoute, 202, "{}");
        cloud.answerJson(QStringLiteral("POST"), QStringLiteral("/v1/print-agent/heartbeat"), 200, "{}");
        QVERIFY2(agent.start(), agent.output.constData());

        QNetworkAccessManager network;
        // Like the helper in the test before, but it also returns the body, since the error code
        // stands there. deleteLater only marks the reply for the event loop, so reading it in the
        // return line still works.
        auto post = [&](const Json &envelope, const QByteArray &key) -> std::pair<int, QByteArray> {
            QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/v1/jobs").arg(agent.port)));
            request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
            if (!key.isEmpty()) request.setRawHeader("X-Printer-Agent-Key", key);
            QNetworkReply *reply =
                network.post(request, QByteArray::fromStdString(qiro::common::json::dumpOrdered(envelope)));
            QElapsedTimer timer;
            timer.start();
            while (!reply->isFinished() && timer.elapsed() < 10000)
                QTest::qWait(10);
            reply->deleteLater();
            return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
        };
        // Each call gives the envelope a new job id, so two envelopes differ in their id even with
        // the same order number.
        auto job = [&](int orderId) {
            Json envelope = Json::object();
            envelope["id"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
            envelope["location_id"] = "loc-e2e";
            envelope["kind"] = "kitchen_ticket";
            envelope["target_printer_id"] = printer.toString(QUuid::WithoutBraces).toStdString();
            envelope["payload"] = order(orderId);
            return envelope;
        };
        const QByteArray key = kLanKey.toUtf8();

        struct Case {
            const char *name;
            Json envelope;
            QByteArray key;
            int status;
            QByteArray code;
        };
        Json otherLocation = job(1);
        otherLocation["location_id"] = "loc-other";
        // Copies of a valid job are changed in one respect each, so the answer can be traced to
        // that one difference.
        Json pending = job(2);
        pending["payload"]["status"] = "pending";
        Json oversized = job(3);
        // Adds 2 * 1024 * 1024 = 2097152 characters, which alone takes the body past what the
        // route accepts.
        oversized["payload"]["padding"] = std::string(2 * 1024 * 1024, 'x');
        // The orders are numbered 1 to 5 without a repeat, so duplicate suppression cannot be what
        // answers. The oversized case names no code, so only its status is decisive.
        const std::vector<Case> refusals{
            {"no key", job(4), {}, 401, "UNAUTHORIZED"},
            {"wrong key", job(5), "wrong-key", 401, "UNAUTHORIZED"},
            {"wrong location", otherLocation, key, 403, "LOCATION_MISMATCH"},
            {"unapproved order", pending, key, 422, "ORDER_NOT_APPROVED"},
            {"oversized body", oversized, key, 413, {}},
        };
        // The name of the case goes into the failure text, because the checks share the same lines
        // for all rows.
        for (const Case &c : refusals) {
            const auto [status, body] = post(c.envelope, c.key);
            QVERIFY2(
                status == c.status,
                qPrintable(
                    QStringLiteral("%1: %2 %3").arg(QLatin1String(c.name)).arg(status).arg(QString::fromUtf8(body))));
            QVERIFY2(body.contains(c.code), c.name);
        }

        // The same order again within the cooldown is suppressed.
        const Json first = job(9);
        QCOMPARE(post(first, key).first, 202);
        // The first order has to be printed before the repeat is sent, so the repeat meets a
        // finished job.
        QVERIFY2(sim.waitForCut(1, 20000), agent.output.constData());
        Json again = first;
        // With a new job id but the same order, the refusal shows that suppression does not merely
        // compare job ids.
        again["id"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        const auto [status, body] = post(again, key);
        QCOMPARE(status, 429);
        QVERIFY2(body.contains("DUPLICATE_PRINT_SUPPRESSED"), body.constData());

        QVERIFY(agent.terminate() >= 0);
        QVERIFY2(agent.process.exitStatus() == QProcess::NormalExit && agent.process.exitCode() == 0,
                 agent.output.right(4000).constData());
        // The database is read after the agent has stopped, so no late write can change the count.
        // Five refused jobs, one suppressed repeat and one accepted order must leave exactly one
        // row.
        DbPool pool = initDatabase(agent.dbPath()).pool;
        auto lease = pool.reader();
        auto count = lease->prepare("SELECT COUNT(*) FROM print_jobs");
        QVERIFY(count.step());
        QCOMPARE(count.int64At(0), std::int64_t(1));
        QCOMPARE(sim.tickets().size(), 1);
    }

    void cloudJobAnnouncedOverRealtime() {
        FakeCloud cloud;
        PrinterSimulator sim;
        AgentProcess agent;
        agent.pair(cloud);
        const QUuid printer = agent.addPrinter(sim.port());
        // Both poll intervals are ten minutes, so a ticket within the test's time limits has to
        // come from the realtime event and not from a later poll.
        agent.setting(QStringLiteral("QIRO_JOB_POLL_INTERVAL_MS"), QStringLiteral("600000"));
        agent.setting(QStringLiteral("QIRO_JOB_POLL_CONNECTED_INTERVAL_MS"), QStringLiteral("600000"));
        // A short outbox interval brings the "submitted" event to the cloud soon after the print.
        agent.setting(QStringLiteral("QIRO_OUTBOX_INTERVAL_MS"), QStringLiteral("200"));
        cloud.answerJson(QStringLiteral("GET"), kJobsRoute, 200, "{\"jobs\":[]}");
        cloud.answerJson(QStringLiteral("POST"), kEventsRoute, 202, "{}");
        cloud.answerJson(QStringLiteral("POST"), QStringLiteral("/v1/print-agent/heartbeat"), 200, "{}");
        QVERIFY2(agent.start(), agent.output.constData());

        const QString channel = QStringLiteral("private-print-agent.") + kDevice;
        // An event sent before the subscription stands would reach nobody, so the test waits for
        // it first.
        QVERIFY2(cloud.waitForSubscription(channel, 20000), agent.output.constData());
        // The start-up fetch and the catch-up fetch after connecting.
        QTRY_VERIFY_WITH_TIMEOUT(cloud.requestsTo(kJobsRoute).size() >= 2, 10000);
        QVERIFY(cloud.waitForRequest(QStringLiteral("/v1/print-agent/heartbeat"), 10000));
        // Leaves a short time for an unwanted ticket to show up; up to now the cloud has offered
        // no jobs.
        QTest::qWait(300);
        QVERIFY(sim.tickets().isEmpty());

        // The job is offered only after both start-up fetches are over. Offered earlier, it could
        // be picked up by one of them, and the test would pass without the event doing anything.
        cloud.answerJson(QStringLiteral("GET"), kJobsRoute, 200, cloudJobs(QStringLiteral("cloud-1"), printer));
        // The event carries a cursor and no job, so the agent must fetch the list again to get
        // cloud-1.
        QCOMPARE(cloud.trigger(channel, QStringLiteral("print-agent.jobs_available"), "{\"cursor\":\"c1\"}"), 1);
        QVERIFY2(sim.waitForCut(1, 20000), agent.output.constData());
        checkTicket(sim.tickets().first());
        // The event is sent on its own after the print, so it can arrive later than the cut and
        // gets its own wait.
        QTRY_VERIFY_WITH_TIMEOUT(eventStates(cloud, QStringLiteral("cloud-1")).contains(QStringLiteral("submitted")),
                                 20000);
        const auto events = cloud.requestsTo(kEventsRoute, QStringLiteral("POST"));
        // This is the access token that pair stored, so the agent has read its protected token
        // file correctly.
        QCOMPARE(events.last().header("authorization"), QByteArray("Bearer at-e2e"));
        QCOMPARE(QString::fromStdString(events.last().json()["device_id"].get<std::string>()), kDevice);

        QVERIFY(agent.terminate() >= 0);
        QCOMPARE(agent.process.exitCode(), 0);
    }

    void pollingCoversADeadSocket() {
        FakeCloud cloud;
        PrinterSimulator sim;
        AgentProcess agent;
        agent.pair(cloud);
        // Nothing listens there: the realtime link never comes up.
        agent.pointAt(cloud, QStringLiteral("ws://127.1:1"));
        const QUuid printer = agent.addPrinter(sim.port());
        // Polling every 300 ms takes the place of the realtime announcement here.
        agent.setting(QStringLiteral("QIRO_JOB_POLL_INTERVAL_MS"), QStringLiteral("300"));
        cloud.answerJson(QStringLiteral("GET"), kJobsRoute, 200, "{\"jobs\":[]}");
        cloud.answerJson(QStringLiteral("POST"), kEventsRoute, 202, "{}");
        QVERIFY2(agent.start(), agent.output.constData());
        // Three fetches show that polling repeats; a single one could be just the fetch at
        // start-up.
        QTRY_VERIFY_WITH_TIMEOUT(cloud.requestsTo(kJobsRoute).size() >= 3, 15000);
        // Confirms that the realtime link stayed down, so the ticket below can only be owed to
        // polling.
        QCOMPARE(cloud.connectionCount(), 0);

        // This answer stays in place, so later polls are offered cloud-2 again; the test waits for
        // the first cut and checks that ticket.
        cloud.answerJson(QStringLiteral("GET"), kJobsRoute, 200, cloudJobs(QStringLiteral("cloud-2"), printer));
        QVERIFY2(sim.waitForCut(1, 20000), agent.output.constData());
        checkTicket(sim.tickets().first());
        QVERIFY(agent.terminate() >= 0);
        QCOMPARE(agent.process.exitCode(), 0);
    }

    // Events stored while the loop waits are delivered by the stop itself.
    void sigtermFlushesTheOutbox() {
        FakeCloud cloud;
        AgentProcess agent;
        agent.pair(cloud);
        // With ten minutes between passes, the outbox loop does not come round again during the
        // test, and any delivery must come from the stop.
        agent.setting(QStringLiteral("QIRO_OUTBOX_INTERVAL_MS"), QStringLiteral("600000"));
        agent.setting(QStringLiteral("QIRO_JOB_POLL_INTERVAL_MS"), QStringLiteral("600000"));
        cloud.answerJson(QStringLiteral("GET"), kJobsRoute, 200, "{\"jobs\":[]}");
        cloud.answerJson(QStringLiteral("POST"), kEventsRoute, 202, "{}");
        QVERIFY2(agent.start(), agent.output.constData());
        QTest::qWait(500); // the loop's first pass is done; the next is far away

        {
            // The inner block gives back the writer and the pool before SIGTERM, so the test holds
            // no database connection while the agent shuts down.
            DbPool pool = initDatabase(agent.dbPath()).pool;
            auto lease = pool.writer();
            for (int i = 0; i < 3; ++i) {
                Json body = Json::object();
                body["event_id"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
                body["device_id"] = kDevice.toStdString();
                body["state"] = "submitted";
                // Writes the rows straight into the agent's database while it runs, so nothing
                // tells the agent about them. No attempts and no next attempt time mark them as
                // fresh events, and created_at runs from second 0 to second 2.
                lease
                    ->prepare("INSERT INTO pending_server_events (id, server_job_id, body_json, attempt_count, "
                              "next_attempt_at, created_at) VALUES (?, ?, ?, 0, NULL, ?)")
                    .bindAll(QUuid::createUuid().toString(QUuid::WithoutBraces), QStringLiteral("flush-%1").arg(i),
                             QString::fromStdString(qiro::common::json::dumpOrdered(body)),
                             QStringLiteral("2024-01-01T00:00:0%1+00:00").arg(i))
                    .exec();
            }
        }
        // Without this check the three deliveries counted below might have happened before the
        // stop.
        QCOMPARE(cloud.requestsTo(kEventsRoute).size(), 0);

        const qint64 took = agent.terminate();
        QVERIFY2(took >= 0, agent.output.constData());
        qInfo("agent stopped %lld ms after SIGTERM", took);
        // The comparisons below would show only the differing values, so the end of the agent's
        // log is printed first.
        if (agent.process.exitStatus() != QProcess::NormalExit || agent.process.exitCode() != 0)
            qWarning("%s", agent.output.right(3000).constData());
        QCOMPARE(agent.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(agent.process.exitCode(), 0);
        // One request for each of flush-0, flush-1 and flush-2: an event that is lost or sent
        // twice changes the count.
        QCOMPARE(cloud.requestsTo(kEventsRoute).size(), 3);
        // The exit code alone does not tell whether the stop ran to its end, so the log is
        // searched as well.
        QVERIFY2(!agent.output.contains("cut short"), agent.output.constData());
        QVERIFY(agent.output.contains("stopped"));
    }

    // The update helper's request: the tickets under way come out whole and
    // once, the agent then exits, and the next start prints none of them again.
    void installUpdateFinishesTheRunningJobs() {
        PrinterSimulator sim;
        // A paused printer keeps the tickets unfinished, so the update request is certain to
        // arrive while they are under way.
        sim.setMode(PrinterSimulator::Mode::Pause);
        AgentProcess agent;
        const QUuid printer = agent.addPrinter(sim.port());
        // 120000 ms is twice the 60 seconds the test later waits for the exit, so the agent cannot
        // pass by giving up on its running jobs.
        agent.setting(QStringLiteral("QIRO_SERVICING_DRAIN_TIMEOUT_MS"), QStringLiteral("120000"));
        QVERIFY2(agent.start(), agent.output.constData());

        QNetworkAccessManager network;
        // Reads agent.port at each call, so the same helper works after the second start, when the
        // port may be another one.
        auto post = [&](int orderId) -> int {
            Json envelope = Json::object();
            envelope["kind"] = "kitchen_ticket";
            envelope["target_printer_id"] = printer.toString(QUuid::WithoutBraces).toStdString();
            envelope["payload"] = order(orderId);
            QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/v1/jobs").arg(agent.port)));
            request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
            request.setRawHeader("X-Printer-Agent-Key", kLanKey.toUtf8());
            QNetworkReply *reply =
                network.post(request, QByteArray::fromStdString(qiro::common::json::dumpOrdered(envelope)));
            QTest::qWaitFor([reply] { return reply->isFinished(); }, 20000);
            reply->deleteLater();
            return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        };
        // Three orders with different numbers: enough to fill the printer's two places and leave
        // one in the queue.
        for (int id = 1; id <= 3; ++id)
            QCOMPARE(post(id), 202);
        // The tickets are on their way into the paused printer.
        QVERIFY(sim.waitForConnections(1, 20000));

        // The instance name is formed from this agent's own data folder, so the request goes to
        // this process and not to another agent on the same machine.
        QVERIFY(qiro::common::LocalSingleInstance::sendRequest(
            qiro::common::printAgentInstanceName(agent.dataDir()), qiro::common::kPrintAgentShowMessage,
            {QString::fromLatin1(qiro::common::kPrintAgentInstallUpdateArgument)}));
        // The log line shows that the request has been taken; only after it do the checks below
        // say anything about the waiting.
        QTRY_VERIFY_WITH_TIMEOUT(agent.output.contains("finishing the running jobs"), 20000);
        // It waits for the printer rather than cutting a ticket in half.
        QCOMPARE(agent.process.state(), QProcess::Running);
        QCOMPARE(sim.cutCount(), 0);
        sim.setMode(PrinterSimulator::Mode::Normal);
        sim.resumeReading();
        // No signal is sent here: the agent must exit by itself once the running tickets are done.
        QTRY_VERIFY_WITH_TIMEOUT(agent.process.state() == QProcess::NotRunning, 60000);
        QCOMPARE(agent.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(agent.process.exitCode(), 0);
        // A printer is given two jobs at a time: those finish, the third waits in the queue.
        QCOMPARE(sim.cutCount(), 2);
        for (const QImage &ticket : sim.tickets())
            checkTicket(ticket);

        // After the swap the agent starts again: the waiting ticket and a new one are printed, nothing twice.
        agent.output.clear();
        // The old output was cleared because start takes the first port line it finds, and that
        // would be the port of the process that has ended.
        QVERIFY2(agent.start(), agent.output.constData());
        QCOMPARE(post(4), 202);
        // The simulator goes on counting across the restart: two cuts from before, one for the
        // ticket left in the queue and one for order 4 make four.
        QVERIFY2(sim.waitForCut(4, 30000), agent.output.constData());
        QVERIFY(agent.terminate() >= 0);
        // Counted again after the agent has stopped, so a ticket printed twice would show up as a
        // fifth cut.
        QCOMPARE(sim.cutCount(), 4);
    }
};

// The test class is defined in this source file, so the generated moc file has to be included
// after it, or its meta-object code would be missing.
QTEST_MAIN(AgentE2eTest)
#include "test_agent_e2e.moc"
