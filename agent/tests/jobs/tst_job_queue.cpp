// The print queue end to end: a real agent.db, the orchestrator and worker,
// the ESC/POS backend against printer simulators, and scripted backends for
// the outcomes a real printer cannot be made to give on demand.

#include "common/async/clock.h"
#include "common/http/http_server.h"
#include "jobs/job_actions.h"
#include "jobs/job_error_code.h"
#include "queue_fixture.h"
#include "testkit/printer/printer_simulator.h"
#include "testkit/printer/ticket_text_finder.h"

#include <QCryptographicHash>
#include <QtTest>

#include <algorithm>
#include <array>

using namespace qiro::agent;
using namespace qiro::agent::test;
using qiro::common::waitFor;
using qiro::common::json::Json;
using qiro::testkit::PrinterSimulator;

namespace {

// A small order payload. The duplicate check goes by the order, so tests that need several tickets
// give each job its own id. A status of "pending" makes the worker cancel the job unless something
// lifts the approval gate. The item name is Persian, so rendering has to cope with text that is
// not Latin.
Json order(int id, const char *status = "approved") {
    Json p = Json::object();
    p["order_id"] = id;
    p["status"] = status;
    p["items"] = Json::array({Json{{"name", "کباب"}, {"quantity", 1}, {"total_price", 250000}}});
    return p;
}

// A receipt printer on this machine. Tests with a scripted backend pass port 9: the script ignores
// the endpoint, so nothing connects there.
PrinterEndpoint tcp(quint16 port) { return PrinterEndpoint::escPosTcp(QStringLiteral("127.0.0.1"), port, {}); }

// Real time limits short enough for a test run. An override stands in for the built-in backend of
// the same name, which is why the scripted backends here are called "escpos_tcp" and receive the
// jobs of TCP printers. With null the real backend stays in place.
PrinterBackendRegistryOptions shortTimeouts(std::shared_ptr<PrinterBackend> override = nullptr) {
    PrinterBackendRegistryOptions o;
    o.tcpConnectTimeout = std::chrono::milliseconds(500);
    o.tcpWriteTimeout = std::chrono::milliseconds(2000);
    if (override) o.overrides.push_back(override);
    return o;
}

// The newest event is the one with the highest rowid. When no event is stored the result is a JSON
// null rather than an error.
Json lastEventBody(const QueueFixture &f) {
    auto lease = f.pool.reader();
    auto st = lease->prepare("SELECT body_json FROM pending_server_events ORDER BY rowid DESC LIMIT 1");
    if (!st.step()) return nullptr;
    return Json::parse(st.qtextAt(0).toStdString());
}

// Virtual time in small steps, letting the event loop run between them
// (stores complete on their own thread).
void advance(qiro::common::FakeClock &clock, int ms) {
    for (int t = 0; t < ms; t += 100) {
        // One step is 100 ms of virtual time and at least 10 ms of real time, so 6000 ms takes 60
        // steps and about 0.6 s. An amount that is not a multiple of 100 is rounded up: 250 gives
        // three steps. A single big jump would give work started by one timer no chance to arm the
        // next.
        clock.advance(std::chrono::milliseconds(100));
        QTest::qWait(10);
    }
}

// A coarser step for tests that cross minutes of back-off: 900 virtual seconds cost about 13.5 s
// of real waiting, where advance() would need about 90 s.
void advance1s(qiro::common::FakeClock &clock) {
    clock.advance(std::chrono::milliseconds(1000));
    QTest::qWait(15);
}

// Follows the order in which the SUBMITTED events were stored, which stays exact when two jobs
// finish in the same millisecond. The ids come back as stored text, without braces, so expected
// values must be built with WithoutBraces.
std::vector<QString> submittedOrder(const QueueFixture &f) {
    auto lease = f.pool.reader();
    auto st = lease->prepare("SELECT job_id FROM job_events WHERE state = 'SUBMITTED' ORDER BY rowid");
    std::vector<QString> out;
    while (st.step())
        out.push_back(st.qtextAt(0));
    return out;
}

// Keys in the object's iteration order. Comparing the whole list catches a field that was added as
// well as one that went missing; the expected lists are written alphabetically.
std::vector<std::string> keysOf(const Json &obj) {
    std::vector<std::string> k;
    for (auto it = obj.begin(); it != obj.end(); ++it)
        k.push_back(it.key());
    return k;
}

} // namespace

// Each test builds a fixture of its own, so no database, queue or printer state passes from one to
// the next. Simulators, clocks and scripted backends are declared before the fixture and therefore
// destroyed after it, once the queue has been told to stop. Tests of a single decision call
// execute(); tests of ordering, back-off or recovery start the scheduler.
class TestJobQueue : public QObject {
    Q_OBJECT
private slots:
    void jobPrintsEndToEnd() {
        PrinterSimulator sim;
        QueueFixture f(shortTimeouts());
        const QUuid printer = f.addPrinter(QStringLiteral("Bar"), tcp(sim.port()));
        // Priority 100, two copies: one submission, so attempt_count becomes 1 while the simulator
        // sees two tickets.
        const QUuid id = f.addJob(QStringLiteral("kitchen_ticket"), order(42), printer, 100, 2);
        f.start();
        f.orchestrator->wake();
        QVERIFY(f.waitState(id, JobState::SUBMITTED));
        const PrintJobRecord j = f.job(id);
        QCOMPARE(j.attempt_count, 1);
        QCOMPARE(j.backend_name.value_or(QString()), QStringLiteral("escpos_tcp"));
        QCOMPARE(j.printer_config_id.value_or(QUuid()), printer);
        QVERIFY(sim.waitForClosed(2)); // the probe, then the ticket
        QTRY_COMPARE(sim.tickets().size(), 2);
        // ESC @ is the ESC/POS command that resets a printer, so settings left by an earlier
        // ticket do not carry over.
        QVERIFY(sim.connections().back().bytes.startsWith("\x1b\x40"));
        const Json body = lastEventBody(f);
        QCOMPARE(keysOf(body), (std::vector<std::string>{"details", "device_id", "event_id", "occurred_at", "state"}));
        QCOMPARE(body["state"], "submitted");
        QCOMPARE(body["device_id"], "device-1");
        QCOMPARE(keysOf(body["details"]),
                 (std::vector<std::string>{"backend", "copies", "printer_config_id", "submission_id"}));
        QCOMPARE(body["details"]["copies"], 2);
        // This backend supplies no submission id. The key is still there with a null value, so the
        // set of fields stays the same.
        QVERIFY(body["details"]["submission_id"].is_null());
        // The worker lets go of the job just after it records the outcome.
        QTRY_COMPARE(f.orchestrator->worker()->active_count(), 0);

        // The same order delivered again within the cooldown is refused.
        const QUuid again = f.addJob(QStringLiteral("kitchen_ticket"), order(42), printer);
        f.orchestrator->wake();
        QVERIFY(f.waitState(again, JobState::CANCELLED));
        QCOMPARE(f.job(again).last_error_code.value_or(QString()), QStringLiteral("DUPLICATE_PRINT_SUPPRESSED"));
        // Just the start is compared, because the text goes on with details of the cooldown.
        QVERIFY(f.job(again).last_error_message->startsWith(
            QStringLiteral("Duplicate print suppressed by security policy (cooldown active: ")));
        QCOMPARE(sim.tickets().size(), 2);
    }

    void priorityOrderOnOnePrinter() {
        PrinterSimulator sim;
        QueueFixture f(shortTimeouts());
        const QUuid printer = f.addPrinter(QStringLiteral("Bar"), tcp(sim.port()));
        // One base time for the three jobs, so their ages differ by exactly what is passed in. The
        // lowest priority is added first, so printing in order of insertion would fail the test.
        // Expected is high (200, t0), then late (200, t0 + 5 s), then low (100).
        const QDateTime t0 = QDateTime::currentDateTimeUtc();
        const QUuid low = f.addJob(QStringLiteral("kitchen_ticket"), order(1), printer, 100, 1, {}, {}, t0);
        const QUuid late = f.addJob(QStringLiteral("kitchen_ticket"), order(2), printer, 200, 1, {}, {}, t0.addSecs(5));
        const QUuid high = f.addJob(QStringLiteral("kitchen_ticket"), order(3), printer, 200, 1, {}, {}, t0);
        f.start();
        QVERIFY(f.waitState(low, JobState::SUBMITTED));
        QVERIFY(f.waitState(late, JobState::SUBMITTED));
        QVERIFY(f.waitState(high, JobState::SUBMITTED));
        const auto done = [&](const QUuid &id) { return *f.job(id).completed_at; };
        // Equal times are accepted, since two tickets may complete within the same millisecond.
        QVERIFY(done(high) <= done(late));
        QVERIFY(done(late) <= done(low));
    }

    void deadPrinterDoesNotHoldUpOthers() {
        PrinterSimulator dead;
        dead.setMode(PrinterSimulator::Mode::Blackhole);
        PrinterSimulator live;
        PrinterBackendRegistryOptions options = shortTimeouts();
        // Longer than the usual 500 ms, so the dead printer's first connect is likely to be still
        // waiting while the live printer works through its four tickets.
        options.tcpConnectTimeout = std::chrono::milliseconds(1500);
        QueueFixture f(options);
        const QUuid deadPrinter = f.addPrinter(QStringLiteral("Dead"), tcp(dead.port()));
        const QUuid livePrinter = f.addPrinter(QStringLiteral("Live"), tcp(live.port()));
        std::vector<QUuid> deadJobs, liveJobs;
        for (int i = 0; i < 4; ++i) // ahead in the queue
            deadJobs.push_back(f.addJob(QStringLiteral("kitchen_ticket"), order(100 + i), deadPrinter, 300));
        for (int i = 0; i < 4; ++i)
            liveJobs.push_back(f.addJob(QStringLiteral("kitchen_ticket"), order(200 + i), livePrinter, 100));
        f.start();
        // The live jobs are awaited first, though the dead printer's jobs have the higher
        // priority. If one printer's work blocked the queue, these would have to sit through its
        // connect time-outs.
        for (const QUuid &id : liveJobs)
            QVERIFY(f.waitState(id, JobState::SUBMITTED, 15000));
        // The dead printer's jobs probe one after the other; the live
        // printer did not wait for them.
        int deadDone = 0;
        for (const QUuid &id : deadJobs)
            deadDone += f.job(id).state == JobState::RETRY_WAIT ? 1 : 0;
        // Counted right after the last live job finished. Four here would mean that the dead
        // printer's jobs had all been dealt with first.
        QVERIFY2(deadDone < 4, QByteArray::number(deadDone).constData());
        for (const QUuid &id : deadJobs)
            QVERIFY(f.waitState(id, JobState::RETRY_WAIT, 15000));
        QCOMPARE(f.job(deadJobs[0]).last_error_message.value_or(QString()),
                 QStringLiteral("Printer 'Dead' is offline"));
        QCOMPARE(f.job(deadJobs[0]).last_error_code.value_or(QString()), QStringLiteral("PRINTER_UNAVAILABLE"));
        QTRY_COMPARE(live.tickets().size(), 4);
        // One printer's jobs came out in queue order.
        for (std::size_t i = 1; i < liveJobs.size(); ++i)
            QVERIFY(*f.job(liveJobs[i - 1]).completed_at <= *f.job(liveJobs[i]).completed_at);
    }

    // A long queue is not started all at once: each printer has a couple of
    // jobs in a task while the rest wait their turn, and every job still
    // prints once, each printer's in queue order.
    void longQueueRunsAFewJobsPerPrinterAtATime() {
        PrinterSimulator a, b;
        QueueFixture f(shortTimeouts());
        const std::array<QUuid, 2> printers = {f.addPrinter(QStringLiteral("A"), tcp(a.port())),
                                               f.addPrinter(QStringLiteral("B"), tcp(b.port()))};
        const QDateTime t0 = QDateTime::currentDateTimeUtc();
        std::array<std::vector<QString>, 2> queueOrder;
        std::vector<QUuid> jobs;
        for (int i = 0; i < 60; ++i) {
            // Even numbers go to the first printer and odd ones to the second, 30 each. Creation
            // times one second apart fix the queue order, whatever the insertion speed.
            jobs.push_back(f.addJob(QStringLiteral("kitchen_ticket"), order(700 + i), printers[i % 2], 100, 1, {}, {},
                                    t0.addSecs(i)));
            queueOrder[i % 2].push_back(jobs.back().toString(QUuid::WithoutBraces));
        }
        f.start();
        qint64 mostActive = 0;
        const bool allPrinted = QTest::qWaitFor(
            [&] {
                // Sampled on each poll, so a brief peak between polls can go unseen. The value is
                // a lower estimate of the true maximum.
                mostActive = std::max(mostActive, f.orchestrator->worker()->active_count());
                return std::all_of(jobs.begin(), jobs.end(),
                                   [&](const QUuid &id) { return f.job(id).state == JobState::SUBMITTED; });
            },
            20000);
        QVERIFY(allPrinted);
        // Two printers times the tasks allowed for each is the ceiling. The lower bound of 1 shows
        // that the sampling caught jobs at work and did not pass on an idle queue.
        QVERIFY2(mostActive >= 1 && mostActive <= 2 * QueueOrchestrator::kTasksPerPrinter,
                 QByteArray::number(mostActive).constData());
        QTRY_COMPARE(a.cutCount() + b.cutCount(), 60);
        // With 60 cuts in total, 30 on the first leaves 30 for the second, so no ticket went to
        // the wrong printer or came out twice.
        QCOMPARE(a.cutCount(), 30);
        for (int i = 0; i < 2; ++i) {
            std::vector<QString> printed;
            // Events of both printers are interleaved in one table, and order is promised per
            // printer, so each printer's ids are picked out before comparing.
            for (const QString &id : submittedOrder(f))
                if (std::find(queueOrder[i].begin(), queueOrder[i].end(), id) != queueOrder[i].end())
                    printed.push_back(id);
            QCOMPARE(printed, queueOrder[i]);
        }
    }

    // Once a printer could not be reached its other jobs wait at once with
    // the same error, without a connect of their own; one probe per back-off
    // period looks for it, and when it is back its jobs print in order.
    void deadPrinterJobsWaitForOneProbePerBackoff() {
        // Both the store and the queue run on this clock, so back-offs of many seconds pass as
        // fast as the test advances it.
        qiro::common::FakeClock clock(QDateTime::currentDateTimeUtc());
        auto backend = std::make_shared<ScriptedBackend>(QStringLiteral("escpos_tcp"));
        backend->status = PrinterStatus::Offline;
        QueueFixture f(shortTimeouts(backend), {}, &clock);
        const QUuid printer = f.addPrinter(QStringLiteral("Dead"), tcp(9));
        const QDateTime t0 = clock.now();
        std::vector<QUuid> jobs;
        std::vector<QString> queueOrder;
        for (int i = 0; i < 6; ++i) {
            jobs.push_back(
                f.addJob(QStringLiteral("kitchen_ticket"), order(300 + i), printer, 100, 1, {}, {}, t0.addSecs(i)));
            queueOrder.push_back(jobs.back().toString(QUuid::WithoutBraces));
        }
        const auto allWaiting = [&] {
            return std::all_of(jobs.begin(), jobs.end(),
                               [&](const QUuid &id) { return f.job(id).state == JobState::RETRY_WAIT; });
        };
        f.start();
        QTRY_VERIFY_WITH_TIMEOUT(allWaiting(), 10000);
        // Six jobs are waiting after a single probe: the other five took over its result.
        QCOMPARE(backend->probes, 1);
        for (const QUuid &id : jobs) {
            const PrintJobRecord j = f.job(id);
            QCOMPARE(j.last_error_code.value_or(QString()), QStringLiteral("PRINTER_UNAVAILABLE"));
            QCOMPARE(j.last_error_message.value_or(QString()), QStringLiteral("Printer 'Dead' is offline"));
            QCOMPARE(j.attempt_count, 0); // no submission, so no attempt counted
            // The test has not advanced the clock since t0, so this is the back-off itself: 5 s or
            // a little more, below 6 s.
            const qint64 ms = t0.msecsTo(*j.next_attempt_at);
            QVERIFY2(ms >= 5000 && ms < 6000, QByteArray::number(ms).constData());
        }

        // The printer is asked once more (at 5 s); still down, its jobs are
        // parked again under the same outage without a store of their own.
        advance(clock, 6000);
        // At most 30 more steps of 100 ms: 6 s + 3 s = 9 s of virtual time, well short of 15 s, so
        // a third probe cannot slip into the count.
        for (int step = 0; step < 30 && backend->probes < 2; ++step) // before the watch's next probe at 15 s
            advance(clock, 100);
        QCOMPARE(backend->probes, 2);
        advance(clock, 500);
        QVERIFY(allWaiting());
        // The stored times still lie 5 to 6 s after t0 although the clock has passed them. Parking
        // the jobs again did not write new times to the rows.
        for (const QUuid &id : jobs) {
            const qint64 ms = t0.msecsTo(*f.job(id).next_attempt_at);
            QVERIFY2(ms >= 5000 && ms < 6000, QByteArray::number(ms).constData());
        }
        QCOMPARE(backend->submits, 0);

        // Back: the next probe (10 s after the last) finds it, and the jobs
        // print in queue order.
        backend->status = PrinterStatus::Online;
        // The clock stands between 6.5 and 9.5 s here, so ten more seconds bring it to at least
        // 16.5 s, past the probe due at about 15 s.
        advance(clock, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(backend->submits, 6, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(submittedOrder(f), queueOrder, 10000);
        // The first job's, the watch's two, then each job asks before its ticket.
        QCOMPARE(backend->probes, 1 + 2 + 6);
        // The outage record has to go once the printer answers, or later jobs would go on waiting
        // for a printer that works.
        QVERIFY(!f.orchestrator->worker()->printer_outage(printer));
    }

    // A printer that stops reading (out of paper) for a while: the ticket
    // whose write timed out is dropped, not left queued to come out later;
    // the printer's other jobs wait without attempts while a status query
    // per back-off watches it; once it reads again every job prints once,
    // in order, the broken-off one headed by the reprint line. A job that
    // runs out of attempts first prints nothing, ever.
    void stalledPrinterPrintsEachTicketOnce_data() {
        // The first two stalls end while the first job still has attempts left, so both tickets
        // are expected. The 900 s stall lasts until its attempts are used up.
        QTest::addColumn<int>("stallSeconds");
        QTest::addColumn<bool>("printed");
        QTest::newRow("20 s") << 20 << true;
        QTest::newRow("90 s") << 90 << true;
        QTest::newRow("beyond the last retry") << 900 << false;
    }
    void stalledPrinterPrintsEachTicketOnce() {
        QFETCH(int, stallSeconds);
        QFETCH(bool, printed);
        qiro::common::FakeClock clock(QDateTime::currentDateTimeUtc());
        PrinterSimulator sim;
        sim.setMode(PrinterSimulator::Mode::Pause);
        PrinterBackendRegistryOptions options = shortTimeouts();
        // This limit runs in real time while the back-offs run on the fake clock, so a stalled
        // write costs the test 300 ms per attempt.
        options.tcpWriteTimeout = std::chrono::milliseconds(300);
        QueueFixture f(options, {}, &clock);
        const QUuid printer = f.addPrinter(QStringLiteral("Kitchen"), tcp(sim.port()));
        const QDateTime t0 = clock.now();
        const QUuid first = f.addJob(QStringLiteral("kitchen_ticket"), order(500), printer, 100, 1, {}, {}, t0);
        const QUuid second =
            f.addJob(QStringLiteral("kitchen_ticket"), order(501), printer, 100, 1, {}, {}, t0.addSecs(1));
        f.start();
        QVERIFY(f.waitState(first, JobState::RETRY_WAIT));
        QVERIFY(f.waitState(second, JobState::RETRY_WAIT));
        // The first job did send bytes before the write timed out, so its attempt counts.
        QCOMPARE(f.job(first).attempt_count, 1);
        QCOMPARE(f.job(first).last_error_code.value_or(QString()), QStringLiteral("SUBMIT_FAILED"));
        QCOMPARE(f.job(second).attempt_count, 0); // waits on the printer, no attempt of its own
        QCOMPARE(f.job(second).last_error_code.value_or(QString()), QStringLiteral("SUBMIT_FAILED"));

        // Settled means printed or given up. RETRY_WAIT is not settled, since the job may still
        // print.
        const auto settled = [&](const QUuid &id) {
            const JobState s = f.job(id).state;
            return s == JobState::SUBMITTED || s == JobState::FAILED;
        };
        // A stall past the last retry lasts until the first ticket has used its tries: on a busy
        // machine its real-time write limits can fall behind the fake clock's seconds.
        for (int s = 0; (s < stallSeconds || (!printed && !settled(first) && s < 20 * stallSeconds)) &&
                        !(settled(first) && settled(second));
             ++s)
            advance1s(clock);
        sim.resumeReading();
        // Up to 400 virtual seconds for the remaining back-offs to run out once the printer reads
        // again. The loop stops as soon as both jobs have settled.
        for (int s = 0; s < 400 && !(settled(first) && settled(second)); ++s)
            advance1s(clock);
        QVERIFY(settled(first) && settled(second));
        const int submitted = int(submittedOrder(f).size());
        // What the database calls submitted must match what the printer cut. More cuts would mean
        // that bytes from a dropped attempt came out as a ticket.
        QTRY_COMPARE_WITH_TIMEOUT(sim.cutCount(), submitted, 5000);
        QTest::qWait(500); // anything else left in a socket would have reached the printer by now
        QCOMPARE(sim.cutCount(), submitted);
        if (printed) {
            QCOMPARE(submittedOrder(f), (std::vector<QString>{first.toString(QUuid::WithoutBraces),
                                                              second.toString(QUuid::WithoutBraces)}));
            // The number of tries depends on how many back-offs fit into the stall, so only the
            // limit of 5 is checked. The second job waited without attempts and needs exactly one.
            QVERIFY(f.job(first).attempt_count <= 5);
            QCOMPARE(f.job(second).attempt_count, 1);
            // The finder looks for the line in this size and alignment, so the same words printed
            // as ordinary text would not satisfy the check.
            const qiro::testkit::TicketTextStyle style{JobWorker::kReprintLineSize, true,
                                                       qiro::testkit::TicketTextAlign::Center};
            const QString reprint = QString::fromUtf8(JobWorker::kReprintLine);
            QVERIFY(qiro::testkit::TicketTextFinder(sim.tickets().at(0)).contains(reprint, style));
            // The second ticket was never begun before the printer recovered, so marking it as a
            // reprint would mislead the kitchen.
            QVERIFY(!qiro::testkit::TicketTextFinder(sim.tickets().at(1)).contains(reprint, style));
        } else {
            QCOMPARE(f.job(first).state, JobState::FAILED);
            QCOMPARE(f.job(first).last_error_code.value_or(QString()), QStringLiteral("MAX_RETRIES_EXCEEDED"));
            // Five attempts is the limit. After the fifth the job fails for good and leaves
            // RETRY_WAIT.
            QCOMPARE(f.job(first).attempt_count, 5);
            // Only the job that outlasted the stall came out.
            QCOMPARE(sim.cutCount(), f.job(second).state == JobState::SUBMITTED ? 1 : 0);
        }
    }

    // A printer that takes connections and never reads costs one write
    // time-out, not one per job: its other jobs wait on it at once.
    void neverReadingPrinterCostsOneTimeOut() {
        qiro::common::FakeClock clock(QDateTime::currentDateTimeUtc());
        PrinterSimulator sim;
        sim.setMode(PrinterSimulator::Mode::NeverRead);
        PrinterBackendRegistryOptions options = shortTimeouts();
        // Were each of the 40 jobs to run into this limit by itself, they would take 40 x 300 ms =
        // 12 s. Sharing the first time-out parks them almost at once.
        options.tcpWriteTimeout = std::chrono::milliseconds(300);
        QueueFixture f(options, {}, &clock);
        const QUuid printer = f.addPrinter(QStringLiteral("Kitchen"), tcp(sim.port()));
        std::vector<QUuid> jobs;
        for (int i = 0; i < 40; ++i)
            jobs.push_back(f.addJob(QStringLiteral("kitchen_ticket"), order(600 + i), printer, 100, 1, {}, {},
                                    clock.now().addSecs(i)));
        f.start();
        for (const QUuid &id : jobs)
            QVERIFY(f.waitState(id, JobState::RETRY_WAIT));
        // The sum over all rows is 1, and the next line shows that it belongs to the first job, so
        // the other 39 used no attempt.
        QCOMPARE(f.scalar("SELECT SUM(attempt_count) FROM print_jobs"), 1);
        QCOMPARE(f.job(jobs.front()).attempt_count, 1);
        QCOMPARE(sim.connectionCount(), 2); // the first job's probe and its ticket
        QVERIFY(f.orchestrator->worker()->printer_outage(printer));
    }

    // A ticket broken off mid-way is remembered for its next attempt only
    // while the job may still print: once it is cancelled, or fails for good,
    // nothing is kept about it.
    void brokenOffTicketIsForgottenWhenTheJobEnds_data() {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("cancelled") << true;
        QTest::newRow("failed for good") << false;
    }
    void brokenOffTicketIsForgottenWhenTheJobEnds() {
        QFETCH(bool, cancel);
        qiro::common::FakeClock clock(QDateTime::currentDateTimeUtc());
        PrinterSimulator sim;
        // With a printer that does not read, the write breaks off part-way, and that is what makes
        // the worker remember the ticket.
        sim.setMode(PrinterSimulator::Mode::NeverRead);
        PrinterBackendRegistryOptions options = shortTimeouts();
        options.tcpWriteTimeout = std::chrono::milliseconds(300);
        QueueFixture f(options, {}, &clock);
        const QUuid printer = f.addPrinter(QStringLiteral("Kitchen"), tcp(sim.port()));
        const QUuid job = f.addJob(QStringLiteral("kitchen_ticket"), order(650), printer);
        f.start();
        QVERIFY(f.waitState(job, JobState::RETRY_WAIT));
        // Checked first, because the final check would prove nothing if the worker had never
        // remembered the ticket.
        QVERIFY(f.orchestrator->worker()->may_have_printed_part(job));
        if (cancel) {
            const JobActionResult result =
                qiro::common::waitFor(cancel_job(f.orchestrator, job.toString(QUuid::WithoutBraces)));
            // The actions return either a bool on success or a text with the error, so holding a
            // bool means the cancel was accepted.
            QVERIFY(std::holds_alternative<bool>(result));
            QCOMPARE(f.job(job).state, JobState::CANCELLED);
        } else {
            // The printer never reads again: the job runs out of attempts.
            for (int s = 0; s < 1200 && f.job(job).state != JobState::FAILED; ++s)
                advance1s(clock);
            QCOMPARE(f.job(job).state, JobState::FAILED);
            // The row is stored on the commit thread; the task forgets the
            // ticket when it takes the outcome back, then lets the job go.
            QVERIFY(QTest::qWaitFor([&] { return !f.orchestrator->worker()->is_active(job); }, 10000));
        }
        QVERIFY(!f.orchestrator->worker()->may_have_printed_part(job));
    }

    // An idle scheduler still looks at the queue every second: a job stored
    // without a wake (another program on the file) is printed within it.
    void idleSchedulerLooksEverySecond() {
        qiro::common::FakeClock clock(QDateTime::currentDateTimeUtc());
        auto backend = std::make_shared<ScriptedBackend>(QStringLiteral("escpos_tcp"));
        QueueFixture f(shortTimeouts(backend), {}, &clock);
        const QUuid printer = f.addPrinter(QStringLiteral("Kitchen"), tcp(9));
        f.start();
        // The first look at the empty queue must be over before the job is stored. Otherwise that
        // look could find the job, and the timed one would go untested.
        QTRY_VERIFY(f.orchestrator->sweep_count() >= 1); // asleep on an empty queue
        const QUuid id = f.addJob(QStringLiteral("kitchen_ticket"), order(800), printer);
        // Moves the clock by exactly the longest sleep. Nothing calls wake(), so the timer running
        // out is what leads the scheduler to the job.
        clock.advance(QueueOrchestrator::kLongestWait);
        QVERIFY(f.waitState(id, JobState::SUBMITTED));
        QCOMPARE(backend->submits, 1);
    }

    // Every job asks its printer first, also right after the printer took a
    // ticket: one that went offline in between is not sent the next one.
    void everyJobProbesItsPrinter() {
        auto backend = std::make_shared<ScriptedBackend>(QStringLiteral("escpos_tcp"));
        QueueFixture f(shortTimeouts(backend));
        const QUuid printer = f.addPrinter(QStringLiteral("Kitchen"), tcp(9));
        const QUuid first = f.addJob(QStringLiteral("kitchen_ticket"), order(700), printer);
        const QUuid second = f.addJob(QStringLiteral("kitchen_ticket"), order(701), printer);
        f.execute(first);
        QCOMPARE(f.job(first).state, JobState::SUBMITTED);
        // Changed between two direct runs, with no time for a back-off or a watch to play a part.
        // If the second job relied on the first one's success it would be submitted.
        backend->status = PrinterStatus::Offline;
        f.execute(second);
        const PrintJobRecord waiting = f.job(second);
        QCOMPARE(waiting.state, JobState::RETRY_WAIT);
        QCOMPARE(waiting.last_error_code.value_or(QString()), QStringLiteral("PRINTER_UNAVAILABLE"));
        // One probe for each job, including the one that followed a successful ticket.
        QCOMPARE(backend->probes, 2);
        QCOMPARE(backend->submits, 1);
    }

    // Shutdown ends a printer's watch at once, not at its next probe: a watch
    // left sleeping outlives the agent's orderly end.
    void shutdownEndsAPrinterWatch() {
        qiro::common::FakeClock clock(QDateTime::currentDateTimeUtc());
        auto backend = std::make_shared<ScriptedBackend>(QStringLiteral("escpos_tcp"));
        backend->status = PrinterStatus::Offline;
        QueueFixture f(shortTimeouts(backend), {}, &clock);
        const QUuid printer = f.addPrinter(QStringLiteral("Dead"), tcp(9));
        // The scheduler is not started: running one job against an offline printer is enough to
        // record the outage and start the watch.
        f.execute(f.addJob(QStringLiteral("kitchen_ticket"), order(400), printer));
        QVERIFY(f.orchestrator->worker()->printer_outage(printer));
        // Something must be asleep on the clock at this point, or the check for zero after the
        // cancel would pass without a watch.
        QVERIFY(clock.activeTimers() + clock.pendingSleepers() > 0);
        f.shutdown.cancel();
        // The clock is not advanced here, so the sleep can end through the cancellation alone. The
        // probe count of 1 then shows that the watch did not ask the printer on its way out.
        QTRY_COMPARE(clock.activeTimers() + clock.pendingSleepers(), std::size_t(0));
        QCOMPARE(backend->probes, 1);
    }

    // An agent with no device id still records each reported move, with an
    // empty "device_id" (never sent under a later pairing: the upload
    // refuses another pairing's events).
    void unpairedAgentRecordsEventsWithoutDevice() {
        auto backend = std::make_shared<ScriptedBackend>(QStringLiteral("escpos_tcp"));
        QueueFixture f(shortTimeouts(backend), {}, nullptr, std::nullopt);
        const QUuid printer = f.addPrinter(QStringLiteral("Bar"), tcp(9));
        const QUuid printed = f.addJob(QStringLiteral("kitchen_ticket"), order(1), printer);
        // An unapproved order is cancelled by the worker, which gives a second kind of reported
        // move besides a successful print.
        const QUuid refused = f.addJob(QStringLiteral("kitchen_ticket"), order(2, "pending"), printer);
        f.execute(printed);
        f.execute(refused);
        QCOMPARE(f.job(printed).state, JobState::SUBMITTED);
        QCOMPARE(f.job(refused).state, JobState::CANCELLED);
        QStringList bodies;
        {
            // The inner block hands the reader back to the pool before the bodies are parsed and
            // checked.
            auto lease = f.pool.reader();
            auto st = lease->prepare("SELECT body_json FROM pending_server_events ORDER BY rowid");
            while (st.step())
                bodies << st.qtextAt(0);
        }
        QCOMPARE(bodies.size(), 2);
        QStringList states;
        for (const QString &text : bodies) {
            const Json body = Json::parse(text.toStdString());
            // at() throws when the key is absent, so this tells an empty device id from a missing
            // one.
            QCOMPARE(QString::fromStdString(body.at("device_id").get<std::string>()), QString());
            states << QString::fromStdString(body.at("state").get<std::string>());
            QStringList keys;
            for (auto it = body.begin(); it != body.end(); ++it)
                keys << QString::fromStdString(it.key());
            QCOMPARE(keys, QStringList({"details", "device_id", "event_id", "occurred_at", "state"}));
        }
        QCOMPARE(states, QStringList({"submitted", "cancelled"}));
    }

    void pdfJobOnReceiptPrinterFails() {
        PrinterSimulator sim;
        QueueFixture f(shortTimeouts());
        const QUuid printer = f.addPrinter(QStringLiteral("Bar"), tcp(sim.port()));
        // A well-formed document description. The job has to fail because a receipt printer cannot
        // take a PDF, not because its payload is faulty.
        Json doc = Json{{"url", "https://files.example/x.pdf"},
                        {"sha256", std::string(64, 'a')},
                        {"content_type", "application/pdf"},
                        {"size_bytes", 10}};
        const QUuid id = f.addJob(QStringLiteral("invoice_pdf"), Json{{"document", doc}}, printer);
        f.execute(id);
        const PrintJobRecord j = f.job(id);
        QCOMPARE(j.state, JobState::FAILED);
        QCOMPARE(j.last_error_code.value_or(QString()), QStringLiteral("UNSUPPORTED_DOCUMENT_FORMAT"));
        QCOMPARE(j.attempt_count, 0);
        // The mismatch is found from the printer's kind of endpoint: there is not even a probe
        // connection, and no attempt is counted.
        QCOMPARE(sim.connectionCount(), 0);
    }

    void outcomes_data() {
        QTest::addColumn<QString>("scenario");
        // The state travels as an int and is cast back in outcomes(). An empty code or message
        // means that the column must hold no error.
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("attempt limit") << "limit" << int(JobState::FAILED) << "MAX_RETRIES_EXCEEDED"
                                       << "Exceeded maximum print attempt limit (5 retries)";
        QTest::newRow("no printer") << "noprinter" << int(JobState::WAITING_FOR_PRINTER) << "PRINTER_NOT_FOUND"
                                    << "No active printer configured";
        QTest::newRow("offline") << "offline" << int(JobState::RETRY_WAIT) << "PRINTER_UNAVAILABLE"
                                 << "Printer 'Bar' is offline";
        QTest::newRow("probe error") << "probeerror" << int(JobState::RETRY_WAIT) << "PROBE_ERROR"
                                     << "Internal error: probe broke";
        QTest::newRow("not approved") << "pending" << int(JobState::CANCELLED) << "ORDER_NOT_APPROVED"
                                      << "Order status 'pending' is not approved/confirmed. Auto-printing suppressed.";
        // The pair of rows here shows how submit errors are sorted: a configuration error would
        // fail the same way again and ends the job, while a failed connect may pass and is
        // retried.
        QTest::newRow("config error is permanent") << "config" << int(JobState::FAILED) << "SUBMIT_PERMANENT_ERROR"
                                                   << "Configuration error: bad paper";
        QTest::newRow("connect error is retried") << "connect" << int(JobState::RETRY_WAIT) << "SUBMIT_FAILED"
                                                  << "Internal error: Failed to connect to printer at x: refused";
        QTest::newRow("confirmed") << "confirmed" << int(JobState::CONFIRMED) << ""
                                   << "";
        // This row and the next carry the status "pending", which cancels an ordinary ticket. The
        // kind "test_print" or a "force" flag in the payload lets them through.
        QTest::newRow("test print skips the gate") << "testprint" << int(JobState::SUBMITTED) << ""
                                                   << "";
        QTest::newRow("forced") << "forced" << int(JobState::SUBMITTED) << ""
                                << "";
    }
    void outcomes() {
        QFETCH(QString, scenario);
        QFETCH(int, state);
        QFETCH(QString, code);
        QFETCH(QString, message);
        auto backend = std::make_shared<ScriptedBackend>(QStringLiteral("escpos_tcp"));
        QueueFixture f(shortTimeouts(backend));
        QUuid printer;
        // Without a printer the id stays null and is passed on as no target, and the table of
        // printers is empty, so there is nothing to fall back to.
        if (scenario != QLatin1String("noprinter")) printer = f.addPrinter(QStringLiteral("Bar"), tcp(9));
        Json payload = order(7);
        QString kind = QStringLiteral("kitchen_ticket");
        if (scenario == QLatin1String("offline")) backend->status = PrinterStatus::Offline;
        if (scenario == QLatin1String("probeerror"))
            backend->probeError = AgentError::internal(QStringLiteral("probe broke"));
        if (scenario == QLatin1String("pending") || scenario == QLatin1String("testprint") ||
            scenario == QLatin1String("forced"))
            payload["status"] = "pending";
        if (scenario == QLatin1String("testprint")) kind = QStringLiteral("test_print");
        if (scenario == QLatin1String("forced")) payload["force"] = true;
        if (scenario == QLatin1String("config"))
            backend->submitErrors.push_back(AgentError::config(QStringLiteral("bad paper")));
        if (scenario == QLatin1String("connect"))
            backend->submitErrors.push_back(
                AgentError::internal(QStringLiteral("Failed to connect to printer at x: refused")));
        if (scenario == QLatin1String("confirmed")) backend->confirmed = true;
        const QUuid id = f.addJob(kind, payload, printer.isNull() ? std::nullopt : std::optional<QUuid>(printer));
        // The counter is set after the job is stored, so the very next run finds the limit
        // reached. It must refuse with 5 already counted and not make a sixth attempt.
        if (scenario == QLatin1String("limit")) f.exec("UPDATE print_jobs SET attempt_count = 5");
        const QDateTime before = QDateTime::currentDateTimeUtc();
        f.execute(id);
        const PrintJobRecord j = f.job(id);
        // Compared as text, so a failure names the two states and does not show bare numbers.
        QCOMPARE(jobStateText(j.state), jobStateText(JobState(state)));
        QCOMPARE(j.last_error_code.value_or(QString()), code);
        QCOMPARE(j.last_error_message.value_or(QString()), message);
        // These two states come back by themselves and need a time for it. In the others a
        // leftover time would suggest that another try is due.
        const bool waits = JobState(state) == JobState::RETRY_WAIT || JobState(state) == JobState::WAITING_FOR_PRINTER;
        QCOMPARE(j.next_attempt_at.has_value(), waits);
        if (waits) {
            // This test runs on the real clock, so the window is wider than with virtual time:
            // from just under 5 s to 9 s, leaving room for a slow machine.
            const qint64 ms = before.msecsTo(*j.next_attempt_at);
            QVERIFY2(ms >= 4900 && ms <= 9000, QByteArray::number(ms).constData());
        }
        // Both cases are settled before a printer is asked, so not even a probe may be spent on
        // them.
        if (scenario == QLatin1String("limit") || scenario == QLatin1String("noprinter")) QCOMPARE(backend->probes, 0);
        if (JobState(state) == JobState::CONFIRMED) QCOMPARE(lastEventBody(f)["state"], "confirmed");
    }

    void storageFailureAfterPrintNeverPrintsTwice() {
        auto backend = std::make_shared<ScriptedBackend>(QStringLiteral("escpos_tcp"));
        QueueFixture f(shortTimeouts(backend));
        const QUuid printer = f.addPrinter(QStringLiteral("Bar"), tcp(9));
        const QUuid id = f.addJob(QStringLiteral("kitchen_ticket"), order(9), printer);
        // Blocks exactly one step, the move to SUBMITTED. The job still passes through the earlier
        // states and the backend takes the ticket; then the outcome cannot be stored.
        f.exec("CREATE TRIGGER refuse_submitted BEFORE UPDATE OF state ON print_jobs "
               "WHEN NEW.state = 'SUBMITTED' BEGIN SELECT RAISE(ABORT, 'disk full'); END");
        QElapsedTimer timer;
        timer.start();
        bool failed = false;
        try {
            f.execute(id);
        } catch (const AgentError &) {
            failed = true;
        }
        QVERIFY(failed);
        // The pauses add up to 300 ms; 10 ms are allowed for timers that fire slightly early.
        QVERIFY(timer.elapsed() >= 290); // 100 ms, then 200 ms between the tries
        // The row cannot say that the ticket is out. The worker keeps that knowledge in memory as
        // a retained completion, due to be stored again straight away.
        QCOMPARE(f.job(id).state, JobState::SUBMITTING);
        auto worker = f.orchestrator->worker();
        QVERIFY(worker->has_retained_completions());
        QCOMPARE(worker->due_retained_completions().size(), std::size_t(1));
        // A retry that fails again waits 200 ms.
        QVERIFY_THROWS_EXCEPTION(AgentError, f.execute(id));
        // The failed retry put the completion off, so it is still retained but not due.
        QCOMPARE(worker->due_retained_completions().size(), std::size_t(0));
        f.exec("DROP TRIGGER refuse_submitted");
        // Longer than the 200 ms pause, so the completion is due again and can be stored now that
        // the trigger is gone.
        QTest::qWait(250);
        QCOMPARE(worker->due_retained_completions().size(), std::size_t(1));
        // The same call as before, but for a job with a retained completion it stores the kept
        // outcome and does not print. The submit count of 1 proves it.
        f.execute(id);
        QCOMPARE(f.job(id).state, JobState::SUBMITTED);
        QCOMPARE(backend->submits, 1);
        QVERIFY(!worker->has_retained_completions());
    }

    void restartRecovery() {
        PrinterSimulator sim;
        QueueFixture f(shortTimeouts());
        const QUuid printer = f.addPrinter(QStringLiteral("Bar"), tcp(sim.port()));
        const QUuid submitting = f.addJob(QStringLiteral("kitchen_ticket"), order(1), printer);
        const QUuid rendering = f.addJob(QStringLiteral("kitchen_ticket"), order(2), printer);
        // Its expiry lies one second in the past, so it must end as EXPIRED without reaching the
        // printer.
        const QUuid expired = f.addJob(QStringLiteral("kitchen_ticket"), order(3), printer, 100, 1, {},
                                       QDateTime::currentDateTimeUtc().addSecs(-1));
        // Sets the row to what a crash during submission leaves behind. The ticket may or may not
        // have come out, so the agent must not decide by itself to print it.
        f.exec(QStringLiteral("UPDATE print_jobs SET state = 'SUBMITTING' WHERE id = '%1'")
                   .arg(submitting.toString(QUuid::WithoutBraces))
                   .toStdString());
        // A crash while rendering is different: nothing had been sent yet, so this job can be
        // queued again without the risk of a double ticket.
        f.exec(QStringLiteral("UPDATE print_jobs SET state = 'RENDERING' WHERE id = '%1'")
                   .arg(rendering.toString(QUuid::WithoutBraces))
                   .toStdString());
        f.start();
        QVERIFY(f.waitState(rendering, JobState::SUBMITTED));
        QVERIFY(f.waitState(expired, JobState::EXPIRED));
        // Read once without waiting: recovery comes before new work, so by the time the rendering
        // job has printed, this one has been dealt with.
        const PrintJobRecord s = f.job(submitting);
        QCOMPARE(s.state, JobState::FAILED);
        QCOMPARE(s.last_error_code.value_or(QString()), QStringLiteral("RESTART_RECONCILIATION_REQUIRED"));
        QCOMPARE(f.job(expired).last_error_code.value_or(QString()), QStringLiteral("JOB_EXPIRED"));
        QTRY_COMPARE(sim.tickets().size(), 1); // only the reset one printed

        // Operator: not printed -> queued again and printed once more.
        QCOMPARE(std::get<bool>(waitFor(reconcile_job(f.orchestrator, submitting.toString(), false))), true);
        // The operator's answer "not printed" makes the job eligible again, and with the scheduler
        // running it prints without further help.
        QVERIFY(f.waitState(submitting, JobState::SUBMITTED));
        QTRY_COMPARE(sim.tickets().size(), 2);
        // This job has already been submitted normally, so there is nothing to reconcile. The
        // refusal comes back as text and not as an exception.
        const auto refused = waitFor(reconcile_job(f.orchestrator, rendering.toString(), true));
        QVERIFY(std::get<QString>(refused).startsWith(QStringLiteral("Configuration error: Job ")));
    }

    void operatorActions() {
        auto backend = std::make_shared<ScriptedBackend>(QStringLiteral("escpos_tcp"));
        QueueFixture f(shortTimeouts(backend));
        const QUuid printer = f.addPrinter(QStringLiteral("Bar"), tcp(9));
        const QUuid queued = f.addJob(QStringLiteral("kitchen_ticket"), order(5), printer);
        // std::get throws if the other alternative is held, so an unexpected error text fails the
        // test here.
        QCOMPARE(std::get<bool>(waitFor(cancel_job(f.orchestrator, queued.toString(QUuid::WithoutBraces)))), true);
        QCOMPARE(f.job(queued).state, JobState::CANCELLED);
        QCOMPARE(f.job(queued).last_error_code.value_or(QString()), QStringLiteral("MANUAL_CANCEL"));
        const Json body = lastEventBody(f);
        QCOMPARE(keysOf(body["details"]), (std::vector<std::string>{"error_code", "error_message"}));
        const auto events = f.scalar("SELECT COUNT(*) FROM pending_server_events");
        // Cancelling again succeeds but changes nothing: the event count taken just before stays
        // the same, so the server is not told twice. The id is given with braces here and without
        // them above; both forms are accepted.
        QCOMPARE(std::get<bool>(waitFor(cancel_job(f.orchestrator, queued.toString()))), true);
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM pending_server_events"), events);
        QVERIFY(!std::get<QString>(waitFor(cancel_job(f.orchestrator, QStringLiteral("not-a-uuid")))).isEmpty());
        const QUuid unknown = QUuid::createUuid();
        QCOMPARE(std::get<QString>(waitFor(cancel_job(f.orchestrator, unknown.toString()))),
                 QStringLiteral("Configuration error: Job %1 not found").arg(unknown.toString(QUuid::WithoutBraces)));

        const QUuid inFlight = f.addJob(QStringLiteral("kitchen_ticket"), order(6), printer);
        f.exec(QStringLiteral("UPDATE print_jobs SET state = 'SUBMITTING' WHERE id = '%1'")
                   .arg(inFlight.toString(QUuid::WithoutBraces))
                   .toStdString());
        // While a submission is under way nobody can say whether the paper will come out, so a
        // cancel is refused and the state is left alone.
        QCOMPARE(
            std::get<QString>(waitFor(cancel_job(f.orchestrator, inFlight.toString()))),
            QStringLiteral(
                "Configuration error: Cannot cancel a job currently being submitted to the physical print backend"));
        // Puts the row in the state restart recovery would leave, which is what reconcile_job
        // works on.
        f.exec("UPDATE print_jobs SET state = 'FAILED', last_error_code = 'RESTART_RECONCILIATION_REQUIRED' WHERE "
               "state = 'SUBMITTING'");
        // "Printed" closes the job as CONFIRMED without another ticket, and the event carries
        // reconciliation details in place of the usual submission ones.
        QCOMPARE(std::get<bool>(waitFor(reconcile_job(f.orchestrator, inFlight.toString(), true))), true);
        QCOMPARE(f.job(inFlight).state, JobState::CONFIRMED);
        QCOMPARE(keysOf(lastEventBody(f)["details"]), (std::vector<std::string>{"note", "reconciliation"}));
    }

    void printerResolution() {
        auto backend = std::make_shared<ScriptedBackend>(QStringLiteral("escpos_tcp"));
        QueueFixture f(shortTimeouts(backend));
        // Disabled and added first, so a fallback that took the first row without looking at the
        // flag would choose it.
        const QUuid disabled = f.addPrinter(QStringLiteral("Old"), tcp(9), false);
        const QUuid first = f.addPrinter(QStringLiteral("Front"), tcp(9));
        const QUuid kitchen = f.addPrinter(QStringLiteral("kitchen"), tcp(9));
        const QUuid bySystem = f.addPrinter(QStringLiteral("Cold bar"), tcp(9), true, QStringLiteral("BAR-2"));
        auto printedOn = [&](std::optional<QUuid> target, std::optional<QString> role) {
            // A test print needs no approved order and is not held back as a duplicate, so the
            // same empty payload can be used for every lookup.
            const QUuid id = f.addJob(QStringLiteral("test_print"), Json::object(), target, 100, 1, role);
            f.execute(id);
            return f.job(id).printer_config_id.value_or(QUuid());
        };
        // The role is trimmed and compared without regard to case: "  Kitchen " finds the printer
        // named "kitchen". The next line matches "bar-2" against the system name "BAR-2" in the
        // same way.
        QCOMPARE(printedOn(std::nullopt, QStringLiteral("  Kitchen ")), kitchen);
        QCOMPARE(printedOn(std::nullopt, QStringLiteral("bar-2")), bySystem);
        QCOMPARE(printedOn(disabled, std::nullopt), first); // falls back to the first enabled printer
        // A role may also hold a printer's id as text. The line after it shows that an explicit,
        // enabled target wins over a role pointing elsewhere.
        QCOMPARE(printedOn(std::nullopt, kitchen.toString(QUuid::WithoutBraces)), kitchen);
        QCOMPARE(printedOn(bySystem, QStringLiteral("kitchen")), bySystem);
    }

    void pdfJobsDownloadAndPrint() {
        using namespace qiro::common::http;
        const QByteArray pdf = "%PDF-1.4\n%%EOF\n";
        // Computed from the bytes the server sends, so the first download passes the hash check.
        // The later jobs use made-up digests on purpose.
        const std::string digest = QCryptographicHash::hash(pdf, QCryptographicHash::Sha256).toHex().toStdString();
        HttpServer server;
        server.route(QStringLiteral("GET"), QStringLiteral("/ok.pdf"), [&](HttpRequest) -> QCoro::Task<HttpResponse> {
            HttpResponse r;
            r.body = pdf;
            co_return r;
        });
        server.route(QStringLiteral("GET"), QStringLiteral("/busy.pdf"),
                     [](HttpRequest) -> QCoro::Task<HttpResponse> { co_return HttpResponse::withStatus(503); });
        QVERIFY(server.listen(QHostAddress::LocalHost, {0}));
        // The test keeps its own pointer to the fake queue, so it can look at the documents the
        // backend handed over.
        auto queue = std::make_shared<FakeSystemPrintQueue>();
        queue->addQueue({QStringLiteral("Office"), QStringLiteral("Office"), SystemQueueInfo::State::Ready, true});
        PrinterBackendRegistryOptions options = shortTimeouts();
        options.systemQueue = queue;
        JobWorkerOptions worker;
        worker.pdf.allowLoopback = true;
        QueueFixture f(options, worker);
        const QUuid printer =
            f.addPrinter(QStringLiteral("Office"), PrinterEndpoint::systemQueue(QStringLiteral("Office")));
        // Runs one job to its outcome and returns the stored row. With wrapped set to false the
        // document fields sit at the top level of the payload, a form the worker accepts as well.
        auto pdfJob = [&](const std::string &path, const std::string &sha, bool wrapped = true) {
            Json doc = Json{{"url", "http://127.0.0.1:" + std::to_string(server.port()) + path},
                            {"sha256", sha},
                            {"content_type", "application/pdf"},
                            {"size_bytes", 16}};
            const QUuid id = f.addJob(QStringLiteral("invoice_pdf"), wrapped ? Json{{"document", doc}} : doc, printer);
            f.execute(id);
            return f.job(id);
        };
        const PrintJobRecord ok = pdfJob("/ok.pdf", digest, false);
        QCOMPARE(jobStateText(ok.state), QStringLiteral("SUBMITTED"));
        QCOMPARE(queue->documents().size(), std::size_t(1));
        // The file handed to the queue is named after its digest, so the name alone identifies the
        // content.
        QVERIFY(queue->documents().front().pdfPath.endsWith(QString::fromStdString(digest) + QStringLiteral(".pdf")));

        // The server answered, if only with a 503, and that ends the job. Compare the last case
        // below, where no connection is made and the job is retried.
        const PrintJobRecord busy = pdfJob("/busy.pdf", std::string(64, 'e'));
        QCOMPARE(jobStateText(busy.state), QStringLiteral("FAILED"));
        QCOMPARE(*busy.last_error_code, QStringLiteral("PDF_DOWNLOAD_FAILED"));
        // The same file as the successful job but with another expected digest, so the hash
        // comparison is the one thing that can refuse it.
        const PrintJobRecord mismatch = pdfJob("/ok.pdf", std::string(64, 'f'));
        QCOMPARE(*mismatch.last_error_code, QStringLiteral("PDF_HASH_MISMATCH"));
        QVERIFY(mismatch.last_error_message->startsWith(QStringLiteral("SHA-256 mismatch. Expected ")));
        // The url is a number, so the document cannot be read from the payload and the job fails
        // as invalid before a download is tried.
        const QUuid bad = f.addJob(QStringLiteral("accounting_pdf"), Json{{"document", Json{{"url", 5}}}}, printer);
        f.execute(bad);
        QCOMPARE(*f.job(bad).last_error_code, QStringLiteral("JOB_PAYLOAD_INVALID"));
        QVERIFY(f.job(bad).last_error_message->startsWith(QStringLiteral("Invalid PDF payload format: ")));
        // With the server stopped the connect is refused. That may be a passing fault, so this job
        // goes to RETRY_WAIT.
        server.stop();
        const PrintJobRecord refused = pdfJob("/gone.pdf", std::string(64, 'd'));
        QCOMPARE(jobStateText(refused.state), QStringLiteral("RETRY_WAIT"));
        QVERIFY(
            refused.last_error_message->startsWith(QStringLiteral("Internal error: Failed to connect to PDF URL: ")));
        // Still the one document from the first job: none of the failed ones reached the print
        // queue.
        QCOMPARE(queue->documents().size(), std::size_t(1));
    }

    void registry() {
        PrinterSimulator sim;
        QueueFixture f(shortTimeouts());
        auto reg = f.registry;
        // The backend is chosen by the kind of endpoint alone; neither the port nor the names used
        // here need to exist.
        QCOMPARE(reg->backend_for(tcp(1))->name(), QStringLiteral("escpos_tcp"));
        QCOMPARE(reg->backend_for(PrinterEndpoint::systemQueue(QStringLiteral("q")))->name(),
                 QStringLiteral("system_queue"));
        QCOMPARE(reg->backend_for(PrinterEndpoint::ipp(QStringLiteral("ipp://x/")))->name(), QStringLiteral("ipp"));
        QCOMPARE(reg->suggested_roles(), PrinterBackendRegistry::default_role_labels());
        QCOMPARE(reg->suggested_roles().size(), std::size_t(7));
        // The first label is trimmed and matches one already in the list, the second is blank, so
        // the count stays at 7. A new label such as "Grill" then makes it 8.
        reg->update_suggested_roles({QStringLiteral(" بار "), QStringLiteral("   ")});
        QCOMPARE(reg->suggested_roles().size(), std::size_t(7));
        reg->update_suggested_roles({QStringLiteral("Grill")});
        const auto roles = reg->suggested_roles();
        QCOMPARE(roles.size(), std::size_t(8));
        QCOMPARE(roles.front(), QStringLiteral("Grill")); // byte order: ASCII before Persian
        // Compared as UTF-8 bytes, the order the list is kept in; the default comparison of
        // QString works on UTF-16 units.
        QVERIFY(std::is_sorted(roles.begin(), roles.end(),
                               [](const QString &a, const QString &b) { return a.toUtf8() < b.toUtf8(); }));

        QVERIFY_THROWS_EXCEPTION(AgentError, waitFor(reg->probe_printer(QUuid::createUuid())));
        // Added as disabled: a probe asked for by id works all the same, so a printer can be
        // checked before it is put to use.
        const QUuid live = f.addPrinter(QStringLiteral("Bar"), tcp(sim.port()), false);
        const PrinterProbeResult ok = waitFor(reg->probe_printer(live));
        QVERIFY(ok.is_reachable && ok.latency_ms);
        sim.setMode(PrinterSimulator::Mode::Blackhole);
        // An unreachable printer is a result with an error text, while an unknown id throws. The
        // 500 ms in the message is the connect limit set by shortTimeouts().
        const PrinterProbeResult dead = waitFor(reg->probe_printer(live));
        QCOMPARE(dead.error.value_or(QString()), QStringLiteral("Connection timed out after 500ms"));
        const QUuid queue = f.addPrinter(QStringLiteral("Q"), PrinterEndpoint::systemQueue(QStringLiteral("absent")));
        const PrinterProbeResult missing = waitFor(reg->probe_printer(queue));
        QCOMPARE(missing.error.value_or(QString()),
                 QStringLiteral("System print queue 'absent' unavailable or not found"));
    }

    void haltAndResume() {
        PrinterSimulator sim;
        QueueFixture f(shortTimeouts());
        const QUuid printer = f.addPrinter(QStringLiteral("Bar"), tcp(sim.port()));
        // Halted before the start, so even the scheduler's first look at the queue cannot claim
        // the job.
        f.orchestrator->halt_new_claims();
        f.start();
        const QUuid id = f.addJob(QStringLiteral("kitchen_ticket"), order(8), printer);
        f.orchestrator->wake();
        // Real time for the woken scheduler to act on the job if it were going to. RECEIVED
        // afterwards means that the job was left untouched.
        QTest::qWait(700);
        QCOMPARE(f.job(id).state, JobState::RECEIVED);
        // A direct claim is refused too, so the halt covers callers that do not go through the
        // scheduler.
        QVERIFY(!f.orchestrator->try_claim(id));
        f.orchestrator->resume_claims();
        QVERIFY(f.waitState(id, JobState::SUBMITTED, 10000));
        f.stop();
        // stop() waits a limited time for the loop, so this checks that run() did return and did
        // not merely get the signal.
        QVERIFY(!f.running);
    }
    // Payloads no printer should run: too many copies, or a ticket metres
    // long. Both fail for good, are reported, and send nothing to the printer.
    void unprintableJobsFail() {
        PrinterSimulator sim;
        QueueFixture f(shortTimeouts());
        const QUuid printer = f.addPrinter(QStringLiteral("Bar"), tcp(sim.port()));
        // The largest 32-bit signed value. It must be turned away as a number, before a ticket is
        // rendered or repeated, and no connection may be made.
        const QUuid copies = f.addJob(QStringLiteral("kitchen_ticket"), order(1), printer, 100, 2147483647);
        f.execute(copies);
        QCOMPARE(jobStateText(f.job(copies).state), jobStateText(JobState::FAILED));
        QCOMPARE(f.job(copies).last_error_code.value_or(QString()), QStringLiteral("JOB_PAYLOAD_INVALID"));
        QCOMPARE(f.job(copies).last_error_message.value_or(QString()),
                 QStringLiteral("copies 2147483647 is above the limit of 20"));
        QCOMPARE(lastEventBody(f)["state"], "failed");
        QCOMPARE(lastEventBody(f)["details"]["error_code"], "JOB_PAYLOAD_INVALID");
        QCOMPARE(sim.connectionCount(), 0);

        Json runaway = order(2);
        std::string name;
        // 20000 repeats of a five-character piece make a name of 100000 characters, which wraps to
        // far more lines than a ticket may have.
        for (int i = 0; i < 20000; ++i)
            name += "کباب ";
        runaway["items"] = Json::array({Json{{"name", name}, {"quantity", 1}}});
        const QUuid longTicket = f.addJob(QStringLiteral("kitchen_ticket"), runaway, printer);
        f.execute(longTicket);
        const PrintJobRecord j = f.job(longTicket);
        QCOMPARE(jobStateText(j.state), jobStateText(JobState::FAILED));
        QCOMPARE(j.last_error_code.value_or(QString()), QStringLiteral("JOB_PAYLOAD_INVALID"));
        QVERIFY2(j.last_error_message.value_or(QString()).contains(QStringLiteral("the longest ticket printed")),
                 qPrintable(j.last_error_message.value_or(QString())));
        // No next attempt: the same payload would render to the same length, so a retry could not
        // end differently.
        QVERIFY(!j.next_attempt_at);
        QCOMPARE(lastEventBody(f)["details"]["error_code"], "JOB_PAYLOAD_INVALID");
        // Counts tickets and not connections, so it checks that nothing was printed and leaves
        // open whether the printer was asked first.
        QCOMPARE(sim.tickets().size(), 0);
    }
};

// Supplies main() with the application object whose event loop the coroutines, timers and sockets
// of these tests depend on.
QTEST_MAIN(TestJobQueue)
#include "tst_job_queue.moc"
