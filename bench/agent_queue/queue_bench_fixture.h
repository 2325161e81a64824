#pragma once

// The print queue as the agent runs it, on a temporary database, for the
// queue benchmarks: printers at loopback ports, kitchen tickets to queue.

#include "common/async/cancellation_token.h"
#include "common/async/spawn.h"
#include "db/database.h"
#include "db/intake.h"
#include "db/jobs.h"
#include "db/printer_configs.h"
#include "jobs/queue_orchestrator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

namespace qiro::agent::bench {

// Sleeps until something happens (a ticket cut is posted here), so the event
// thread's CPU is the queue's, not this loop's.
inline bool waitUntil(const std::function<bool()> &done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    QTimer tick; // bounds each wait below
    tick.start(20);
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

struct QueueBenchFixture {
    QTemporaryDir dir;
    DbPool pool;
    common::CancellationToken shutdown;
    std::shared_ptr<QueueOrchestrator> orchestrator;
    bool running = false;
    int serial = 0;

    QueueBenchFixture() {
        pool = initDatabase(dir.filePath(QStringLiteral("agent.db"))).pool;
        auto registry = PrinterBackendRegistry::create(pool);
        orchestrator = QueueOrchestrator::create(pool, pool, pool, registry, QStringLiteral("bench"), {}, shutdown,
                                                 dir.filePath(QStringLiteral("art")));
    }
    ~QueueBenchFixture() {
        shutdown.cancel();
        waitUntil([this] { return !running; }, 10000);
        waitUntil([] { return false; }, 100);
    }
    void start() {
        auto o = orchestrator;
        running = true;
        bool *flag = &running;
        common::spawn(
            [o, flag]() -> QCoro::Task<void> {
                co_await o->run();
                *flag = false;
            },
            QStringLiteral("scheduler"));
    }
    // Runs `write` with the writer's commits unsynced, then folds the log
    // into the file and empties it: a queue that built up over an evening
    // is in the file by the time a printer takes it, and a burst of commits
    // written a moment ago (one sync each took 38 s for 20,000 jobs and left
    // a 480 MB log) is not what a drain should start from.
    void storeSettled(const std::function<void()> &write) {
        dbCall([&] { pool.writer()->exec("PRAGMA synchronous = OFF"); });
        write();
        dbCall([&] { pool.writer()->exec("PRAGMA synchronous = FULL"); });
        // Busy while the store's own checkpoint runs: asked again.
        for (int tries = 0; tries < 100; ++tries) {
            const bool done = dbCall([&] {
                auto lease = pool.writer();
                auto st = lease->prepare("PRAGMA wal_checkpoint(TRUNCATE)");
                return st.step() && st.int64At(0) == 0;
            });
            if (done) break;
            QThread::msleep(20);
        }
    }
    QUuid printer(quint16 port) {
        PrinterConfig c;
        c.id = QUuid::createUuid();
        c.name = QStringLiteral("P%1").arg(port);
        c.endpoint = PrinterEndpoint::escPosTcp(QStringLiteral("127.0.0.1"), port, {});
        c.paper = PaperProfile::thermal80mm();
        c.created_at = c.updated_at = QDateTime::currentDateTimeUtc();
        savePrinterConfig(pool, c);
        return c.id;
    }
    // A kitchen ticket for the printer; stored only, or stored and the queue woken.
    QUuid job(const QUuid &printer, bool wake = false) {
        ServerPrintJob j;
        j.id = QStringLiteral("bench-%1").arg(++serial);
        j.location_id = QStringLiteral("loc");
        j.kind = QStringLiteral("kitchen_ticket");
        j.target_printer_id = printer.toString(QUuid::WithoutBraces);
        j.created_at = QDateTime::currentDateTimeUtc();
        j.payload = common::json::Json{{"order_id", serial},
                                       {"status", "approved"},
                                       {"items", common::json::Json::array({common::json::Json{
                                                     {"name", "چلوکباب"}, {"quantity", 2}, {"total_price", 480000}}})}};
        const QUuid id = ingestPrintJob(pool, j).job.id;
        if (wake) orchestrator->wake();
        return id;
    }
};

} // namespace qiro::agent::bench
