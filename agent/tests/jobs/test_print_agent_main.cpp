// A stand-in agent process for crash tests: opens agent.db, runs the print
// queue with the real backends until it is killed. QIRO_TEST_HOLD_AFTER_SUBMIT_MS
// keeps a submission open after its bytes reached the printer, so the test
// can kill the process between the print and the stored outcome.

#include "common/async/cancellation_token.h"
#include "common/async/spawn.h"
#include "db/database.h"
#include "jobs/queue_orchestrator.h"

#include <QCoro/QCoroTimer>
#include <QGuiApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>

using namespace qiro::agent;

namespace {

// Passes calls through to a real backend and delays the answer to submit. It reports the inner
// backend's name, so as an override it takes that backend's place in the registry.
class HoldingBackend final : public PrinterBackend {
public:
    HoldingBackend(std::shared_ptr<PrinterBackend> inner, int holdMs) : m_inner(std::move(inner)), m_holdMs(holdMs) {}
    QString name() const override { return m_inner->name(); }
    QCoro::Task<PrinterStatus> probe(const PrinterConfig &config) override {
        co_return co_await m_inner->probe(config);
    }
    QCoro::Task<SubmitResult> submit(const PrinterConfig &config, const PrintDocument &doc, quint32 copies) override {
        SubmitResult r = co_await m_inner->submit(config, doc, copies);
        std::fprintf(stderr, "submitted\n");
        // By now the printer has the bytes, but the worker is still awaiting this task, so the job
        // stays SUBMITTING until the timer fires. The wait suspends the coroutine and leaves the
        // event loop running. A hold of 0 returns at once.
        if (m_holdMs > 0) {
            QTimer t;
            t.setSingleShot(true);
            t.start(m_holdMs);
            co_await qCoro(t).waitForTimeout();
        }
        co_return r;
    }

private:
    std::shared_ptr<PrinterBackend> m_inner;
    int m_holdMs;
};

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DB_PATH ARTIFACTS_DIR\n", argv[0]);
        return 2;
    }
    const QString dbPath = QString::fromLocal8Bit(argv[1]);
    const QString artifacts = QString::fromLocal8Bit(argv[2]);
    // An unset or non-numeric variable reads as 0, which means no hold.
    const int hold = qEnvironmentVariableIntValue("QIRO_TEST_HOLD_AFTER_SUBMIT_MS");
    DbPool pool = initDatabase(dbPath).pool;
    PrinterBackendRegistryOptions options;
    options.tcpConnectTimeout = std::chrono::milliseconds(1000);
    options.overrides.push_back(std::make_shared<HoldingBackend>(std::make_shared<EscPosTcpBackend>(), hold));
    auto registry = PrinterBackendRegistry::create(pool, options);
    purge_orphaned_temp_files(artifacts);
    purge_expired_pdf_artifacts(artifacts);
    qiro::common::CancellationToken shutdown;
    auto orchestrator =
        QueueOrchestrator::create(pool, pool, pool, registry, QStringLiteral("crash-test"), {}, shutdown, artifacts);
    // The loop starts as a task and lives on the event loop that app.exec() runs below. When run()
    // returns, the task quits the application, so the process ends together with the queue.
    qiro::common::spawn(
        [orchestrator, &app]() -> QCoro::Task<void> {
            co_await orchestrator->run();
            app.quit();
        },
        QStringLiteral("scheduler"));
    std::signal(SIGTERM, [](int) { QCoreApplication::quit(); });
    return app.exec();
}
