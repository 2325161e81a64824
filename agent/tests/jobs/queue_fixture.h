/*
 * Opens a temporary agent database, builds a backend registry and a queue orchestrator on the same
 * pool, and offers helpers that store printers and jobs and read the rows back. A test either runs
 * a single job with execute() or starts the orchestrator's loop with start() and polls the stored
 * state with waitState(). A scripted backend passed in the registry options takes the place of a
 * real printer: its public fields hold the answers it gives and the counts a test checks. addJob()
 * stores a row and does not call wake().
 */
#pragma once
// A real agent.db in a temporary folder, printers in it, the backend
// registry and the queue orchestrator, for tests of the print queue.

#include "common/async/cancellation_token.h"
#include "common/async/spawn.h"
#include "common/async/wait_for.h"
#include "db/database.h"
#include "db/intake.h"
#include "db/jobs.h"
#include "db/printer_configs.h"
#include "jobs/queue_orchestrator.h"
#include "printers/system/fake_system_print_queue.h"

#include <QTemporaryDir>
#include <QTest>

#include <deque>
#include <functional>
#include <memory>

namespace qiro::agent::test {

// A backend whose probe and submit answers the test scripts; counts calls.
class ScriptedBackend final : public PrinterBackend {
public:
    explicit ScriptedBackend(QString name) : m_name(std::move(name)) {}
    QString name() const override { return m_name; }
    // The call is counted before the throw, so probes includes failed ones. This is a coroutine,
    // so the error reaches whoever awaits the task.
    QCoro::Task<PrinterStatus> probe(const PrinterConfig &) override {
        ++probes;
        if (probeError) throw *probeError;
        co_return status;
    }
    QCoro::Task<SubmitResult> submit(const PrinterConfig &, const PrintDocument &doc, quint32 copies) override {
        ++submits;
        lastCopies = copies;
        lastWasPdf = isPdfDocument(doc);
        if (!submitErrors.empty()) {
            // Copied before pop_front(), which destroys the element. One error is used up per
            // submit: with two queued, calls one and two throw and the third succeeds.
            AgentError e = submitErrors.front();
            submitErrors.pop_front();
            throw e;
        }
        SubmitResult r;
        r.backend = m_name;
        r.target = QStringLiteral("scripted");
        r.submission_id = submissionId;
        r.submitted_at = QDateTime::currentDateTimeUtc();
        r.confirmed = confirmed;
        co_return r;
    }
    PrinterStatus status = PrinterStatus::Online;
    // Unlike submitErrors this is not used up: probes keep failing until the test clears it.
    std::optional<AgentError> probeError;
    std::deque<AgentError> submitErrors;
    std::optional<QString> submissionId;
    bool confirmed = false;
    int probes = 0;
    int submits = 0;
    quint32 lastCopies = 0;
    bool lastWasPdf = false;

private:
    QString m_name;
};

struct QueueFixture {
    // `clock`: virtual time for the store and the queue (null: real time).
    // `device`: the device id events are recorded under (none: unpaired).
    explicit QueueFixture(PrinterBackendRegistryOptions options = {}, JobWorkerOptions workerOptions = {},
                          common::Clock *clock = nullptr, std::optional<QString> device = QStringLiteral("device-1")) {
        pool = initDatabase(dir.filePath(QStringLiteral("agent.db")), clock).pool;
        // Keeps tests off the machine's own print queues unless a test supplies a queue.
        if (!options.systemQueue) options.systemQueue = std::make_shared<FakeSystemPrintQueue>();
        registry = PrinterBackendRegistry::create(pool, options);
        orchestrator = QueueOrchestrator::create(pool, pool, pool, registry, device, {}, shutdown,
                                                 dir.filePath(QStringLiteral("artifacts")), workerOptions);
    }
    ~QueueFixture() { stop(); }

    QUuid addPrinter(const QString &name, const PrinterEndpoint &endpoint, bool enabled = true,
                     std::optional<QString> systemName = std::nullopt) {
        PrinterConfig c;
        c.id = QUuid::createUuid();
        c.name = name;
        c.system_name = systemName;
        c.endpoint = endpoint;
        c.paper = PaperProfile::thermal58mm();
        c.enabled = enabled;
        c.created_at = c.updated_at = QDateTime::currentDateTimeUtc();
        savePrinterConfig(pool, c);
        return c.id;
    }

    QUuid addJob(const QString &kind, const common::json::Json &payload, std::optional<QUuid> printer,
                 int priority = 100, int copies = 1, std::optional<QString> role = std::nullopt,
                 std::optional<QDateTime> expires = std::nullopt, QDateTime created = QDateTime()) {
        ServerPrintJob j;
        j.id = QStringLiteral("srv-%1").arg(++m_serial);
        j.location_id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        j.kind = kind;
        if (printer) j.target_printer_id = printer->toString(QUuid::WithoutBraces);
        j.printer_role = role;
        j.copies = copies;
        j.priority = priority;
        // Without an explicit time, the first job is dated 1 s ahead, the second 2 s ahead, so
        // jobs added in the same millisecond still have a definite order.
        j.created_at = created.isValid() ? created : QDateTime::currentDateTimeUtc().addSecs(m_serial);
        j.expires_at = expires;
        j.payload = payload;
        return ingestPrintJob(pool, j).job.id;
    }

    // The id must belong to a stored job, since the optional is dereferenced unchecked.
    PrintJobRecord job(const QUuid &id) const { return *getJob(pool, id); }

    void exec(const std::string &sql) const { pool.writer()->exec(sql); }

    std::int64_t scalar(const std::string &sql) const {
        auto lease = pool.reader();
        auto st = lease->prepare(sql);
        st.step();
        return st.int64At(0);
    }

    void execute(const QUuid &id) { common::waitFor(orchestrator->worker()->execute(id)); }

    void start() {
        // Set before the spawn, because the coroutine clears it through the raw pointer when run()
        // returns.
        running = true;
        auto o = orchestrator;
        bool *flag = &running;
        common::spawn(
            [o, flag]() -> QCoro::Task<void> {
                co_await o->run();
                *flag = false;
            },
            QStringLiteral("scheduler"));
    }
    void stop() {
        shutdown.cancel();
        // Waits with the event loop running, which the coroutine needs to finish. A fixture that
        // was never started skips the wait.
        if (running) (void)QTest::qWaitFor([this] { return !running; }, 5000);
    }

    bool waitState(const QUuid &id, JobState state, int ms = 10000) {
        return QTest::qWaitFor([&] { return job(id).state == state; }, ms);
    }

    // Declared first and so destroyed last: the folder outlives the pool and the orchestrator
    // working in it.
    QTemporaryDir dir;
    DbPool pool;
    std::shared_ptr<PrinterBackendRegistry> registry;
    common::CancellationToken shutdown;
    std::shared_ptr<QueueOrchestrator> orchestrator;
    bool running = false;

private:
    int m_serial = 0;
};

} // namespace qiro::agent::test
